/*
 * Translates text to tokens one code point at a time, using two parallel tables read from a memory
 * chunk. Loading turns the tables into a forward map from code point to token and a reverse map
 * from token value to UTF-8 text. The iterators reach the forward map through MapText, while
 * GetTokenString and Tokenize go back to text through the reverse map. Until a load succeeds, the
 * iterators are null, the size is 0 and the other calls fail.
 */
#include "quorra/engine/hmm/internal/storage/simple_mapping_token_dictionary.h"

#include "absl/strings/ascii.h"
#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/simple_mapping_token_dictionary.h";
// Runs during static initialization, so the class can be registered without an explicit call. The
// alias below uses the same name and header.
const auto kRegistration =
    DataModelRegisterer::Register("SimpleMappingTokenDictionary", kHeader,
                                  &DataModelRegisterer::Construct<SimpleMappingTokenDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias("SimpleMappingTokenDictionary", kHeader,
                                                       "SimpleMappingTokenDictionary");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[SimpleMappingTokenDictionary] ") + message);
}

class Iterator : public SingleTokenIterator {
 public:
  explicit Iterator(SimpleMappingTokenDictionary* dict) : dict_(dict) {}
  bool ExtendSource(int category, int language, absl::string_view text) override {
    // The test for empty text matters: MapText accepts an empty string and gives it id 0, which
    // would be held as a token.
    if (!Matches(category, language) || held_ || text.empty()) return false;
    std::string packed;
    uint32_t id = 0;
    // The text has to map as a whole; a single code point without a row makes the extension fail
    // and nothing is held.
    if (!dict_->MapText(std::string(text), &packed, &id)) return false;
    Hold(id, packed, dict_->GetLanguageId());
    return true;
  }
  // Takes exactly one character and builds the token from the code point itself, without asking
  // whether some row of the tables maps to it.
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    if (!Matches(category, language) || held_ || text.empty() ||
        CountUtf8Characters(std::string(text)) != 1) {
      return false;
    }
    const int c = FirstCodepoint(text.data(), static_cast<int>(text.size()));
    const uint32_t id = MakeCodepointToken(static_cast<uint32_t>(c), dict_->GetCategory());
    // The token keeps the language the caller asked for, whereas a source token gets the
    // dictionary's own.
    Hold(id, PackToken(id), language);
    return true;
  }

 private:
  bool Matches(int category, int language) {
    return CategoryMatches(category, dict_->GetCategory()) &&
           LanguageMatches(language, dict_->GetLanguageId());
  }
  // Borrowed, so the dictionary must outlive its iterators.
  SimpleMappingTokenDictionary* dict_;
};

class BFSIterator : public EdgeListBFSIterator {
 public:
  explicit BFSIterator(SimpleMappingTokenDictionary* dict)
      : EdgeListBFSIterator(false), dict_(dict) {}

 protected:
  bool Accept(const TokenBFSInputEdge& edge, absl::string_view text) override {
    if (edge.type == 2) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return false;
    }
    if (!CategoryMatches(edge.category, dict_->GetCategory()) ||
        !LanguageMatches(edge.language, dict_->GetLanguageId())) {
      return false;
    }
    std::string packed;
    uint32_t id = 0;
    // MapText serves only as a test here and its results are dropped; MakeToken maps the text
    // again for the token's id. Empty text is accepted without a lookup.
    return text.empty() || dict_->MapText(std::string(text), &packed, &id);
  }
  bool MakeToken(const Edge& edge, TokenInfo* out) override {
    std::string packed;
    uint32_t id = 0;
    if (!edge.text.empty() && !dict_->MapText(edge.text, &packed, &id)) return false;
    // An edge without text has no row to take an id from, so it gets a synthetic one and its
    // packed text stays empty.
    if (edge.text.empty()) id = dict_->SyntheticId();
    out->id = id;
    out->text = packed;
    out->language = static_cast<int16_t>(dict_->GetLanguageId());
    out->flag = false;
    return true;
  }

 private:
  SimpleMappingTokenDictionary* dict_;
};

}  // namespace

util::StatusOr<size_t> SimpleMappingTokenDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*params*/) {
  uint32_t cursor = 0;
  TokenDictionaryHeader header;
  // The language bound is the largest value an int16_t holds, the type MakeToken casts the
  // language to.
  if (!ReadFromBuffer(chunk, sizeof(header), &cursor, &header) || header.category > 7 ||
      header.language > 0x7FFF) {
    return Error("Failed to load the meta data table.");
  }
  FlatVector<32u> sources;
  FlatVector<32u> targets;
  // The chunk holds the header, the sources and the targets back to back. Load gives the number of
  // bytes a table took, which moves the cursor to the next one; 0 counts as failure, also when no
  // bytes are left.
  uint32_t n = cursor < chunk.size()
                   ? sources.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))
                   : 0;
  if (n == 0) return Error("Failed to load token data table.");
  cursor += n;
  n = cursor < chunk.size() ? targets.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor)) : 0;
  // Tables of unequal length or none at all are no mapping; nor is a table
  // of zero-width elements (all zeros) holding more than one, whose count
  // costs no bytes and could keep the load busy for billions of steps.
  const bool zeros = (sources.bit_width() == 0 || targets.bit_width() == 0) && sources.size() > 1;
  if (n == 0 || targets.size() != sources.size() || sources.size() == 0 || zeros) {
    return Error("Failed to load token data table.");
  }
  cursor += n;
  // Both maps are built in locals and swapped in at the end, so a load that returns an error
  // leaves the earlier contents in place.
  std::unordered_map<uint32_t, uint32_t> forward;
  std::unordered_map<uint32_t, std::string> reverse;
  for (uint32_t i = 0; i < sources.size(); ++i) {
    const uint32_t source = sources.Get(i);
    const uint32_t target = targets.Get(i);
    // Row i pairs source i with target i, and a later row overwrites an earlier one. With rows 97
    // to 5 and 98 to 5, both letters map forward to 5, but 5 reads back as "b".
    forward[source] = target;
    // The key is the masked value because the lookups mask the token id in the same way.
    reverse[target & kTokenValueMask] = CodepointToUtf8(static_cast<int>(source));
  }
  header_ = header;
  sources_ = sources;
  targets_ = targets;
  forward_.swap(forward);
  reverse_.swap(reverse);
  loaded_ = true;
  // The count of bytes used is capped at the size of the chunk.
  return static_cast<size_t>(cursor > chunk.size() ? chunk.size() : cursor);
}

bool SimpleMappingTokenDictionary::Save(StoragePersisterInterface* out) {
  // Writes the three parts in the order the load reads them. The maps are left out, since a load
  // rebuilds them from the tables. The chain stops at the first failed write, and what was written
  // before stays in the output.
  return loaded_ && out != nullptr && out->Write(&header_, sizeof(header_)) &&
         sources_.Write(out) && targets_.Write(out);
}

size_t SimpleMappingTokenDictionary::GetSerializedSize() {
  return loaded_ ? sizeof(header_) + sources_.GetSerializedSize() + targets_.GetSerializedSize()
                 : 0;
}

// Appends the packed token of each code point. With rows for a to 5 and b to 6, "a" gives id 5,
// while "ab" packs both tokens and gets a new synthetic id. Empty text succeeds with id 0. On
// failure packed may hold the tokens mapped so far and id is not set, so callers must ignore both.
bool SimpleMappingTokenDictionary::MapText(const std::string& text, std::string* packed,
                                           uint32_t* id) {
  // Only ASCII letters are lowered; an accented capital is looked up as it stands.
  const std::string source = header_.case_sensitive != 0 ? text : absl::AsciiStrToLower(text);
  packed->clear();
  size_t i = 0;
  int count = 0;
  uint32_t last = 0;
  while (i < source.size()) {
    int32_t c = 0;
    int n = 0;
    // A length of zero or less has to fail too, since the loop would not move forward.
    if (!utf8::DecodeIfValid(source.data() + i, static_cast<int>(source.size() - i), &c, &n) ||
        n <= 0) {
      return false;
    }
    auto it = forward_.find(static_cast<uint32_t>(c));
    if (it == forward_.end()) return false;
    *packed += PackToken(it->second);
    last = it->second;
    ++count;
    i += n;
  }
  *id = count > 1 ? (NextSyntheticValue(&counter_) | CategoryBits(GetCategory()) | kCompleteTokenBit)
                  : last;
  return true;
}

TokenDictionaryIterator* SimpleMappingTokenDictionary::CreateIterator() {
  // The dictionary keeps no pointer to the new iterator, so the caller has to delete it.
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* SimpleMappingTokenDictionary::CreateBFSIterator() {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

bool SimpleMappingTokenDictionary::FillTokenString(TokenInfo* token) {
  if (!loaded_ || token == nullptr) return false;
  // The id alone must identify the text: a code point token carries its character, and other
  // tokens need a row in the reverse map.
  if (!IsCodepointToken(token->id) && reverse_.count(token->id & kTokenValueMask) == 0) {
    return false;
  }
  token->text = PackToken(token->id);
  return true;
}

bool SimpleMappingTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (!loaded_ || out == nullptr) return false;
  // Appends the text of one token that is not synthetic, and appends nothing when it fails.
  auto member = [this](uint32_t id, std::string* text) {
    if (IsCodepointToken(id)) {
      *text += CodepointToUtf8(static_cast<int>(id & kTokenValueMask));
      return true;
    }
    auto it = reverse_.find(id & kTokenValueMask);
    if (it == reverse_.end()) return false;
    *text += it->second;
    return true;
  };
  out->clear();
  // A synthetic id says nothing about its members, which are read from the packed list in the
  // token's text. The second test keeps a code point with a large value out of this branch.
  if ((token.id & kTokenValueMask) >= kFirstSyntheticValue && !IsCodepointToken(token.id)) {
    std::vector<uint32_t> values;
    if (!DecodeVarint32List(token.text, &values)) return false;
    for (uint32_t v : values) {
      uint32_t id = 0;
      if (!UnpackToken(v, GetCategory(), &id) || !member(id, out)) {
        // Drops the members already appended, so that a failure does not leave half a string.
        out->clear();
        return false;
      }
    }
    return true;
  }
  return member(token.id, out);
}

bool SimpleMappingTokenDictionary::Tokenize(int /*category*/, const std::string& packed,
                                            size_t* position, std::vector<std::string>* texts,
                                            std::vector<int>* languages) {
  // Appends to both lists without clearing them, starting at *position. If that is already the
  // end, the call succeeds and adds nothing.
  if (!loaded_ || position == nullptr || texts == nullptr || languages == nullptr) return false;
  if (*position > packed.size()) return false;
  uint32_t cursor = static_cast<uint32_t>(*position);
  while (cursor < packed.size()) {
    const uint32_t before = cursor;
    uint32_t v = 0;
    TokenInfo token;
    std::string text;
    if (!ReadVarint32At(packed, &cursor, &v) || !UnpackToken(v, GetCategory(), &token.id) ||
        !GetTokenString(token, &text) || text.empty()) {
      // Steps back to the start of the token that failed, since reading it may have moved the
      // cursor. With three one-byte tokens of which the last is unknown, two texts are added, the
      // position ends at 2 and the result is false.
      cursor = before;
      break;
    }
    // The two lists grow together, so each text has its language at the same offset from where
    // this call began adding.
    texts->push_back(text);
    languages->push_back(GetLanguageId());
  }
  *position = cursor;
  return *position == packed.size();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
