; A small PIC18F452 program: reset and interrupt vectors, code, a table far
; up in flash, EEPROM data and configuration bytes.
        list    p=18f452
        #include <p18f452.inc>
        CONFIG  OSC = HS, WDT = OFF, LVP = OFF

        org     0x0000
        goto    main

        org     0x0008
        goto    isr_high

        org     0x0018
        retfie

isr_high
        bcf     INTCON, TMR0IF
        retfie  FAST

main    clrf    TRISB
        movlw   0x55
loop    movwf   LATB
        rlncf   WREG, W
        call    delay
        bra     loop

delay   decfsz  0x20, F
        bra     delay
        return

        org     0x1000
table   db      0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90

        org     0x7C00
        movlw   0xAA
        return

        org     0xF00000
        de      "VELMAR18", 0x01, 0x02, 0x03

        end
