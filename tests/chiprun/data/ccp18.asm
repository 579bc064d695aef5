; PIC18F452 test program: both CCPs in PWM mode on Timer2 (prescaler 1, PR2 99:
; a period of 100 cycles). CCP1 (RC2) duty 200 (CCPR1L 50): 50 cycles high;
; CCP2 (RC1) duty 100 (CCPR2L 25): 25 cycles high. Then it loops for ever.
    list p=18f452
    #include <p18f452.inc>
    config OSC = HS, OSCS = OFF, PWRT = OFF, BOR = OFF, WDT = OFF, LVP = OFF, STVR = ON
    org 0
    movlw D'99'
    movwf PR2
    movlw D'50'
    movwf CCPR1L
    movlw D'25'
    movwf CCPR2L
    movlw 0x0C              ; PWM mode, duty bits 1:0 = 0
    movwf CCP1CON
    movwf CCP2CON
    bcf TRISC,1
    bcf TRISC,2
    movlw 0x04              ; TMR2ON, prescaler 1
    movwf T2CON
idle
    bra idle
    end
