// Test helpers: LOUDS models made by the model writer, loaded from memory.
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TEST_UTIL_H_

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "tools/louds/louds_model_builder.h"

namespace keyboard {
namespace lm {
namespace louds {

// An ARPA-style list in natural logarithms.
inline std::vector<louds_tools::NgramEntry> ParseNaturalLogArpa(const std::string& arpa) {
  std::vector<louds_tools::NgramEntry> ngrams;
  std::string error;
  EXPECT_TRUE(louds_tools::ParseArpa(arpa, std::exp(1.0), &ngrams, &error)) << error;
  return ngrams;
}

inline std::string BuildModel(const std::string& arpa,
                              const louds_tools::ModelOptions& options = {}) {
  std::string bytes, error;
  EXPECT_TRUE(louds_tools::BuildLoudsModel(ParseNaturalLogArpa(arpa), options, &bytes, &error))
      << error;
  return bytes;
}

// A model together with the memory it was read from.
struct LoadedModel {
  std::unique_ptr<std::string> bytes;
  std::unique_ptr<LoudsLm> model;
};

// Null model when the bytes do not load.
inline LoadedModel LoadModel(const std::string& bytes) {
  LoadedModel loaded;
  loaded.bytes.reset(new std::string(bytes));
  loaded.model.reset(new LoudsLm());
  if (!loaded.model->Map(loaded.bytes->data(), static_cast<uint32_t>(loaded.bytes->size()))) {
    loaded.model.reset();
  }
  return loaded;
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TEST_UTIL_H_
