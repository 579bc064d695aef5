; PIC16F628A, 4 MHz, 9615 baud (BRGH = 1, SPBRG 25: T = 104 cycles a bit).
; Writes 'O' (0x4F) to TXREG and executes SLEEP 677 cycles later (movlw,
; movwf: 2; 224 x (decfsz 1 + goto 2) + the last decfsz 2: 674; sleep: 1).
; The start bit begins at the next baud tick, 1 to 104 cycles after the
; write, so SLEEP falls 573 to 676 cycles into the frame: in bit 4 or bit 5
; (slots 5 and 6 of the frame), both 0 in 'O'. A chip's line stays low from
; there; bits 0 to 3 (1s) were already out.
    list p=16f628a
    #include <p16f628a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF
cnt equ 0x20
    org 0
    banksel TRISB
    movlw D'25'
    movwf SPBRG
    movlw B'00100100'       ; TXEN, BRGH
    movwf TXSTA
    banksel PORTB
    movlw B'10010000'       ; SPEN, CREN
    movwf RCSTA
    movlw 'O'
    movwf TXREG
    movlw D'225'
    movwf cnt
wait
    decfsz cnt,f
    goto wait
    sleep
    goto $
    end
