// Helpers for the trie-map lexicon and store tests: saved blocks in memory
// and the error codes reported to the metrics manager.
#ifndef INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_TEST_UTIL_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"

namespace keyboard {
namespace lm {
namespace triemap {

// Saves through `save` (a callable taking an AtomicFileWriter*) into a
// temporary file and returns the bytes written.
template <typename Save>
std::vector<uint8_t> SavedBytes(Save save) {
  char pattern[] = "/tmp/triemap_test.XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/block";
  AtomicFileWriter writer;
  EXPECT_TRUE(writer.Open(path));
  EXPECT_TRUE(save(&writer));
  EXPECT_TRUE(writer.Commit());
  std::string contents;
  EXPECT_TRUE(ReadFileToString(path, &contents));
  unlink(path.c_str());
  rmdir(dir);
  return std::vector<uint8_t>(contents.begin(), contents.end());
}

// Collects the error codes recorded while it lives.
class ErrorCodeCapture {
 public:
  ErrorCodeCapture() {
    manager()->Clear();
    manager()->SetEnabled(true);
  }
  ~ErrorCodeCapture() {
    manager()->SetEnabled(false);
    manager()->Clear();
  }
  std::vector<int32_t> codes() const {
    std::vector<int32_t> codes;
    const decoder::metrics::MetricsInfo info = manager()->GetMetricsInfo();
    for (const auto& event : info.integer_histogram_events()) {
      if (event.metric_id() == decoder::metrics::DYNAMIC_LM_ERROR_CODE) {
        codes.push_back(event.value());
      }
    }
    return codes;
  }
  bool Has(int32_t code) const {
    for (int32_t c : codes()) {
      if (c == code) return true;
    }
    return false;
  }

 private:
  static decoder::metrics::MetricsManager* manager() {
    return decoder::metrics::MetricsManager::GetInstance();
  }
};

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_TEST_UTIL_H_
