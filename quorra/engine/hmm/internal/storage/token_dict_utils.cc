/*
 * Looks up tokens by text through a dictionary cursor, splits packed text into token texts, and
 * finds the token category of a data item. The list lookups open one cursor, depth-first if the
 * dictionary offers it and breadth-first otherwise, and use it for the whole run. That relies on
 * the single lookups putting the cursor back at its start, on a miss as well as on a hit. Lists
 * are filled from the last text to the first, and a run stops at its first miss.
 */
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Only the shape of the text: looked-up text may be typed by the user.
void LogMiss(const std::string& text, int language, bool is_source) {
  LOG(WARNING) << "Failed to look up token of " << CountUtf8Characters(text)
               << " characters, language: " << language << ", is_source: " << (is_source ? 1 : 0);
}

}  // namespace

// The whole key is added in one Extend, then Seek moves to its tokens and GetToken reads one. With
// a null `out` the call only tests whether a token exists.
bool LookupToken(TokenDictionaryIterator* cursor, const std::string& text, bool reverse,
                 int language, bool is_source, TokenInfo* out) {
  if (cursor == nullptr) return false;
  const std::string key = reverse ? ReverseUtf8(text) : text;
  const bool extended = is_source ? cursor->ExtendSource(kAnyCategory, language, key)
                                  : cursor->ExtendTarget(kAnyCategory, language, key);
  if (extended) cursor->Seek();
  // The order matters: IsEnd and GetToken are asked only after a successful Extend and Seek.
  if (!extended || cursor->IsEnd() || (out != nullptr && !cursor->GetToken(out))) {
    LogMiss(text, language, is_source);
    cursor->Reset();
    return false;
  }
  // Takes back the one Extend made above. If that fails the lookup counts as failed, even though
  // *out may already be filled.
  if (!cursor->Pop()) {
    // The cursor is put back at its root whatever it answered.
    cursor->Reset();
    return false;
  }
  return true;
}

// Characters become a chain of edges between numbered vertices: "ab" gives 0 to 1 for "a" and 1 to
// 2 for "b". The token wanted is the one at the last vertex.
bool LookupTokenBFS(TokenDictionaryBFSIterator* cursor, const std::string& text, bool reverse,
                    int language, bool is_source, TokenInfo* out) {
  if (cursor == nullptr) return false;
  const std::string key = reverse ? ReverseUtf8(text) : text;
  std::vector<std::string> chars;
  const int n = SplitUtf8Characters(key.data(), static_cast<int>(key.size()), &chars);
  for (int i = 0; i < n; ++i) {
    TokenBFSInputEdge edge;
    edge.start = static_cast<uint32_t>(i);
    edge.end = static_cast<uint32_t>(i + 1);
    edge.score = 0.0f;
    // Points into `chars`, which therefore must not change or go away while the edges are being
    // fed.
    edge.text = chars[i].data();
    edge.text_length = static_cast<int32_t>(chars[i].size());
    edge.weight = 1;
    edge.tag = 0;
    // Trie cursors begin a path only at an edge that may start one.
    edge.may_start = i == 0;
    edge.may_continue = true;
    edge.extendable = true;
    edge.type = is_source ? 0 : 2;
    edge.category = kAnyCategory;
    edge.language = language;
    cursor->Extend(edge);
  }
  // Vertex n is the end of the last edge, so this asks for the text as a whole and has to follow
  // the feeding of all edges.
  cursor->Start(n);
  if (cursor->IsDone() || (out != nullptr && !cursor->GetToken(out))) {
    LogMiss(text, language, is_source);
    cursor->Truncate(0);
    return false;
  }
  // Drops the edges of this text, so the next lookup can number its vertices from 0 again.
  cursor->Truncate(0);
  return true;
}

namespace {

// A cursor of either kind for a run of lookups.
class Lookup {
 public:
  // The breadth-first cursor is created only when there is no depth-first one, so at most one of
  // the two is held. It is truncated here so that the first lookup starts as the later ones do.
  explicit Lookup(TokenDictionaryInterface* dict) {
    dfs_ = dict->CreateIterator();
    if (dfs_ == nullptr) {
      bfs_ = dict->CreateBFSIterator();
      if (bfs_ != nullptr) bfs_->Truncate(0);
    }
  }
  // The cursors are owned through raw pointers, so a copied Lookup would release the same one
  // twice.
  ~Lookup() {
    if (dfs_ != nullptr) dfs_->Release();
    if (bfs_ != nullptr) bfs_->Release();
  }
  bool ok() const { return dfs_ != nullptr || bfs_ != nullptr; }
  bool Find(const std::string& text, bool reverse, int language, bool is_source, TokenInfo* out) {
    if (dfs_ != nullptr) return LookupToken(dfs_, text, reverse, language, is_source, out);
    return LookupTokenBFS(bfs_, text, reverse, language, is_source, out);
  }

 private:
  TokenDictionaryIterator* dfs_ = nullptr;
  TokenDictionaryBFSIterator* bfs_ = nullptr;
};

}  // namespace

bool LookupTokens(TokenDictionaryInterface* dict, bool reverse,
                  const std::vector<std::string>& texts, const std::vector<int>& languages,
                  std::vector<TokenInfo>* out) {
  if (dict == nullptr || out == nullptr) return false;
  Lookup lookup(dict);
  if (!lookup.ok()) return false;
  const size_t n = texts.size();
  // Sized up front because the slots are written by index. After a miss, the tokens found so far
  // stay in place and the other slots keep their default value.
  out->assign(n, TokenInfo());
  // Testing before the decrement lets an unsigned k reach 0 and stop, and an empty list runs no
  // step. With three texts, k = 2 fills out[0] and k = 0 fills out[2].
  for (size_t k = n; k-- > 0;) {
    // `languages` may be shorter than `texts`; the texts beyond its end are looked up with
    // kUnknownLanguage.
    const int language = k < languages.size() ? languages[k] : kUnknownLanguage;
    if (!lookup.Find(texts[k], reverse, language, true, &(*out)[n - 1 - k])) return false;
  }
  return true;
}

bool LookupCharacterTokens(TokenDictionaryInterface* dict, const std::string& text,
                           std::vector<TokenInfo>* out) {
  if (dict == nullptr || out == nullptr) return false;
  std::vector<std::string> chars;
  const int n = SplitUtf8Characters(text.data(), static_cast<int>(text.size()), &chars);
  Lookup lookup(dict);
  if (!lookup.ok()) return false;
  out->assign(n, TokenInfo());
  // For "abc" the token of "c" goes to out[0] and that of "a" to out[2].
  for (int k = n; k-- > 0;) {
    if (!lookup.Find(chars[k], false, kUnknownLanguage, false, &(*out)[n - 1 - k])) return false;
  }
  return true;
}

bool TokenizeToTexts(TokenDictionaryInterface* dict, const std::string& packed, bool reverse_order,
                     std::vector<std::string>* texts, std::vector<int>* languages) {
  if (dict == nullptr || texts == nullptr || languages == nullptr) return false;
  size_t position = 0;
  if (!dict->Tokenize(dict->GetCategory(), packed, &position, texts, languages)) return false;
  // Turns the characters within each text around and leaves the order of the list alone.
  if (dict->IsUsingReversedToken()) {
    for (std::string& text : *texts) text = ReverseUtf8(text);
  }
  // Changes the order of the list, not the texts: "ab", "cd" becomes "cd", "ab". Both lists turn
  // together so that a text and its language keep the same index.
  if (reverse_order) {
    std::reverse(texts->begin(), texts->end());
    std::reverse(languages->begin(), languages->end());
  }
  return true;
}

int GetTokenCategoryFromDataId(const std::string& data_id, DataManagerInterface* data) {
  if (data == nullptr) return kUnknownCategory;
  std::unique_ptr<DataInfo> info = data->GetDataInfo(data_id);
  if (info == nullptr) return kUnknownCategory;
  const int kind = info->data_type;
  const bool dictionary =
      kind == 1 || kind == 2 || kind == 3 || kind == 22 || kind == 23 || kind == 24;
  // Other kinds leave here, before any model is requested from the data manager.
  if (!dictionary && kind != 4) return kUnknownCategory;
  RefCountedDataModel* holder = data->GetModel(data_id);
  if (holder == nullptr) return kUnknownCategory;
  // Stays in force when the model is not of the expected interface, and that path still reaches
  // the Unref below.
  int category = kUnknownCategory;
  if (dictionary) {
    auto* dict = holder->model_as<DictionaryInterface>();
    if (dict != nullptr) category = dict->GetTokenCategory();
  } else {
    auto* dict = holder->model_as<TokenDictionaryInterface>();
    if (dict != nullptr) category = dict->GetCategory();
  }
  // `dict` was borrowed from the holder, so the category is copied out before the reference is
  // given up.
  RefCountedDataModel::Unref(holder);
  return category;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
