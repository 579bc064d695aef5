; A small PIC16F877 program with EEPROM data and a configuration word:
; code at the reset vector, the interrupt vector, a main loop and a table
; further up, so that the image is sparse.
        list    p=16f877
        #include <p16f877.inc>
        __CONFIG _CP_OFF & _WDT_OFF & _XT_OSC & _LVP_OFF

        org     0x0000
        nop
        movlw   high main
        movwf   PCLATH
        goto    main

        org     0x0004
isr     retfie

main    bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
loop    movlw   0x55
        movwf   PORTB
        call    table
        movwf   PORTB
        incf    0x20, f
        goto    loop

        org     0x0300
table   addwf   PCL, f
        retlw   0x01
        retlw   0x02
        retlw   0x04
        retlw   0x08
        retlw   0x10
        retlw   0x20
        retlw   0x40
        retlw   0x80

        org     0x0702
        retlw   0x3A

        org     0x2100
        de      "VELMAR", 0x01, 0x02, 0x7F

        end
