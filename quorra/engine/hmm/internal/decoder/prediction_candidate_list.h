// The next words after the current input, at most 20, best first: from the
// prediction language model mixed with the prediction dictionaries' scores,
// from the LSTM model, from completions of the word being typed, and one
// emoji in second place.
//
//   PredictionCandidateList predictions(&lattice, &viterbi, &generation, &separators, &best);
//   predictions.SetSetting(setting);
//   predictions.SetLanguageModel(holder, "lm");     // checked: null unless an n-gram reader
//   if (predictions.Update()) { ... predictions.size(), predictions.text(0) ... }
//
// Predictions are made only while every input vertex has exactly one edge
// of key input (type 2). Everything is borrowed; the models may be absent.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/hmm/internal/storage/lstm_model.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class PredictionCandidateList {
 public:
  static constexpr int kMaxPredictions = 20;

  struct Prediction {
    float score = 0.0f;
    std::string text;
  };

  PredictionCandidateList(const InputLattice* input, StateViterbiDecoder* viterbi,
                          GenerationModelInterface* generation_model,
                          const SeparatorManager* separators,
                          const LatticeBestPathFromStartRecorder* from_start);
  PredictionCandidateList(const PredictionCandidateList&) = delete;
  PredictionCandidateList& operator=(const PredictionCandidateList&) = delete;

  // Takes the separator override (flag_43), the history mode (flag_60) and
  // the weight of the dictionary score (prediction_lm_weight, clamped into
  // [0, 1], NaN read as 0); clears the predictions.
  void SetSetting(const proto::DecoderSetting& setting);
  // The model of the holder (which stays the caller's) when it is of the
  // expected kind; another kind is logged at ERROR with `data_id` and held
  // as none. Null holds none.
  void SetLanguageModel(const RefCountedDataModel* holder, const std::string& data_id);
  void SetEmojiDictionary(const RefCountedDataModel* holder, const std::string& data_id);
  // Used while it is ready; null holds none.
  void SetLstmModel(LstmModel* lstm) { lstm_ = lstm; }

  void Clear();
  // Rebuilds the predictions; false, with none, when the input is not a
  // plain key sequence.
  bool Update();

  int size() const { return static_cast<int>(predictions_.size()); }
  // Null for an index out of range.
  const std::string* text(int index) const;
  const std::vector<Prediction>& predictions() const { return predictions_; }

  const LanguageModelReaderBase* language_model() const { return language_model_; }
  const DictionaryInterface* emoji_dictionary() const { return emoji_; }

 private:
  struct History {
    std::vector<std::string> words;
    float score = 0.0f;
  };

  void Add(std::string text, float score);
  // Up to `n` words before the end of the input, by the options.
  std::vector<History> CollectHistories(int n);
  bool KeyHistory(int n, History* history) const;
  std::vector<History> PathHistories(int n);
  std::vector<History> BracedHistories(int n);
  void AddLanguageModelPredictions(std::vector<History>* emoji_keys);
  void AddLstmPredictions(std::vector<History>* emoji_keys);
  void AddCompletions();
  void InsertEmoji(const std::vector<History>& histories);
  // The prediction dictionaries' entry of exactly `text`, when it is found
  // and usable.
  bool LookUpWord(const std::string& text, WordInfo* info);

  const InputLattice* const input_;
  StateViterbiDecoder* const viterbi_;
  GenerationModelInterface* const generation_model_;
  const SeparatorManager* const separators_;
  const LatticeBestPathFromStartRecorder* const from_start_;
  const LanguageModelReaderBase* language_model_ = nullptr;
  DictionaryInterface* emoji_ = nullptr;
  LstmModel* lstm_ = nullptr;

  bool separator_override_ = true;
  bool history_mode_ = false;
  float weight_ = 0.1f;
  float log_weight_ = -2.3025851f;
  float log_other_weight_ = -0.10536054f;

  std::vector<Prediction> predictions_;
  std::unordered_set<std::string> texts_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_PREDICTION_CANDIDATE_LIST_H_
