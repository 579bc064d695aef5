; Enhanced mid-range test program, the same behaviour as uart14.asm: "OK\r\n"
; on the EUSART (BRGH = 1, BRG16 = 0, SPBRGL from -D SPBRGVAL), a 602-cycle
; high pulse on RC0, an echo until CR, SLEEP.
; The pulse: bsf LAT (1) + movlw, movwf (2) + 199 x (decfsz 1 + goto 2) + the
; last decfsz (2) = 602 cycles from one latch write to the next.
#ifdef __16F1825
    list p=16f1825
    #include <p16f1825.inc>
#endif
#define PULSE_LAT LATC
#define PULSE_TRIS TRISC
#define PULSE_ANSEL ANSELC
#ifdef __16F1823
    list p=16f1823
    #include <p16f1823.inc>
#endif
    __config _CONFIG1, _FOSC_ECH & _WDTE_OFF & _PWRTE_OFF & _MCLRE_ON & _CP_OFF & _BOREN_OFF & _CLKOUTEN_OFF & _IESO_OFF & _FCMEN_OFF
    __config _CONFIG2, _PLLEN_OFF & _LVP_OFF & _STVREN_ON
cnt equ 0x70                ; common RAM, reachable from every bank
    org 0
    banksel PULSE_ANSEL
    clrf PULSE_ANSEL
    banksel SPBRGL
    movlw SPBRGVAL
    movwf SPBRGL
    clrf SPBRGH
    clrf BAUDCON
    movlw B'00100100'       ; TXEN, BRGH
    movwf TXSTA
    movlw B'10010000'       ; SPEN, CREN
    movwf RCSTA
    banksel PULSE_LAT
    bcf PULSE_LAT,0
    banksel PULSE_TRIS
    bcf PULSE_TRIS,0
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
    banksel PULSE_LAT
    bsf PULSE_LAT,0
    movlw D'200'
    movwf cnt
pulse
    decfsz cnt,f
    goto pulse
    bcf PULSE_LAT,0
echo
    banksel PIR1
    btfss PIR1,RCIF
    goto echo
    banksel RCREG
    movf RCREG,w
    movwf cnt
    call putc
    movf cnt,w
    xorlw 0x0D
    btfss STATUS,Z
    goto echo
    banksel TXSTA
done
    btfss TXSTA,TRMT
    goto done
    sleep
    goto $
putc                        ; W to TXREG; leaves the bank at the EUSART's
    banksel PIR1
    btfss PIR1,TXIF
    goto putc
    banksel TXREG
    movwf TXREG
    return
    end
