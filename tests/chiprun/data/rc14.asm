; RC device test program (16F628A, 4 MHz): RB0 is driven high for 1007 cycles
; and made an input, 20 ms later driven low for 1007 cycles and made an input
; again, then the program sleeps. The port log shows the pin's level as the
; chip reads it: the chip's own drive, then the capacitor's voltage against
; the input thresholds.
    list p=16f628a
    #include <p16f628a.inc>
    __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_OFF & _LVP_OFF & _MCLRE_ON & _BOREN_OFF
cnt equ 0x70                ; common RAM: reached from every bank
w1  equ 0x71
w2  equ 0x72
    org 0
    banksel PORTA
    movlw 7                 ; comparators off
    movwf CMCON
    bsf PORTB,0
    banksel TRISB
    bcf TRISB,0             ; cycle A: output high
    call charge             ; 1006 cycles
    bsf TRISB,0             ; cycle A + 1007: input
    call wait
    banksel PORTB
    bcf PORTB,0
    banksel TRISB
    bcf TRISB,0             ; cycle B: output low
    call charge
    bsf TRISB,0             ; cycle B + 1007: input
    call wait
    sleep
    goto $
; 1006 cycles from the call to the instruction after it: call 2, movlw 1,
; movwf 1, 249 passes of 4 and a last one of 3, nop 1, return 2.
charge
    movlw D'250'
    movwf cnt
c1  nop
    decfsz cnt,f
    goto c1
    nop
    return
; About 20 ms.
wait
    movlw D'26'
    movwf w2
wo  clrf w1
wi  decfsz w1,f
    goto wi
    decfsz w2,f
    goto wo
    return
    end
