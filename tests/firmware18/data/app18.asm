; A PIC18 program for the bootloader tests, assembled for each part with
; gpasm -p <part> -D LIMIT=<first byte the bootloader keeps>: vectors, code,
; tables spread over many erase blocks, the last word just below the limit,
; EEPROM data. With -D INTO_BOOT it also puts a word at the limit itself.
        list    r=dec
        errorlevel -302, -1301
        #include <p18cxxx.inc>

        org     0x0000
        goto    main

        org     0x0008
        retfie  FAST

        org     0x0018
        retfie

main    clrf    TRISB, A
        movlw   0x55
loop    movwf   LATB, A
        rlncf   WREG, W, A
        bra     loop

        org     0x0400
        db      0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90

        ; a table across an erase block boundary
        org     0x0FF0
        data    0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888
        data    0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0x0000, 0x1234

        ; half of the user area further up: a table of its own addresses
        org     LIMIT / 2
addr = LIMIT / 2
        while addr < LIMIT / 2 + 0x200
        data    addr & 0xFFFF
addr += 2
        endw

        org     LIMIT - 2
        return
#ifdef INTO_BOOT
        org     LIMIT
        nop
#endif

        org     0xF00000
        de      "VELMAR18", 0x01, 0x02, 0x03
        de      0xA5
        end
