/*
 * Formats through one routine, StringAppendV, which tries a stack buffer first and turns to the
 * heap only for longer results.
 */
#include "base/stringprintf.h"

#include <cstdio>
#include <memory>

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  char space[1024];
  va_list backup;
  // vsnprintf uses up the list it is given, so each pass gets its own copy and ap stays fresh for
  // the second.
  va_copy(backup, ap);
  int result = std::vsnprintf(space, sizeof(space), format, backup);
  va_end(backup);
  if (result < 0) return;
  // 1023 characters fit; 1024 do not, since the terminator needs a byte.
  if (result < static_cast<int>(sizeof(space))) {
    dst->append(space, result);
    return;
  }
  // Too long for the stack buffer: format again into one of the exact size.
  const size_t length = static_cast<size_t>(result) + 1;
  std::unique_ptr<char[]> buffer(new char[length]);
  va_copy(backup, ap);
  int second = std::vsnprintf(buffer.get(), length, format, backup);
  va_end(backup);
  if (second >= 0 && second <= result) dst->append(buffer.get(), second);
}

std::string StringPrintf(const char* format, ...) {
  std::string result;
  va_list ap;
  va_start(ap, format);
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}
