/*
 * Builds gesture sub-decoders from a stored configuration and passes layouts, decodes and filter
 * requests on to them. A changed setting or a stale data model leads to Rebuild, which drops the
 * sub-decoders, releases their models and fetches everything again. The manager keeps its model
 * references in four lists, and they must outlast the sub-decoders that use them. Layouts are
 * stored here too, so they survive a rebuild. Results are strung together one sub-decoder after
 * another, not sorted by score.
 */
#include "quorra/engine/gesture/internal/gesture_decoder_manager.h"

#include <utility>

#include "quorra/engine/gesture/internal/language_model_wrapper.h"
#include "quorra/engine/gesture/internal/lexicon_wrapper.h"
#include "quorra/engine/gesture/internal/term_expander.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace gesture {

GestureDecoderManager::GestureDecoderManager(hmm::SettingManagerInterface* settings,
                                             hmm::DataManagerInterface* data,
                                             const std::string& scheme_id,
                                             const std::string& user_id)
    : settings_(settings), data_(data), scheme_id_(scheme_id), user_id_(user_id) {
  static const int kTypes[] = {kSettingType};
  client_ = std::make_unique<hmm::SettingClient>(settings_, scheme_id_, user_id_, kTypes, 1, this);
}

GestureDecoderManager::~GestureDecoderManager() {
  // The sub-decoders read from the models, so they have to go before the references are given
  // back.
  sub_decoders_.clear();
  ReleaseAll();
  client_.reset();
}

void GestureDecoderManager::ReleaseAll() {
  for (auto* list : {&lexicon_models_, &language_models_, &expander_dictionaries_,
                     &word_id_tables_}) {
    // Each entry stands for one reference. A model fetched twice is listed twice and released
    // twice, and clearing the list keeps a later call from releasing it again.
    for (hmm::RefCountedDataModel* holder : *list) hmm::RefCountedDataModel::Unref(holder);
    list->clear();
  }
}

void GestureDecoderManager::RebuildIfStale() {
  bool stale = false;
  for (const auto* list : {&lexicon_models_, &language_models_, &expander_dictionaries_,
                           &word_id_tables_}) {
    // One stale holder in any of the four lists is enough to rebuild everything; nothing is
    // replaced piece by piece.
    for (const hmm::RefCountedDataModel* holder : *list) stale = stale || holder->stale() != 0;
  }
  if (!stale) return;
  proto::Config config;
  // The configuration may be unchanged here while its data is not, so the stored value is read
  // again. Without a value the default configuration is used, which has no sub-decoders.
  const std::string* value = client_->GetSetting(kSettingType);
  if (value != nullptr) config.ParseFromString(*value);
  Rebuild(config);
}

void GestureDecoderManager::ReloadOnDataOrSettingChanged() {
  // The stale check runs only when the client answers false. A rebuild that came through
  // OnSettingChanged has already fetched the models again.
  if (!client_->ReloadOnDataOrSettingChanged()) RebuildIfStale();
}

void GestureDecoderManager::ResetUserId(const std::string& user_id) {
  // Stored before the client is called, because a rebuild during that call passes user_id_ to the
  // token expanders.
  user_id_ = user_id;
  if (!client_->ResetUserId(user_id)) RebuildIfStale();
}

void GestureDecoderManager::OnSettingChanged(int setting_type, const std::string& value) {
  if (setting_type != kSettingType) return;
  proto::Config config;
  // What parsed is used, even when the rest of the bytes are bad.
  config.ParseFromString(value);
  Rebuild(config);
}

// Adds one lexicon or language model to the sub-decoder. An entry with an unsuitable usage or
// type, or whose model can't be had, is skipped without an error, and the other entries still
// count.
void GestureDecoderManager::AddDataInfo(const proto::Config_DataInfo& info,
                                        GestureDecoderImpl* decoder) {
  if (data_ == nullptr) return;
  if (info.usage() == proto::Config_DataInfo::USAGE_LEXICON) {
    std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon;
    hmm::RefCountedDataModel* holder = nullptr;
    if (info.data_type() == proto::Config_DataInfo::DATA_TOKEN_DICTIONARY) {
      holder = data_->GetModel(info.data_id());
      lexicon = LexiconWrapper<hmm::TokenDictionaryInterface>::Create(holder);
    } else if (info.data_type() == proto::Config_DataInfo::DATA_DICTIONARY) {
      holder = data_->GetModel(info.data_id());
      lexicon = LexiconWrapper<hmm::DictionaryInterface>::Create(holder);
    }
    // No lexicon came of it, so the reference is given back at once: the holder never enters a
    // list that ReleaseAll walks.
    if (lexicon == nullptr) {
      hmm::RefCountedDataModel::Unref(holder);
      return;
    }
    lexicon_models_.push_back(holder);
    decoder->AddLexicon(std::move(lexicon));
    return;
  }
  if (info.usage() != proto::Config_DataInfo::USAGE_LANGUAGE_MODEL ||
      info.data_type() != proto::Config_DataInfo::DATA_LANGUAGE_MODEL) {
    return;
  }
  hmm::RefCountedDataModel* model = data_->GetModel(info.data_id());
  // Without the model, neither its table nor its expander is fetched, so there is nothing to
  // release.
  if (model == nullptr) return;
  language_models_.push_back(model);
  hmm::RefCountedDataModel* table = nullptr;
  if (info.has_second_data_id()) {
    table = data_->GetModel(info.second_data_id());
    // The table is optional. When it can't be had, the wrapper is still made, with a null table.
    if (table != nullptr) word_id_tables_.push_back(table);
  }
  auto wrapper = std::make_unique<LanguageModelWrapper>(model, table);
  if (info.has_term_expander()) {
    const proto::Config_TermExpanderConfig& config = info.term_expander();
    hmm::RefCountedDataModel* dictionary = data_->GetModel(config.string_1());
    // A missing dictionary does not stop the term expander from being made; it then gets null and
    // the token expanders alone.
    if (dictionary != nullptr) expander_dictionaries_.push_back(dictionary);
    auto expanders = std::make_unique<hmm::TokenExpanderManager>(data_, settings_,
                                                                 config.string_2(), user_id_);
    // Loaded here, before ownership passes to the term expander and then to the wrapper.
    expanders->ReloadOnDataOrSettingChanged();
    wrapper->set_term_expander(std::make_unique<TermExpander>(dictionary, std::move(expanders)));
  }
  decoder->AddLanguageModel(std::move(wrapper));
}

void GestureDecoderManager::Rebuild(const proto::Config& config) {
  sub_decoders_.clear();
  ReleaseAll();
  for (const proto::Config_SubDecoderConfig& sub : config.sub_decoder()) {
    auto decoder = std::make_unique<GestureDecoderImpl>(sub);
    for (const proto::Config_DataInfo& info : sub.data_info()) AddDataInfo(info, decoder.get());
    // When two entries share an id the later one wins. Models fetched for the earlier one stay
    // referenced until the next ReleaseAll.
    sub_decoders_[sub.id()] = std::move(decoder);
  }
  for (auto& entry : sub_decoders_) {
    // New sub-decoders start without a layout and could not decode, so the stored ones are handed
    // over again. Each sub-decoder ignores those of other languages.
    for (const auto& layout : layouts_) entry.second->SetKeyboardLayout(layout.first, layout.second);
  }
  // Set for an empty configuration as well, so that decodes don't reload each time when there are
  // no sub-decoders.
  initialized_ = true;
}

void GestureDecoderManager::SetKeyboardLayout(int language,
                                              const keyboard::decoder::KeyboardLayout& layout) {
  // The store holds either one layout for language 26 or layouts of specific languages, never
  // both. With 9 and 3 stored, setting 26 leaves only 26, and setting 9 after that leaves only 9.
  // In a mix, the layout a sub-decoder ends up with would depend on the order of the loop below.
  if (language == kUnknownLanguage) {
    layouts_.clear();
  } else {
    layouts_.erase(kUnknownLanguage);
  }
  layouts_[language].CopyFrom(layout);
  for (auto& entry : sub_decoders_) {
    // All stored layouts are sent, not just the new one. Every sub-decoder that accepts one drops
    // its session and its kept results.
    for (const auto& stored : layouts_) entry.second->SetKeyboardLayout(stored.first, stored.second);
  }
}

int GestureDecoderManager::Decode(const keyboard::decoder::TouchData& touch_data,
                                  std::vector<ScoredTokenSequence>* out,
                                  const std::string& context, const std::string& second_context) {
  out->clear();
  // The first decode loads the configuration if nothing has done so yet. If that leads to no
  // rebuild, the result is empty and the next call tries again.
  if (!initialized_) ReloadOnDataOrSettingChanged();
  std::vector<ScoredTokenSequence> part;
  for (auto& entry : sub_decoders_) {
    entry.second->Decode(touch_data, &part, context, second_context);
    // The entries can be moved out because each sub-decoder clears the shared list before filling
    // it.
    for (ScoredTokenSequence& s : part) out->push_back(std::move(s));
  }
  return static_cast<int>(out->size());
}

int GestureDecoderManager::DecodeCandidates(
    const keyboard::decoder::TouchData& touch_data,
    std::vector<keyboard::decoder::ScoredCandidate>* out, const std::string& context,
    const std::string& second_context) {
  out->clear();
  if (!initialized_) ReloadOnDataOrSettingChanged();
  std::vector<keyboard::decoder::ScoredCandidate> part;
  for (auto& entry : sub_decoders_) {
    // This path leaves the results kept for GetFilteredResults untouched.
    entry.second->DecodeCandidates(touch_data, &part, context, second_context);
    for (keyboard::decoder::ScoredCandidate& c : part) out->push_back(std::move(c));
  }
  return static_cast<int>(out->size());
}

void GestureDecoderManager::Reset() {
  for (auto& entry : sub_decoders_) entry.second->Reset();
}

int GestureDecoderManager::GetFilteredResults(const std::vector<std::string>& words,
                                              std::vector<ScoredTokenSequence>* out) {
  out->clear();
  std::vector<ScoredTokenSequence> part;
  for (auto& entry : sub_decoders_) {
    // Works on what each sub-decoder kept from its last Decode, so it loads nothing. After a
    // rebuild or an accepted layout there is nothing to filter until the next Decode.
    entry.second->GetFilteredResults(words, &part);
    for (ScoredTokenSequence& s : part) out->push_back(std::move(s));
  }
  return static_cast<int>(out->size());
}

const GestureDecoderImpl* GestureDecoderManager::sub_decoder(const std::string& id) const {
  auto it = sub_decoders_.find(id);
  // The pointer stays owned by the map and is valid only until the next rebuild.
  return it == sub_decoders_.end() ? nullptr : it->second.get();
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
