// Creates personal language models, loaded from their file or empty.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_FACTORY_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_FACTORY_H_

#include <cstdint>
#include <memory>

#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace lm {

class DynamicLmFactory {
 public:
  DynamicLmFactory() = default;
  virtual ~DynamicLmFactory();

  // The model of the descriptor's file_path; null when it cannot be loaded
  // (a damaged file has then been renamed aside). `prefix_logp` above 0 is a
  // fatal check. `max_vocabulary` is truncated to an integer.
  virtual std::unique_ptr<DynamicLm> LoadFromFile(const LanguageModelDescriptor& descriptor,
                                                  int32_t max_ngram_order, float prefix_logp,
                                                  float max_vocabulary) const;
  // A new, empty model; never null.
  virtual std::unique_ptr<DynamicLm> CreateEmpty(const LanguageModelDescriptor& descriptor,
                                                 int32_t max_ngram_order, float prefix_logp,
                                                 float max_vocabulary) const;
};

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_FACTORY_H_
