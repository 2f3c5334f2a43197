/*
 * Collects platform log lines through a process-wide sink: Record appends to one global list, and
 * the capture object's methods read or clear that list, with g_mu guarding it throughout. The list
 * exists only between construction and destruction, and a line that arrives outside that span is
 * dropped.
 */
#include "testing/log_capture.h"

#include <mutex>

#include "platform/android/log.h"

namespace testing_util {
namespace {

std::mutex g_mu;
std::vector<LoggedLine>* g_lines = nullptr;

void Record(int priority, const char* tag, const char* text) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_lines != nullptr) g_lines->push_back({priority, tag, text});
}

}  // namespace

ScopedLogCapture::ScopedLogCapture() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_lines = new std::vector<LoggedLine>();
  }
  platform::SetAndroidLogSink(&Record);
}

ScopedLogCapture::~ScopedLogCapture() {
  // Unhooking the sink comes first, outside the lock. A Record call already under way then either
  // appends before the delete or finds a null list.
  platform::SetAndroidLogSink(nullptr);
  std::lock_guard<std::mutex> lock(g_mu);
  delete g_lines;
  g_lines = nullptr;
}

std::vector<LoggedLine> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_mu);
  return *g_lines;
}

int ScopedLogCapture::Count(int priority, const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(g_mu);
  int count = 0;
  for (const LoggedLine& line : *g_lines) {
    if (line.priority == priority && line.text.find(fragment) != std::string::npos) ++count;
  }
  return count;
}

void ScopedLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_lines->clear();
}

}  // namespace testing_util
