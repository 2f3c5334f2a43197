// The engine's view of its word dictionaries as one: the dictionaries a
// DictionaryDataSetting (setting 22 for conversion, 23 for prediction) names,
// with the per-dictionary options of the GenerationModelSetting (30).
//
//   GenerationModel model(&data, &settings, "ko", user, 22);
//   model.ReloadOnDataOrSettingChanged();       // loads the dictionaries
//   auto* it = model.CreateTokenIterator(0);
//   if (it->Extend(-1, key, length)) for (; !it->IsEnd(); it->Next()) ...
//   it->Release();
//
// Dictionaries are typed by the setting: 1 system, 2 user (scores
// interpolated with the user weight; every such dictionary has its own
// interpolator), 3 option dictionaries. Models are read through the data
// manager's checked casts: a model of another class is skipped with an
// ERROR line, and so is a 257th dictionary (entry ids keep the index in one
// byte).
//
// Iterators keep references on the dictionaries they walk and share the
// model's scoring state, so they stay usable after the model reloads (they
// walk the old dictionaries until they are made again) and even after the
// model is gone. The model takes no lock of its own; one thread drives it
// and its iterators at a time.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/word_score_interpolator.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class UserDictionary;

class GenerationModel : public GenerationModelInterface, public SettingDelegate {
 public:
  static constexpr int kConversionSettingType = 22;
  static constexpr int kPredictionSettingType = 23;
  static constexpr int kGenerationModelSettingType = 30;
  // Entry ids keep the dictionary index in one byte.
  static constexpr int kMaxDictionaries = 256;

  // Borrows both managers, which must outlive the model. Loads nothing
  // until the first ReloadOnDataOrSettingChanged.
  GenerationModel(DataManagerInterface* data, SettingManagerInterface* settings,
                  const std::string& scheme_id, const std::string& user_id,
                  int dictionary_setting_type);
  GenerationModel(const GenerationModel&) = delete;
  GenerationModel& operator=(const GenerationModel&) = delete;
  ~GenerationModel() override;

  // Settings from the client: 30 the generation-model setting, any other
  // type the dictionary data setting.
  void OnSettingChanged(int setting_type, const std::string& value) override;

  // A user switch or a refresh: the client delivers what changed; the
  // dictionaries are loaded again when a held model was replaced in the
  // data manager; then the interpolators follow the user counts. Returns
  // whether the dictionaries or settings changed.
  bool ResetUserId(const std::string& user_id);
  bool ReloadOnDataOrSettingChanged();

  TokenIterator* CreateTokenIterator(int type) override;
  WordIterator* CreateWordIterator(bool prefix_match) override;
  BFSIterator* CreateBFSKeyIterator(
      const DictionaryInterface::BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(
      const DictionaryInterface::BFSIteratorOptions& options) override;
  bool GetTokens(uint64_t entry, std::vector<int>* tokens) override;
  bool GetValue(uint64_t entry, std::string* value) override;
  // The dictionary's stored fingerprint, else the CRC-16 of the value (the
  // one the walks group words by).
  bool GetFingerprint(uint64_t entry, uint16_t* fingerprint) override;
  int GetDictionaryCount() override { return static_cast<int>(dictionaries_.size()); }
  bool GetDataId(int index, std::string* id) override;
  int GetDictionaryIndex(const std::string& data_id) override;
  // The summed edit counts of the user dictionaries: it changes with every
  // edit, after which entry ids read before may name other entries.
  uint64_t GetEditCount();
  // Appends the user dictionaries the model walks.
  void AppendUserDictionaries(std::vector<UserDictionary*>* out) const;

  // For tests.
  int dictionary_type_for_testing(int index) const {
    return index >= 0 && index < GetDictionaryCountConst() ? dictionaries_[index].type : -1;
  }
  const std::vector<WordScoreInterpolator>& interpolators_for_testing() const;
  int interpolator_index_for_testing(int index) const {
    return index >= 0 && index < GetDictionaryCountConst() ? dictionaries_[index].interpolator
                                                             : -1;
  }

  // State shared with the iterators (see the .cc).
  struct Shared;
  // One held dictionary.
  struct Dictionary {
    RefCountedDataModel* holder = nullptr;  // one reference
    DictionaryInterface* dictionary = nullptr;
    UserDictionary* user = nullptr;  // types 2 and 3
    int type = 0;
    std::string data_id;
    int category = -1;
    bool option_flag = true;
    int interpolator = 0;
  };

 private:
  int GetDictionaryCountConst() const { return static_cast<int>(dictionaries_.size()); }
  void ApplyDictionarySetting(const std::string& value);
  void ApplyGenerationModelSetting(const std::string& value);
  void ApplyDictionaryOptions();
  void RecomputeInterpolators();
  void ReleaseDictionaries();
  bool ReloadIfStale();
  // The dictionary of an entry or match id's low byte; null when none.
  DictionaryInterface* DictionaryOf(uint64_t id) const;
  // The options of each dictionary's best-first walk.
  DictionaryInterface::BFSIteratorOptions OptionsFor(
      const Dictionary& dictionary, const DictionaryInterface::BFSIteratorOptions& options) const;
  BFSIterator* CreateBFSIterator(const DictionaryInterface::BFSIteratorOptions& options,
                                 bool key_mode);

  DataManagerInterface* const data_;
  const int dictionary_setting_type_;
  std::unique_ptr<SettingClient> client_;
  std::vector<Dictionary> dictionaries_;
  std::map<std::string, int> index_of_;
  std::map<std::string, proto::GenerationModelSetting::DictionarySetting> options_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_H_
