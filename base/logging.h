// Line-oriented logging and fatal checks.
//
//   LOG(INFO) << "loaded " << n << " words";
//   CHECK(index < size) << "while reading";     // "Check failed: index < size "
//   CHECK_GE(max_encoded_, i);                   // "Check failed: max_encoded_ >= i "
//   CHECK_NOTNULL(language_utils);               // "'language_utils' Must be non NULL"
//
// Each line goes to the platform log under the tag "native" and to standard
// error. A FATAL line or a failed check ends the process with abort().
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <sstream>
#include <string>
#include <utility>

#include "base/log_severity.h"

namespace base_logging {

// The platform priority of a severity (INFO 4 ... FATAL 7).
int AndroidPriorityForSeverity(int severity);

}  // namespace base_logging

// One log line under construction; the destructor writes it.
class LogMessage {
 public:
  LogMessage(const char* file, int line);
  LogMessage(const char* file, int line, int severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 protected:
  // Formats the line and writes it to the platform log and standard error.
  void SendToLog();

 private:
  void Init(const char* file, int line, int severity);

  const char* file_;
  const char* base_name_;
  int line_;
  std::ostringstream stream_;
  int severity_;
};

// A FATAL line: written when destroyed, then the process aborts.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  [[noreturn]] ~LogMessageFatal();
};

namespace base_logging {

// Turns a streamed expression into void so that it can stand in a ternary.
struct Voidify {
  void operator&(std::ostream&) {}
};

// Writes the null-pointer text for `name` and aborts when `value` is null.
template <typename T>
T CheckNotNull(const char* file, int line, const char* name, T&& value) {
  if (value == nullptr) {
    LogMessageFatal(file, line).stream() << name;
  }
  return std::forward<T>(value);
}

}  // namespace base_logging

#define KE_LOG_INFO LogMessage(__FILE__, __LINE__, ::base_logging::INFO)
#define KE_LOG_WARNING LogMessage(__FILE__, __LINE__, ::base_logging::WARNING)
#define KE_LOG_ERROR LogMessage(__FILE__, __LINE__, ::base_logging::ERROR)
#define KE_LOG_FATAL LogMessageFatal(__FILE__, __LINE__)

#define LOG(severity) KE_LOG_##severity.stream()

#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::base_logging::Voidify() & LOG(severity)

// Checks are always compiled in.
#define KE_CHECK_WITH_TEXT(condition, text)                                  \
  (condition) ? (void)0                                                      \
              : ::base_logging::Voidify() &                                  \
                    LogMessageFatal(__FILE__, __LINE__).stream() << "Check failed: " text " "

#define CHECK(condition) KE_CHECK_WITH_TEXT(condition, #condition)
#define KE_CHECK_OP(a, op, b) KE_CHECK_WITH_TEXT((a) op (b), #a " " #op " " #b)
#define CHECK_EQ(a, b) KE_CHECK_OP(a, ==, b)
#define CHECK_NE(a, b) KE_CHECK_OP(a, !=, b)
#define CHECK_LT(a, b) KE_CHECK_OP(a, <, b)
#define CHECK_LE(a, b) KE_CHECK_OP(a, <=, b)
#define CHECK_GT(a, b) KE_CHECK_OP(a, >, b)
#define CHECK_GE(a, b) KE_CHECK_OP(a, >=, b)

#define CHECK_NOTNULL(value) \
  ::base_logging::CheckNotNull(__FILE__, __LINE__, "'" #value "' Must be non NULL", (value))

#endif  // BASE_LOGGING_H_
