// The sub state decoders of dictionary words: every token path ending at a
// vertex that spells words of the conversion model (fed last token first)
// becomes one state per word. The transliteration variant shows its words
// without the "%" marks its dictionaries keep in values.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "quorra/engine/hmm/internal/decoder/state_arbiter.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class DictionaryStateDecoder : public StateDecoderBase {
 public:
  static constexpr int kStateType = 2;

  explicit DictionaryStateDecoder(const StateDecoderContext* context);
  ~DictionaryStateDecoder() override;

  void DecodeVertex(int vertex) override;
  // Everything is done vertex by vertex: nothing changes here.
  void Decode(int from, int* first_changed) override;
  void Truncate(int vertex) override;
  void SetGenerationModel(GenerationModelInterface* model) override;

  bool GetValue(const DecodingState& state, std::string* value) const override;
  bool GetFingerprint(const DecodingState& state, uint16_t* fingerprint) const override;
  int GetDictionaryIndex(const DecodingState& state) const override;
  int GetStateType(const DecodingState& state) const override;

 protected:
  GenerationModelInterface* model() const { return model_; }

 private:
  using Matcher = LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*>;

  // Receives the word paths of one vertex's walk and makes their states.
  class PathDelegate : public Matcher::Delegate {
   public:
    explicit PathDelegate(DictionaryStateDecoder* decoder) : decoder_(decoder) {}
    void OnBegin() override;
    bool OnMatch(GenerationModelInterface::TokenIterator* words,
                 const Matcher::Stack& stack) override;

   private:
    // Per depth of the last stack seen: the edge, the cumulative score and
    // the path flags so far, recomputed only past the common prefix.
    struct Step {
      std::pair<int, int> edge;
      float score = 0.0f;
      bool marked_source = false;
      bool second_flag = false;
    };
    void Update(const Matcher::Stack& stack);

    DictionaryStateDecoder* decoder_;
    std::vector<Step> steps_;
  };

  GenerationModelInterface* model_ = nullptr;
  PathDelegate delegate_;
  std::unique_ptr<StateArbiter> arbiter_;
  std::unique_ptr<Matcher> matcher_;
};

class T13nDictionaryStateDecoder : public DictionaryStateDecoder {
 public:
  using DictionaryStateDecoder::DictionaryStateDecoder;
  bool GetValue(const DecodingState& state, std::string* value) const override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_DICTIONARY_STATE_DECODER_H_
