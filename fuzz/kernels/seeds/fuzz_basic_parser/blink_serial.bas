'****************************************************************
'*  Name    : blink_serial.bas                                  *
'*  Notice  : Test program for the editor and explorer kernels  *
'*  Device  : 16F628A at 4 MHz                                  *
'****************************************************************
#CONFIG
    __config _INTOSC_OSC_NOCLKOUT & _WDT_ON & _MCLRE_OFF & _LVP_OFF & _CP_OFF
#ENDCONFIG

DEFINE OSC 4
DEFINE HSER_BAUD 9600
DEFINE HSER_RCSTA 90h
INCLUDE "modedefs.bas"

LED         VAR PORTB.0
Button1     VAR PORTA.2
counter     VAR BYTE
total       VAR WORD
buffer      VAR BYTE[16]
flags       VAR BYTE
ready       VAR flags.0
overflow    VAR flags.BIT7
hiPart      VAR total.HIGHBYTE
Delay_ms    CON 250
Mask        CON %00001111
Limit       CON $FF
SYMBOL Pin7 = PORTB.7

    CMCON = 7               ; comparators off
    TRISB = %11111110
    counter = 0 : total = 0

main:
    HIGH LED
    PAUSE Delay_ms
    LOW LED
    PAUSE Delay_ms
    counter = counter + 1
    IF counter >= 10 THEN
        counter = 0
        total = total + 1
        HSEROUT ["Count: ", DEC total, 13, 10]
    ENDIF
    IF Button1 = 0 THEN GOSUB report
    SELECT CASE counter
        CASE 1, 2
            TOGGLE Pin7
        CASE IS > 5
            buffer[counter] = "x"
        CASE ELSE
            ready = 1
    END SELECT
    GOTO main

report:
    REM send the running totals
    SEROUT2 PORTB.1, 84, ["total=", DEC5 total, " hi=", HEX2 hiPart, 13]
    LCDOUT $FE, 1, "Total ", DEC total
    FOR counter = 0 TO 15 STEP 1
        buffer[counter] = counter * 2
    NEXT counter
    @ nop                   ; assembler line
    ASM
        movlw 0x55          ; load the pattern
        movwf _flags
        bsf STATUS, C
    ENDASM
    WHILE flags.0 = 0 : flags = flags + 1 : WEND
    IF (counter <> 3) AND (total <= 100) THEN ready = 0
    LOOKUP counter, [1, 2, 4, 8], flags
    #IFDEF DEBUG_BUILD
        DEBUG "dbg", 13
    #ELSE
        @ clrwdt
    #ENDIF
    RETURN

    END
