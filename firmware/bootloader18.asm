; Serial bootloader for PIC18 parts (16-bit core), answering vxloader.
;
; Build:  gpasm -p 18f452 -D OSC_MHZ=20 bootloader18.asm   (also 18f4550, 18f4620)
;
; Memory (byte addresses; L = first address the bootloader keeps):
;   0000-0003  the reset jump into the bootloader; never given to the user
;   0004-L-1   the user's program; its first two words (normally a GOTO)
;              are kept in the vector store instead of at 0000
;   L-L+3F     the vector store, an erase block of its own: the user's first
;              two words, then GOTO 0004
;   L+40-end   this code
; The host computes L from the reported size (L = flash - size - 16); L is a
; multiple of 64 so that every 64-byte transfer is one erase block.
;
; After reset the bootloader listens at 19200 baud for BOOT_WAIT_MS; a PING
; (F0) keeps it in command mode until RUN (FF), otherwise it starts the user
; program through the vector store. An erased store runs into this code, so
; a chip without a user program stays in the bootloader.

        radix   dec
        errorlevel -302, -1301

#ifndef OSC_MHZ
#define OSC_MHZ 20
#endif
#ifndef BOOT_WAIT_MS
#define BOOT_WAIT_MS 1000
#endif
#ifndef BYTE_WAIT_MS
#define BYTE_WAIT_MS 250
#endif

#ifdef __18F452
        #include <p18f452.inc>
FLASH_SIZE  equ 32768
EE_SIZE     equ 256
DEV_CODE    equ 12
WBLOCK      equ 8
#if OSC_MHZ == 40
        CONFIG  OSC = HSPLL
#else
        CONFIG  OSC = HS
#endif
        CONFIG  PWRT = ON, BOR = OFF, WDT = OFF, LVP = OFF
#define KNOWN_DEVICE
#endif

#ifdef __18F4550
        #include <p18f4550.inc>
FLASH_SIZE  equ 32768
EE_SIZE     equ 256
DEV_CODE    equ 71
WBLOCK      equ 32
#if OSC_MHZ == 48
        ; 20 MHz crystal, 96 MHz PLL divided by two
        CONFIG  PLLDIV = 5, CPUDIV = OSC1_PLL2, USBDIV = 2, FOSC = HSPLL_HS
#else
        CONFIG  CPUDIV = OSC1_PLL2, FOSC = HS
#endif
        CONFIG  PWRT = ON, BOR = OFF, VREGEN = OFF, WDT = OFF, PBADEN = OFF
        CONFIG  MCLRE = ON, LVP = OFF, XINST = OFF
#define KNOWN_DEVICE
#endif

#ifdef __18F4620
        #include <p18f4620.inc>
FLASH_SIZE  equ 65536
EE_SIZE     equ 1024
DEV_CODE    equ 67
WBLOCK      equ 64
#if OSC_MHZ == 40
        CONFIG  OSC = HSPLL
#else
        CONFIG  OSC = HS
#endif
        CONFIG  PWRT = ON, BOREN = OFF, WDT = OFF, PBADEN = OFF, MCLRE = ON
        CONFIG  LVP = OFF, XINST = OFF
#define KNOWN_DEVICE
#endif

#ifndef KNOWN_DEVICE
        error   "bootloader18.asm: no settings for this processor"
#endif

VERSION     equ 0x22            ; 2.2: reports flash, bootloader size, block size
BLOCK       equ 64              ; bytes per WRITE_CODE / READ_CODE and per erase
LIMIT       equ FLASH_SIZE - 1024    ; the top kilobyte
STORE       equ LIMIT           ; the vector store's erase block
ENTRY       equ LIMIT + 64      ; where this code starts
BOOT_SIZE   equ FLASH_SIZE - LIMIT - 16

; Line rates, BRGH = 1: SPBRG = Fosc / (16 * baud) - 1, rounded.
FOSC        equ OSC_MHZ * 1000000
BRG_SLOW    equ (FOSC + 8 * 19200) / (16 * 19200) - 1
BRG_FAST    equ (FOSC + 8 * 115200) / (16 * 115200) - 1

; 19200 must be made within 2.5 %.
BRG_SLOW_ERR equ FOSC / (16 * (BRG_SLOW + 1)) - 19200
#if BRG_SLOW_ERR * 1000 > 25 * 19200 || BRG_SLOW_ERR * 1000 < -25 * 19200
        error   "19200 baud cannot be made within 2.5 % at this oscillator"
#endif

; Speed class: the host's rate code for each class is the 115200 SPBRG value
; of that oscillator. 115200 is offered only where it is within 2.5 % (not at
; 16 MHz: -3.5 %). Class 0: the part stays at 19200.
#if OSC_MHZ == 20
SPEED_CLASS equ 1
#endif
#if OSC_MHZ == 24
SPEED_CLASS equ 2
#endif
#if OSC_MHZ == 32
SPEED_CLASS equ 4
#endif
#if OSC_MHZ == 40
SPEED_CLASS equ 6
#endif
#if OSC_MHZ == 48
SPEED_CLASS equ 7
#endif
#ifndef SPEED_CLASS
SPEED_CLASS equ 0
#endif

; Wait loops take 4 cycles a turn.
BOOT_TURNS  equ FOSC / 4000 * BOOT_WAIT_MS / 4
BYTE_TURNS  equ FOSC / 4000 * BYTE_WAIT_MS / 4

; Commands and replies
C_ACK       equ 0xA0
C_WDATA     equ 0xA1
C_RDATA     equ 0xA2
C_WCODE     equ 0xA3
C_RCODE     equ 0xA4
C_ERASE     equ 0xA5
C_RVEC      equ 0xA6
C_WVEC      equ 0xA7
C_RELOC     equ 0xA8
C_PING      equ 0xF0
C_IDENT     equ 0xF1
C_SPEED     equ 0xF2
C_RUN       equ 0xFF

; Access RAM
        cblock  0x00
        t0, t1, t2              ; wait counter
        aL, aH, aU              ; address of the command
        cnt
        tmp
        tmp2
        endc
BUF         equ 0x100           ; one 64-byte block (bank 1)

; Sends W.
putc    macro
        rcall   tx
        endm
putl    macro   lit
        movlw   lit
        rcall   tx
        endm

        org     0
        goto    ENTRY

        org     ENTRY
entry   movlw   BRG_SLOW
        movwf   SPBRG
        movlw   (1 << TXEN) | (1 << BRGH)
        movwf   TXSTA
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
        ; Listen for the host: a PING enters command mode.
listen  movlw   low (BOOT_TURNS)
        movwf   t0
        movlw   high (BOOT_TURNS)
        movwf   t1
        movlw   upper (BOOT_TURNS)
        movwf   t2
        rcall   wait
        bnc     run_user
        rcall   rx
        xorlw   C_PING
        bnz     listen
        bra     do_ping

; ---------------------------------------------------------------- serial
; Waits for a received byte for the count in t2:t1:t0; C = 1 when one is there.
wait    btfsc   PIR1, RCIF
        bra     wait_ok
        decf    t0, F
        bc      wait
        decf    t1, F
        bc      wait
        decf    t2, F
        bc      wait
        bcf     STATUS, C
        return
wait_ok bsf     STATUS, C
        return

; The received byte in W; an overrun restarts the receiver.
rx      btfss   RCSTA, OERR
        bra     rx_take
        bcf     RCSTA, CREN
        bsf     RCSTA, CREN
rx_take movf    RCREG, W
        return

; A byte of a command's parameters; a host that falls silent in the middle
; of a command abandons it, and the bootloader waits for the next command.
getc    movlw   low (BYTE_TURNS)
        movwf   t0
        movlw   high (BYTE_TURNS)
        movwf   t1
        movlw   upper (BYTE_TURNS)
        movwf   t2
        rcall   wait
        bc      rx
        clrf    STKPTR
        bra     command

tx      btfss   PIR1, TXIF
        bra     tx
        movwf   TXREG
        return

; Three address bytes into aL, aH, aU and TBLPTR.
getaddr rcall   getc
        movwf   aL
        rcall   getc
        movwf   aH
        rcall   getc
        movwf   aU
        return

ack     putl    C_ACK
        return

; ---------------------------------------------------------------- commands
command rcall   rx_idle
        xorlw   C_PING
        btfsc   STATUS, Z
        bra     do_ping
        xorlw   C_PING ^ C_ACK
        btfsc   STATUS, Z
        bra     do_ping                 ; keep-alive: answered like PING
        xorlw   C_ACK ^ C_IDENT
        btfsc   STATUS, Z
        bra     do_ident
        xorlw   C_IDENT ^ C_SPEED
        btfsc   STATUS, Z
        bra     do_speed
        xorlw   C_SPEED ^ C_RCODE
        btfsc   STATUS, Z
        bra     do_rcode
        xorlw   C_RCODE ^ C_WCODE
        btfsc   STATUS, Z
        bra     do_wcode
        xorlw   C_WCODE ^ C_ERASE
        btfsc   STATUS, Z
        bra     do_erase
        xorlw   C_ERASE ^ C_RDATA
        btfsc   STATUS, Z
        bra     do_rdata
        xorlw   C_RDATA ^ C_WDATA
        btfsc   STATUS, Z
        bra     do_wdata
        xorlw   C_WDATA ^ C_RVEC
        btfsc   STATUS, Z
        bra     do_rvec
        xorlw   C_RVEC ^ C_WVEC
        btfsc   STATUS, Z
        bra     do_wvec
        xorlw   C_WVEC ^ C_RELOC
        btfsc   STATUS, Z
        bra     do_reloc
        xorlw   C_RELOC ^ C_RUN
        bnz     command                 ; noise

; RUN: the UART back to its reset state, then the user's first words.
run_user
        btfss   TXSTA, TRMT
        bra     run_user
        clrf    RCSTA
        clrf    TXSTA
        clrf    SPBRG
        clrf    STKPTR
        goto    STORE

; Idle: wait as long as it takes.
rx_idle btfss   PIR1, RCIF
        bra     rx_idle
        bra     rx

do_ping rcall   ack
        bra     command

do_ident
        rcall   ack
        putl    VERSION
        putl    (SPEED_CLASS << 4) | (DEV_CODE & 15)
#if DEV_CODE >= 16
        putl    DEV_CODE
#else
        putl    0
#endif
        putl    low (FLASH_SIZE)
        putl    high (FLASH_SIZE)
        putl    upper (FLASH_SIZE)
        putl    low (BOOT_SIZE)
        putl    high (BOOT_SIZE)
        putl    BLOCK
        bra     command

; SPEED: 115200 as soon as the ACK is out. The host sends the rate code only
; after it has the whole ACK, so the code arrives at the new rate: as a byte
; or two that are no command (0x00, 0xE0 and the like), which the command
; loop drops. This build knows its own divisor and needs no code; waiting for
; it at 19200 would lose the host's next command when its port changes rate
; before the code has left it.
do_speed
#if SPEED_CLASS == 0
        bra     command                 ; no ACK: the host stays at 19200
#else
        rcall   ack
spd_tx  btfss   TXSTA, TRMT
        bra     spd_tx
        movlw   BRG_FAST
        movwf   SPBRG
        bra     command
#endif

do_reloc                                ; no relocation on PIC18: address 0
        rcall   ack
        putl    0
        putl    0
        bra     command

; READ_CODE: one block from the address, the user's first words from the store.
do_rcode
        rcall   ack
        rcall   getaddr
        rcall   ptr_addr
        rcall   send_block
        bra     command

send_block
        movlw   BLOCK
        movwf   cnt
sb_loop rcall   rd_user
        movf    TABLAT, W
        putc
        decfsz  cnt, F
        bra     sb_loop
        return

; One byte at TBLPTR as the user's program sees it, TBLPTR advanced.
rd_user movf    TBLPTRU, W
        iorwf   TBLPTRH, W
        bnz     rd_flat
        movlw   4
        cpfslt  TBLPTRL
        bra     rd_flat
        movff   TBLPTRL, tmp
        movlw   low (STORE)
        iorwf   tmp, W
        movwf   TBLPTRL
        movlw   high (STORE)
        movwf   TBLPTRH
        movlw   upper (STORE)
        movwf   TBLPTRU
        tblrd*
        clrf    TBLPTRU
        clrf    TBLPTRH
        incf    tmp, W
        movwf   TBLPTRL
        return
rd_flat tblrd*+
        return

; WRITE_CODE: a block onto erased flash, then the block read back as the echo.
; Written only when the block is whole and below the bootloader.
do_wcode
        rcall   ack
        rcall   getaddr
        lfsr    0, BUF
        movlw   BLOCK
        movwf   cnt
wc_in   rcall   getc
        movwf   POSTINC0
        decfsz  cnt, F
        bra     wc_in
        rcall   writable
        bnc     wc_echo
        movf    aL, W
        iorwf   aH, W
        iorwf   aU, W
        bnz     wc_write
        ; Block 0: the user's first two words go to the store, followed by
        ; GOTO 0004; the reset jump stays.
        rcall   ptr_store
        rcall   prefill
        lfsr    0, BUF
        movlw   4
        movwf   cnt
wc_vec  movff   POSTINC0, TABLAT
        tblwt*+
        decfsz  cnt, F
        bra     wc_vec
        rcall   put_goto4
        rcall   flash_write
        rcall   jump_latches
        lfsr    0, BUF + 4
        movlw   BLOCK / 8
        movwf   tmp
        movlw   4
        movwf   cnt
        bra     wc_byte
wc_write
        rcall   ptr_addr
        lfsr    0, BUF
        movlw   BLOCK / 8
        movwf   tmp
wc_piece
        rcall   prefill
        movlw   8
        movwf   cnt
wc_byte movff   POSTINC0, TABLAT
        tblwt*+
        decfsz  cnt, F
        bra     wc_byte
        rcall   flash_write
        decfsz  tmp, F
        bra     wc_piece
wc_echo rcall   ptr_addr
        rcall   send_block
        bra     command

; C = 1 when the block at aU:aH:aL is whole and below the bootloader.
writable
        movf    aL, W
        andlw   BLOCK - 1
        bnz     not_wr
        movlw   low (LIMIT)
        subwf   aL, W
        movlw   high (LIMIT)
        subwfb  aH, W
        movlw   upper (LIMIT)
        subwfb  aU, W
        btg     STATUS, C               ; borrow (below the limit) -> C = 1
        return
not_wr  bcf     STATUS, C
        return

ptr_addr
        movff   aL, TBLPTRL
        movff   aH, TBLPTRH
        movff   aU, TBLPTRU
        return

ptr_store
        movlw   low (STORE)
        movwf   TBLPTRL
        movlw   high (STORE)
        movwf   TBLPTRH
        movlw   upper (STORE)
        movwf   TBLPTRU
        return

; GOTO 0004 into the write latches at TBLPTR.
put_goto4
        movlw   0x02
        rcall   latch
        movlw   0xEF
        rcall   latch
        movlw   0x00
        rcall   latch
        movlw   0xF0
latch   movwf   TABLAT
        tblwt*+
        return

; Flash is programmed eight bytes per write. Parts with a longer write buffer
; get the rest of it set to FF first, which leaves those bytes as they are.
; TBLPTR: the first of the (up to) eight bytes; kept.
prefill
#if WBLOCK > 8
        movff   TBLPTRL, tmp2
        movlw   (~(WBLOCK - 1)) & 0xFF
        andwf   TBLPTRL, F              ; a write block never crosses 256 bytes
        movlw   WBLOCK - 1
        movwf   cnt
        setf    TABLAT
pf_loop tblwt*+
        decfsz  cnt, F
        bra     pf_loop
        tblwt*                          ; the last byte: TBLPTR stays in the block
        movff   tmp2, TBLPTRL
#endif
        return

; Programs the write latches into the block TBLPTR has just passed.
flash_write
        tblrd*-                         ; back inside the block
        movlw   (1 << EEPGD) | (1 << WREN)
        bra     unlock
; Erases the 64-byte block at TBLPTR.
flash_erase
        movlw   (1 << EEPGD) | (1 << WREN) | (1 << FREE)
unlock  movwf   EECON1
        movlw   0x55
        movwf   EECON2
        movlw   0xAA
        movwf   EECON2
        bsf     EECON1, WR              ; the core stalls until done
        nop
ee_wait btfsc   EECON1, WR              ; EEPROM writes run on
        bra     ee_wait
        bcf     EECON1, WREN
        tblrd*+
        return

; ERASE_BLOCK: below the bootloader only. Block 0 gets the reset jump back at
; once and takes the vector store with it.
do_erase
        rcall   ack
        rcall   getaddr
        movlw   ~(BLOCK - 1)
        andwf   aL, F
        rcall   writable
        bnc     er_done
        rcall   ptr_addr
        rcall   flash_erase
        movf    aL, W
        iorwf   aH, W
        iorwf   aU, W
        bnz     er_done
        rcall   write_reset_jump
        rcall   ptr_store
        rcall   flash_erase
er_done bra     command

write_reset_jump
        rcall   jump_latches
        bra     flash_write

; GOTO ENTRY into the write latches at 0000.
jump_latches
        clrf    TBLPTRU
        clrf    TBLPTRH
        clrf    TBLPTRL
        rcall   prefill
        movlw   low (ENTRY / 2)
        rcall   latch
        movlw   0xEF
        rcall   latch
        movlw   high (ENTRY / 2)
        rcall   latch
        movlw   0xF0 | upper (ENTRY / 2)
        bra     latch

; READ_VECTOR: the four words at 0000 as they stand.
do_rvec rcall   ack
        rcall   getaddr
        rcall   send_vec
        bra     command

send_vec
        clrf    TBLPTRU
        clrf    TBLPTRH
        clrf    TBLPTRL
        movlw   8
        movwf   cnt
sv_loop tblrd*+
        movf    TABLAT, W
        putc
        decfsz  cnt, F
        bra     sv_loop
        return

; WRITE_VECTOR: words 2 and 3 back after block 0 was erased; words 0 and 1
; are the reset jump, which the host cannot change.
do_wvec rcall   ack
        rcall   getaddr
        lfsr    0, BUF
        movlw   8
        movwf   cnt
wv_in   rcall   getc
        movwf   POSTINC0
        decfsz  cnt, F
        bra     wv_in
        rcall   jump_latches
        lfsr    0, BUF + 4
        movlw   4
        movwf   cnt
wv_lat  movff   POSTINC0, TABLAT
        tblwt*+
        decfsz  cnt, F
        bra     wv_lat
        rcall   flash_write
        rcall   send_vec
        bra     command

; EEPROM address: low and high byte, then the third address byte (always 0).
; C = 1 when inside the EEPROM.
ee_addr rcall   getc
        movwf   EEADR
        rcall   getc
#ifdef EEADRH
        movwf   EEADRH
#endif
        movwf   tmp
        rcall   getc                    ; third address byte
        movlw   high (EE_SIZE)
        subwf   tmp, W                  ; C = 0 when tmp < pages
        btg     STATUS, C
        return

ee_read clrf    EECON1
        bsf     EECON1, RD
        movf    EEDATA, W
        return

; READ_DATA
do_rdata
        rcall   ack
        rcall   ee_addr
        movlw   0xFF
        btfsc   STATUS, C
        rcall   ee_read
        putc
        bra     command

; WRITE_DATA: the byte, then the cell read back as the echo.
do_wdata
        rcall   ack
        rcall   ee_addr
        movlw   0
        rlcf    WREG, W                 ; W = 1 inside the EEPROM
        movwf   cnt
        rcall   getc
        movwf   EEDATA
        movlw   0xFF
        tstfsz  cnt
        bra     wd_go
        putc
        bra     command
wd_go   movlw   (1 << WREN)
        rcall   unlock
        rcall   ee_read
        putc
        bra     command

#if $ > FLASH_SIZE
        error   "the bootloader does not fit"
#endif

        end
