# Head of the stub image: the jump over the data block, the data block as a
# fresh stub carries it (no name yet), and the start-up code.
        .code16
        .section .head, "ax"
        .globl  stub_data
        jmp     .Lcode                  # assembles to EB 50: the code is at 0x52
stub_data:
        .word   __payload_offset        # end of the image, from the linker
        .ascii  "        "              # base name: the cipher file builder fills it
        .ascii  ".kvn"
        .byte   0
prompt:
        .ascii  "Please set PASSWORD option!!"
        .fill   64 - (. - prompt), 1, 0
        .ascii  "$"
        .globl  start
start:
.Lcode:
        # DOS starts us with DS and ES on the PSP and, from our header, SS:SP
        # on the top of our own stack in our own segment: the stack is where
        # it belongs and never moves. Point DS and ES at our segment. The
        # upper half of ESP is undefined at entry and stays so: no code of
        # ours addresses through ESP (the emulator starts us with junk there,
        # so that code which did would fail the tests).
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        cld
        # Falls through into stub_main, which the linker places right here;
        # it never returns.
        .globl  stub_main_place
stub_main_place:
