	/* Only the start symbol of the blob "split": with split_end.S in
	   another library, a lookup in the global scope pairs symbols of two
	   libraries. */
#if defined(__arm__) && defined(__ARM_PCS_VFP)
	.eabi_attribute 28, 1  /* hard-float, as armhf loaders demand */
#endif
	.section .rodata._binary_split_start,"a",%progbits
	.balign 8
	.global _binary_split_start
	.type _binary_split_start, %object
_binary_split_start:
	.ascii "split start bytes"
	.section .note.GNU-stack,"",%progbits
