#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_factory.h"

#include <cmath>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace lm {

namespace {

// The vocabulary size as an integer; values that do not fit (and NaN) are
// clamped rather than converted, which would be undefined.
int32_t VocabularySize(float max_vocabulary) {
  if (!(max_vocabulary > 0)) return 0;
  if (max_vocabulary >= 1.0e9f) return 1000000000;
  return static_cast<int32_t>(max_vocabulary);
}

}  // namespace

DynamicLmFactory::~DynamicLmFactory() = default;

std::unique_ptr<DynamicLm> DynamicLmFactory::LoadFromFile(
    const LanguageModelDescriptor& descriptor, int32_t max_ngram_order, float prefix_logp,
    float max_vocabulary) const {
  CHECK(prefix_logp <= 0);
  std::unique_ptr<DynamicLm> model(
      new DynamicLm(descriptor, max_ngram_order, prefix_logp, VocabularySize(max_vocabulary)));
  if (!model->LoadFromFile(descriptor.file_path())) return nullptr;
  return model;
}

std::unique_ptr<DynamicLm> DynamicLmFactory::CreateEmpty(const LanguageModelDescriptor& descriptor,
                                                         int32_t max_ngram_order,
                                                         float prefix_logp,
                                                         float max_vocabulary) const {
  CHECK(prefix_logp <= 0);
  return std::unique_ptr<DynamicLm>(
      new DynamicLm(descriptor, max_ngram_order, prefix_logp, VocabularySize(max_vocabulary)));
}

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
