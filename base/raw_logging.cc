/*
 * Builds the prefix and the caller's message in one stack buffer, writes it out, and only then
 * aborts on severity 3.
 */
#include "base/raw_logging.h"

#include <libgen.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base_raw_logging {

void RawLog(int severity, const char* file, int line, const char* format, ...) {
  // The basename of libgen.h may modify its argument, so it gets a copy; strncpy adds no NUL when
  // the path fills the space.
  char path[1024];
  std::strncpy(path, file, sizeof(path) - 1);
  path[sizeof(path) - 1] = '\0';
  const char* base = basename(path);

  char buffer[1024];
  int length = std::snprintf(buffer, sizeof(buffer), "[%s : %d] RAW: ", base, line);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof(buffer)) {
    va_list args;
    va_start(args, format);
    int body = std::vsnprintf(buffer + length, sizeof(buffer) - length, format, args);
    va_end(args);
    if (body < 0) return;
    length += body;
  }
  // vsnprintf returns the untruncated length: a 30-byte prefix and a 1000-byte body give 1030, cut
  // to 1024.
  if (length >= static_cast<int>(sizeof(buffer))) {
    // Cut: the whole buffer goes out, its last byte the terminating NUL.
    length = sizeof(buffer);
    buffer[sizeof(buffer) - 1] = '\0';
  }
  ssize_t ignored = write(STDERR_FILENO, buffer, length);
  (void)ignored;
  if (severity == 3) abort();
}

}  // namespace base_raw_logging
