// One word of the state lattice: what a state decoder made of a token path,
// with its scores, and the decoder that made it (which renders its value).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_

#include <cstdint>
#include <string>

namespace quorra {
namespace engine {
namespace hmm {

struct DecodingState;

// What the state decoder that made a state knows about it.
class StateInfoProviderInterface {
 public:
  virtual ~StateInfoProviderInterface() = default;
  virtual bool GetValue(const DecodingState& state, std::string* value) const = 0;
  virtual bool GetFingerprint(const DecodingState& state, uint16_t* fingerprint) const = 0;
  virtual int GetDictionaryIndex(const DecodingState& state) const = 0;
  // 2 dictionary word, 4 completion, 7 confident.
  virtual int GetStateType(const DecodingState& state) const = 0;
};

struct DecodingState {
  // flags
  static constexpr uint8_t kSingleSource = 1 << 0;
  static constexpr uint8_t kHasUserScore = 1 << 1;
  static constexpr uint8_t kWordFlag2Clear = 1 << 2;
  static constexpr uint8_t kExact = 1 << 3;
  static constexpr uint8_t kStartsAtBoundary = 1 << 4;
  static constexpr uint8_t kHasSecondFlagEdge = 1 << 5;
  static constexpr uint8_t kWordFlag2 = 1 << 7;
  // second_flags
  static constexpr uint8_t kSecondWordFlag1 = 1 << 0;   // the word's flag bit 1
  static constexpr uint8_t kSecondCleanPath = 1 << 1;   // no rejected, unsure token
  static constexpr uint8_t kSecondMarkedToken = 1 << 2; // a token marked as initial

  // The state type of completions, which feed the Viterbi alternate beams.
  static constexpr int kCompletionType = 4;

  uint64_t entry_id = 0;
  const StateInfoProviderInterface* provider = nullptr;
  uint8_t flags = 0;
  uint8_t second_flags = 0;
  int32_t word_id = -1;
  int32_t second_id = -1;
  // Bits 0-23 the offset of the token-edge list in the path store of the end
  // vertex, bits 24-31 its length.
  uint32_t path = 0;
  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0.0f;
  float dictionary_score = 0.0f;
  float estimate = 0.0f;
  float extra_score = 0.0f;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_STATE_H_
