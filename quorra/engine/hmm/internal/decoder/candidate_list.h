// The conversion candidates of a vertex range of the state lattice: whole
// paths of the Viterbi search and single states, with duplicates merged,
// ordered, and cut to the decoder setting's limits.
//
//   CandidateList list(&state_lattice, &to_end, &filter, &viterbi, &tokens, &segments);
//   list.SetSetting(setting);
//   if (list.Fill({start, end})) {
//     for (int i = 0; i < list.GetCandidateCount(); ++i) Show(list.GetCandidateString(i));
//   }
//
// Everything borrowed outlives the list; candidates point at states of the
// state lattice and are dropped (Clear) whenever the engine truncates it.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/segment_builder.h"
#include "quorra/engine/hmm/internal/decoder/state_compatible_filter_interface.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/internal/decoder/twiddler_model_interface.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

namespace proto {
class DecoderSetting;
}  // namespace proto

class DictionaryInterface;
class LatticeBestPathToEndRecorder;
class RefCountedDataModel;

// The held model as a twiddler, or null (with an ERROR line naming
// `data_id`) when the data named a class of another kind.
TwiddlerModelInterface* TwiddlerModelFromHolder(const RefCountedDataModel* holder,
                                                const std::string& data_id);
// The held model as the emoji dictionary, or null as above.
DictionaryInterface* EmojiDictionaryFromHolder(const RefCountedDataModel* holder,
                                               const std::string& data_id);

class CandidateList {
 public:
  // Candidate types of whole paths; any other type is that of the single
  // state (2 dictionary, 4 completion, 7 confident).
  static constexpr int kPathType = 1;
  static constexpr int kCompletionPathType = 6;
  static constexpr int kSecondaryPathType = 8;

  // Candidate flags.
  static constexpr uint8_t kCompatible = 1 << 0;
  static constexpr uint8_t kStateFlagged = 1 << 1;
  static constexpr uint8_t kUnitMark = 1 << 2;
  static constexpr uint8_t kEmoji = 1 << 3;
  static constexpr uint8_t kWantsEmoji = 1 << 4;

  static constexpr int32_t kNoLimit = 2147483647;

  // Alternative state sequences over one range that spell the same text.
  struct PathHolder {
    std::vector<std::vector<const DecodingState*>> elements;
    float path_score = 0.0f;
    // The path score becomes the first score, then the highest.
    void Add(std::vector<const DecodingState*> states, float score);
  };

  struct Candidate {
    std::string text;
    bool text_built = false;
    int32_t type = 0;
    // A path candidate has a holder with at least one element; a state
    // candidate has its state.
    PathHolder* path = nullptr;
    const DecodingState* state = nullptr;
    float score = 0.0f;
    float second_score = 0.0f;
    int32_t shortest_element = 1;
    uint8_t flags = 0;
    // Marked by the merge of equal texts ending at different vertices.
    bool duplicated = false;
    // Built on first request; shared by copies of the record.
    std::shared_ptr<std::vector<Token>> tokens;
    std::shared_ptr<std::vector<Segment>> segments;

    bool is_path() const { return path != nullptr; }
    // The states of the first element, or the single state.
    std::vector<const DecodingState*> FirstStates() const;
    int end_vertex() const;
    int start_vertex() const;
  };

  // All borrowed; `filter`, `viterbi` and `segments` may be null.
  CandidateList(const StateLattice* state_lattice, LatticeBestPathToEndRecorder* to_end,
                StateCompatibleFilterInterface* filter, StateViterbiDecoder* viterbi,
                TokenBuilder* token_builder, const SegmentBuilder* segments);
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;

  void SetSetting(const proto::DecoderSetting& setting);
  // Borrowed from the engine's held models; null detaches.
  void SetTwiddlerModel(TwiddlerModelInterface* model) { twiddler_ = model; }
  void SetEmojiDictionary(DictionaryInterface* dictionary) { emoji_dictionary_ = dictionary; }

  void Clear();
  // Collects the candidates for `range`. False, with the list empty, for a
  // range that is empty, starts below 0 or ends at or beyond the state
  // lattice's vertex count, and when no candidate was found.
  bool Fill(const VertexRange& range);

  void SetHighlighted(int index) { highlighted_ = index; }
  int GetHighlighted() const { return highlighted_; }
  // Grows the table with unset (kNoLimit) entries.
  void SetLimitForSource(int source, int32_t limit);
  void ClearLimitsForSource() { source_limits_.clear(); }
  void AddSeparatorRule(int language, const std::string& separator);
  void ClearSeparatorRules() { separator_rules_.clear(); }

  // Read access; an index out of range gives the empty result.
  int GetCandidateCount() const { return static_cast<int>(candidates_.size()); }
  const Candidate* GetCandidate(int index) const;
  std::string GetCandidateString(int index);
  int GetCandidateType(int index) const;
  // (range start, min(range end, the candidate's end)); (-1, -1) out of
  // range.
  VertexRange GetCandidateRange(int index) const;
  bool IsCandidateDuplicated(int index) const;
  bool IsCandidateStateFlagged(int index) const;
  float GetCandidateScore(int index) const;
  // The states' scores (of the first element) plus the second score.
  float GetCandidateStateScore(int index) const;
  float GetCandidateDictionaryScore(int index) const;
  int GetCandidatePrimaryDataSource(int index) const;
  bool IsCandidateFromSingleDataSource(int index) const;
  // Null out of range; built on first request and kept until Clear.
  const std::vector<Token>* GetCandidateTokens(int index);
  const std::vector<Segment>* GetCandidateSegments(int index);
  // 1 when the last fill found candidates, else 0.
  int GetListValue() const { return fill_value_; }
  const VertexRange& range() const { return range_; }

  // For the twiddler: changes the score that orders the candidate.
  void SetCandidateScore(int index, float score);

 private:
  struct Options {
    bool mark_duplicates = false;                    // flag_25
    bool allow_earlier_start = false;                // flag_26
    bool any_end = false;                            // flag_32
    bool end_one_early = false;                      // flag_60
    bool ranked_merge = true;                        // flag_34
    bool tie_option_1 = false;                       // flag_29
    bool tie_option_2 = false;                       // flag_64
    bool non_completion_bonus = true;                // flag_46
    bool confident_bonus = true;                     // flag_68
    bool confident_only = false;                     // flag_70
    bool compatibility_check = false;                // flag_33
    float compatibility_threshold = -3.4028235e38f;  // float_45
    int32_t path_limit = 0;                          // int_30
    int32_t compatible_path_limit = -1;              // int_61
    int32_t max_count = 0;                           // max_candidate_count
    int32_t state_limit = 0;                         // int_27
    int32_t completion_limit = -1;                   // int_31
    float first_threshold = 0.0f;                    // float_52
    bool promote_by_score = false;                   // flag_66
    int32_t highlight_mode = 0;                      // enum_49
    bool emoji_copies = false;                       // flag_63
    bool single_source_paths = false;                // flag_57
    int32_t sorted_head = 5;                         // SuggestionSetting.int_1
    int32_t dictionary_limit = 5;                    // SuggestionSetting.int_2
    int32_t marked_dictionary_limit = 10;            // SuggestionSetting.int_3
  };

  bool Collect(int s, int e);
  void AddPathCandidates(int s, int e);
  void AddStateCandidates(int s, int e);
  bool StartsInRange(const DecodingState& state, int s) const;
  void CheckCompatibility(Candidate* candidate, int s);
  // Dedupe; true when the candidate was appended, replaced one or merged.
  bool Add(Candidate candidate, int s);
  void Merge(Candidate* into, const Candidate& other);
  Candidate MakePathCandidate(PathHolder* holder, bool from_secondary);
  Candidate MakeStateCandidate(const DecodingState& state, int type) const;
  float RelativeScore(int index);
  void Order();
  void ApplyPathLimits();
  void ApplyLimits();
  void Reorder();
  void PassEmoji();

  const std::string& Text(Candidate* candidate);
  std::string StateValue(const DecodingState& state) const;
  int StateType(const DecodingState& state) const;
  uint16_t FingerprintOf(Candidate* candidate, int s);
  static int Priority(const Candidate& candidate);
  static bool IsConfidentType(int type) { return type == 7 || type == kSecondaryPathType; }
  static bool IsCompletionType(int type) { return type == 4 || type == kCompletionPathType; }
  static bool AllUnits(const Candidate& candidate);
  int RankEnd(const Candidate& candidate) const;
  int Rank(const Candidate& candidate, bool tie_1, bool tie_2) const;
  float AdjustedScore(const Candidate& candidate) const;
  bool RankedBefore(const Candidate& a, const Candidate& b, bool tie_1, bool tie_2) const;
  bool CoverageBefore(const Candidate& a, const Candidate& b, bool tie_1) const;
  bool MainBefore(const Candidate& a, const Candidate& b, bool tie_1, bool tie_2) const;
  static uint64_t FirstKey(const Candidate& candidate);
  int TypedLength(int index);
  std::vector<Token>* Tokens(Candidate* candidate);
  // Removes the candidates that `counts` accepts beyond the first `limit`
  // of them; nothing for a limit below 0 or not below the list's length.
  template <typename Counts>
  void RemoveBeyond(int32_t limit, Counts counts);
  void ApplySourceLimits();
  void ClearFingerprints();
  void AddFingerprint(uint16_t fingerprint, int index);
  std::vector<std::string> LookUpEmoji(const std::string& text) const;

  const StateLattice* state_lattice_;
  LatticeBestPathToEndRecorder* to_end_;
  StateCompatibleFilterInterface* filter_;
  StateViterbiDecoder* viterbi_;
  TokenBuilder* token_builder_;
  const SegmentBuilder* segment_builder_;
  TwiddlerModelInterface* twiddler_ = nullptr;
  DictionaryInterface* emoji_dictionary_ = nullptr;

  Options options_;
  std::vector<int32_t> source_limits_;
  std::map<int, std::string> separator_rules_;

  std::vector<Candidate> candidates_;
  // The list's other buffer while it is ordered and cut, kept for its
  // capacity.
  std::vector<Candidate> spare_;
  // The candidates by fingerprint, for the merge of one fill: per bucket a
  // chain of indices in the order they were added.
  static constexpr int kFingerprintBuckets = 1024;
  std::vector<int32_t> bucket_head_;
  std::vector<int32_t> bucket_tail_;
  std::vector<int32_t> next_in_bucket_;
  std::vector<uint16_t> fingerprint_of_;
  std::vector<std::unique_ptr<PathHolder>> holders_;
  VertexRange range_;
  int highlighted_ = 0;
  int fill_value_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_H_
