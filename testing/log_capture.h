// Test helper: records what reaches the platform log while it is alive.
#ifndef TESTING_LOG_CAPTURE_H_
#define TESTING_LOG_CAPTURE_H_

#include <string>
#include <vector>

namespace testing_util {

struct LoggedLine {
  int priority;
  std::string tag;
  std::string text;
};

// Captures the platform-log lines of every thread; one capture at a time.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  ~ScopedLogCapture();

  std::vector<LoggedLine> lines() const;
  // Number of lines at `priority` whose text contains `fragment`.
  int Count(int priority, const std::string& fragment) const;
  void Clear();
};

}  // namespace testing_util

#endif  // TESTING_LOG_CAPTURE_H_
