; Mid-range test program: prints "OK\r\n" on the hardware UART (BRGH = 1,
; SPBRG from -D SPBRGVAL), pulses RB0 high for 602 cycles, then echoes
; every received byte until a CR has been echoed, and sleeps (watchdog off).
; The pulse: bsf PORTB,0 (1) + movlw, movwf (2) + 199 x (decfsz 1 + goto 2)
; + the last decfsz (2) = 602 cycles from one port write to the next.
; -D NINTH=0 or NINTH=1 sends 9-bit frames (TX9) with that ninth bit, where an
; 8N1 receiver expects the stop bit. -D NODRAIN sleeps without waiting for
; the last byte to leave the shift register.
#ifdef __16F628A
    list p=16f628a
    #include <p16f628a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF
#endif
#ifdef __16F877A
    list p=16f877a
    #include <p16f877a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _BOREN_OFF
#endif
#ifdef __16F88
    list p=16f88
    #include <p16f88.inc>
    __config _CONFIG1, _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF
    __config _CONFIG2, _IESO_OFF & _FCMEN_OFF
#endif
cnt equ 0x20
    org 0
    banksel TRISB
#ifdef __16F88
    clrf ANSEL
#endif
    movlw SPBRGVAL
    movwf SPBRG
#ifdef NINTH
    movlw B'01100100' | NINTH ; TX9, TXEN, BRGH, TX9D
#else
    movlw B'00100100'       ; TXEN, BRGH
#endif
    movwf TXSTA
    bcf TRISB,0
    banksel PORTB
    clrf PORTB
    movlw B'10010000'       ; SPEN, CREN
    movwf RCSTA
    movlw 'O'
    call putc
    movlw 'K'
    call putc
    movlw 0x0D
    call putc
    movlw 0x0A
    call putc
    banksel TXSTA
drain
    btfss TXSTA,TRMT
    goto drain
    banksel PORTB
    bsf PORTB,0
    movlw D'200'
    movwf cnt
pulse
    decfsz cnt,f
    goto pulse
    bcf PORTB,0
echo
    btfss PIR1,RCIF
    goto echo
    movf RCREG,w
    movwf cnt
    call putc
    movf cnt,w
    xorlw 0x0D
    btfss STATUS,Z
    goto echo
#ifndef NODRAIN
    banksel TXSTA
done
    btfss TXSTA,TRMT
    goto done
#endif
    sleep
    goto $
putc
    btfss PIR1,TXIF
    goto putc
    movwf TXREG
    return
    end
