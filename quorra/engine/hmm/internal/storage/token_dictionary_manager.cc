/*
 * Presents several token dictionaries, named by a setting, as one. A changed setting or a stale
 * model leads to Reload, which rebuilds a map keyed by (category, language) that owns one
 * reference per dictionary; lookups of a single token are routed through that map. Merged cursors
 * wrap one cursor per dictionary, forward an extension to those whose tag matches, and chain the
 * answers in key order while dropping some duplicates. The order of the map therefore decides
 * which duplicate survives and which index a merged node id carries.
 */
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"

#include <set>
#include <tuple>

#include "base/logging.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Bits 48-63 of a merged node id name the underlying cursor.
constexpr int kCursorShift = 48;
// The one is widened first, since shifting a 32-bit int by 48 is undefined. The mask is
// 0x0000FFFFFFFFFFFF.
constexpr uint64_t kInnerMask = (uint64_t{1} << kCursorShift) - 1;

// The map key of the dictionary behind a cursor, kept beside the cursor so that extensions can be
// filtered without asking the dictionary.
struct Tag {
  int category;
  int language;
  // The wanted pair goes first, the dictionary's own second. Wanted kAnyCategory with
  // kUnknownLanguage matches (0, 9), (0, 10) and (1, 9) alike.
  bool Matches(int c, int l) const { return CategoryMatches(c, category) && LanguageMatches(l, language); }
};

// Depth-first cursor kept as a stack of cursor lists. Level 0 holds all cursors, and each
// successful extension pushes the subset that accepted it, so Seek and Pop touch just the cursors
// that took part in the latest step. Tokens are gathered on the first read and served from
// results_ until a move invalidates them.
class MergedIterator : public TokenDictionaryIterator {
 public:
  struct Entry {
    TokenDictionaryIterator* cursor;
    Tag tag;
  };
  explicit MergedIterator(std::vector<Entry> cursors) { levels_.push_back(std::move(cursors)); }
  ~MergedIterator() override {
    // Higher levels repeat the pointers of level 0, so releasing from level 0 alone releases each
    // cursor once.
    for (const Entry& e : levels_[0]) e.cursor->Release();
  }

  bool ExtendSource(int category, int language, absl::string_view text) override {
    return Extend(true, category, language, text);
  }
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    return Extend(false, category, language, text);
  }
  bool Seek() override {
    Invalidate();
    if (levels_.size() == 1) return false;
    for (const Entry& e : levels_.back()) e.cursor->Seek();
    return true;
  }
  bool Pop() override {
    Invalidate();
    // Level 0 stands for nothing pushed and must stay, because Reset and the destructor need its
    // full list.
    if (levels_.size() == 1) return false;
    for (const Entry& e : levels_.back()) e.cursor->Pop();
    levels_.pop_back();
    return true;
  }
  int GetDepth() override {
    const auto& top = levels_.back();
    // Only level 0 can be empty, as Extend refuses to push an empty list. The cursors of one level
    // have taken the same number of steps, so the last one answers for the rest.
    return top.empty() ? 0 : top.back().cursor->GetDepth();
  }
  bool GetToken(TokenInfo* out) override {
    Collect();
    if (IsEnd() || out == nullptr) return false;
    *out = results_[position_].token;
    return true;
  }
  float GetScore() override {
    Collect();
    return IsEnd() ? 0.0f : results_[position_].score;
  }
  bool IsEnd() override {
    Collect();
    return position_ >= results_.size();
  }
  void Next() override {
    Collect();
    if (position_ < results_.size()) ++position_;
  }
  void Reset() override {
    Invalidate();
    // Goes to all cursors, not just the top level: one that dropped out higher up may still hold
    // earlier extensions.
    for (const Entry& e : levels_[0]) e.cursor->Reset();
    levels_.resize(1);
  }

 private:
  struct Result {
    TokenInfo token;
    float score;
  };

  // Offers the step to the cursors of the current level and pushes those that took it. If two of
  // three match and one of these accepts, the new level has one entry; if none accepts, the depth
  // stays and the result is false.
  bool Extend(bool source, int category, int language, absl::string_view text) {
    Invalidate();
    source_mode_ = source;
    std::vector<Entry> next;
    for (const Entry& e : levels_.back()) {
      if (!e.tag.Matches(category, language)) continue;
      const bool ok = source ? e.cursor->ExtendSource(category, language, text)
                             : e.cursor->ExtendTarget(category, language, text);
      if (ok) next.push_back(e);
    }
    if (next.empty()) return false;
    levels_.push_back(std::move(next));
    return true;
  }
  void Invalidate() {
    collected_ = false;
    results_.clear();
    position_ = 0;
  }
  // Drains the top level's cursors into results_ once per move; whichever reading method comes
  // first does the work. The flag is set before the early return, so an empty outcome is cached
  // too.
  void Collect() {
    if (collected_) return;
    collected_ = true;
    results_.clear();
    position_ = 0;
    if (levels_.size() == 1) return;  // nothing pushed: no token at all
    std::set<std::pair<int, std::string>> seen;
    for (const Entry& e : levels_.back()) {
      for (; !e.cursor->IsEnd(); e.cursor->Next()) {
        Result r;
        // A cursor that fails to hand out its token loses the rest of its list, but the next
        // cursor is still read.
        if (!e.cursor->GetToken(&r.token)) break;
        r.score = e.cursor->GetScore();
        // Target mode keeps the first token per (category, text); source mode keeps all. For "a"
        // in dictionaries (0, 9), (0, 10) and (1, 9) that is two tokens against three.
        if (!source_mode_ &&
            !seen.insert({TokenCategory(r.token.id), r.token.text}).second) {
          continue;
        }
        results_.push_back(std::move(r));
      }
    }
  }

  std::vector<std::vector<Entry>> levels_;
  bool source_mode_ = true;
  bool collected_ = false;
  std::vector<Result> results_;
  size_t position_ = 0;
};

// Breadth-first counterpart that streams instead of collecting. current_ names the cursor being
// read, and a value equal to cursors_.size() means done. token_ is the token at which Settle
// stopped.
class MergedBFSIterator : public TokenDictionaryBFSIterator {
 public:
  struct Entry {
    TokenDictionaryBFSIterator* cursor;
    Tag tag;
  };
  // The size is read from the member after the move, which relies on cursors_ being declared
  // before current_. The cursor counts as done until Start.
  explicit MergedBFSIterator(std::vector<Entry> cursors)
      : cursors_(std::move(cursors)), current_(cursors_.size()) {}
  ~MergedBFSIterator() override {
    for (const Entry& e : cursors_) e.cursor->Release();
  }

  void Extend(const TokenBFSInputEdge& edge) override {
    // An edge ending at or before the started vertex makes the current answers outdated, so
    // reading ends until the next Start. After Start(1), an edge ending at 1 does this and one
    // ending at 2 does not.
    if (static_cast<int>(edge.end) <= started_) current_ = cursors_.size();
    for (const Entry& e : cursors_) {
      if (e.tag.Matches(edge.category, edge.language)) e.cursor->Extend(edge);
    }
  }
  void Start(int vertex) override {
    // Duplicates are judged within one Start. The cursors must all be started before Settle reads
    // them in turn.
    seen_.clear();
    for (const Entry& e : cursors_) e.cursor->Start(vertex);
    started_ = vertex;
    current_ = 0;
    Settle();
  }
  void Truncate(int vertex) override {
    if (vertex <= started_) current_ = cursors_.size();
    for (const Entry& e : cursors_) e.cursor->Truncate(vertex);
  }
  // Packs the current cursor's index above its own id: index 2 and inner id 5 give
  // 0x0002000000000005. The input queries split this again, so they also work for a node of a
  // cursor that is no longer current.
  bool GetNodeId(uint64_t* out) override {
    if (IsDone() || out == nullptr) return false;
    uint64_t inner = 0;
    if (!cursors_[current_].cursor->GetNodeId(&inner)) return false;
    *out = (inner & kInnerMask) | (static_cast<uint64_t>(current_) << kCursorShift);
    return true;
  }
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    TokenDictionaryBFSIterator* cursor = CursorOf(node);
    return cursor != nullptr && cursor->GetInputPath(node & kInnerMask, out);
  }
  bool GetInputRange(uint64_t node, int32_t range[2]) override {
    TokenDictionaryBFSIterator* cursor = CursorOf(node);
    return cursor != nullptr && cursor->GetInputRange(node & kInnerMask, range);
  }
  bool GetInputScore(uint64_t node, float* sum) override {
    TokenDictionaryBFSIterator* cursor = CursorOf(node);
    return cursor != nullptr && cursor->GetInputScore(node & kInnerMask, sum);
  }
  bool GetToken(TokenInfo* out) override {
    if (IsDone() || out == nullptr) return false;
    *out = token_;
    return true;
  }
  float GetScore() override { return IsDone() ? 0.0f : cursors_[current_].cursor->GetScore(); }
  void Next() override {
    if (IsDone()) return;
    cursors_[current_].cursor->Next();
    Settle();
  }
  bool IsDone() override { return current_ >= cursors_.size(); }
  void SetPruner(BFSPrunerInterface* pruner) override {
    for (const Entry& e : cursors_) e.cursor->SetPruner(pruner);
  }

 private:
  // The cursor that bits 48-63 name; null for an index past the cursors.
  TokenDictionaryBFSIterator* CursorOf(uint64_t node) {
    const uint64_t index = node >> kCursorShift;
    return index < cursors_.size() ? cursors_[index].cursor : nullptr;
  }
  // From the current cursor on, to the first acceptable token.
  void Settle() {
    for (; current_ < cursors_.size(); ++current_) {
      TokenDictionaryBFSIterator* cursor = cursors_[current_].cursor;
      while (!cursor->IsDone()) {
        TokenInfo token;
        if (cursor->GetToken(&token)) {
          // Tokens that are not code points pass without a duplicate check. Code points are kept
          // once per (category, start of input range, text), so two languages of one category
          // yield 'x' once.
          if (!IsCodepointToken(token.id)) {
            token_ = token;
            return;
          }
          uint64_t node = 0;
          int32_t range[2] = {-1, -1};
          if (cursor->GetNodeId(&node)) cursor->GetInputRange(node, range);
          if (seen_.insert(std::make_tuple(TokenCategory(token.id), range[0], token.text)).second) {
            token_ = token;
            return;
          }
        }
        cursor->Next();
      }
    }
  }

  std::vector<Entry> cursors_;
  int started_ = 0;
  size_t current_;
  TokenInfo token_;
  std::set<std::tuple<int, int32_t, std::string>> seen_;
};

}  // namespace

TokenDictionaryManager::TokenDictionaryManager(DataManagerInterface* data,
                                               SettingManagerInterface* settings,
                                               const std::string& scheme_id,
                                               const std::string& user_id, bool target)
    : data_(data), setting_type_(target ? kTargetSettingType : kSourceSettingType) {
  const int types[] = {setting_type_};
  // Made in the body, when dictionaries_ and options_ already exist, because the client receives
  // this object as its delegate.
  client_.reset(new SettingClient(settings, scheme_id, user_id, types, 1, this));
}

TokenDictionaryManager::~TokenDictionaryManager() { ReleaseAll(); }

// The keys of options_ are raw dictionary pointers that own nothing, so they have to go together
// with the references.
void TokenDictionaryManager::ReleaseAll() {
  for (auto& entry : dictionaries_) RefCountedDataModel::Unref(entry.second);
  dictionaries_.clear();
  options_.clear();
}

void TokenDictionaryManager::OnSettingChanged(int setting_type, const std::string& value) {
  if (setting_type == setting_type_) Reload(value);
}

// The old dictionaries go before the bytes are parsed, so a failed parse leaves the manager empty
// while category_, language_ and reversed_ keep their former values.
void TokenDictionaryManager::Reload(const std::string& bytes) {
  ReleaseAll();
  proto::TokenDictionaryDataSetting setting;
  if (!setting.ParseFromString(bytes)) {
    LOG(ERROR) << "Unable to parse dictionary setting string.";
    return;
  }
  // Held until the dictionaries are, so that no options name a freed model.
  std::vector<RefCountedDataModel*> option_holders;
  for (const auto& options : setting.iterator_options()) {
    RefCountedDataModel* holder = data_ == nullptr ? nullptr : data_->GetModel(options.data_id());
    TokenDictionaryInterface* dict =
        holder == nullptr ? nullptr : holder->model_as<TokenDictionaryInterface>();
    if (dict == nullptr) {
      LOG(ERROR) << "Unknown token dictionary data id (in dict iter options) : "
                 << options.data_id();
    } else {
      TokenDictionaryBFSOptions o;
      o.flag_1 = options.flag_1();
      o.flag_2 = options.flag_2();
      // If two entries name the same dictionary, the later options win.
      options_[dict] = o;
    }
    if (holder != nullptr) option_holders.push_back(holder);
  }
  int category = kUnknownCategory;
  int language = kUnknownLanguage;
  bool first = true;
  for (const std::string& id : setting.data_id()) {
    RefCountedDataModel* holder = data_ == nullptr ? nullptr : data_->GetModel(id);
    TokenDictionaryInterface* dict =
        holder == nullptr ? nullptr : holder->model_as<TokenDictionaryInterface>();
    // Either the id gave no model or the item is of another class, whose reference is given back.
    // One bad id does not stop the others.
    if (dict == nullptr) {
      RefCountedDataModel::Unref(holder);
      LOG(ERROR) << "Unknown token dictionary data id : " << id;
      continue;
    }
    const int c = dict->GetCategory();
    const int l = dict->GetLanguageId();
    if (first) {
      category = c;
      language = l;
      first = false;
    } else {
      // Both merged values are sticky: categories 0, 1, 0 become kAnyCategory at the second and
      // stay so at the third. A duplicate key cannot alter them, as its pair was already counted.
      if (category != c) category = kAnyCategory;
      if (language != l) language = kUnknownLanguage;
    }
    if (!dictionaries_.emplace(std::make_pair(c, l), holder).second) {
      RefCountedDataModel::Unref(holder);  // the first one named stays
    }
  }
  // Options of dictionaries that are not held would name freed models.
  for (auto it = options_.begin(); it != options_.end();) {
    bool held = false;
    for (const auto& entry : dictionaries_) {
      held = held || entry.second->model() == static_cast<DataModelInterface*>(it->first);
    }
    it = held ? std::next(it) : options_.erase(it);
  }
  // Entries still in options_ name models that dictionaries_ also holds, so these extra references
  // can go.
  for (RefCountedDataModel* holder : option_holders) RefCountedDataModel::Unref(holder);
  category_ = category;
  language_ = language;
  if (!dictionaries_.empty()) {
    // The dictionary with the smallest key decides reversed_; one that differs is logged but stays
    // in use. With no dictionary the previous value remains.
    auto* first_dict = dictionaries_.begin()->second->model_as<TokenDictionaryInterface>();
    reversed_ = first_dict->IsUsingReversedToken();
    for (const auto& entry : dictionaries_) {
      if (entry.second->model_as<TokenDictionaryInterface>()->IsUsingReversedToken() != reversed_) {
        LOG(ERROR) << "All underlying token dictionaries must have the same"
                   << " IsUsingReversedToken setting.";
      }
    }
  }
}

// Loads the setting text the client already has once more, to fetch fresh models for unchanged
// ids. Without that text the stale dictionaries stay in use.
bool TokenDictionaryManager::ReloadIfStale() {
  bool stale = false;
  for (const auto& entry : dictionaries_) stale = stale || entry.second->stale() != 0;
  if (!stale) return false;
  const std::string* value = client_->GetSetting(setting_type_);
  if (value == nullptr) {
    LOG(ERROR) << "Unable to get token dictionary data setting.";
    return false;
  }
  Reload(*value);
  return true;
}

bool TokenDictionaryManager::ReloadOnDataOrSettingChanged() {
  // A changed setting already rebuilds everything through OnSettingChanged, so staleness matters
  // only when the client reports no change.
  if (client_->ReloadOnDataOrSettingChanged()) return true;
  return ReloadIfStale();
}

bool TokenDictionaryManager::ResetUserId(const std::string& user_id) {
  if (client_->ResetUserId(user_id)) return true;
  return ReloadIfStale();
}

std::vector<const proto::TokenDictionaryMetaData*> TokenDictionaryManager::CollectMetaData() {
  std::vector<const proto::TokenDictionaryMetaData*> out;
  for (const auto& entry : dictionaries_) {
    const auto* metadata = entry.second->model_as<TokenDictionaryInterface>()->GetMetaData();
    // Dictionaries without metadata are left out, so positions in the result do not correspond to
    // dictionaries.
    if (metadata != nullptr) out.push_back(metadata);
  }
  return out;
}

// Returns a cursor even with no dictionaries; it then refuses each extension. CreateBFSIterator
// returns null in that case.
TokenDictionaryIterator* TokenDictionaryManager::CreateIterator() {
  std::vector<MergedIterator::Entry> cursors;
  for (const auto& entry : dictionaries_) {
    TokenDictionaryIterator* cursor =
        entry.second->model_as<TokenDictionaryInterface>()->CreateIterator();
    if (cursor != nullptr) cursors.push_back({cursor, {entry.first.first, entry.first.second}});
  }
  return new MergedIterator(std::move(cursors));
}

TokenDictionaryBFSIterator* TokenDictionaryManager::CreateBFSIterator() {
  std::vector<MergedBFSIterator::Entry> cursors;
  for (const auto& entry : dictionaries_) {
    auto* dict = entry.second->model_as<TokenDictionaryInterface>();
    auto options = options_.find(dict);
    TokenDictionaryBFSIterator* cursor = options == options_.end()
                                             ? dict->CreateBFSIterator()
                                             : dict->CreateBFSIterator(options->second);
    // A dictionary without such a cursor is skipped, so the index in a node id counts cursors, not
    // dictionaries.
    if (cursor != nullptr) cursors.push_back({cursor, {entry.first.first, entry.first.second}});
  }
  if (cursors.empty()) return nullptr;
  return new MergedBFSIterator(std::move(cursors));
}

// A code point token goes to the first dictionary of its category, whatever its language. Other
// tokens need the exact key: category 1 with language 11 finds nothing if only (1, 9) is held.
TokenDictionaryInterface* TokenDictionaryManager::Route(const TokenInfo& token) {
  const int category = TokenCategory(token.id);
  if (IsCodepointToken(token.id)) {
    for (const auto& entry : dictionaries_) {
      if (entry.first.first == category) return entry.second->model_as<TokenDictionaryInterface>();
    }
    return nullptr;
  }
  auto it = dictionaries_.find({category, token.language});
  return it == dictionaries_.end() ? nullptr : it->second->model_as<TokenDictionaryInterface>();
}

bool TokenDictionaryManager::FillTokenString(TokenInfo* token) {
  if (token == nullptr) return false;
  TokenDictionaryInterface* dict = Route(*token);
  return dict != nullptr && dict->FillTokenString(token);
}

bool TokenDictionaryManager::GetTokenString(const TokenInfo& token, std::string* out) {
  TokenDictionaryInterface* dict = Route(token);
  return dict != nullptr && dict->GetTokenString(token, out);
}

bool TokenDictionaryManager::Tokenize(int category, const std::string& packed, size_t* position,
                                      std::vector<std::string>* texts,
                                      std::vector<int>* languages) {
  if (category == kAnyCategory || category == kUnknownCategory || position == nullptr) {
    return false;
  }
  // A dictionary may consume part of the input and still return false; the next one continues from
  // there. If one moves from 0 to 3 and another from 3 to 5, a second pass starts at 5. A pass
  // without progress ends with false, and earlier progress stays in the outputs.
  while (true) {
    const size_t before = *position;
    for (const auto& entry : dictionaries_) {
      if (entry.first.first != category) continue;
      if (entry.second->model_as<TokenDictionaryInterface>()->Tokenize(category, packed, position,
                                                                        texts, languages)) {
        return true;
      }
    }
    if (*position == before) return false;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
