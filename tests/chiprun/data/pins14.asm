; Pin stimulus test program (16F628A): mirrors input pins onto PORTA in a
; loop of 10 cycles, RA0 = RB0, RA1 = RB4, RA2 = RB6, RA3 = RB3, and turns
; its clock output RB7 over every 256 passes (about 2560 cycles). RB1 and
; RB2 are left alone: they are the UART's RX (held idle by chipsim) and TX.
    list p=16f628a
    #include <p16f628a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF
cnt equ 0x20
    org 0
    banksel TRISA
    movlw 0x7F              ; RB7 out, the rest in
    movwf TRISB
    clrf TRISA
    banksel PORTA
    movlw 7                 ; comparators off: PORTA digital
    movwf CMCON
    clrf PORTA
    clrf PORTB
    clrf cnt
loop
    movf PORTB,w
    andlw 0x09
    btfsc PORTB,4
    iorlw 0x02
    btfsc PORTB,6
    iorlw 0x04
    movwf PORTA
    incfsz cnt,f
    goto loop
    movlw 0x80
    xorwf PORTB,f
    goto loop
    end
