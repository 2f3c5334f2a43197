// The adaptation state of each locale, one file per locale in a directory:
// directory + "/adapt_state." + locale + ".dat", in the ProtoStore format
// (inputmethod/keyboard/decoder/base/proto_store.h) with the magic
// ProtoStore::kAdaptationStateMagic. The directory is used as given and never
// created.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATE_STORE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATE_STORE_H_

#include <memory>
#include <string>

#include "inputmethod/keyboard/decoder/base/proto_store.h"

namespace keyboard {
namespace decoder {

class AdaptationState;

namespace runtime {
namespace adaptation {

class StateStoreInterface {
 public:
  virtual ~StateStoreInterface() = default;

  // Reads the locale's state; on false (with a log line) `state` is empty.
  virtual bool Load(const std::string& locale, AdaptationState* state) = 0;
  // Replaces the locale's state file; false (with a log line) on failure.
  virtual bool Save(const std::string& locale, const AdaptationState& state) = 0;
};

class StateStore : public StateStoreInterface {
 public:
  StateStore(std::unique_ptr<ProtoStoreInterface> store, std::string directory);
  ~StateStore() override;

  // A locale that is empty or holds '/' or NUL names no file of the
  // directory: it is refused with an ERROR line.
  bool Load(const std::string& locale, AdaptationState* state) override;
  bool Save(const std::string& locale, const AdaptationState& state) override;

  // The locale's file, or "" for a refused locale.
  std::string PathFor(const std::string& locale) const;

 private:
  const std::unique_ptr<ProtoStoreInterface> store_;
  const std::string directory_;
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATE_STORE_H_
