'****************************************************************************
'*  Velmar Studio ICD debug monitor - 14-bit core PIC microcontrollers      *
'*  (PIC16 and PIC12 mid-range and enhanced mid-range parts with a UART)    *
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
'   it is told to step, then resumes the program at DEBUG_ADDRESS with bank 0
'   selected (W and the STATUS flags are not preserved across a call, so the
'   IDE does not write STATUS; FSR and the interrupt enable are, and INTCON
'   written by the IDE takes effect at once).
'
'   "h"                 -> the six characters of the identification code
'   "r"                 -> the program's first statement address (W bytes,
'                          high byte first), then the program restarts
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
'   _SINGLE_FSR         commented out on parts with FSR0L/FSR0H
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

' Monitor state. Everything lives in bank 0 so one bank switch reaches it.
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
      ifdef SPBRGL
ICD_SPBRG   equ SPBRGL
      else
ICD_SPBRG   equ SPBRG1
      endif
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
  if ICD_SINGLE_FSR
ICD_FSRL    equ FSR
ICD_INDF    equ INDF
  else
ICD_FSRL    equ FSR0L
ICD_FSRH    equ FSR0H
ICD_INDF    equ INDF0
  endif
  if ICD_EEPROM
    ifdef EECON1
ICD_NVM     = 0                     ; classic EEPROM registers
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
    else
ICD_NVM     = 1                     ; NVMCON parts: EEPROM at NVM address 0x7000
ICD_EEDATA  equ NVMDATL
ICD_EEADR   equ NVMADRL
    endif
  endif

; Indirect addressing back to bank 0 (parts with a single FSR and IRP).
ICD_IRP0 macro
  if ICD_SINGLE_FSR
    bcf     STATUS, IRP
  endif
    endm

; EEPROM address bits 8-15 from a page byte (bit 7 is the EEPROM flag). NVMCON
; parts keep their EEPROM at 0x7000 of the NVM register space. Returns with the
; EEPROM address registers' bank selected.
ICD_EEHigh macro page
  if ICD_EEPROM_HIGH || ICD_NVM
    banksel page
    movf    page, W
    andlw   H'7F'
   if ICD_NVM
    iorlw   H'70'
    banksel NVMADRH
    movwf   NVMADRH
   else
    banksel EEADRH
    movwf   EEADRH
   endif
  endif
    endm

; UART: 8N1, high-speed baud generator; SPBRG rounded to the nearest value.
ICD_SPBRG_VALUE = ((ICD_OSC * D'1000000') + (D'8' * ICD_BAUD)) / (D'16' * ICD_BAUD) - 1
  if ICD_SPBRG_VALUE > D'255'
    error "ICD monitor: baud rate too low for this oscillator"
  endif

; ---------------------------------------------------------------------------
; Start-up: runs once at every (re)start of the program, before its first
; statement. A UART already running (restart through "r") is left alone so that
; no byte on the line is cut.
; ---------------------------------------------------------------------------
ICD_Begin
    banksel ICD_FLAGS
    clrf    ICD_FLAGS
    clrf    DEBUG_ADDRESSU          ; stays 0 where calls store two bytes only
    banksel ICD_RCSTA
    btfsc   ICD_RCSTA, SPEN
    goto    ICD_StartDone
    banksel ICD_SPBRG
    movlw   ICD_SPBRG_VALUE
    movwf   ICD_SPBRG
    banksel ICD_TXSTA
    movlw   B'00100100'             ; TXEN, BRGH
    movwf   ICD_TXSTA
    banksel ICD_RCSTA
    movlw   B'10010000'             ; SPEN, CREN
    movwf   ICD_RCSTA
ICD_StartDone
    banksel ICD_FLAGS
    goto    ICD_Skip

; ---------------------------------------------------------------------------
; Monitor entry: before every statement.
; ---------------------------------------------------------------------------
ENDASM
VLXMonitor:
ASM
    ; Save what the monitor changes and the IDE may want to see. The caller has
    ; set PCLATH for this page; W is free.
    swapf   STATUS, W
    banksel ICD_SAVESTATUS          ; banksel leaves W alone
    movwf   ICD_SAVESTATUS          ; nibble-swapped
    swapf   ICD_SAVESTATUS, F       ; stored as the program had it
    movf    INTCON, W
    movwf   ICD_SAVEINTCON
    bcf     INTCON, GIE             ; no interrupt while the monitor runs
    btfsc   INTCON, GIE
    goto    $-2
    movf    ICD_FSRL, W
    movwf   ICD_SAVEFSR
  if !ICD_SINGLE_FSR
    movf    ICD_FSRH, W
    movwf   ICD_SAVEFSRH
  endif
    ICD_IRP0                        ; monitor variables: bank 0, direct and indirect
    banksel ICD_FLAGS

    btfsc   ICD_FLAGS, 0
    goto    ICD_Entered
    ; First statement since start-up: remember it for "r", answer nothing.
    movf    DEBUG_ADDRESS, W
    movwf   ICD_FIRST
    movf    DEBUG_ADDRESS + 1, W
    movwf   ICD_FIRST + 1
    movf    DEBUG_ADDRESSU, W
    movwf   ICD_FIRSTU
    bsf     ICD_FLAGS, 0
    goto    ICD_Loop

ICD_Entered
    btfss   ICD_FLAGS, 1
    goto    ICD_Loop
    ; A step was asked for: this statement is where it ended.
    bcf     ICD_FLAGS, 1
    call    ICD_SendAddress

; ---------------------------------------------------------------------------
; Command loop.
; ---------------------------------------------------------------------------
ICD_Loop
    call    ICD_Rx
    movwf   ICD_CMD
    xorlw   'h'
    btfsc   STATUS, Z
    goto    ICD_CmdHandshake
    movf    ICD_CMD, W
    xorlw   's'
    btfsc   STATUS, Z
    goto    ICD_CmdStep
    movf    ICD_CMD, W
    xorlw   'd'
    btfsc   STATUS, Z
    goto    ICD_CmdDump
    movf    ICD_CMD, W
    xorlw   'w'
    btfsc   STATUS, Z
    goto    ICD_CmdWrite
    movf    ICD_CMD, W
    xorlw   'r'
    btfsc   STATUS, Z
    goto    ICD_CmdReset
    goto    ICD_Loop                ; anything else: not for us

; "h": the identification code.
ICD_CmdHandshake
    clrf    ICD_ARG1
ICD_HandshakeNext
    movf    ICD_ARG1, W
    call    ICD_IdChar
    call    ICD_Tx
    incf    ICD_ARG1, F
    movf    ICD_ARG1, W
    xorlw   D'6'
    btfss   STATUS, Z
    goto    ICD_HandshakeNext
    goto    ICD_Loop

; "r": report the first statement, then start the program again from its
; reset vector (registers keep their values; RAM is set up by the program).
ICD_CmdReset
    movf    ICD_FIRST, W
    movwf   DEBUG_ADDRESS
    movf    ICD_FIRST + 1, W
    movwf   DEBUG_ADDRESS + 1
    movf    ICD_FIRSTU, W
    movwf   DEBUG_ADDRESSU
    call    ICD_SendAddress
    call    ICD_TxFlush
    clrf    PCLATH
    goto    0

; "s": run to the next statement.
ICD_CmdStep
    bsf     ICD_FLAGS, 1
    ; Restore and resume at DEBUG_ADDRESS with bank 0 selected.
  if !ICD_SINGLE_FSR
    movf    ICD_SAVEFSRH, W
    movwf   ICD_FSRH
  endif
    movf    ICD_SAVEFSR, W
    movwf   ICD_FSRL
  if ICD_SINGLE_FSR
    btfsc   ICD_SAVESTATUS, IRP     ; the program's indirect bank
    bsf     STATUS, IRP
  endif
    movf    DEBUG_ADDRESS + 1, W
    movwf   PCLATH
    movf    DEBUG_ADDRESS, W
    btfsc   ICD_SAVEINTCON, GIE
    bsf     INTCON, GIE
    movwf   PCL

; "d" first last window: RAM window bytes, or an EEPROM page (window bit 7).
ICD_CmdDump
    call    ICD_Rx
    movwf   ICD_ARG1                ; first offset
    call    ICD_Rx
    movwf   ICD_ARG2                ; last offset
    call    ICD_Rx
    movwf   ICD_ARG3                ; window
ICD_DumpNext
    movf    ICD_ARG3, W
    movwf   ICD_TMP
    movf    ICD_ARG1, W
    call    ICD_Fetch
    call    ICD_Tx
    movf    ICD_ARG1, W
    xorwf   ICD_ARG2, W
    btfsc   STATUS, Z
    goto    ICD_Loop
    incf    ICD_ARG1, F
    btfss   STATUS, Z               ; never run past offset 255
    goto    ICD_DumpNext
    goto    ICD_Loop

; "w" high low value: write one byte, answer 255.
ICD_CmdWrite
    call    ICD_Rx
    movwf   ICD_ARG3                ; address bits 8-15 (bit 7: EEPROM)
    call    ICD_Rx
    movwf   ICD_ARG1                ; address bits 0-7
    call    ICD_Rx
    movwf   ICD_ARG2                ; value
    call    ICD_Store
    movlw   H'FF'
    call    ICD_Tx
    goto    ICD_Loop

; ---------------------------------------------------------------------------
; ICD_Fetch: W = byte at offset W of window ICD_TMP (bit 7: EEPROM page).
; ---------------------------------------------------------------------------
ICD_Fetch
    movwf   ICD_CMD                 ; offset
    btfsc   ICD_TMP, 7
    goto    ICD_FetchEE
    call    ICD_Point
    movf    ICD_INDF, W
    ICD_IRP0
    banksel ICD_FLAGS
    return
ICD_FetchEE
  if ICD_EEPROM
    movf    ICD_CMD, W
    banksel ICD_EEADR
    movwf   ICD_EEADR
    ICD_EEHigh ICD_TMP
   if ICD_NVM
    banksel NVMCON1
    bsf     NVMCON1, NVMREGS
    bsf     NVMCON1, RD
   else
    banksel EECON1
    ifdef EEPGD
    bcf     EECON1, EEPGD
    endif
    ifdef CFGS
    bcf     EECON1, CFGS
    endif
    bsf     EECON1, RD
   endif
    banksel ICD_EEDATA
    movf    ICD_EEDATA, W
    banksel ICD_FLAGS
    return
  else
    retlw   0
  endif

; ---------------------------------------------------------------------------
; ICD_Store: write ICD_ARG2 to address ICD_ARG3:ICD_ARG1 (bit 15: EEPROM).
; ---------------------------------------------------------------------------
ICD_Store
    btfsc   ICD_ARG3, 7
    goto    ICD_StoreEE
    movf    ICD_ARG3, W
    movwf   ICD_TMP
    movf    ICD_ARG1, W
    movwf   ICD_CMD
    call    ICD_Point
    banksel ICD_FLAGS               ; FSR/IRP set, bank 0 for ICD_ARG2
    movf    ICD_ARG2, W
    movwf   ICD_INDF
    ICD_IRP0
    ; INTCON went to the saved copy, whose GIE is put back when the program
    ; resumes; every other bit takes effect on the chip now.
    movf    ICD_ARG1, W
    andlw   H'7F'
    xorlw   INTCON & H'7F'
    btfss   STATUS, Z
    return
    movf    ICD_ARG2, W
    andlw   H'FF' ^ (1 << GIE)
    movwf   INTCON
    return
ICD_StoreEE
  if ICD_EEPROM
    movf    ICD_ARG1, W
    banksel ICD_EEADR
    movwf   ICD_EEADR
    ICD_EEHigh ICD_ARG3
    banksel ICD_ARG2
    movf    ICD_ARG2, W
    banksel ICD_EEDATA
    movwf   ICD_EEDATA
   if ICD_NVM
ICD_EECON1  equ NVMCON1
ICD_EECON2  equ NVMCON2
    banksel NVMCON1
    bsf     NVMCON1, NVMREGS
   else
ICD_EECON1  equ EECON1
ICD_EECON2  equ EECON2
    banksel EECON1
    ifdef EEPGD
    bcf     EECON1, EEPGD
    endif
    ifdef CFGS
    bcf     EECON1, CFGS
    endif
   endif
    bsf     ICD_EECON1, WREN
    movlw   H'55'                   ; the unlock sequence (interrupts are off)
    movwf   ICD_EECON2
    movlw   H'AA'
    movwf   ICD_EECON2
    bsf     ICD_EECON1, WR
ICD_StoreEEWait
    clrwdt
    btfsc   ICD_EECON1, WR
    goto    ICD_StoreEEWait
    bcf     ICD_EECON1, WREN
    banksel ICD_FLAGS
  endif
    return

; ---------------------------------------------------------------------------
; ICD_Point: point the indirect register at RAM address ICD_TMP:ICD_CMD, or at
; the saved copy of a register that the monitor itself is using, so that the
; IDE reads and writes the program's values.
; ---------------------------------------------------------------------------
ICD_Point
    movf    ICD_CMD, W
    andlw   H'7F'
    xorlw   STATUS & H'7F'
    btfsc   STATUS, Z
    goto    ICD_PointStatus
    movf    ICD_CMD, W
    andlw   H'7F'
    xorlw   ICD_FSRL & H'7F'
    btfsc   STATUS, Z
    goto    ICD_PointFsr
  if !ICD_SINGLE_FSR
    movf    ICD_CMD, W
    andlw   H'7F'
    xorlw   ICD_FSRH & H'7F'
    btfsc   STATUS, Z
    goto    ICD_PointFsrH
  endif
    movf    ICD_CMD, W
    andlw   H'7F'
    xorlw   INTCON & H'7F'
    btfsc   STATUS, Z
    goto    ICD_PointIntcon
  if ICD_SINGLE_FSR
    movf    ICD_CMD, W
    movwf   ICD_FSRL
    bcf     STATUS, IRP
    btfsc   ICD_TMP, 0
    bsf     STATUS, IRP
  else
    movf    ICD_TMP, W
    movwf   ICD_FSRH
    movf    ICD_CMD, W
    movwf   ICD_FSRL
  endif
    return
ICD_PointStatus
    movlw   ICD_SAVESTATUS
    goto    ICD_PointSaved
ICD_PointFsr
    movlw   ICD_SAVEFSR
    goto    ICD_PointSaved
  if !ICD_SINGLE_FSR
ICD_PointFsrH
    movlw   ICD_SAVEFSRH
    goto    ICD_PointSaved
  endif
ICD_PointIntcon
    movlw   ICD_SAVEINTCON
ICD_PointSaved
  if !ICD_SINGLE_FSR
    clrf    ICD_FSRH
  endif
    movwf   ICD_FSRL
    ICD_IRP0
    return

; ---------------------------------------------------------------------------
; ICD_SendAddress: DEBUG_ADDRESS as W bytes, high byte first.
; ---------------------------------------------------------------------------
ICD_SendAddress
  if ICD_EXTENDED
    movf    DEBUG_ADDRESSU, W
    call    ICD_Tx
  endif
    movf    DEBUG_ADDRESS + 1, W
    call    ICD_Tx
    movf    DEBUG_ADDRESS, W
    goto    ICD_Tx

; ---------------------------------------------------------------------------
; UART. ICD_Tx sends W; ICD_Rx waits for a byte into W (clearing an overrun,
; which would stop the receiver); ICD_TxFlush waits until the line is idle.
; All three return with bank 0 selected.
; ---------------------------------------------------------------------------
ICD_Tx
    banksel PIR1
ICD_TxWait
    clrwdt
    btfss   PIR1, ICD_TXIF
    goto    ICD_TxWait
    banksel ICD_TXREG
    movwf   ICD_TXREG
    banksel ICD_FLAGS
    return

ICD_TxFlush
    banksel ICD_TXSTA
ICD_TxFlushWait
    clrwdt
    btfss   ICD_TXSTA, TRMT
    goto    ICD_TxFlushWait
    banksel ICD_FLAGS
    return

ICD_Rx
    banksel ICD_RCSTA
    btfss   ICD_RCSTA, OERR
    goto    ICD_RxWait
    bcf     ICD_RCSTA, CREN
    bsf     ICD_RCSTA, CREN
ICD_RxWait
    clrwdt
    banksel PIR1
    btfss   PIR1, ICD_RCIF
    goto    ICD_RxWait
    banksel ICD_RCREG
    movf    ICD_RCREG, W
    banksel ICD_FLAGS
    return

; ---------------------------------------------------------------------------
; ICD_IdChar: W = character W (0..5) of the identification code. The table may
; cross a 256-word boundary: PCLATH follows the carry.
; ---------------------------------------------------------------------------
ICD_IdChar
    movwf   ICD_TMP
    movlw   high(ICD_IdTable)
    movwf   PCLATH
    movf    ICD_TMP, W
    addlw   low(ICD_IdTable)
    btfsc   STATUS, C
    incf    PCLATH, F
    movwf   PCL
ICD_IdTable
    dt      "$CHIPID$"

ICD_Skip
    ; Jumps and calls inside the monitor rely on one code page.
  if (ICD_Begin >> D'11') != (ICD_Skip >> D'11')
    error "ICD monitor: the monitor crosses a code page boundary"
  endif
ENDASM
