' Blink an LED on PORTB.0 about twice a second.
DEFINE OSC 4

LED     VAR PORTB.0
Count   VAR BYTE
Limit   CON 10

Main:
    HIGH LED
    PAUSE 250
    LOW LED
    PAUSE 250
    Count = Count + 1
    IF Count < Limit THEN Main
    Count = 0
    GOTO Main
