#include "base/strerror.h"

#include <cerrno>
#include <cstddef>

#include "base/stringprintf.h"

// The XSI strerror_r, which reports failure; C++ builds otherwise see only the
// GNU variant, which never fails.
extern "C" int __xpg_strerror_r(int errnum, char* buf, size_t buflen);

std::string StrError(int error_number) {
  char buffer[100];
  buffer[0] = '\0';
  const int saved_errno = errno;
  const int failed = __xpg_strerror_r(error_number, buffer, sizeof(buffer));
  errno = saved_errno;
  buffer[sizeof(buffer) - 1] = '\0';
  if (failed != 0 || buffer[0] == '\0') {
    return StringPrintf("Error number %d", error_number);
  }
  return buffer;
}
