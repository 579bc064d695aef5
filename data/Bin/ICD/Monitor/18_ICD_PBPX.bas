'****************************************************************************
'*  Velmar Studio ICD debug monitor - PIC18 microcontrollers                *
'*  (16-bit core parts with a UART and the classic EEPROM registers)        *
'*                                                                          *
'*  Shipped firmware. The IDE binds this file for the target and the       *
'*  program being debugged, writes it beside the program and includes it   *
'*  at the top of the program for an ICD build. Edit a copy, not this file. *
'****************************************************************************
'
' What the monitor does
'   The compiler places a monitor call before every statement of the program
'   (ON DEBUG GOTO below). The call stores the address at which the program
'   resumes in DEBUG_ADDRESS (low byte first; DEBUG_ADDRESSU holds bits 16-23
'   when program addresses need three bytes) and jumps to VLXMonitor. The
'   monitor answers the IDE's one-letter commands on the hardware UART until
'   it is told to step, then resumes the program at DEBUG_ADDRESS with WREG,
'   STATUS, BSR, FSR0 and the interrupt enable as the program left them.
'
'   "h"                 -> the six characters of the identification code
'   "r"                 -> the program's first statement address (W bytes,
'                          high byte first), then the chip resets
'   "s"                 -> run to the next statement; the monitor answers with
'                          that statement's address (W bytes) when it gets there
'   "d" first last win  -> the bytes first..last of RAM window win (win*256 +
'                          offset); with bit 7 of win set, of EEPROM page win&127
'   "w" hi lo value     -> writes value to RAM address hi:lo, or to EEPROM
'                          address (hi&127):lo when bit 7 of hi is set; answers 255
'
'   W is 2, or 3 when _EXTENDED_ADDRESS is defined. The program's own HSEROUT
'   and HSERIN traffic is framed by the IDE's rewrite of those statements
'   (255,255 ... terminator and 255,254), so the monitor itself never has to
'   look at it: it only reports the next address when the program gets back.
'
' Placeholders bound by the IDE for each build
'   the OSC selector below, which becomes _OSC_04, _OSC_20 ... from DEFINE OSC
'   _EXTENDED_ADDRESS   commented out unless program addresses need 3 bytes
'   _SINGLE_FSR         commented out on parts with FSR0L/FSR0H (all PIC18s)
'   _EXTENDED_EEPROM    commented out unless the EEPROM is above 256 bytes
'   _NO_EEPROM          commented out when the part has EEPROM
'   the identification code in the "h" answer
'
#DEFINE _OSC_XX
#DEFINE _EXTENDED_ADDRESS
#DEFINE _SINGLE_FSR
#DEFINE _EXTENDED_EEPROM
#DEFINE _NO_EEPROM

' Monitor baud rate for each supported oscillator (BRGH = 1, error below 2%).
#ifdef _OSC_04
DEFINE HSER_BAUD 9600
ASM
ICD_OSC  = D'4'
ICD_BAUD = D'9600'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_08
DEFINE HSER_BAUD 19200
ASM
ICD_OSC  = D'8'
ICD_BAUD = D'19200'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_10
DEFINE HSER_BAUD 9600
ASM
ICD_OSC  = D'10'
ICD_BAUD = D'9600'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_12
DEFINE HSER_BAUD 19200
ASM
ICD_OSC  = D'12'
ICD_BAUD = D'19200'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_16
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'16'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_20
DEFINE HSER_BAUD 19200
ASM
ICD_OSC  = D'20'
ICD_BAUD = D'19200'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_24
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'24'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_32
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'32'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_40
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'40'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_48
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'48'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
#ifdef _OSC_64
DEFINE HSER_BAUD 38400
ASM
ICD_OSC  = D'64'
ICD_BAUD = D'38400'
ENDASM
#DEFINE ICD_BAUDRATE_SET
#endif
' Any other oscillator: 4 MHz timing, 9600 baud.
#ifndef ICD_BAUDRATE_SET
DEFINE HSER_BAUD 9600
ASM
ICD_OSC  = D'4'
ICD_BAUD = D'9600'
ENDASM
#endif

' Feature switches as assembler constants.
#ifdef _EXTENDED_ADDRESS
ASM
ICD_EXTENDED = 1
ENDASM
#else
ASM
ICD_EXTENDED = 0
ENDASM
#endif
#ifdef _SINGLE_FSR
ASM
ICD_SINGLE_FSR = 1
ENDASM
#else
ASM
ICD_SINGLE_FSR = 0
ENDASM
#endif
#ifdef _NO_EEPROM
ASM
ICD_EEPROM = 0
ENDASM
#else
ASM
ICD_EEPROM = 1
ENDASM
#endif
#ifdef _EXTENDED_EEPROM
ASM
ICD_EEPROM_HIGH = 1
ENDASM
#else
ASM
ICD_EEPROM_HIGH = 0
ENDASM
#endif

' Monitor state. Everything lives in bank 0: the monitor runs with BSR = 0.
DEBUG_ADDRESS   VAR WORD BANK0 SYSTEM   ' resume address, set by each monitor call
DEBUG_ADDRESSU  VAR BYTE BANK0 SYSTEM   ' bits 16-23 of it (three-byte addresses)
ICD_FIRST       VAR WORD BANK0 SYSTEM   ' address of the first statement reached
ICD_FIRSTU      VAR BYTE BANK0 SYSTEM
ICD_FLAGS       VAR BYTE BANK0 SYSTEM   ' bit 0: started, bit 1: step answer due
ICD_CMD         VAR BYTE BANK0 SYSTEM
ICD_ARG1        VAR BYTE BANK0 SYSTEM
ICD_ARG2        VAR BYTE BANK0 SYSTEM
ICD_ARG3        VAR BYTE BANK0 SYSTEM
ICD_TMP         VAR BYTE BANK0 SYSTEM
ICD_SAVESTATUS  VAR BYTE BANK0 SYSTEM   ' the program's registers while the monitor runs
ICD_SAVEFSR     VAR BYTE BANK0 SYSTEM
ICD_SAVEFSRH    VAR BYTE BANK0 SYSTEM
ICD_SAVEINTCON  VAR BYTE BANK0 SYSTEM
ICD_SAVEW       VAR BYTE BANK0 SYSTEM
ICD_SAVEBSR     VAR BYTE BANK0 SYSTEM
ICD_SAVETBL     VAR BYTE BANK0 SYSTEM   ' TBLPTR while the "h" answer is read
ICD_SAVETBLH    VAR BYTE BANK0 SYSTEM
ICD_SAVETBLU    VAR BYTE BANK0 SYSTEM

ON DEBUG GOTO VLXMonitor

ASM
; ---------------------------------------------------------------------------
; Register names differ between parts; the monitor uses its own.
; ---------------------------------------------------------------------------
    ifndef TXREG
      ifndef TXREG1
    error "ICD monitor: this part has no UART"
      endif
    endif
    ifdef TXREG
ICD_TXREG   equ TXREG
ICD_RCREG   equ RCREG
ICD_TXSTA   equ TXSTA
ICD_RCSTA   equ RCSTA
    else
ICD_TXREG   equ TXREG1
ICD_RCREG   equ RCREG1
ICD_TXSTA   equ TXSTA1
ICD_RCSTA   equ RCSTA1
    endif
    ifdef SPBRG
ICD_SPBRG   equ SPBRG
    else
ICD_SPBRG   equ SPBRG1
    endif
    ifdef RCIF
ICD_RCIF    equ RCIF
    else
ICD_RCIF    equ RC1IF
    endif
    ifdef TXIF
ICD_TXIF    equ TXIF
    else
ICD_TXIF    equ TX1IF
    endif
  if ICD_EEPROM
    ifdef EEDATA
ICD_EEDATA  equ EEDATA
    else
ICD_EEDATA  equ EEDATL
    endif
    ifdef EEADR
ICD_EEADR   equ EEADR
    else
ICD_EEADR   equ EEADRL
    endif
  endif
  if ICD_SINGLE_FSR
    error "ICD monitor: PIC18 parts use FSR0L/FSR0H; _SINGLE_FSR must be commented out"
  endif

; UART: 8N1, high-speed baud generator; SPBRG rounded to the nearest value.
ICD_SPBRG_VALUE = ((ICD_OSC * D'1000000') + (D'8' * ICD_BAUD)) / (D'16' * ICD_BAUD) - 1
  if ICD_SPBRG_VALUE > D'255'
    error "ICD monitor: baud rate too low for this oscillator"
  endif

; ---------------------------------------------------------------------------
; Start-up: runs at every (re)start of the program, before its first
; statement. A UART already running is left alone so that no byte is cut.
; ---------------------------------------------------------------------------
    movlb   0
    clrf    ICD_FLAGS, BANKED
    clrf    DEBUG_ADDRESSU, BANKED  ; stays 0 where calls store two bytes only
    btfsc   ICD_RCSTA, SPEN, ACCESS
    bra     ICD_StartDone
    movlw   ICD_SPBRG_VALUE
    movwf   ICD_SPBRG, ACCESS
    movlw   B'00100100'             ; TXEN, BRGH
    movwf   ICD_TXSTA, ACCESS
    movlw   B'10010000'             ; SPEN, CREN
    movwf   ICD_RCSTA, ACCESS
ICD_StartDone
    goto    ICD_Skip

; ---------------------------------------------------------------------------
; Monitor entry: before every statement. movff keeps STATUS untouched while
; the program's registers are saved.
; ---------------------------------------------------------------------------
ENDASM
VLXMonitor:
ASM
    movff   STATUS, ICD_SAVESTATUS
    movff   WREG, ICD_SAVEW
    movff   BSR, ICD_SAVEBSR
    movff   FSR0L, ICD_SAVEFSR
    movff   FSR0H, ICD_SAVEFSRH
    movff   INTCON, ICD_SAVEINTCON
ICD_GieOff
    bcf     INTCON, GIE, ACCESS     ; no interrupt while the monitor runs
    btfsc   INTCON, GIE, ACCESS
    bra     ICD_GieOff
    movlb   0

    btfsc   ICD_FLAGS, 0, BANKED
    bra     ICD_Entered
    ; First statement since start-up: remember it for "r", answer nothing.
    movff   DEBUG_ADDRESS, ICD_FIRST
    movff   DEBUG_ADDRESS + 1, ICD_FIRST + 1
    movff   DEBUG_ADDRESSU, ICD_FIRSTU
    bsf     ICD_FLAGS, 0, BANKED
    bra     ICD_Loop

ICD_Entered
    btfss   ICD_FLAGS, 1, BANKED
    bra     ICD_Loop
    ; A step was asked for: this statement is where it ended.
    bcf     ICD_FLAGS, 1, BANKED
    rcall   ICD_SendAddress

; ---------------------------------------------------------------------------
; Command loop.
; ---------------------------------------------------------------------------
ICD_Loop
    rcall   ICD_Rx
    movwf   ICD_CMD, BANKED
    xorlw   'h'
    bz      ICD_CmdHandshake
    movf    ICD_CMD, W, BANKED
    xorlw   's'
    bz      ICD_CmdStep
    movf    ICD_CMD, W, BANKED
    xorlw   'd'
    bz      ICD_CmdDump
    movf    ICD_CMD, W, BANKED
    xorlw   'w'
    bz      ICD_CmdWrite
    movf    ICD_CMD, W, BANKED
    xorlw   'r'
    bz      ICD_CmdReset
    bra     ICD_Loop                ; anything else: not for us

; "h": the identification code, read from program memory.
ICD_CmdHandshake
    movff   TBLPTRL, ICD_SAVETBL
    movff   TBLPTRH, ICD_SAVETBLH
    movff   TBLPTRU, ICD_SAVETBLU
    movlw   low(ICD_IdTable)
    movwf   TBLPTRL, ACCESS
    movlw   high(ICD_IdTable)
    movwf   TBLPTRH, ACCESS
    movlw   upper(ICD_IdTable)
    movwf   TBLPTRU, ACCESS
    movlw   D'6'
    movwf   ICD_ARG1, BANKED
ICD_HandshakeNext
    tblrd*+
    movf    TABLAT, W, ACCESS
    rcall   ICD_Tx
    decfsz  ICD_ARG1, F, BANKED
    bra     ICD_HandshakeNext
    movff   ICD_SAVETBL, TBLPTRL
    movff   ICD_SAVETBLH, TBLPTRH
    movff   ICD_SAVETBLU, TBLPTRU
    bra     ICD_Loop

; "r": report the first statement, then reset the chip (RAM keeps its values;
; the start-up code above sets the monitor up again).
ICD_CmdReset
    movff   ICD_FIRST, DEBUG_ADDRESS
    movff   ICD_FIRST + 1, DEBUG_ADDRESS + 1
    movff   ICD_FIRSTU, DEBUG_ADDRESSU
    rcall   ICD_SendAddress
    rcall   ICD_TxFlush
    reset

; "s": run to the next statement. The resume address goes on the return
; stack so that the program's registers can be restored last.
ICD_CmdStep
    bsf     ICD_FLAGS, 1, BANKED
    movff   ICD_SAVEFSR, FSR0L
    movff   ICD_SAVEFSRH, FSR0H
    push
    movf    DEBUG_ADDRESS, W, BANKED
    movwf   TOSL, ACCESS
    movf    DEBUG_ADDRESS + 1, W, BANKED
    movwf   TOSH, ACCESS
  if ICD_EXTENDED
    movf    DEBUG_ADDRESSU, W, BANKED
    movwf   TOSU, ACCESS
  else
    clrf    TOSU, ACCESS
  endif
    btfsc   ICD_SAVEINTCON, GIE, BANKED
    bsf     INTCON, GIE, ACCESS
    movff   ICD_SAVEW, WREG
    movff   ICD_SAVEBSR, BSR
    movff   ICD_SAVESTATUS, STATUS
    return

; "d" first last window: RAM window bytes, or an EEPROM page (window bit 7).
ICD_CmdDump
    rcall   ICD_Rx
    movwf   ICD_ARG1, BANKED        ; first offset
    rcall   ICD_Rx
    movwf   ICD_ARG2, BANKED        ; last offset
    rcall   ICD_Rx
    movwf   ICD_ARG3, BANKED        ; window
ICD_DumpNext
    movf    ICD_ARG3, W, BANKED
    movwf   ICD_TMP, BANKED
    movf    ICD_ARG1, W, BANKED
    rcall   ICD_Fetch
    rcall   ICD_Tx
    movf    ICD_ARG1, W, BANKED
    xorwf   ICD_ARG2, W, BANKED
    bz      ICD_Loop
    infsnz  ICD_ARG1, F, BANKED     ; never run past offset 255
    bra     ICD_Loop
    bra     ICD_DumpNext

; "w" high low value: write one byte, answer 255.
ICD_CmdWrite
    rcall   ICD_Rx
    movwf   ICD_ARG3, BANKED        ; address bits 8-15 (bit 7: EEPROM)
    rcall   ICD_Rx
    movwf   ICD_ARG1, BANKED        ; address bits 0-7
    rcall   ICD_Rx
    movwf   ICD_ARG2, BANKED        ; value
    rcall   ICD_Store
    movlw   H'FF'
    rcall   ICD_Tx
    bra     ICD_Loop

; ---------------------------------------------------------------------------
; ICD_Fetch: W = byte at offset W of window ICD_TMP (bit 7: EEPROM page).
; ---------------------------------------------------------------------------
ICD_Fetch
    movwf   ICD_CMD, BANKED         ; offset
    btfsc   ICD_TMP, 7, BANKED
    bra     ICD_FetchEE
    rcall   ICD_Point
    movf    INDF0, W, ACCESS
    return
ICD_FetchEE
  if ICD_EEPROM
    movf    ICD_CMD, W, BANKED
    movwf   ICD_EEADR, ACCESS
   if ICD_EEPROM_HIGH
    movf    ICD_TMP, W, BANKED
    andlw   H'7F'
    movwf   EEADRH, ACCESS
   endif
    ifdef EEPGD
    bcf     EECON1, EEPGD, ACCESS
    endif
    ifdef CFGS
    bcf     EECON1, CFGS, ACCESS
    endif
    bsf     EECON1, RD, ACCESS
    movf    ICD_EEDATA, W, ACCESS
    return
  else
    retlw   0
  endif

; ---------------------------------------------------------------------------
; ICD_Store: write ICD_ARG2 to address ICD_ARG3:ICD_ARG1 (bit 15: EEPROM).
; ---------------------------------------------------------------------------
ICD_Store
    btfsc   ICD_ARG3, 7, BANKED
    bra     ICD_StoreEE
    movff   ICD_ARG3, ICD_TMP
    movf    ICD_ARG1, W, BANKED
    movwf   ICD_CMD, BANKED
    rcall   ICD_Point
    movf    ICD_ARG2, W, BANKED
    movwf   INDF0, ACCESS
    ; INTCON went to the saved copy, whose GIE is put back when the program
    ; resumes; every other bit takes effect on the chip now.
    movf    ICD_ARG3, W, BANKED
    xorlw   high(INTCON)
    bnz     ICD_StoreDone
    movf    ICD_ARG1, W, BANKED
    xorlw   low(INTCON)
    bnz     ICD_StoreDone
    movf    ICD_ARG2, W, BANKED
    andlw   H'FF' ^ (1 << GIE)
    movwf   INTCON, ACCESS
ICD_StoreDone
    return
ICD_StoreEE
  if ICD_EEPROM
    movf    ICD_ARG1, W, BANKED
    movwf   ICD_EEADR, ACCESS
   if ICD_EEPROM_HIGH
    movf    ICD_ARG3, W, BANKED
    andlw   H'7F'
    movwf   EEADRH, ACCESS
   endif
    movf    ICD_ARG2, W, BANKED
    movwf   ICD_EEDATA, ACCESS
    ifdef EEPGD
    bcf     EECON1, EEPGD, ACCESS
    endif
    ifdef CFGS
    bcf     EECON1, CFGS, ACCESS
    endif
    bsf     EECON1, WREN, ACCESS
    movlw   H'55'                   ; the unlock sequence (interrupts are off)
    movwf   EECON2, ACCESS
    movlw   H'AA'
    movwf   EECON2, ACCESS
    bsf     EECON1, WR, ACCESS
ICD_StoreEEWait
    clrwdt
    btfsc   EECON1, WR, ACCESS
    bra     ICD_StoreEEWait
    bcf     EECON1, WREN, ACCESS
  endif
    return

; ---------------------------------------------------------------------------
; ICD_Point: FSR0 = RAM address ICD_TMP:ICD_CMD, or the saved copy of a
; register the monitor itself is using, so that the IDE reads and writes the
; program's values.
; ---------------------------------------------------------------------------
ICD_Point_Check macro reg, saved
    local   next
    movf    ICD_TMP, W, BANKED
    xorlw   high(reg)
    bnz     next
    movf    ICD_CMD, W, BANKED
    xorlw   low(reg)
    bnz     next
    lfsr    0, saved
    return
next
    endm

ICD_Point
    ICD_Point_Check STATUS, ICD_SAVESTATUS
    ICD_Point_Check WREG, ICD_SAVEW
    ICD_Point_Check BSR, ICD_SAVEBSR
    ICD_Point_Check FSR0L, ICD_SAVEFSR
    ICD_Point_Check FSR0H, ICD_SAVEFSRH
    ICD_Point_Check INTCON, ICD_SAVEINTCON
    movff   ICD_TMP, FSR0H
    movff   ICD_CMD, FSR0L
    return

; ---------------------------------------------------------------------------
; ICD_SendAddress: DEBUG_ADDRESS as W bytes, high byte first.
; ---------------------------------------------------------------------------
ICD_SendAddress
  if ICD_EXTENDED
    movf    DEBUG_ADDRESSU, W, BANKED
    rcall   ICD_Tx
  endif
    movf    DEBUG_ADDRESS + 1, W, BANKED
    rcall   ICD_Tx
    movf    DEBUG_ADDRESS, W, BANKED
    bra     ICD_Tx

; ---------------------------------------------------------------------------
; UART. ICD_Tx sends W; ICD_Rx waits for a byte into W (clearing an overrun,
; which would stop the receiver); ICD_TxFlush waits until the line is idle.
; ---------------------------------------------------------------------------
ICD_Tx
    clrwdt
    btfss   PIR1, ICD_TXIF, ACCESS
    bra     ICD_Tx
    movwf   ICD_TXREG, ACCESS
    return

ICD_TxFlush
    clrwdt
    btfss   ICD_TXSTA, TRMT, ACCESS
    bra     ICD_TxFlush
    return

ICD_Rx
    btfss   ICD_RCSTA, OERR, ACCESS
    bra     ICD_RxWait
    bcf     ICD_RCSTA, CREN, ACCESS
    bsf     ICD_RCSTA, CREN, ACCESS
ICD_RxWait
    clrwdt
    btfss   PIR1, ICD_RCIF, ACCESS
    bra     ICD_RxWait
    movf    ICD_RCREG, W, ACCESS
    return

; The identification code, six characters.
ICD_IdTable
    db      "$CHIPID$"

ICD_Skip
ENDASM
