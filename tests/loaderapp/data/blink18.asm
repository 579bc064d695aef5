; PIC18F452 fixture: code at the vectors, a loop, EEPROM data.
        list p=18f452
        include "p18f452.inc"
        org 0
        goto start
        org 8
        retfie
start:  clrf TRISB
loop:   setf LATB
        clrf LATB
        bra loop
        org 0xF00000
        de 0x11, 0x22, 0x33, 0x44
        end
