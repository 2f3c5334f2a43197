// Next-word predictions from an LSTM model: setting 35 names a vocabulary (a
// WordIDTable) and the raw model (an LstmRunnerInterface), both taken from the
// data manager. Context words come in braces ("{hello}"), as the engine's
// history texts carry them.
//
//   LstmModel lstm(data, settings, scheme_id, user_id);
//   lstm.ReloadOnDataOrSettingChanged();
//   if (lstm.IsReady()) lstm.Predict({"{good}", "{morning}"}, &words, &scores);
//
// Not ready until both models are held; a refresh that finds either stale
// applies the setting again. One thread at a time.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_

#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/lstm_runner_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"

namespace quorra {
namespace engine {
namespace hmm {

class LstmModel : public SettingDelegate {
 public:
  static constexpr int kSettingType = 35;

  // Borrows both managers, which must outlive the model. Loads nothing.
  LstmModel(DataManagerInterface* data, SettingManagerInterface* settings,
            const std::string& scheme_id, const std::string& user_id);
  LstmModel(const LstmModel&) = delete;
  LstmModel& operator=(const LstmModel&) = delete;
  ~LstmModel() override;

  // Drops both models and takes the ones the serialized
  // PredictionLstmModelDataSetting names.
  void OnSettingChanged(int setting_type, const std::string& value) override;
  void OnSettingsUpdated() override {}
  // Fills the predicted words and their scores for the context words, each
  // "{word}". Nothing without both models; a malformed context word leaves
  // the outputs untouched; special ids of the vocabulary are left out.
  virtual void Predict(const std::vector<std::string>& context, std::vector<std::string>* words,
                       std::vector<float>* scores);

  bool IsReady() const { return runner_ != nullptr; }
  // Whether the models were taken again: the setting changed, or a model
  // was missing or stale and the setting is there.
  bool ReloadOnDataOrSettingChanged();

 private:
  void Release();

  DataManagerInterface* const data_;
  std::unique_ptr<SettingClient> client_;
  RefCountedDataModel* vocabulary_holder_ = nullptr;
  RefCountedDataModel* model_holder_ = nullptr;
  const WordIDTable* vocabulary_ = nullptr;
  LstmRunnerInterface* runner_ = nullptr;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_MODEL_H_
