/*
 * Turns a setting that names two data ids into a held vocabulary and runner, then uses them to map
 * braced context words to ids, run the model and map the resulting ids back to words. A refresh
 * leads to OnSettingChanged, which drops what is held before taking the new pair. Each model is
 * kept as a counted holder plus a typed pointer borrowed from it, and Release clears both
 * together.
 */
#include "quorra/engine/hmm/internal/storage/lstm_model.h"

#include <algorithm>

#include "base/logging.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// These are positions in the vocabulary's special id list, not word ids: GetSpecialId turns them
// into ids, or -1 where the slot is unset.
constexpr int kSentenceStartIndex = 1;
constexpr int kUnknownWordIndex = 3;

// The model of `data_id` when it is a T; otherwise null, with the holder
// released and an ERROR naming the id when it is of another class.
template <typename T>
T* TakeModel(DataManagerInterface* data, const std::string& data_id, const char* kind,
             RefCountedDataModel** holder) {
  *holder = data->GetModel(data_id);
  if (*holder == nullptr) return nullptr;
  T* typed = (*holder)->template model_as<T>();
  if (typed == nullptr) {
    LOG(ERROR) << "The model of data id " << data_id << " is not " << kind << ".";
    // The caller sees only null on this path, so the reference from GetModel is given back here.
    // On success it stays with *holder, which the caller must Unref.
    RefCountedDataModel::Unref(*holder);
    *holder = nullptr;
  }
  return typed;
}

}  // namespace

LstmModel::LstmModel(DataManagerInterface* data, SettingManagerInterface* settings,
                     const std::string& scheme_id, const std::string& user_id)
    : data_(data) {
  const int types[] = {kSettingType};
  // Created in the body, once the holders and typed pointers are already null, because the client
  // is handed this object as its delegate.
  client_.reset(new SettingClient(settings, scheme_id, user_id, types, 1, this));
}

LstmModel::~LstmModel() {
  // The client goes first, as it keeps this object as its delegate while the models are dropped.
  client_.reset();
  Release();
}

void LstmModel::Release() {
  vocabulary_ = nullptr;
  runner_ = nullptr;
  // Release also runs when nothing is held, as on the first setting, so Unref is then called with
  // null.
  RefCountedDataModel::Unref(vocabulary_holder_);
  RefCountedDataModel::Unref(model_holder_);
  vocabulary_holder_ = nullptr;
  model_holder_ = nullptr;
}

void LstmModel::OnSettingChanged(int /*setting_type*/, const std::string& value) {
  // Dropping comes before parsing, so a bad setting leaves the object not ready instead of on the
  // old models.
  Release();
  proto::PredictionLstmModelDataSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Parsing setting for lstm model failed";
    return;
  }
  vocabulary_ = TakeModel<WordIDTable>(data_, setting.vocabulary_data_id(), "a WordIDTable",
                                       &vocabulary_holder_);
  if (vocabulary_ == nullptr) {
    LOG(ERROR) << "Loading lstm vocabulary failed";
    return;
  }
  if (vocabulary_->GetSpecialId(kSentenceStartIndex) == -1 ||
      vocabulary_->GetSpecialId(kUnknownWordIndex) == -1) {
    LOG(ERROR) << "Could not find special tokens in lstm vocabulary";
    Release();
    return;
  }
  // The runner is taken last, once the vocabulary has passed its checks. A set runner_ therefore
  // implies a usable vocabulary_, which is what lets IsReady test runner_ alone.
  runner_ = TakeModel<LstmRunnerInterface>(data_, setting.model_data_id(),
                                           "an LSTM model", &model_holder_);
  if (runner_ == nullptr) {
    LOG(ERROR) << "Loading raw lstm vocabulary failed";
    Release();
  }
}

bool LstmModel::ReloadOnDataOrSettingChanged() {
  if (client_->ReloadOnDataOrSettingChanged()) return true;
  // A null holder counts as a reason to reload, so after a failed load each refresh tries the
  // setting again.
  if (vocabulary_holder_ != nullptr && model_holder_ != nullptr &&
      vocabulary_holder_->stale() == 0 && model_holder_->stale() == 0) {
    return false;
  }
  const std::string* value = client_->GetSetting(kSettingType);
  if (value == nullptr) return false;
  OnSettingChanged(kSettingType, *value);
  // True means the setting was applied, not that loading worked; IsReady tells that.
  return true;
}

void LstmModel::Predict(const std::vector<std::string>& context, std::vector<std::string>* words,
                        std::vector<float>* scores) {
  if (vocabulary_ == nullptr || runner_ == nullptr || words == nullptr || scores == nullptr) {
    return;
  }
  std::vector<int> input_ids;
  input_ids.reserve(context.size() + 1);
  input_ids.push_back(vocabulary_->GetSpecialId(kSentenceStartIndex));
  for (const std::string& word : context) {
    if (word.size() < 2 || word.front() != '{' || word.back() != '}') {
      LOG(ERROR) << "Invalid input context word: not flanked by '{' & '}'.";
      return;
    }
    // "{hello}" has 7 bytes, so 5 are looked up from offset 1. "{}" passes the check and looks up
    // an empty word.
    input_ids.push_back(vocabulary_->WordToId(word.data() + 1, static_cast<int>(word.size()) - 2));
  }
  std::vector<int> ids;
  std::vector<float> id_scores;
  // Cleared only after the whole context is accepted; a failed Run therefore leaves the outputs
  // empty.
  words->clear();
  scores->clear();
  if (!runner_->Run(input_ids, &ids, &id_scores)) return;
  // The runner's two lists need not agree in length.
  const size_t n = std::min(ids.size(), id_scores.size());
  const int special_count = vocabulary_->special_id_count();
  for (size_t i = 0; i < n; ++i) {
    const int id = ids[i];
    bool special = false;
    for (int s = 0; s < special_count && !special; ++s) {
      // Unset slots hold -1 and are not matched against the runner's ids.
      special = vocabulary_->GetSpecialId(s) != -1 && vocabulary_->GetSpecialId(s) == id;
    }
    if (special) continue;
    std::string word;
    if (!vocabulary_->IdToWord(id, &word)) {
      LOG(ERROR) << "Getting the word string for ID " << id << "failed";
      // Words already appended stay in the outputs, still paired with their scores.
      return;
    }
    words->push_back(std::move(word));
    scores->push_back(id_scores[i]);
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
