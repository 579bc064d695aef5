; PIC16F877 fixture: code at the reset and interrupt vectors, a loop, and
; EEPROM data; the configuration word is skipped by the loader.
        list p=16f877
        include "p16f877.inc"
        __config _HS_OSC & _WDT_OFF & _LVP_OFF
        org 0
        goto start
        org 4
        retfie
start:  bsf STATUS, RP0
        clrf TRISB ^ 0x80
        bcf STATUS, RP0
loop:   movlw 0xFF
        movwf PORTB
        clrf PORTB
        goto loop
        org 0x2100
        de 1, 2, 3, 0x55
        end
