// The memory page size, read once.
#ifndef UTIL_MEMORY_PAGE_SIZE_H_
#define UTIL_MEMORY_PAGE_SIZE_H_

// The page size from sysconf. A load-time initialiser reads it; a call from
// an earlier initialiser reads it then.
int SystemPageSize();

#endif  // UTIL_MEMORY_PAGE_SIZE_H_
