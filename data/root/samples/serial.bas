' Send a greeting and a counter over the hardware serial port.
DEFINE OSC 4
DEFINE HSER_BAUD 2400

Counter VAR WORD
Lo      VAR Counter.LOWBYTE

Start:
    HSEROUT ["Hello", 13, 10]
    Counter = Counter + 1
    HSEROUT ["Count ", DEC Lo, 13, 10]
    GOSUB Delay
    GOTO Start

Delay:
    PAUSE 500
    RETURN
