; PIC18F452 code that runs into the bootloader, which starts at byte 32112
; (0x7D70): everything below is written, then the loader refuses the rest.
        list    p=18f452
        #include <p18f452.inc>

        org     0x0000
        goto    0x7D40

        org     0x7D40
        movlw   0x01
        movlw   0x02
        movlw   0x03
        movlw   0x04
        movlw   0x05
        movlw   0x06
        movlw   0x07
        movlw   0x08
        movlw   0x09
        movlw   0x0A
        movlw   0x0B
        movlw   0x0C
        movlw   0x0D
        movlw   0x0E
        movlw   0x0F
        movlw   0x10
        movlw   0x11
        movlw   0x12
        movlw   0x13
        movlw   0x14
        movlw   0x15
        movlw   0x16
        movlw   0x17
        movlw   0x18
        movlw   0x19
        movlw   0x1A
        end
