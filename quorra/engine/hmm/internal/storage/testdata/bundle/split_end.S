	/* Only the end symbol of the blob "split" (see split_start.S). */
#if defined(__arm__) && defined(__ARM_PCS_VFP)
	.eabi_attribute 28, 1  /* hard-float, as armhf loaders demand */
#endif
	.section .rodata._binary_split_end,"a",%progbits
	.balign 8
	.ascii "split end bytes"
	.global _binary_split_end
	.type _binary_split_end, %object
_binary_split_end:
	.byte 0
	.section .note.GNU-stack,"",%progbits
