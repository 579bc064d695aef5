; PIC18 test program, the same behaviour as uart14.asm: "OK\r\n" on the UART
; (BRGH = 1, SPBRG from -D SPBRGVAL), a 602-cycle high pulse on RB0, an echo
; until CR, SLEEP. The pulse: bsf LATB,0 (1) + movlw, movwf (2) + 199 x
; (decfsz 1 + bra 2) + the last decfsz (2) = 602 cycles between the writes.
#ifdef __18F452
    list p=18f452
    #include <p18f452.inc>
    config OSC = HS, OSCS = OFF, PWRT = OFF, BOR = OFF, WDT = OFF, LVP = OFF, STVR = ON
#endif
#ifdef __18F4550
    list p=18f4550
    #include <p18f4550.inc>
    ; 20 MHz crystal, 96 MHz PLL / 2 = 48 MHz
    config PLLDIV = 5, CPUDIV = OSC1_PLL2, USBDIV = 2, FOSC = HSPLL_HS, FCMEN = OFF, IESO = OFF
    config PWRT = OFF, BOR = OFF, WDT = OFF, MCLRE = ON, PBADEN = OFF, LVP = OFF, XINST = OFF
#endif
cnt equ 0x20
    org 0
    movlw SPBRGVAL
    movwf SPBRG
    movlw B'00100100'       ; TXEN, BRGH
    movwf TXSTA
    movlw B'10010000'       ; SPEN, CREN
    movwf RCSTA
    bcf LATB,0
    bcf TRISB,0
    movlw 'O'
    rcall putc
    movlw 'K'
    rcall putc
    movlw 0x0D
    rcall putc
    movlw 0x0A
    rcall putc
drain
    btfss TXSTA,TRMT
    bra drain
    bsf LATB,0
    movlw D'200'
    movwf cnt
pulse
    decfsz cnt,f
    bra pulse
    bcf LATB,0
echo
    btfss PIR1,RCIF
    bra echo
    movf RCREG,w
    movwf cnt
    rcall putc
    movf cnt,w
    xorlw 0x0D
    btfss STATUS,Z
    bra echo
done
    btfss TXSTA,TRMT
    bra done
    sleep
    bra $
putc
    btfss PIR1,TXIF
    bra putc
    movwf TXREG
    return
    end
