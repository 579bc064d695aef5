' every declaration form the explorer knows
INCLUDE "modedefs.bas"
DEFINE OSC 20
DEFINE LCD_DREG PORTB
counter VAR BYTE
Total var word
arr VAR BYTE[SIZE*2]
flag VAR BIT
LED VAR PORTB.0
hiPart VAR Total.HIGHBYTE
copy VAR counter
b3 VAR Total.BIT3
SIZE CON 8
Mask CON %1010
Limit CON $1F + SIZE
SYMBOL Pin7 = PORTB.7
main: HIGH LED
    GOTO main
loop2: ' trailing comment
