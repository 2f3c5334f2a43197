// The HMM input engine: owns the input decoder and lattice, the token
// decoder with its selection table and token strings, the Viterbi search
// with its n-gram delegate, the best-path recorders, the token dictionary
// and expander managers, the conversion and prediction generation models,
// the LSTM model and the prediction list, and reads
// its settings (28 the decoder setting, then 24, 26, 27, 29, 34) through one
// setting client.
//
//   HmmEngine engine("ko-t-i0-und", "u1", &data_manager, &setting_manager);
//   engine.RefreshData();                   // settings, models, dictionaries
//   int last = engine.Append({{"g", -0.1f, 0}}, 0);
//
// The first decoder setting that parses builds the pipeline (its token
// decoder must be registered) and initializes the engine for good; until
// then nothing decodes. After each input change the token decoder, the
// state decoder, the Viterbi search and the composition run in turn.
// Pruning after bulk input is not part of this engine yet.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_

#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/composition_manager.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "quorra/engine/hmm/internal/decoder/prediction_candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/segment_builder.h"
#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/internal/decoder/token_candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/decoder/token_string_provider.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/lstm_model.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class HmmEngine : public HmmEngineInterface, public SettingDelegate {
 public:
  static constexpr int kDecoderSetting = 28;
  static constexpr int kLanguageModelSetting = 24;
  static constexpr int kTwiddlerSetting = 26;
  static constexpr int kPredictionLanguageModelSetting = 29;
  static constexpr int kEmojiDictionarySetting = 34;

  // Borrows both managers, which must outlive the engine. Loads nothing.
  HmmEngine(const std::string& scheme_id, const std::string& user_id, DataManagerInterface* data,
            SettingManagerInterface* settings);
  HmmEngine(const HmmEngine&) = delete;
  HmmEngine& operator=(const HmmEngine&) = delete;
  ~HmmEngine() override;

  void RefreshData() override;
  void ResetUserId(const std::string& user_id) override;
  int Append(const std::vector<ScoredInput>& inputs, int mode) override;
  VertexRange BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                        const VertexRange& range) override;
  int AddInputEdge(int start, int end, const ScoredInput& input, int type) override;
  bool AddSeparator(int position) override { return SetSeparator(position, 1); }
  bool RemoveSeparator(int position) override { return SetSeparator(position, 0); }
  bool IsSeparator(int position) override;
  bool SetSeparator(int position, int value) override;
  int GetSeparator(int position) override;
  bool Delete(const VertexRange& range) override;
  bool SelectRange(const VertexRange& range) override;
  void Reset() override;
  void BeginBatchInput() override { batch_ = true; }
  void EndBatchInput() override;
  VertexRange GetDecodingRange() override;
  VertexRange GetConvertedSegmentsRange() override;

  int GetSegmentCount() override;
  SegmentHandle GetSegment(int index) override;
  bool IsSegmentConverted(SegmentHandle segment) override;
  bool IsSegmentConvertible(SegmentHandle segment) override;
  bool IsSegmentTargeted(SegmentHandle segment) override;
  bool IsSegmentTokenFullyMatched(SegmentHandle segment) override;
  VertexRange GetSegmentRange(SegmentHandle segment) override;
  std::string GetSegmentConvertedString(SegmentHandle segment) override;
  int GetSegmentTokenCount(SegmentHandle segment) override;
  TokenHandle GetSegmentToken(SegmentHandle segment, int index) override;

  bool IsTokenSelected(TokenHandle token) override;
  VertexRange GetTokenRange(TokenHandle token) override;
  std::string GetTokenString(TokenHandle token) override;
  int GetTokenInputType(TokenHandle token) override;
  std::string GetTokenConfidentString(TokenHandle token) override;
  bool IsTokenConfident(TokenHandle token) override;
  std::string GetTokenNormalizedString(TokenHandle token) override;
  int GetTokenCategory(TokenHandle token) override;
  int GetTokenLanguage(TokenHandle token) override;
  int GetTokenInputUnitCount(TokenHandle token) override;
  InputUnitHandle GetTokenInputUnit(TokenHandle token, int index) override;

  VertexRange GetInputUnitRange(InputUnitHandle unit) override;
  std::string GetInputUnitString(InputUnitHandle unit) override;
  std::string GetInputUnitConfidentString(InputUnitHandle unit) override;
  bool IsInputUnitConfident(InputUnitHandle unit) override;
  bool IsInputUnitEmpty(InputUnitHandle unit) override;

  bool FillTokenCandidateList(const VertexRange& range) override;
  int GetTokenCandidateCount() override;
  std::string GetTokenCandidateString(int index) override;
  VertexRange GetTokenCandidateRange(int index) override;
  bool SelectTokenCandidate(int index) override;
  int SelectTokens(const std::vector<TokenHandle>& tokens) override;

  bool FillCandidateList(const VertexRange& range) override;
  int GetCandidateCount() override;
  bool SelectCandidate(int index) override;
  bool DeleteCandidate(int index) override;
  bool IsCandidateStateFlagged(int index) override;
  bool HighlightCandidate(int index) override;
  int GetHighlightedCandidate() override;
  std::string GetCandidateString(int index) override;
  int GetCandidateSegmentCount(int index) override;
  SegmentHandle GetCandidateSegment(int index, int segment_index) override;
  VertexRange GetCandidateRange(int index) override;
  int GetCandidateType(int index) override;
  bool IsCandidateDuplicated(int index) override;
  int GetCandidateTokenCount(int index) override;
  TokenHandle GetCandidateToken(int index, int token_index) override;
  int GetCandidatePrimaryDataSource(int index) override;
  bool IsCandidateFromSingleDataSource(int index) override;
  int GetDataSourceIndex(const std::string& data_id) override {
    return conversion_model_.GetDictionaryIndex(data_id);
  }
  int GetCandidateListValue() override;
  float GetCandidateScore(int index) override;
  float GetCandidateStateScore(int index) override;
  float GetCandidateDictionaryScore(int index) override;

  bool FillPredictionCandidateList() override;
  int GetPredictionCandidateCount() override { return predictions_.size(); }
  std::string GetPredictionCandidateString(int index) override;

  bool UnconvertSegments(const VertexRange& range) override;
  bool UnselectTokens(const VertexRange& range) override;

  void OnSettingChanged(int setting_type, const std::string& value) override;

  bool initialized() const { return initialized_; }
  const proto::DecoderSetting& setting() const { return setting_; }
  const InputLattice& input_lattice() const { return input_decoder_.lattice(); }
  const TokenDecoderBase* token_decoder() const { return token_decoder_.get(); }
  const NGramViterbiDecoderDelegate& ngram_delegate() const { return ngram_delegate_; }
  const PredictionCandidateList& predictions() const { return predictions_; }
  const StateDecoder* state_decoder() const { return state_decoder_.get(); }
  const CompositionManager* composition() const { return composition_.get(); }

 private:
  // A model held from the data manager, with the data id it came from.
  struct HeldModel {
    RefCountedDataModel* holder = nullptr;
    std::string data_id;
  };

  void ApplyDecoderSetting(const std::string& value);
  // Creates the token decoder and what hangs on it; false, with nothing
  // built, when the setting names no registered token decoder.
  bool RebuildPipeline();
  // Drops `held` and takes the model of the first id of a serialized
  // DataIdList; false when the list did not parse.
  bool Hold(const std::string& value, HeldModel* held);
  // Takes the setting again when nothing is held or the model is stale.
  void ReloadIfStale(int setting_type, const HeldModel& held, bool log_missing);
  void ApplyLanguageModel(const std::string& value);

  void DecodeFrom(int vertex);
  void DecodeStatesFrom(int vertex);
  // True, remembering the new count, when a user dictionary of the
  // generation models was edited since the last look.
  bool DictionariesEdited();
  class UserDictionaryReads;
  // Decodes the states that a change of input or an edit of a user
  // dictionary left out of date; false when none were.
  bool BringStatesUpToDate();
  // Lets go of every pointer to the states ending at `vertex` or later.
  void ForgetStatesFrom(int vertex);
  void ViterbiAndCompositionFrom(int vertex);
  // Shows the confident state at the last vertex when asked for, else the
  // default composition.
  void RefreshComposition();
  // Adds the states from `from` to `to` to the Viterbi search and finishes
  // there.
  void RunViterbi(int from, int to);
  // Selects the candidate for a while to see whether a path goes on from
  // it to the last vertex.
  bool TryTentativeSelection(const CandidateList::Candidate& candidate);
  // Texts returned to the application, with braces cleaned out when the
  // setting asks for it.
  std::string Cleaned(std::string text) const;

  // The records behind a handle when it is among the current results, else
  // null.
  const Segment* FindSegment(SegmentHandle handle);
  const Token* FindToken(TokenHandle handle);
  const InputEdge* const* FindInputUnit(InputUnitHandle handle);
  // Every segment record currently handed out: the composition's and the
  // candidates'.
  std::vector<const std::vector<Segment>*> SegmentVectors();
  void RunPendingPrune();
  void TruncateAll(int vertex_count);
  int ResolveVertex(int vertex) const;

  std::string scheme_id_;
  std::string user_id_;
  DataManagerInterface* const data_;
  proto::DecoderSetting setting_;
  bool initialized_ = false;

  // Built in this order, destroyed in the reverse one.
  std::unique_ptr<SettingClient> client_;
  TokenDictionaryManager source_tokens_;
  TokenDictionaryManager target_tokens_;
  TokenExpanderManager expanders_;
  LstmModel lstm_;
  InputDecoder input_decoder_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder input_to_end_;
  LatticeBestPathToEndRecorder token_to_end_;
  GenerationModel conversion_model_;
  LatticeBestPathFromStartRecorder from_start_;
  LatticeBestPathToEndRecorder state_to_end_;
  NGramViterbiDecoderDelegate ngram_delegate_;
  ViterbiDecoder viterbi_;
  GenerationModel prediction_model_;
  CompositionFirstTokenScoreProvider first_token_scores_;
  PredictionCandidateList predictions_;

  // The pipeline, in the order it is built.
  std::unique_ptr<TokenDecoderBase> token_decoder_;
  std::unique_ptr<TokenSelectionTable> selection_table_;
  std::unique_ptr<StateDecoder> state_decoder_;
  std::unique_ptr<SelectedSegmentLattice> selected_segments_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<SegmentBuilder> segment_builder_;
  std::unique_ptr<StateCompatibleFilter> filter_;
  std::unique_ptr<CandidateList> candidates_;
  std::unique_ptr<TokenStringProvider> token_strings_;
  std::unique_ptr<TokenCandidateList> token_candidates_;
  std::unique_ptr<CompositionManager> composition_;

  HeldModel language_model_;
  HeldModel prediction_language_model_;
  HeldModel twiddler_;
  HeldModel emoji_dictionary_;

  int first_changed_ = 0;
  // The user dictionaries' summed edit count when the states were decoded.
  uint64_t dictionary_edits_ = 0;
  int first_pending_viterbi_ = 0;
  int pending_prune_ = -1;
  bool batch_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_HMM_ENGINE_H_
