// A state provider for tests: every state has the same type, and its value
// is the state's word id in decimal.
#ifndef TESTING_FAKE_STATE_PROVIDER_H_
#define TESTING_FAKE_STATE_PROVIDER_H_

#include <string>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"

namespace testing_util {

class FakeStateProvider : public quorra::engine::hmm::StateInfoProviderInterface {
 public:
  explicit FakeStateProvider(int type) : type_(type) {}
  bool GetValue(const quorra::engine::hmm::DecodingState& state,
                std::string* value) const override {
    *value = std::to_string(state.word_id);
    return true;
  }
  bool GetFingerprint(const quorra::engine::hmm::DecodingState& state,
                      uint16_t* fingerprint) const override {
    *fingerprint = static_cast<uint16_t>(state.word_id);
    return true;
  }
  int GetDictionaryIndex(const quorra::engine::hmm::DecodingState&) const override { return 0; }
  int GetStateType(const quorra::engine::hmm::DecodingState&) const override { return type_; }

 private:
  int type_;
};

}  // namespace testing_util

#endif  // TESTING_FAKE_STATE_PROVIDER_H_
