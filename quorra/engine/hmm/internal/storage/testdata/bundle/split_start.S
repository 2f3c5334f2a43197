	/* Only the start symbol of the blob "split": with split_end.S in
	   another library, a lookup in the global scope pairs symbols of two
	   libraries. Also a blob "empty" whose start and end coincide. */
#if defined(__arm__) && defined(__ARM_PCS_VFP)
	.eabi_attribute 28, 1  /* hard-float, as armhf loaders demand */
#endif
	.section .rodata._binary_split_start,"a",%progbits
	.balign 8
	.global _binary_split_start
	.type _binary_split_start, %object
_binary_split_start:
	.ascii "split start bytes"
	.global _binary_empty_start
	.type _binary_empty_start, %object
	.global _binary_empty_end
	.type _binary_empty_end, %object
_binary_empty_start:
_binary_empty_end:
	.byte 0
	.section .note.GNU-stack,"",%progbits
