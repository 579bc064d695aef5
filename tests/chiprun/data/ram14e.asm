; The 16F1825's general purpose RAM, all of it as the data sheet has it: banks 0
; to 11 hold 80 bytes (0x20-0x6F), bank 12 48 (0x20-0x4F). The first and last byte
; of each bank is written directly ('A' + bank, 'a' + bank), then all are read
; back through FSR0's linear view (bank n starts at 0x2000 + 80 n) and sent on the
; EUSART (BRGH = 1, SPBRGL from -D SPBRGVAL): "AaBb...Mm\r\n", then SLEEP.
    list p=16f1825
    #include <p16f1825.inc>
    __config _CONFIG1, _FOSC_ECH & _WDTE_OFF & _PWRTE_OFF & _MCLRE_ON & _CP_OFF & _BOREN_OFF & _CLKOUTEN_OFF & _IESO_OFF & _FCMEN_OFF
    __config _CONFIG2, _PLLEN_OFF & _LVP_OFF & _STVREN_ON
    variable bank
    variable last
    org 0
    banksel SPBRGL
    movlw SPBRGVAL
    movwf SPBRGL
    clrf SPBRGH
    clrf BAUDCON
    movlw B'00100100'       ; TXEN, BRGH
    movwf TXSTA
    movlw B'10010000'       ; SPEN, CREN
    movwf RCSTA
bank = 0
    while bank < D'13'
last = 0x6F
    if bank == D'12'
last = 0x4F
    endif
    movlb bank
    movlw 'A' + bank
    movwf 0x20
    movlw 'a' + bank
    movwf last
bank = bank + 1
    endw
bank = 0
    while bank < D'13'
last = D'79'
    if bank == D'12'
last = D'47'
    endif
    movlw high(0x2000 + D'80' * bank)
    movwf FSR0H
    movlw low(0x2000 + D'80' * bank)
    movwf FSR0L
    movf INDF0, W
    call putc
    movlw high(0x2000 + D'80' * bank + last)
    movwf FSR0H
    movlw low(0x2000 + D'80' * bank + last)
    movwf FSR0L
    movf INDF0, W
    call putc
bank = bank + 1
    endw
    movlw 0x0D
    call putc
    movlw 0x0A
    call putc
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
