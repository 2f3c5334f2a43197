/*
 * Serves tokens from a trie whose keys are token texts, and converts between token ids and their
 * packed varint form. LoadFromMemoryChunk fills the tables that the other methods read, and until
 * it has succeeded they fail or return null or zero. A cursor walks the trie for source text or
 * holds one code point for target text, and GetToken turns either into an id and has
 * FillTokenString write the packed text. Tokenize goes the other way, from packed bytes through
 * UnpackToken and GetTokenString to readable keys.
 */
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"

#include "absl/strings/ascii.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/token_trie_iterator.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/token_dictionary.h";
// Registration happens in the initializers of these constants, before any lookup by name made from
// main. Both names lead to the same class.
const auto kRegistration = DataModelRegisterer::Register(
    "TokenDictionary", kHeader, &DataModelRegisterer::Construct<TokenDictionary>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("TokenDictionary", kHeader, "TrieTokenDictionary");

// Keeps a plain pointer to the dictionary, which must therefore outlive the cursor. While a code
// point is held, both Extend methods refuse further text.
class Iterator : public TokenTrieIterator {
 public:
  explicit Iterator(TokenDictionary* dict) : TokenTrieIterator(dict->tables()), dict_(dict) {}

  bool ExtendSource(int category, int language, absl::string_view text) override {
    if (!Matches(category, language) || has_codepoint_) return false;
    std::string key(text);
    // Only ASCII letters are lowered, so other characters must match the key as they are.
    if (!dict_->case_sensitive()) key = absl::AsciiStrToLower(key);
    return trie_->Extend(key.data(), static_cast<int>(key.size()));
  }
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    if (!Matches(category, language) || has_codepoint_ || trie_->GetDepth() != 0) return false;
    int32_t c = 0;
    // The decoded character has to use up the whole text: for "ab" one byte of two is decoded, and
    // the call fails.
    if (text.empty() ||
        static_cast<size_t>(utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()))) !=
            text.size()) {
      return false;
    }
    HoldCodepoint(c, language);
    return true;
  }
  bool GetToken(TokenInfo* out) override {
    if (IsEnd() || out == nullptr) return false;
    if (has_codepoint_) {
      out->id = MakeCodepointToken(static_cast<uint32_t>(codepoint_), dict_->GetCategory());
      out->language = static_cast<int16_t>(language_);
    } else {
      int node = 0;
      if (!trie_->GetNodeId(&node)) return false;
      const uint32_t id = dict_->tables().TokenOfNode(node);
      // Zero means that the node has no token, as on a path that is only the beginning of longer
      // keys.
      if (id == 0) return false;
      out->id = id;
      out->language = static_cast<int16_t>(dict_->GetLanguageId());
    }
    return dict_->FillTokenString(out);
  }

 private:
  bool Matches(int category, int language) {
    return CategoryMatches(category, dict_->GetCategory()) &&
           LanguageMatches(language, dict_->GetLanguageId());
  }
  TokenDictionary* dict_;
};

}  // namespace

// Keeps the value and the code-point bit and drops the rest: 0x01000061 becomes 0x61 * 2 + 1 =
// 0xC3, written as the bytes 0xC3 0x01.
std::string PackToken(uint32_t id) {
  std::string out;
  AppendVarint32(&out, ((id & kTokenValueMask) << 1) | ((id & kCodepointTokenBit) ? 1u : 0u));
  return out;
}

bool UnpackToken(uint32_t v, int category, uint32_t* id) {
  // 21 value bits and one flag bit make 22. For v = 401 the id is 200 with bit 24 set, plus the
  // category. The complete bit is not restored.
  if (v >= (1u << 22)) return false;
  *id = (v >> 1) | ((v & 1u) << 24) | CategoryBits(category);
  return true;
}

util::StatusOr<size_t> TokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                            const std::string& /*params*/) {
  // Loading into a local first keeps the old contents intact when the image is bad.
  TokenTrieTables tables;
  auto loaded = TokenTrieTables::Load(chunk, "TokenDictionary", "case_sensitive", &tables);
  if (!loaded.ok()) return loaded;
  tables_ = std::move(tables);
  loaded_ = true;
  // Cleared before the search, so that an image without the "%" key does not keep the token of the
  // one loaded before.
  empty_text_token_ = 0;
  int node = 0;
  if (tables_.trie->Find("%", 1, &node)) empty_text_token_ = tables_.TokenOfNode(node);
  return loaded;
}

bool TokenDictionary::Save(StoragePersisterInterface* out) { return loaded_ && tables_.Save(out); }

size_t TokenDictionary::GetSerializedSize() { return loaded_ ? tables_.GetSerializedSize() : 0; }

TokenDictionaryIterator* TokenDictionary::CreateIterator() {
  return loaded_ ? new Iterator(this) : nullptr;
}

bool TokenDictionary::FillTokenString(TokenInfo* token) {
  if (!loaded_ || token == nullptr) return false;
  token->text.clear();
  // The whole word is compared: the same value with other category or flag bits gets a packed text
  // as usual.
  if (empty_text_token_ != 0 && token->id == empty_text_token_) return true;
  token->text = PackToken(token->id);
  return true;
}

bool TokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (!loaded_ || out == nullptr) return false;
  if (IsCodepointToken(token.id)) {
    *out = CodepointToUtf8(static_cast<int>(token.id & kTokenValueMask));
    return true;
  }
  // Looking up the value alone lets ids from UnpackToken, which lack the complete bit, find their
  // key.
  return tables_.KeyOfValue(token.id & kTokenValueMask, out);
}

// Stops in front of the first token it cannot read and leaves *position there. Texts appended
// before that stay in the output. Starting exactly at the end succeeds and appends nothing.
bool TokenDictionary::Tokenize(int /*category*/, const std::string& packed, size_t* position,
                               std::vector<std::string>* texts, std::vector<int>* languages) {
  if (!loaded_ || position == nullptr || texts == nullptr || languages == nullptr) return false;
  if (*position > packed.size()) return false;
  uint32_t cursor = static_cast<uint32_t>(*position);
  while (cursor < packed.size()) {
    // The varint may be read in full before its token is refused, so the start is remembered to
    // step back to.
    const uint32_t before = cursor;
    uint32_t v = 0;
    uint32_t id = 0;
    std::string text;
    TokenInfo token;
    if (!ReadVarint32At(packed, &cursor, &v) || !UnpackToken(v, GetCategory(), &id)) {
      cursor = before;
      break;
    }
    token.id = id;
    if (!GetTokenString(token, &text)) {
      cursor = before;
      break;
    }
    texts->push_back(text);
    languages->push_back(GetLanguageId());
  }
  *position = cursor;
  return *position == packed.size();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
