; Velmar serial bootloader for 14-bit-core PICs (PIC16F877A, PIC16F88).
;
; Build:  gpasm -p 16f877a -D OSC_MHZ=20 -a inhx32 bootloader14.asm
;
; It lives at the top of program memory and speaks vxloader's protocol at
; 19200 baud (115200 after SPEED) on the hardware UART. At reset it starts
; from the jump it keeps at address 0; the user's own first four words are
; kept in the bootloader's store instead and run from there, so the user's
; program starts as it would without a bootloader. Nothing the host sends can
; change the bootloader's area or its jump at address 0.
;
; Build-time settings (gpasm -D NAME=value):
;   OSC_MHZ       oscillator in MHz (default 20); the baud rate divisors and
;                 time-outs follow from it, and the build stops when 19200
;                 baud cannot be made within 2.5 %
;   BOOT_WAIT_MS  how long a chip with a user program listens for the host
;                 after reset before it starts that program (default 1000)

        radix dec
        errorlevel -302, -306

#ifndef OSC_MHZ
  #define OSC_MHZ 20
#endif
#ifndef BOOT_WAIT_MS
  #define BOOT_WAIT_MS 1000
#endif
#if OSC_MHZ > 4
  #define OSC_BITS _HS_OSC
#else
  #define OSC_BITS _XT_OSC
#endif

;--------------------------------------------------------------- per device
#ifdef __16F877A
        #include <p16f877a.inc>
FLASH_WORDS     equ 0x2000
BOOT_START      equ 0x1E00      ; the user-code limit (reported to the host)
STORE           equ 0x1E04      ; the user's first four words (one write block)
DEV_CODE        equ .19
        __config OSC_BITS & _WDT_OFF & _PWRTE_ON & _BODEN_ON & _LVP_OFF & _CPD_OFF & _WRT_OFF & _DEBUG_OFF & _CP_OFF
#endif

#ifdef __16F88
        #include <p16f88.inc>
FLASH_WORDS     equ 0x1000
BOOT_START      equ 0x0D80
STORE           equ 0x0FE0      ; the last 32-word row: erased by the host before it writes the user's first words
ROW_ERASE       equ 1
DEV_CODE        equ .21
        __config _CONFIG1, OSC_BITS & _WDT_OFF & _PWRTE_ON & _MCLR_ON & _BODEN_ON & _LVP_OFF & _CPD_OFF & _WRT_PROTECT_OFF & _DEBUG_OFF & _CCP1_RB0 & _CP_OFF
        __config _CONFIG2, _FCMEN_OFF & _IESO_OFF
#endif

#ifndef DEV_CODE
        error "this bootloader is built for the PIC16F877A and PIC16F88 only"
#endif

;--------------------------------------------------------------- clock and line
FOSC            equ OSC_MHZ * .1000000
; High-speed divisors (BRGH = 1): Fosc / (16 (n + 1)), rounded.
BRG_SLOW        equ ((FOSC + .8 * .19200) / (.16 * .19200)) - 1
BRG_FAST        equ ((FOSC + .8 * .115200) / (.16 * .115200)) - 1
RATE_SLOW       equ FOSC / (.16 * (BRG_SLOW + 1))
RATE_FAST       equ FOSC / (.16 * (BRG_FAST + 1))
; Errors in tenths of a percent.
ERR_SLOW        equ ((RATE_SLOW - .19200) * .1000) / .19200
ERR_FAST        equ ((RATE_FAST - .115200) * .1000) / .115200
#if BRG_SLOW > .255 || ERR_SLOW > .25 || ERR_SLOW < -.25
        error "19200 baud cannot be made from this oscillator within 2.5 %"
#endif
; The speed class tells the host whether to move to 115200: 1 is a 20 MHz
; chip (the host adds rate code 10, which this firmware passes over: it has
; its own divisor), 8 any other oscillator that makes 115200 within 2.5 %
; (no rate code), 0 a chip that stays at 19200.
#if BRG_FAST < 0 || ERR_FAST > .25 || ERR_FAST < -.25
SPEED_CLASS     equ 0
#else
  #if OSC_MHZ == .20
SPEED_CLASS     equ 1
  #else
SPEED_CLASS     equ 8
  #endif
#endif

; Time-outs: a host byte inside a command must follow within about half a
; second (a host that vanished mid-command leaves the chip ready for the next
; one); at reset the chip listens BOOT_WAIT_MS for PING. Loops of 7 cycles,
; counted 256 x 256 x n.
CYC_PER_MS      equ OSC_MHZ * .250
PARAM_TICKS     equ ((.500 * CYC_PER_MS) / (.7 * .65536)) + 1
BOOT_TICKS      equ ((BOOT_WAIT_MS * CYC_PER_MS) / (.7 * .65536)) + 1

;--------------------------------------------------------------- protocol
ACK             equ 0xA0
WRITE_DATA      equ 0xA1
READ_DATA       equ 0xA2
WRITE_CODE      equ 0xA3
READ_CODE       equ 0xA4
ERASE_BLOCK     equ 0xA5
READ_VECTOR     equ 0xA6
WRITE_VECTOR    equ 0xA7
GET_RELOCATION  equ 0xA8
PING            equ 0xF0
IDENTIFY        equ 0xF1
SPEED           equ 0xF2
RUN             equ 0xFF
VERSION         equ 0x22
BOOT_SIZE       equ FLASH_WORDS - BOOT_START - .16      ; limit = flash - size - 16

;--------------------------------------------------------------- memory
; Common RAM (every bank): what the flash routines touch with other banks selected.
adL             equ 0x70        ; program memory address
adH             equ 0x71
wL              equ 0x72        ; program word read or to write
wH              equ 0x73
cnt             equ 0x74
flags           equ 0x75        ; bit 0: a parameter byte timed out
t0              equ 0x76
t1              equ 0x77
t2              equ 0x78
addrL           equ 0x79        ; address the host sent
addrH           equ 0x7A
blkL            equ 0x7B        ; four-word block being written
blkH            equ 0x7C
off             equ 0x7D
j               equ 0x7E
chg             equ 0x7F
; Bank 0.
tgL             equ 0x20        ; where that block goes
tgH             equ 0x21
k               equ 0x22
HOSTBUF         equ 0x28        ; four words from the host, low byte first
BLOCKBUF        equ 0x30        ; one four-word block of program memory
TIMEOUT         equ 0

; The jump at address 0 (kept by the erase of row 0) and the words after the
; store that carry a user program on to address 4.
#ifdef ROW_ERASE
BOOT_ENTRY      equ BOOT_START
#else
BOOT_ENTRY      equ STORE + 7
#endif
VEC0            equ 0x3000 | high BOOT_ENTRY    ; movlw high Boot
VEC1            equ 0x008A                      ; movwf PCLATH
VEC2            equ 0x2800 | (BOOT_ENTRY & 0x7FF) ; goto Boot
VEC3            equ 0x0000                      ; nop
TAIL0           equ 0x118A                      ; bcf PCLATH,3
TAIL1           equ 0x120A                      ; bcf PCLATH,4
TAIL2           equ 0x2804                      ; goto 4
TAIL3           equ 0x3FFF

;=============================================================== reset vector
        org 0
        dw VEC0, VEC1, VEC2, VEC3

;=============================================================== user entry
; RUN and the end of the wait at reset come here: PCLATH cleared as at reset,
; then the user's first four words, then on to address 4.
        org STORE - 1
UserEntry
        clrf PCLATH
        org STORE
        dw 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF
        dw TAIL0, TAIL1, TAIL2
#ifdef ROW_ERASE
        dw TAIL3
#endif

;=============================================================== bootloader
        org BOOT_ENTRY
Boot
        clrf STATUS
        clrf flags
        movlw 0x90                      ; SPEN, CREN
        movwf RCSTA
        movlw BRG_SLOW
        call SetRate
        ; A chip without a user program stays here.
        movlw low STORE
        movwf adL
        movlw high STORE
        movwf adH
        movlw 4
        movwf cnt
BlankLoop
        call PmRead
        incf wL,w
        btfss STATUS,Z
        goto WaitHost
        movf wH,w
        xorlw 0x3F
        btfss STATUS,Z
        goto WaitHost
        incf adL,f
        decfsz cnt,f
        goto BlankLoop
        goto CmdLoop

; Listens BOOT_WAIT_MS for PING; other bytes do not extend the wait.
WaitHost
        movlw BOOT_TICKS
        movwf t2
        clrf t1
        clrf t0
WaitLoop
        btfsc RCSTA,OERR
        call ClearOverrun
        btfsc PIR1,RCIF
        goto WaitByte
        decfsz t0,f
        goto WaitLoop
        decfsz t1,f
        goto WaitLoop
        decfsz t2,f
        goto WaitLoop
        goto RunUser
WaitByte
        movf RCREG,w
        xorlw PING
        btfss STATUS,Z
        goto WaitLoop
        goto CmdPing

;--------------------------------------------------------------- command loop
CmdLoop
        bcf flags,TIMEOUT
        call RxWait
        xorlw PING
        btfsc STATUS,Z
        goto CmdPing
        xorlw PING ^ IDENTIFY
        btfsc STATUS,Z
        goto CmdIdentify
        xorlw IDENTIFY ^ SPEED
        btfsc STATUS,Z
        goto CmdSpeed
        xorlw SPEED ^ RUN
        btfsc STATUS,Z
        goto RunUser
        xorlw RUN ^ ACK
        btfsc STATUS,Z
        goto CmdPing                    ; keep-alive
        xorlw ACK ^ WRITE_CODE
        btfsc STATUS,Z
        goto CmdWriteCode
        xorlw WRITE_CODE ^ READ_CODE
        btfsc STATUS,Z
        goto CmdReadCode
        xorlw READ_CODE ^ WRITE_DATA
        btfsc STATUS,Z
        goto CmdWriteData
        xorlw WRITE_DATA ^ READ_DATA
        btfsc STATUS,Z
        goto CmdReadData
        xorlw READ_DATA ^ ERASE_BLOCK
        btfsc STATUS,Z
        goto CmdErase
        xorlw ERASE_BLOCK ^ READ_VECTOR
        btfsc STATUS,Z
        goto CmdReadVector
        xorlw READ_VECTOR ^ WRITE_VECTOR
        btfsc STATUS,Z
        goto CmdWriteVector
        xorlw WRITE_VECTOR ^ GET_RELOCATION
        btfss STATUS,Z
        goto CmdLoop                    ; noise
        ; GET_RELOCATION: these chips relocate through the store, not through the host.
        call TxAck
        movlw 0
        call Tx
        movlw 0
        goto TxLoop

CmdPing
        movlw ACK
        goto TxLoop

CmdIdentify
        call TxAck
        movlw VERSION
        call Tx
        movlw (SPEED_CLASS << 4) | (DEV_CODE & 0x0F)
        call Tx
        movlw DEV_CODE
        call Tx
        movlw low FLASH_WORDS
        call Tx
        movlw high FLASH_WORDS
        call Tx
        movlw upper FLASH_WORDS
        call Tx
        movlw low BOOT_SIZE
        call Tx
        movlw high BOOT_SIZE
        call Tx
        movlw 8                         ; block size: PIC18 hosts only
        goto TxLoop

CmdSpeed
#if SPEED_CLASS == 0
        goto CmdLoop                    ; no ACK: the host stays at 19200
#else
        ; The host's rate code follows at 19200; the divisor is our own, so the
        ; line switches as soon as the ACK is out and the code arrives as
        ; noise at the new rate, which the command loop passes over (it can
        ; make no command byte).
        call TxAck
        call TxDone
        movlw BRG_FAST
        call SetRate
        goto CmdLoop
#endif

;--------------------------------------------------------------- program memory
; WRITE_CODE: address, four words (0xFFFF = no data: the word is kept), four
; echoes read back from the chip. The words may start anywhere; each four-word
; block they touch is read, merged and written whole.
CmdWriteCode
        call TxAck
        call RxAddress
        movlw HOSTBUF
        movwf FSR
        movlw 8
        movwf cnt
WcRx
        call RxParam
        movwf INDF
        incf FSR,f
        decfsz cnt,f
        goto WcRx
        btfsc flags,TIMEOUT
        goto CmdLoop
        movf addrL,w
        andlw 0xFC
        movwf blkL
        movf addrH,w
        movwf blkH
        call MergeBlock
        movf addrL,w
        andlw 3
        btfsc STATUS,Z
        goto WcEcho
        movlw 4
        addwf blkL,f
        btfsc STATUS,C
        incf blkH,f
        call MergeBlock
WcEcho
        movlw 4
        movwf j
WcEchoLoop
        call ReadMapped
        call TxWord
        incf addrL,f
        btfsc STATUS,Z
        incf addrH,f
        decfsz j,f
        goto WcEchoLoop
        goto CmdLoop

; READ_CODE: address; one word.
CmdReadCode
        call TxAck
        call RxAddress
        btfsc flags,TIMEOUT
        goto CmdLoop
        call ReadMapped
        call TxWord
        goto CmdLoop

; READ_VECTOR: index, 0; the word the chip holds there (its own jump).
CmdReadVector
        call TxAck
        call RxAddress
        btfsc flags,TIMEOUT
        goto CmdLoop
        movf addrL,w
        andlw 3
        movwf adL
        clrf adH
        call PmRead
        call TxWord
        goto CmdLoop

; WRITE_VECTOR: 0, 0 and four words. The jump at address 0 is the
; bootloader's and stays; the four words it holds are echoed.
CmdWriteVector
        call TxAck
        call RxAddress
        movlw 8
        movwf cnt
WvRx
        call RxParam
        decfsz cnt,f
        goto WvRx
        btfsc flags,TIMEOUT
        goto CmdLoop
        clrf addrL
        clrf addrH
        movlw 4
        movwf j
WvEcho
        movf addrL,w
        movwf adL
        clrf adH
        call PmRead
        call TxWord
        incf addrL,f
        decfsz j,f
        goto WvEcho
        goto CmdLoop

; ERASE_BLOCK: row address; no reply. Rows of the user area, row 0 with the
; jump written back at once, and the store row with its words after the store.
CmdErase
        call TxAck
        call RxAddress
        btfsc flags,TIMEOUT
        goto CmdLoop
#ifdef ROW_ERASE
        movf addrL,w
        andlw 0xE0
        movwf tgL
        movwf blkL
        movf addrH,w
        movwf tgH
        movwf blkH
        xorlw high STORE
        btfss STATUS,Z
        goto EraseUser
        movf tgL,w
        xorlw low STORE
        btfss STATUS,Z
        goto EraseUser
        call EraseRow
        movlw TAIL0 & 0xFF
        movwf BLOCKBUF
        movlw TAIL0 >> 8
        movwf BLOCKBUF + 1
        movlw TAIL1 & 0xFF
        movwf BLOCKBUF + 2
        movlw TAIL1 >> 8
        movwf BLOCKBUF + 3
        movlw TAIL2 & 0xFF
        movwf BLOCKBUF + 4
        movlw TAIL2 >> 8
        movwf BLOCKBUF + 5
        movlw TAIL3 & 0xFF
        movwf BLOCKBUF + 6
        movlw TAIL3 >> 8
        movwf BLOCKBUF + 7
        movlw low (STORE + 4)
        movwf tgL
        call PmWrite4
        goto CmdLoop
EraseUser
        call AtOrAboveBoot
        btfsc STATUS,C
        goto CmdLoop                    ; the bootloader's own rows
        call EraseRow
        movf tgL,w
        iorwf tgH,w
        btfss STATUS,Z
        goto CmdLoop
        movlw VEC0 & 0xFF
        movwf BLOCKBUF
        movlw VEC0 >> 8
        movwf BLOCKBUF + 1
        movlw VEC1 & 0xFF
        movwf BLOCKBUF + 2
        movlw VEC1 >> 8
        movwf BLOCKBUF + 3
        movlw VEC2 & 0xFF
        movwf BLOCKBUF + 4
        movlw VEC2 >> 8
        movwf BLOCKBUF + 5
        movlw VEC3 & 0xFF
        movwf BLOCKBUF + 6
        movlw VEC3 >> 8
        movwf BLOCKBUF + 7
        clrf tgL
        clrf tgH
        call PmWrite4
#endif
        goto CmdLoop                    ; a chip that erases as it writes has nothing to erase

;--------------------------------------------------------------- EEPROM
; WRITE_DATA: address, byte; the byte read back.
CmdWriteData
        call TxAck
        call RxParam
        movwf adL
        call RxParam
        movwf wL
        btfsc flags,TIMEOUT
        goto CmdLoop
        movf adL,w
        bsf STATUS,RP1                  ; bank 2
        movwf EEADR
        clrf EEADRH
        movf wL,w
        movwf EEDATA
        bsf STATUS,RP0                  ; bank 3
        movlw 1 << WREN
        movwf EECON1
        call Unlock
        bcf STATUS,RP0
        bcf STATUS,RP1
        goto DataEcho

; READ_DATA: address; the byte.
CmdReadData
        call TxAck
        call RxParam
        movwf adL
        btfsc flags,TIMEOUT
        goto CmdLoop
DataEcho
        movf adL,w
        bsf STATUS,RP1                  ; bank 2
        movwf EEADR
        clrf EEADRH
        bsf STATUS,RP0                  ; bank 3
        clrf EECON1
        bsf EECON1,RD
        bcf STATUS,RP0                  ; bank 2
        movf EEDATA,w
        bcf STATUS,RP1                  ; bank 0
        goto TxLoop

;--------------------------------------------------------------- leaving
; RUN: the UART back as reset leaves it, then the user's program.
RunUser
        call TxDone
        clrf RCSTA
        bsf STATUS,RP0
        movlw 0x02
        movwf TXSTA
        clrf SPBRG
        bcf STATUS,RP0
        movlw high UserEntry
        movwf PCLATH
        goto UserEntry

;=============================================================== routines
; The word the host sees at addrH:addrL: the user's first words come from the store.
ReadMapped
        movf addrL,w
        movwf adL
        movf addrH,w
        andlw high (FLASH_WORDS - 1)
        movwf adH
        iorlw 0
        btfss STATUS,Z
        goto PmRead
        movf adL,w
        andlw 0xFC
        btfss STATUS,Z
        goto PmRead
        movlw low STORE
        iorwf adL,f
        movlw high STORE
        movwf adH
        ; fall through
; wH:wL := program word at adH:adL.
PmRead
        movf adL,w
        bsf STATUS,RP1                  ; bank 2
        movwf EEADR
        movf adH,w
        movwf EEADRH
        bsf STATUS,RP0                  ; bank 3
        bsf EECON1,EEPGD
        bsf EECON1,RD
        nop
        nop
        bcf STATUS,RP0                  ; bank 2
        movf EEDATA,w
        movwf wL
        movf EEDATH,w
        movwf wH
        bcf STATUS,RP1                  ; bank 0
        return

; Carry set when blkH:blkL is at or above the bootloader (or past the memory).
AtOrAboveBoot
        movlw low BOOT_START
        subwf blkL,w
        movlw high BOOT_START
        btfss STATUS,C
        movlw (high BOOT_START) + 1
        subwf blkH,w
        return

; Merges the host's words into the four-word block at blkH:blkL and writes
; it when anything changed. Block 0 is kept in the store; blocks of the
; bootloader are never written.
MergeBlock
        movf blkL,w
        iorwf blkH,w
        btfss STATUS,Z
        goto MbUser
        movlw low STORE
        movwf tgL
        movlw high STORE
        movwf tgH
        goto MbRead
MbUser
        call AtOrAboveBoot
        btfsc STATUS,C
        return
        movf blkL,w
        movwf tgL
        movf blkH,w
        movwf tgH
MbRead
        movf tgL,w
        movwf adL
        movf tgH,w
        movwf adH
        movlw BLOCKBUF
        movwf FSR
        movlw 4
        movwf cnt
MbReadLoop
        call PmRead
        movf wL,w
        movwf INDF
        incf FSR,f
        movf wH,w
        movwf INDF
        incf FSR,f
        incf adL,f
        decfsz cnt,f
        goto MbReadLoop
        clrf chg
        movf addrL,w
        subwf blkL,w
        movwf off                       ; block start - host address: -3 .. 3
        clrf j
MbMerge
        movf off,w
        addwf j,w
        movwf k                         ; host word for block word j
        andlw 0xFC
        btfss STATUS,Z
        goto MbNext
        bcf STATUS,C
        rlf k,w
        addlw HOSTBUF
        movwf FSR
        movf INDF,w
        movwf wL
        incf FSR,f
        movf INDF,w
        movwf wH
        andwf wL,w
        xorlw 0xFF
        btfsc STATUS,Z
        goto MbNext                     ; 0xFFFF: no data
        movlw 0x3F
        andwf wH,f
        bcf STATUS,C
        rlf j,w
        addlw BLOCKBUF
        movwf FSR
        movf wL,w
        xorwf INDF,w
        btfss STATUS,Z
        bsf chg,0
        movf wL,w
        movwf INDF
        incf FSR,f
        movf wH,w
        xorwf INDF,w
        btfss STATUS,Z
        bsf chg,0
        movf wH,w
        movwf INDF
MbNext
        incf j,f
        btfss j,2
        goto MbMerge
        btfss chg,0
        return
        ; fall through
; Writes BLOCKBUF to the four-word block at tgH:tgL.
PmWrite4
        movf tgL,w
        movwf adL
        movf tgH,w
        movwf adH
        movlw BLOCKBUF
        movwf FSR
        movlw 4
        movwf cnt
PwLoop
        movf adL,w
        bsf STATUS,RP1                  ; bank 2
        movwf EEADR
        movf adH,w
        movwf EEADRH
        movf INDF,w
        movwf EEDATA
        incf FSR,f
        movf INDF,w
        movwf EEDATH
        incf FSR,f
        bsf STATUS,RP0                  ; bank 3
        movlw (1 << EEPGD) | (1 << WREN)
        movwf EECON1
        call Unlock
        bcf STATUS,RP0
        bcf STATUS,RP1                  ; bank 0
        incf adL,f
        decfsz cnt,f
        goto PwLoop
        return

#ifdef ROW_ERASE
; Erases the 32-word row at tgH:tgL, then reads it back and writes blank
; words over any four-word block that did not read blank. On a chip the
; erase leaves nothing to do there; a simulator that models program writes
; but not the row erase gets the same memory as a chip.
EraseRow
        movf tgL,w
        movwf adL
        movf tgH,w
        movwf adH
        bsf STATUS,RP1                  ; bank 2
        movwf EEADRH
        movf adL,w
        movwf EEADR
        movlw 0xFF
        movwf EEDATA
        movlw 0x3F
        movwf EEDATH
        bsf STATUS,RP0                  ; bank 3
        movlw (1 << EEPGD) | (1 << FREE) | (1 << WREN)
        movwf EECON1
        call Unlock
        bcf EECON1,FREE
        bcf STATUS,RP0
        bcf STATUS,RP1                  ; bank 0
        movlw 8
        movwf j
ErBlock
        movf tgL,w
        movwf adL
        movf tgH,w
        movwf adH
        clrf chg
        movlw 4
        movwf cnt
ErCheck
        call PmRead
        incf wL,w
        btfss STATUS,Z
        bsf chg,0
        movf wH,w
        xorlw 0x3F
        btfss STATUS,Z
        bsf chg,0
        incf adL,f
        decfsz cnt,f
        goto ErCheck
        btfss chg,0
        goto ErNext
        movlw BLOCKBUF
        movwf FSR
        movlw 4
        movwf cnt
ErFill
        movlw 0xFF
        movwf INDF
        incf FSR,f
        movlw 0x3F
        movwf INDF
        incf FSR,f
        decfsz cnt,f
        goto ErFill
        call PmWrite4
ErNext
        movlw 4
        addwf tgL,f
        decfsz j,f
        goto ErBlock
        movlw 0x20
        subwf tgL,f                     ; tgL back at the row
        return
#endif

; The unlock sequence and the write; EECON1 is set up and bank 3 selected.
; Waits for the write to end (the chip stalls on a program write anyway).
Unlock
        movlw 0x55
        movwf EECON2
        movlw 0xAA
        movwf EECON2
        bsf EECON1,WR
        nop
        nop
UnlockWait
        btfsc EECON1,WR
        goto UnlockWait
        bcf EECON1,WREN
        return

;--------------------------------------------------------------- serial line
; Both address bytes into addrH:addrL.
RxAddress
        call RxParam
        movwf addrL
        call RxParam
        movwf addrH
        return

; A parameter byte, or 0 with the time-out flag set when none comes in time
; (then every later one of the command returns at once).
RxParam
        btfsc flags,TIMEOUT
        retlw 0
        movlw PARAM_TICKS
        movwf t2
        clrf t1
        clrf t0
RxParamLoop
        btfsc RCSTA,OERR
        call ClearOverrun
        btfsc PIR1,RCIF
        goto RxTake
        decfsz t0,f
        goto RxParamLoop
        decfsz t1,f
        goto RxParamLoop
        decfsz t2,f
        goto RxParamLoop
        bsf flags,TIMEOUT
        retlw 0

; The next byte, however long it takes.
RxWait
        btfsc RCSTA,OERR
        call ClearOverrun
        btfss PIR1,RCIF
        goto RxWait
RxTake
        movf RCREG,w
        return

ClearOverrun
        bcf RCSTA,CREN
        bsf RCSTA,CREN
        return

TxWord
        movf wL,w
        call Tx
        movf wH,w
        goto Tx

TxAck
        movlw ACK
Tx
        btfss PIR1,TXIF
        goto Tx
        movwf TXREG
        return

; Sends W and goes back to the command loop.
TxLoop
        call Tx
        goto CmdLoop

; Waits until the last byte has left the line.
TxDone
        bsf STATUS,RP0
TxDoneWait
        btfss TXSTA,TRMT
        goto TxDoneWait
        bcf STATUS,RP0
        return

; The divisor in W, high-speed mode, transmitter on.
SetRate
        bsf STATUS,RP0
        movwf SPBRG
        movlw (1 << TXEN) | (1 << BRGH)
        movwf TXSTA
        bcf STATUS,RP0
        return

BootEnd
        if BootEnd > STORE - 1 && Boot < STORE
          error "the bootloader runs into its store"
        endif
        if BootEnd > FLASH_WORDS
          error "the bootloader does not fit"
        endif
        end
