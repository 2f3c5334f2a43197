/*
 * Loads the expanders that a setting names, holds one counted reference to each, and chains their
 * iterators so that the results of one are the sources of the next. A changed setting arrives
 * through OnSettingChanged; a replaced data item is noticed by polling the held models for a stale
 * mark. Both ways end in Reload, which drops the whole set and builds it anew.
 */
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"

#include <tuple>
#include <utility>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Results are equal when language, id and flag are; the text is carried.
using ResultKey = std::tuple<int16_t, uint32_t, bool>;
struct Result {
  TokenInfo token;
  float score;
};
using ResultSet = std::map<ResultKey, Result>;

ResultKey KeyOf(const TokenInfo& t) { return ResultKey(t.language, t.id, t.flag); }

// Does all the work in Reset and then walks a finished map, so results come in key order
// (language, id, flag) and not by score. It owns the iterators given to it.
class MergedIterator : public TokenExpanderInterface::Iterator {
 public:
  explicit MergedIterator(std::vector<TokenExpanderInterface::Iterator*> iterators)
      : iterators_(std::move(iterators)) {}
  ~MergedIterator() override {
    for (auto* it : iterators_) it->Release();
  }

  // Starts from the source with score 0 and runs it through each expander in turn; with no
  // expanders the source is the one result. It returns true even when nothing is left, so callers
  // must ask IsDone.
  bool Reset(const TokenInfo& source) override {
    results_.clear();
    results_[KeyOf(source)] = {source, 0.0f};
    for (auto* expander : iterators_) {
      ResultSet fresh;
      for (const auto& input : results_) {
        if (expander->Reset(input.second.token)) {
          for (; !expander->IsDone(); expander->Next()) {
            // Starts as a copy of the input because an expander may set only id and language; the
            // other fields are carried along.
            TokenInfo target = input.second.token;
            float score = 0.0f;
            if (!expander->Get(&target, &score)) break;
            // Scores add up along the chain. Of two ways to the same target the larger total
            // stays, and on a tie the first one found.
            const float total = input.second.score + score;
            auto it = fresh.find(KeyOf(target));
            if (it == fresh.end()) {
              fresh.emplace(KeyOf(target), Result{target, total});
            } else if (total > it->second.score) {
              it->second = Result{target, total};
            }
          }
        } else {
          fresh.emplace(input.first, input.second);  // an equal one already there stays
        }
      }
      // The output becomes the next expander's input. An input that was accepted but gave no
      // expansions is gone from here on.
      results_.swap(fresh);
    }
    // Taken after the last swap, because the map's contents have changed since the previous Reset.
    current_ = results_.begin();
    return true;
  }
  bool Get(TokenInfo* target, float* score) override {
    if (IsDone() || target == nullptr) return false;
    *target = current_->second.token;
    if (score != nullptr) *score = current_->second.score;
    return true;
  }
  void Next() override {
    if (!IsDone()) ++current_;
  }
  bool IsDone() override { return current_ == results_.end(); }

 private:
  std::vector<TokenExpanderInterface::Iterator*> iterators_;
  ResultSet results_;
  // Must be declared after results_, which it is initialised from; it makes IsDone true before the
  // first Reset.
  ResultSet::iterator current_ = results_.end();
};

}  // namespace

TokenExpanderManager::TokenExpanderManager(DataManagerInterface* data,
                                           SettingManagerInterface* settings,
                                           const std::string& scheme_id,
                                           const std::string& user_id)
    : data_(data) {
  // Static, so the pointer handed to the client stays valid for the client's whole life.
  static const int kTypes[] = {kSettingType};
  client_.reset(new SettingClient(settings, scheme_id, user_id, kTypes, 1, this));
}

TokenExpanderManager::~TokenExpanderManager() { ReleaseAll(); }

void TokenExpanderManager::ReleaseAll() {
  for (auto& entry : by_type_) {
    for (RefCountedDataModel* holder : entry.second) RefCountedDataModel::Unref(holder);
  }
  by_type_.clear();
}

void TokenExpanderManager::OnSettingChanged(int setting_type, const std::string& value) {
  if (setting_type == kSettingType) Reload(value);
}

void TokenExpanderManager::Reload(const std::string& bytes) {
  // The old set goes before the new value is parsed, so a value that can't be parsed leaves no
  // expanders at all.
  ReleaseAll();
  std::vector<std::string> ids;
  if (!ParseDataIdList(bytes, &ids)) {
    LOG(ERROR) << "Parse token expansion setting failed.";
    return;
  }
  for (const std::string& id : ids) {
    RefCountedDataModel* holder = data_ == nullptr ? nullptr : data_->GetModel(id);
    TokenExpanderInterface* expander =
        holder == nullptr ? nullptr : holder->model_as<TokenExpanderInterface>();
    if (expander == nullptr) {
      // Reached with a null holder for an unknown id, and with a real one for a model of another
      // class, whose reference must be given back.
      RefCountedDataModel::Unref(holder);
      LOG(ERROR) << "Could not find token expander interface with id " << id;
      continue;
    }
    const int type = expander->GetType();
    if (type == 0) {
      RefCountedDataModel::Unref(holder);
      LOG(ERROR) << "The type of token expander " << id << "is invalid.";
      continue;
    }
    by_type_[type].push_back(holder);  // the reference GetModel gave
  }
}

bool TokenExpanderManager::ReloadIfStale() {
  bool stale = false;
  for (const auto& entry : by_type_) {
    // One stale model is enough to reload the whole set.
    for (RefCountedDataModel* holder : entry.second) stale = stale || holder->stale() != 0;
  }
  if (!stale) return false;
  const std::string* value = client_->GetSetting(kSettingType);
  Reload(value == nullptr ? std::string() : *value);
  return true;
}

bool TokenExpanderManager::ReloadOnDataOrSettingChanged() {
  // The stale check runs only when the client reports no change.
  if (client_->ReloadOnDataOrSettingChanged()) return true;
  return ReloadIfStale();
}

bool TokenExpanderManager::ResetUserId(const std::string& user_id) {
  if (client_->ResetUserId(user_id)) return true;
  return ReloadIfStale();
}

// Types without expanders are skipped, and a type listed twice is chained twice.
TokenExpanderInterface::Iterator* TokenExpanderManager::CreateIterator(
    const std::vector<int>& types) {
  std::vector<TokenExpanderInterface::Iterator*> iterators;
  for (int type : types) {
    auto it = by_type_.find(type);
    if (it == by_type_.end()) continue;
    for (RefCountedDataModel* holder : it->second) {
      auto* expander = holder->model_as<TokenExpanderInterface>();
      TokenExpanderInterface::Iterator* iterator =
          expander == nullptr ? nullptr : expander->CreateIterator();
      if (iterator != nullptr) iterators.push_back(iterator);
    }
  }
  return new MergedIterator(std::move(iterators));
}

size_t TokenExpanderManager::expander_count() const {
  size_t n = 0;
  for (const auto& entry : by_type_) n += entry.second.size();
  return n;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
