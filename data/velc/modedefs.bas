' modedefs.bas - mode constants of velc (and pbpsim, its former name).
' Programs include it on their first line: INCLUDE "modedefs.bas"
' A stand-in: with PICBASIC PRO installed, its own file is used.

' SERIN and SEROUT: bits 0-1 the baud (2400, 1200, 9600, 300), bit 2 set for
' inverted (N: idle low), bit 3 set for open drain/source (O).
' T = true (idle high), N = inverted, O = open: the pin is let go for a 1 bit.
T2400   CON 0
T1200   CON 1
T9600   CON 2
T300    CON 3
N2400   CON 4
N1200   CON 5
N9600   CON 6
N300    CON 7
OT2400  CON 8
OT1200  CON 9
OT9600  CON 10
OT300   CON 11
ON2400  CON 12
ON1200  CON 13
ON9600  CON 14
ON300   CON 15

' SHIFTIN
MSBPRE  CON 0
LSBPRE  CON 1
MSBPOST CON 2
LSBPOST CON 3

' SHIFTOUT: the clock idles low; modes 4 and 5 (no names here) are LSBFIRST and
' MSBFIRST with the clock idle high.
LSBFIRST CON 0
MSBFIRST CON 1
