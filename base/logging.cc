/*
 * Builds a log line in a LogMessage's stream and writes it on destruction, so a temporary's text
 * goes out when its full expression ends. Init stores the location, callers fill stream_, and
 * SendToLog joins the two once for both outputs. A FATAL severity aborts only after that write.
 */
#include "base/logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/android/log.h"

namespace base_logging {

int AndroidPriorityForSeverity(int severity) {
  // Out-of-range severities clamp to FATAL or VERBOSE; between them, ERROR gives 4 + 2 = 6.
  if (severity >= FATAL) return ANDROID_LOG_FATAL;
  if (severity <= -2) return ANDROID_LOG_VERBOSE;
  // -1 DEBUG, 0 INFO, 1 WARN, 2 ERROR.
  return ANDROID_LOG_INFO + severity;
}

}  // namespace base_logging

namespace {
constexpr char kLogTag[] = "native";
}  // namespace

LogMessage::LogMessage(const char* file, int line) { Init(file, line, base_logging::INFO); }

LogMessage::LogMessage(const char* file, int line, int severity) {
  Init(file, line, severity);
}

void LogMessage::Init(const char* file, int line, int severity) {
  file_ = file;
  // base_name_ points into `file`, which must therefore outlive the message.
  const char* slash = std::strrchr(file, '/');
  base_name_ = slash != nullptr ? slash + 1 : file;
  line_ = line;
  severity_ = severity;
}

LogMessage::~LogMessage() {
  SendToLog();
  if (severity_ == base_logging::FATAL) abort();
}

void LogMessage::SendToLog() {
  std::string text = stream_.str();
  std::string formatted;
  // The 16 spare bytes cover two separators, a newline and at most 11 characters of line number.
  formatted.reserve(std::strlen(base_name_) + text.size() + 16);
  formatted.append(base_name_).append(":").append(std::to_string(line_)).append(" ");
  formatted.append(text).append("\n");
  __android_log_write(base_logging::AndroidPriorityForSeverity(severity_), kLogTag,
                      formatted.c_str());
  std::fprintf(stderr, "%s : %s", kLogTag, formatted.c_str());
  if (severity_ == base_logging::FATAL) {
    __android_log_write(ANDROID_LOG_FATAL, kLogTag, "terminating.\n");
  }
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, base_logging::FATAL) {}

LogMessageFatal::~LogMessageFatal() {
  // Aborting here, before the base destructor runs, makes the destructor
  // visibly non-returning.
  SendToLog();
  // The base destructor is never reached, so the line is not sent twice.
  abort();
}
