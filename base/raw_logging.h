// The logger of the lowest layers (locks, the low-level allocator, memory
// maps, clocks): it allocates nothing, takes no lock and is safe in signal
// handlers. A line is "[file : line] RAW: " and the message, at most 1024
// bytes, written with one write() to standard error.
#ifndef BASE_RAW_LOGGING_H_
#define BASE_RAW_LOGGING_H_

#include "base/log_severity.h"

namespace base_raw_logging {

// Writes the line; severity 3 (FATAL) then aborts.
void RawLog(int severity, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace base_raw_logging

#define RAW_LOG(severity, ...) \
  ::base_raw_logging::RawLog(::base_logging::severity, __FILE__, __LINE__, __VA_ARGS__)

// "Check <condition> failed: <message>".
#define RAW_CHECK(condition, message)                                             \
  do {                                                                            \
    if (!(condition)) {                                                           \
      ::base_raw_logging::RawLog(3, __FILE__, __LINE__, "Check %s failed: %s",    \
                                 #condition, message);                            \
    }                                                                             \
  } while (0)

#endif  // BASE_RAW_LOGGING_H_
