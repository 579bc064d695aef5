; Hand-written assembler source for the tokenizer round trip.
        list    p=16f628a
        #include <p16f628a.inc>
        errorlevel -302
        __config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _LVP_OFF

        cblock  0x20
count
pattern
        endc

        org     0x000
start   banksel TRISB
        clrf    TRISB
        banksel PORTB
        movlw   'A'
        movwf   pattern
loop    movf    pattern, w
        movwf   PORTB
        rlf     pattern, f
        decfsz  count, f
        goto    loop
        movlw   0FFh
        movlw   B'1010'
        movlw   .12
        dt      "Hello, world", 0
        goto    start
        end
