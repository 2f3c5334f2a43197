// The process-wide registry of personal language models behind the
// application's DynamicLm calls: models by name (the descriptor's
// file_path), each operation carried out on the named model under the
// registry's lock.
//
// Readers (GetStats, GetNgram, Iterate) share the lock; every other
// operation holds it alone, so a model is never changed while it is read.
// Destroying the registry destroys its models without saving them.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DYNAMIC_LM_WRAPPER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DYNAMIC_LM_WRAPPER_H_

#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_factory.h"
#include "inputmethod/keyboard/decoder/proto/android-decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DynamicLmWrapper {
 public:
  // Models get the default dynamic-model parameters: order 3, prefix
  // log-probability -10, vocabulary 13000, size limit 10000.
  DynamicLmWrapper();
  ~DynamicLmWrapper();

  DynamicLmWrapper(const DynamicLmWrapper&) = delete;
  DynamicLmWrapper& operator=(const DynamicLmWrapper&) = delete;

  // Registers the model of the file, loaded or (when the file is missing or
  // damaged) empty; a name already open keeps its model. Always true.
  bool Open(const LanguageModelDescriptor& descriptor);
  // Forgets the model; unsaved changes are lost.
  void Close(const LanguageModelDescriptor& descriptor);
  // Saves the model when it has changed.
  void Flush(const LanguageModelDescriptor& descriptor);
  // Replaces the model (registering it when unknown) by an empty one that is
  // saved at once, overwriting the file.
  void Clear(const LanguageModelDescriptor& descriptor);

  DynamicLmStats GetStats(const LanguageModelDescriptor& descriptor) const;
  DynamicLmGetNgramResponse GetNgram(const DynamicLmGetNgramRequest& request) const;
  void SetNgram(const DynamicLmSetNgramRequest& request);
  DynamicLmIncrementNgramResponse IncrementNgram(const DynamicLmIncrementNgramRequest& request);
  void PruneIfNeeded(const DynamicLmPruneRequest& request);
  DynamicLmIterateResponse Iterate(const DynamicLmIterateRequest& request) const;

 private:
  const android::DynamicLmParams& model_params() const { return params_.dynamic_lm_params(); }
  std::unique_ptr<lm::DynamicLm> CreateEmpty(const LanguageModelDescriptor& descriptor) const;
  // The model registered under the name, or null. Requires mu_.
  lm::DynamicLm* Find(const std::string& name) const;

  mutable Mutex mu_;
  std::map<std::string, std::unique_ptr<lm::DynamicLm>> models_;
  android::AndroidDecoderParams params_;
  std::unique_ptr<lm::DynamicLmFactory> factory_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DYNAMIC_LM_WRAPPER_H_
