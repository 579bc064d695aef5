' Blink an LED on PORTB.0 about twice a second.
DEFINE OSC 4

LED     VAR PORTB.0
Ticks   VAR BYTE
Limit   CON 10

Main:
    HIGH LED
    PAUSE 250
    LOW LED
    PAUSE 250
    Ticks = Ticks + 1
    IF Ticks < Limit THEN Main
    Ticks = 0
    GOTO Main
