'****************************************************************
'*  Name    : lcd_clock.bas                                     *
'*  Notice  : Clock on a 2x16 LCD with an I2C real-time clock   *
'*  Device  : 18F4550, long words on                            *
'****************************************************************
#CONFIG
    CONFIG  FOSC = HSPLL_HS
    CONFIG  PLLDIV = 5
    CONFIG  WDT = OFF, LVP = OFF
#ENDCONFIG

DEFINE OSC 48
DEFINE LCD_DREG PORTD
DEFINE LCD_DBIT 4
DEFINE LCD_RSREG PORTE
DEFINE LCD_RSBIT 0
DEFINE LCD_EREG PORTE
DEFINE LCD_EBIT 1
DEFINE I2C_SLOW 1

SDA         VAR PORTB.0
SCL         VAR PORTB.1
RTCAddr     CON $D0
secs        VAR BYTE
mins        VAR BYTE
hours       VAR BYTE
ticks       VAR LONG
scratch     VAR WORD[4]
lowPart     VAR ticks.WORD0
topByte     VAR ticks.BYTE3
alarmOn     VAR BIT

#IF __PROCESSOR__ = "18F4550"
    #MSG "building for the 18F4550"
#ELSE
    #ERROR "this program needs an 18F4550"
#ENDIF

    ADCON1 = $0F            ' all digital
    ON INTERRUPT GOTO tick
    INTCON = %10100000
    PAUSE 500
    LCDOUT $FE, 1, "Clock ready"

mainloop:
    I2CREAD SDA, SCL, RTCAddr, 0, [secs, mins, hours], readfail
    LCDOUT $FE, $C0, HEX2 hours, ":", HEX2 mins, ":", HEX2 secs
    IF alarmOn THEN
        FREQOUT PORTC.2, 200, 2000
    ELSEIF hours = $07 AND mins = $30 THEN
        alarmOn = 1
    ENDIF
    ticks = ticks + 1
    LCDOUT $FE, $94, DEC10 ticks, " ", BIN32 ticks
    DO
        PAUSEUS 100
    LOOP UNTIL secs <> 0
    GOTO mainloop

readfail:
    LCDOUT $FE, 1, "RTC error"
    PAUSE 1000
    GOTO mainloop

    DISABLE
tick:
    INTCON.2 = 0
    RESUME
    ENABLE

#HEADER
    errorlevel -230
#ENDHEADER
    END
