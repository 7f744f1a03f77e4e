/* Lays out the stub as a DOS MZ file: a 32-byte header without relocations,
   then one segment that holds code, data and, beyond the loaded image, the
   work area and the stack. */
OUTPUT_FORMAT(binary)
ENTRY(start)

HEADER_SIZE = 0x20;
/* Our own code pushes nothing, but the interrupt handlers of DOS and of
   resident programs run on our stack before they switch to their own. The
   stub of the cipher files in use leaves them the 681 bytes between its
   599-byte image and its 4096-byte work area below the stack top at 0x1500;
   we leave at least as much. */
STACK_SIZE = 0x2B0;

SECTIONS
{
  .mz 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__load_end % 512)                         /* bytes in the last page */
    SHORT((__load_end + 511) / 512)                 /* pages, the last counted whole */
    SHORT(0)                                        /* relocations */
    SHORT(HEADER_SIZE / 16)                         /* header paragraphs */
    SHORT((__stack_top + 15) / 16 - (__image_end + 15) / 16)  /* minimum extra paragraphs */
    SHORT(0xFFFF)                                   /* maximum extra paragraphs */
    SHORT(0)                                        /* SS, relative to the image */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(0)                                        /* IP */
    SHORT(0)                                        /* CS, relative to the image */
    SHORT(0x1E)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay */
    LONG(0)
  }

  .image 0 : AT(HEADER_SIZE) SUBALIGN(1)
  {
    *(.head)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
  }
  __image_end = .;
  ASSERT(start == 0x52, "the code must begin right behind the data block")
  ASSERT(stub_main == stub_main_place, "the start-up must run on into stub_main")

  __load_end = HEADER_SIZE + __image_end;
  __payload_offset = __load_end;

  .bss (NOLOAD) : SUBALIGN(2)
  {
    *(.bss .bss.*)
    *(COMMON)
  }
  . = ALIGN(2);
  . += STACK_SIZE;
  __stack_top = .;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
