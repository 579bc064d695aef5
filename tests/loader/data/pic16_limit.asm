; PIC16F877 code that runs into the bootloader, which starts at word 7936
; (0x1F00): the words below it are written, the record at 0x1F00 is refused.
        list    p=16f877
        #include <p16f877.inc>

        org     0x0000
        goto    0x1EF0

        org     0x1EF0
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
        end
