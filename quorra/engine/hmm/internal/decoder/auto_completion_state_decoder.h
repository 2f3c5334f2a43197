// Proposes whole words for the word still being typed: the text typed since
// the last word boundary (a prefix, from the confident state or from the
// Viterbi search's best paths) is looked up in the prediction model, and
// the best longer words that begin with it become completion states (type
// 4) ending at the last vertex.
//
// A completion's score is prefix_penalty + (|p| / |w| - 1) * length_weight +
// the prefix's score (byte lengths); its total adds the word's dictionary
// score. A word reached from several prefixes keeps its first prefix and the
// higher of the totals.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenDictionaryInterface;

class AutoCompletionStateDecoder : public StateDecoderBase {
 public:
  // The typed text a completion continues.
  class Prefix {
   public:
    Prefix(std::string text, float score, int start)
        : text_(std::move(text)), score_(score), start_(start) {}
    virtual ~Prefix() = default;

    const std::string& text() const { return text_; }
    float score() const { return score_; }
    void set_score(float score) { score_ = score; }
    int start() const { return start_; }
    // The prefix's token-edge run at `last` (the last vertex), made on
    // first use; false when it cannot be made.
    virtual bool GetPath(const StateDecoderContext* context, const std::set<uint32_t>& braces,
                         int last, uint32_t* path) = 0;

   private:
    std::string text_;
    float score_;
    int start_;
  };

  // From the confident state at the last vertex: its own run.
  class ConfidentPrefix : public Prefix {
   public:
    ConfidentPrefix(std::string text, const DecodingState& state)
        : Prefix(std::move(text), state.score, state.start_vertex), path_(state.path) {}
    bool GetPath(const StateDecoderContext*, const std::set<uint32_t>&, int,
                 uint32_t* path) override {
      *path = path_;
      return true;
    }

   private:
    uint32_t path_;
  };

  // From one best path of the Viterbi search: the trailing states that end
  // after the range start.
  class ViterbiPrefix : public Prefix {
   public:
    ViterbiPrefix(std::string text, float score, float path_score,
                  std::vector<DecodingState> states)
        : Prefix(std::move(text), score, states.front().start_vertex),
          path_score_(path_score),
          states_(std::move(states)) {}
    float path_score() const { return path_score_; }
    // A run of the closing brace edge at `last` (when the states end before
    // it) and the states' runs, the last state first.
    bool GetPath(const StateDecoderContext* context, const std::set<uint32_t>& braces, int last,
                 uint32_t* path) override;

   private:
    float path_score_;
    std::vector<DecodingState> states_;
    bool built_ = false;
    bool ok_ = false;
    uint32_t path_ = 0;
  };

  AutoCompletionStateDecoder(const StateDecoderContext* context,
                             const proto::SubStateDecoderSetting& setting);
  ~AutoCompletionStateDecoder() override;

  bool GetValue(const DecodingState& state, std::string* value) const override;
  bool GetFingerprint(const DecodingState& state, uint16_t* fingerprint) const override;
  int GetDictionaryIndex(const DecodingState& /*state*/) const override { return 250; }
  int GetStateType(const DecodingState& /*state*/) const override {
    return DecodingState::kCompletionType;
  }

  void DecodeVertex(int /*vertex*/) override {}
  // Completes the word typed up to the last vertex; `first_changed` gets
  // that vertex, or 0x7fff when nothing was decoded.
  void Decode(int from, int* first_changed) override;
  void Truncate(int /*vertex*/) override {}
  // The prediction model comes from the context; a model change only
  // releases the walk that may still read the old one.
  void SetGenerationModel(GenerationModelInterface* model) override;
  // Rebuilds the closing-brace tokens from the manager (none without one).
  void SetTokenDictionaryManager(TokenDictionaryManager* manager) override;
  // The tokens whose text is "}" in `dictionary` (source and target side).
  void LoadBraceTokens(TokenDictionaryInterface* dictionary);

  const std::set<uint32_t>& brace_tokens() const { return braces_; }

 private:
  struct Completion {
    Prefix* prefix;
    WordInfo word;
    std::string value;
    float score;
    float total;
  };

  void ReleaseIterator();
  // The range (s, e) of the word being typed; false when empty.
  bool PrefixRange(int last, int* s, int* e) const;
  void CollectPrefixes(int s, int e, int last, std::vector<std::unique_ptr<Prefix>>* prefixes);
  // Adds the words that complete `prefix`; `by_value` indexes the records.
  void Complete(Prefix* prefix, std::vector<Completion>* completions,
                std::unordered_map<std::string, size_t>* by_value);

  const int min_prefix_length_;
  const int max_prefixes_;
  const float length_weight_;
  const float prefix_penalty_;
  GenerationModelInterface::WordIterator* iterator_ = nullptr;
  std::set<uint32_t> braces_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_AUTO_COMPLETION_STATE_DECODER_H_
