; ADC test program (16F877A): converts AN0 (RA0) once, left justified, Fosc/8,
; VDD and VSS as references, and writes ADRESH to PORTB and ADRESL to PORTD,
; then sleeps.
    list p=16f877a
    #include <p16f877a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _BOREN_OFF
cnt equ 0x20
    org 0
    banksel TRISB
    clrf TRISB
    clrf TRISD
    movlw 0x0E              ; ADFM = 0, AN0 analog, the rest digital
    movwf ADCON1
    banksel PORTB
    clrf PORTB
    clrf PORTD
    movlw 0x41              ; Fosc/8, channel 0, ADON
    movwf ADCON0
    movlw D'20'             ; acquisition time
    movwf cnt
acq
    decfsz cnt,f
    goto acq
    bsf ADCON0,GO
wait
    btfsc ADCON0,GO
    goto wait
    movf ADRESH,w
    movwf PORTB
    banksel ADRESL
    movf ADRESL,w
    banksel PORTD
    movwf PORTD
    sleep
    end
