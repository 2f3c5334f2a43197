// The HMM decoding road wired by hand as the engine drives it, for tests
// and benchmarks: input decoder, the plain token decoder over a letter
// token dictionary, the state decoder over a generation model of one static
// word dictionary (enrolled in real data and setting managers), the Viterbi
// search over a fake n-gram model, the composition and the candidate list.
//
//   testing_util::DecodingRoad road({{"cat", 40, -2.0f}}, DICTIONARY_STATE_DECODER);
//   road.Type("c"); road.Type("a"); road.Type("t");
//   road.Composition();   // "cat"
//   road.Candidates();    // {"cat"}
//   road.DeleteLast();    // the input is "ca" again
#ifndef TESTING_DECODING_ROAD_H_
#define TESTING_DECODING_ROAD_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/composition_manager.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "quorra/engine/hmm/internal/decoder/segment_builder.h"
#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "testing/fake_ngram_model.h"

namespace testing_util {

class DecodingRoad {
 public:
  using DecoderType = quorra::engine::hmm::proto::SubStateDecoderSetting::StateDecoderType;

  struct Word {
    std::string text;
    // The stored score byte of its value record: lower is likelier.
    uint8_t score_byte = 51;
    // Its unigram score in the n-gram model.
    float lm_score = -3.0f;
  };

  // The dictionary's keys follow the walk of `type`: the depth-first
  // dictionary decoders walk back from a word's last letter, the best-first
  // one forward from its first. The letter token dictionary holds a-z and
  // every character of the words.
  DecodingRoad(const std::vector<Word>& words, DecoderType type);
  DecodingRoad(const DecodingRoad&) = delete;
  DecodingRoad& operator=(const DecodingRoad&) = delete;
  ~DecodingRoad();

  // The decoder setting the road runs with (tests may change it before the
  // first key; Apply hands it on again).
  quorra::engine::hmm::proto::DecoderSetting* mutable_setting() { return &setting_; }
  void Apply();

  // Appends one key with its alternatives and decodes; the new largest
  // input vertex, or -1 when refused.
  int Type(const std::vector<quorra::engine::hmm::ScoredInput>& alternatives);
  // One character, scored 0, per UTF-8 character of `text`.
  int TypeText(const std::string& text);
  // Deletes the last key (the input range from the last but one vertex to
  // the last); false when there is no key.
  bool DeleteLast();
  // Commits to a candidate of the last fill: a path candidate's path or
  // another candidate's state; false for an index out of range or a
  // candidate that cannot be selected.
  bool SelectCandidate(int index);
  // Empties every component.
  void Clear();

  // The composition's segments, converted text or typed input, joined by
  // "|".
  std::string Composition() const;
  // Fills the candidate list for the range from the selection's end to the
  // last input vertex; empty when the fill fails.
  std::vector<std::string> Candidates();

  const quorra::engine::hmm::InputDecoder& input() const { return input_; }
  const quorra::engine::hmm::TokenDecoder& token_decoder() const { return *token_decoder_; }
  const quorra::engine::hmm::StateDecoder& state_decoder() const { return *state_decoder_; }
  quorra::engine::hmm::CandidateList* candidate_list() { return candidates_.get(); }
  const quorra::engine::hmm::CompositionManager& composition() const { return *composition_; }
  const quorra::engine::hmm::SelectedSegmentLattice& selection() const { return *selection_; }
  quorra::engine::hmm::TokenBuilder* token_builder() { return token_builder_.get(); }
  // The word dictionary's key of `word` for the road's walk.
  std::string KeyOf(const std::string& word) const;

 private:
  void TruncateAll(int vertex_count);
  void DecodeFrom(int vertex);
  void DecodeStatesFrom(int vertex);
  void ViterbiAndComposition(int vertex);

  quorra::engine::hmm::proto::DecoderSetting setting_;
  bool forward_keys_ = false;
  std::map<std::string, uint32_t> letter_ids_;

  quorra::engine::hmm::DataManager data_;
  quorra::engine::hmm::SettingManager settings_;
  std::unique_ptr<quorra::engine::hmm::GenerationModel> model_;
  quorra::engine::hmm::TokenDictionary letters_;
  FakeNGramModel language_model_;

  quorra::engine::hmm::InputDecoder input_;
  quorra::engine::hmm::SeparatorManager separators_;
  quorra::engine::hmm::LatticeBestPathToEndRecorder input_to_end_;
  quorra::engine::hmm::LatticeBestPathToEndRecorder token_to_end_;
  quorra::engine::hmm::LatticeBestPathFromStartRecorder from_start_;
  quorra::engine::hmm::LatticeBestPathToEndRecorder state_to_end_;
  quorra::engine::hmm::NGramViterbiDecoderDelegate ngram_delegate_;
  quorra::engine::hmm::ViterbiDecoder viterbi_;
  std::unique_ptr<quorra::engine::hmm::TokenDecoder> token_decoder_;
  std::unique_ptr<quorra::engine::hmm::TokenSelectionTable> selection_table_;
  std::unique_ptr<quorra::engine::hmm::StateDecoder> state_decoder_;
  std::unique_ptr<quorra::engine::hmm::SelectedSegmentLattice> selection_;
  std::unique_ptr<quorra::engine::hmm::TokenBuilder> token_builder_;
  std::unique_ptr<quorra::engine::hmm::SegmentBuilder> segments_;
  std::unique_ptr<quorra::engine::hmm::StateCompatibleFilter> filter_;
  std::unique_ptr<quorra::engine::hmm::CandidateList> candidates_;
  quorra::engine::hmm::CompositionFirstTokenScoreProvider first_token_scores_;
  std::unique_ptr<quorra::engine::hmm::CompositionManager> composition_;

  int first_changed_ = 0;
  int first_pending_viterbi_ = 0;
};

}  // namespace testing_util

#endif  // TESTING_DECODING_ROAD_H_
