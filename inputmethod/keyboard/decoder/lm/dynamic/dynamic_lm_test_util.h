// Helpers for the personal language model tests: a scratch directory,
// whole-file reads and writes, and the error codes and save times reported
// to the metrics manager.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_TEST_UTIL_H_

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace lm {

// A fresh directory, removed with its files at the end.
using ScratchDir = testing_util::ScopedTempDir;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline LanguageModelDescriptor Descriptor(const std::string& path) {
  LanguageModelDescriptor descriptor;
  descriptor.set_file_path(path);
  return descriptor;
}

// Collects the metric events recorded while it lives.
class MetricsCapture {
 public:
  MetricsCapture() {
    manager()->Clear();
    manager()->SetEnabled(true);
  }
  ~MetricsCapture() {
    manager()->SetEnabled(false);
    manager()->Clear();
  }
  std::vector<int32_t> error_codes() const {
    std::vector<int32_t> codes;
    const metrics::MetricsInfo info = manager()->GetMetricsInfo();
    for (const auto& event : info.integer_histogram_events()) {
      if (event.metric_id() == metrics::DYNAMIC_LM_ERROR_CODE) codes.push_back(event.value());
    }
    return codes;
  }
  std::vector<metrics::MetricId> save_metrics() const {
    std::vector<metrics::MetricId> ids;
    const metrics::MetricsInfo info = manager()->GetMetricsInfo();
    for (const auto& event : info.long_histogram_events()) {
      EXPECT_GE(event.value(), 0);
      ids.push_back(event.metric_id());
    }
    return ids;
  }

 private:
  static metrics::MetricsManager* manager() { return metrics::MetricsManager::GetInstance(); }
};

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_TEST_UTIL_H_
