/*
 * Serves a Korean token dictionary out of a trie and lets callers walk it in two ways: piece by
 * piece, or breadth-first over a lattice of input edges. Lookup text goes through KeyOf, which
 * spells syllables out as jamo and reverses them if the stored keys are reversed; ReadingOrder
 * undoes the reversal on the way out. Single characters that arrive as targets bypass the trie and
 * become code-point tokens. Both iterators read the dictionary's loaded tables through a plain
 * pointer, so LoadFromMemoryChunk must succeed before one can be created, and the dictionary must
 * outlive it.
 */
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"

#include <map>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/token_trie_iterator.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/korean_token_dictionary.h";
// Namespace-scope initializers in one source file run in order of definition, so the class is
// registered before the alias below refers to it.
const auto kRegistration = DataModelRegisterer::Register(
    "KoreanTokenDictionary", kHeader, &DataModelRegisterer::Construct<KoreanTokenDictionary>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("KoreanTokenDictionary", kHeader, "KoreanTokenDictionary");

// Indexed by a syllable's leading-consonant number, so the order of the entries is part of the
// decomposition in SpellOutSyllables.
constexpr uint16_t kLeading[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                   0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                   0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Indexed by vowel number. A compound vowel takes both slots, and a zero in the second slot means
// there is only one jamo.
constexpr uint16_t kVowels[21][2] = {
    {0x314F, 0}, {0x3150, 0}, {0x3151, 0}, {0x3152, 0}, {0x3153, 0}, {0x3154, 0},
    {0x3155, 0}, {0x3156, 0}, {0x3157, 0}, {0x3157, 0x314F}, {0x3157, 0x3150},
    {0x3157, 0x3163}, {0x315B, 0}, {0x315C, 0}, {0x315C, 0x3153}, {0x315C, 0x3154},
    {0x315C, 0x3163}, {0x3160, 0}, {0x3161, 0}, {0x3161, 0x3163}, {0x3163, 0}};
// Indexed by final-consonant number, where entry 0 is a syllable without a final. Clusters are
// split in two, but the doubled consonants 0x3132 and 0x3146 stay one jamo.
constexpr uint16_t kTrailing[28][2] = {
    {0, 0},           {0x3131, 0},      {0x3132, 0},      {0x3131, 0x3145}, {0x3134, 0},
    {0x3134, 0x3148}, {0x3134, 0x314E}, {0x3137, 0},      {0x3139, 0},      {0x3139, 0x3131},
    {0x3139, 0x3141}, {0x3139, 0x3142}, {0x3139, 0x3145}, {0x3139, 0x314C}, {0x3139, 0x314D},
    {0x3139, 0x314E}, {0x3141, 0},      {0x3142, 0},      {0x3142, 0x3145}, {0x3145, 0},
    {0x3146, 0},      {0x3147, 0},      {0x3148, 0},      {0x314A, 0},      {0x314B, 0},
    {0x314C, 0},      {0x314D, 0},      {0x314E, 0}};

bool SingleCodepoint(absl::string_view text, int32_t* c) {
  if (text.empty()) return false;
  const int n = utf8::DecodeRuneN(c, text.data(), static_cast<int>(text.size()));
  // The decoded character must use up the whole text, so two characters, or one with trailing
  // bytes, are refused.
  return n > 0 && static_cast<size_t>(n) == text.size();
}

// Holds either a trie prefix or one code point, never a mix: a held code point blocks further
// extension, and a target is accepted only while the trie is still at its root.
class Iterator : public TokenTrieIterator {
 public:
  explicit Iterator(KoreanTokenDictionary* dict) : TokenTrieIterator(dict->tables()), dict_(dict) {}

  bool ExtendSource(int category, int language, absl::string_view text) override {
    if (!Matches(category, language) || has_codepoint_) return false;
    // Each piece is reversed on its own, so with reversed keys the pieces have to come last one
    // first: for a word read as ABC, extend by C and then by AB, which becomes BA.
    const std::string key = dict_->KeyOf(text);
    return trie_->Extend(key.data(), static_cast<int>(key.size()));
  }
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    if (!Matches(category, language) || has_codepoint_ || trie_->GetDepth() != 0) return false;
    int32_t c = 0;
    if (!SingleCodepoint(text, &c)) return false;
    HoldCodepoint(c, language);
    return true;
  }
  bool GetToken(TokenInfo* out) override {
    if (IsEnd() || out == nullptr) return false;
    if (has_codepoint_) {
      // The id is built from the character alone, without consulting the trie, and out->text is
      // left as the caller passed it.
      out->id = MakeCodepointToken(static_cast<uint32_t>(codepoint_), dict_->GetCategory());
      out->language = static_cast<int16_t>(language_);
      return true;
    }
    int node = 0;
    std::string key;
    if (!trie_->GetNodeId(&node) || !trie_->GetKey(&key)) return false;
    const uint32_t id = dict_->tables().TokenOfNode(node);
    // Value 0 marks a node that is only a prefix of longer keys and has no token of its own.
    if (id == 0) return false;
    out->id = id;
    out->language = static_cast<int16_t>(dict_->GetLanguageId());
    out->text = " " + dict_->ReadingOrder(key);
    return true;
  }

 private:
  bool Matches(int category, int language) {
    return CategoryMatches(category, dict_->GetCategory()) &&
           LanguageMatches(language, dict_->GetLanguageId());
  }
  KoreanTokenDictionary* dict_;
};

struct CodepointEdge {
  // An owned copy, because the incoming edge carries only a pointer and a length.
  std::string text;
  int32_t start;
  int32_t end;
  int32_t tag;
  float score;
  int language;
};

// For a started vertex, results come from two sources in sequence: first the code-point edges
// ending there, then the trie's matches. The trie may be null, in which case only code-point edges
// give results.
class BFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit BFSIterator(KoreanTokenDictionary* dict) : dict_(dict) {
    TrieInterface::BFSIteratorOptions options;
    options.pass_empty_edges = true;
    options.pass_repeated_edges = true;
    trie_ = dict->tables().trie->CreateBFSIterator(options);
  }
  ~BFSIterator() override {
    if (trie_ != nullptr) trie_->Release();
  }

  void Extend(const TokenBFSInputEdge& edge) override {
    if (!CategoryMatches(edge.category, dict_->GetCategory()) ||
        !LanguageMatches(edge.language, dict_->GetLanguageId())) {
      return;
    }
    // A null pointer or a negative length is read as empty text.
    const absl::string_view text(edge.text, edge.text == nullptr || edge.text_length < 0 ? 0 : edge.text_length);
    // Edges of type 2 are filed under their end vertex and never reach the trie. Their text is not
    // checked here; GetToken rejects it later if it is not exactly one character.
    if (edge.type == 2) {
      codepoints_[static_cast<int32_t>(edge.end)].push_back(
          {std::string(text), static_cast<int32_t>(edge.start), static_cast<int32_t>(edge.end),
           edge.tag, edge.score, edge.language});
      return;
    }
    if (trie_ == nullptr) return;
    const std::string key = dict_->KeyOf(text);
    BFSInputEdge copy = edge;
    // The copy points into the local key, so these bytes are valid only until this call returns.
    copy.text = key.data();
    copy.text_length = static_cast<int32_t>(key.size());
    trie_->AddEdge(copy);
  }
  void Start(int vertex) override {
    started_ = vertex;
    list_position_ = 0;
    auto it = codepoints_.find(vertex);
    list_ = it == codepoints_.end() ? nullptr : &it->second;
    // The sign test comes before the cast, since -1 would otherwise turn into a huge unsigned
    // vertex.
    trie_active_ = trie_ != nullptr && vertex >= 0 && trie_->Seek(static_cast<uint32_t>(vertex));
  }
  void Truncate(int vertex) override {
    if (trie_ != nullptr && vertex >= 0) trie_->Truncate(static_cast<uint32_t>(vertex));
    // list_ points into codepoints_, so it must be dropped before the erase below frees its
    // vector. After Start(5), Truncate(5) ends the walk, while Truncate(6) leaves it running
    // because erasing later map entries does not move earlier ones.
    if (started_ >= vertex) {
      started_ = -1;
      list_ = nullptr;
      trie_active_ = false;
    }
    codepoints_.erase(codepoints_.lower_bound(vertex), codepoints_.end());
  }
  bool GetNodeId(uint64_t* out) override {
    if (IsDone() || out == nullptr) return false;
    // Trie result ids fit in 32 bits, so bit 32 marks a code-point edge. Below it are 16 bits of
    // list position and 16 bits of vertex: position 2 at vertex 5 gives 0x100020005. EdgeOf takes
    // the id apart again.
    if (InList()) {
      *out = (uint64_t{1} << 32) | (static_cast<uint64_t>(list_position_) << 16) |
             static_cast<uint32_t>(started_ & 0xFFFF);
      return true;
    }
    uint32_t id = 0;
    if (!trie_->GetResultId(&id)) return false;
    *out = id;
    return true;
  }
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    if (out == nullptr) return false;
    // A code-point token spans exactly one edge, so its path has a single entry.
    if (const CodepointEdge* e = EdgeOf(node)) {
      out->assign(1, {e->end, e->tag});
      return true;
    }
    // An id with high bits set that EdgeOf could not resolve, such as one for a truncated vertex,
    // must stop here; the cast below would turn it into an unrelated trie id.
    if ((node >> 32) != 0 || trie_ == nullptr) return false;
    std::vector<std::pair<uint32_t, int32_t>>& path = path_;
    if (!trie_->GetPath(static_cast<uint32_t>(node), &path)) return false;
    out->clear();
    for (const auto& p : path) out->emplace_back(static_cast<int32_t>(p.first), p.second);
    return true;
  }
  bool GetInputRange(uint64_t node, int32_t range[2]) override {
    if (const CodepointEdge* e = EdgeOf(node)) {
      range[0] = e->start;
      range[1] = e->end;
      return true;
    }
    if ((node >> 32) != 0 || trie_ == nullptr) return false;
    return trie_->GetOrigin(static_cast<uint32_t>(node), range);
  }
  bool GetInputScore(uint64_t node, float* sum) override {
    if (sum == nullptr) return false;
    if (const CodepointEdge* e = EdgeOf(node)) {
      *sum = e->score;
      return true;
    }
    if ((node >> 32) != 0 || trie_ == nullptr) return false;
    float score = 0.0f;
    if (!trie_->GetScore(static_cast<uint32_t>(node), &score)) return false;
    *sum += score;
    return true;
  }
  bool GetToken(TokenInfo* out) override {
    if (IsDone() || out == nullptr) return false;
    if (InList()) {
      const CodepointEdge& e = (*list_)[list_position_];
      int32_t c = 0;
      if (!SingleCodepoint(e.text, &c)) {
        LOG(ERROR) << "Only support target token of 1 character";
        return false;
      }
      out->id = MakeCodepointToken(static_cast<uint32_t>(c), dict_->GetCategory());
      out->language = static_cast<int16_t>(e.language);
      out->flag = false;
      out->text = e.text;
      return true;
    }
    std::string& key = key_;
    if (!GetTrieTokenId(out) || !trie_->GetKey(&key)) return false;
    // Forward keys are appended straight into out->text, which avoids the temporary strings the
    // reversed case needs.
    if (dict_->reversed()) {
      out->text = " " + dict_->ReadingOrder(key);
    } else {
      out->text.assign(1, ' ').append(key);
    }
    return true;
  }
  // GetToken without the text, which is the costly part: rebuilt from the
  // walk's inputs.
  bool GetTokenId(TokenInfo* out) override {
    if (IsDone() || out == nullptr) return false;
    // Code-point results take the full route, so their text is filled in; only trie results come
    // back with empty text.
    if (InList()) return GetToken(out);
    if (!GetTrieTokenId(out)) return false;
    out->text.clear();
    return true;
  }
  bool TokenIdsApart() const override { return true; }
  float GetScore() override {
    // Code-point results score 0 here; the score of their edge is available through GetInputScore.
    if (IsDone() || InList()) return 0.0f;
    uint32_t id = 0;
    float score = 0.0f;
    if (trie_->GetResultId(&id)) trie_->GetScore(id, &score);
    return score;
  }
  void Next() override {
    if (IsDone()) return;
    if (InList()) {
      // When the list runs out, the trie is already on its first result from the Seek in Start, so
      // it must not be advanced here.
      ++list_position_;
    } else {
      trie_->Next();
      trie_active_ = !trie_->IsDone();
    }
  }
  // trie_active_ is set only when trie_ is non-null, so testing it first also guards the call
  // through the pointer.
  bool IsDone() override { return !InList() && !(trie_active_ && !trie_->IsDone()); }
  void SetPruner(BFSPrunerInterface* pruner) override {
    // Pruning acts on trie matches only; code-point edges are still all returned.
    if (trie_ != nullptr) trie_->SetPruner(pruner);
  }

 private:
  bool InList() const { return list_ != nullptr && list_position_ < list_->size(); }
  // The id and language of the trie's current result.
  bool GetTrieTokenId(TokenInfo* out) {
    int node = 0;
    if (!trie_->GetNodeId(&node)) return false;
    const uint32_t id = dict_->tables().TokenOfNode(node);
    if (id == 0) return false;
    out->id = id;
    out->language = static_cast<int16_t>(dict_->GetLanguageId());
    return true;
  }
  // The code-point edge a node id names, or null.
  const CodepointEdge* EdgeOf(uint64_t node) const {
    if ((node >> 32) != 1) return nullptr;
    const int32_t vertex = static_cast<int32_t>(node & 0xFFFF);
    const size_t position = (node >> 16) & 0xFFFF;
    // The edge is looked up afresh instead of through list_, so an id keeps working after Start
    // moves to another vertex, until its own vertex is truncated.
    auto it = codepoints_.find(vertex);
    if (it == codepoints_.end() || position >= it->second.size()) return nullptr;
    return &it->second[position];
  }

  KoreanTokenDictionary* dict_;
  TrieInterface::BFSIterator* trie_ = nullptr;
  // Keyed by end vertex. The ordering lets Truncate cut off everything from a vertex upwards in
  // one erase.
  std::map<int32_t, std::vector<CodepointEdge>> codepoints_;
  // Reused for every result.
  std::vector<std::pair<uint32_t, int32_t>> path_;
  std::string key_;
  int started_ = -1;
  const std::vector<CodepointEdge>* list_ = nullptr;
  size_t list_position_ = 0;
  bool trie_active_ = false;
};

}  // namespace

std::string SpellOutSyllables(absl::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    int32_t c = 0;
    const int n = utf8::DecodeRuneN(&c, text.data() + i, static_cast<int>(text.size() - i));
    // One character outside the precomposed range 0xAC00 to 0xD7A3, or one that fails to decode,
    // returns the entire input as it was, discarding what has been spelled so far.
    if (n <= 0 || c < 0xAC00 || c > 0xD7A3) return std::string(text);
    // Syllables are numbered as leading x 588 + vowel x 28 + final, with 588 = 21 x 28. For
    // 0xAC12, s is 18: leading 0, vowel 0 and final 18, which gives 0x3131, 0x314F, 0x3142,
    // 0x3145.
    const int s = c - 0xAC00;
    out += CodepointToUtf8(kLeading[s / 588]);
    for (uint16_t v : kVowels[(s % 588) / 28]) {
      if (v != 0) out += CodepointToUtf8(v);
    }
    for (uint16_t t : kTrailing[s % 28]) {
      if (t != 0) out += CodepointToUtf8(t);
    }
    i += n;
  }
  return out;
}

std::string KoreanTokenDictionary::ReadingOrder(const std::string& key) const {
  return reversed() ? ReverseUtf8(key) : key;
}

std::string KoreanTokenDictionary::KeyOf(absl::string_view text) const {
  // Spelling comes before reversing, so the jamo inside a syllable are reversed too: 0xAC12
  // becomes 0x3145, 0x3142, 0x314F, 0x3131.
  const std::string spelled = SpellOutSyllables(text);
  return reversed() ? ReverseUtf8(spelled) : spelled;
}

util::StatusOr<size_t> KoreanTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                  const std::string& /*params*/) {
  // Loading goes into a local first, so a failed load leaves the tables already in use, and
  // loaded_, unchanged.
  TokenTrieTables tables;
  auto loaded = TokenTrieTables::Load(chunk, "KoreanTokenDictionary", "flags", &tables);
  if (!loaded.ok()) return loaded;
  tables_ = std::move(tables);
  loaded_ = true;
  return loaded;
}

bool KoreanTokenDictionary::Save(StoragePersisterInterface* out) {
  return loaded_ && tables_.Save(out);
}

size_t KoreanTokenDictionary::GetSerializedSize() {
  return loaded_ ? tables_.GetSerializedSize() : 0;
}

TokenDictionaryIterator* KoreanTokenDictionary::CreateIterator() {
  // The caller receives a newly allocated object that the dictionary does not keep track of, or
  // null before a successful load.
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* KoreanTokenDictionary::CreateBFSIterator() {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

bool KoreanTokenDictionary::FillTokenString(TokenInfo* token) {
  if (!loaded_ || token == nullptr) return false;
  // This test has to come first, because the masked value of a code-point token is a character and
  // not a trie value.
  if (IsCodepointToken(token->id)) {
    // Code-point tokens render as their character.
    token->text = CodepointToUtf8(static_cast<int>(token->id & kTokenValueMask));
    return true;
  }
  std::string key;
  if (!tables_.KeyOfValue(token->id & kTokenValueMask, &key)) return false;
  // The leading space sets a trie token's text apart from a code-point token's; GetTokenString
  // returns the same key without it.
  token->text = " " + ReadingOrder(key);
  return true;
}

bool KoreanTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (!loaded_ || out == nullptr) return false;
  if (IsCodepointToken(token.id)) {
    *out = CodepointToUtf8(static_cast<int>(token.id & kTokenValueMask));
    return true;
  }
  std::string key;
  if (!tables_.KeyOfValue(token.id & kTokenValueMask, &key)) return false;
  *out = ReadingOrder(key);
  return true;
}

bool KoreanTokenDictionary::Tokenize(int /*category*/, const std::string& packed, size_t* position,
                                     std::vector<std::string>* texts,
                                     std::vector<int>* languages) {
  // The dictionary need not be loaded for this; the language is then kUnknownLanguage.
  if (position == nullptr || texts == nullptr || languages == nullptr) return false;
  std::vector<std::string> pieces;
  size_t begin = 0;
  while (begin <= packed.size()) {
    size_t end = packed.find(' ', begin);
    if (end == std::string::npos) end = packed.size();
    // Empty pieces from leading, trailing or doubled spaces are dropped.
    if (end > begin) pieces.push_back(packed.substr(begin, end - begin));
    begin = end + 1;
  }
  // Pieces are appended last one first, whatever reversed() says: " ab cd" adds "cd" and then
  // "ab". Existing entries in the output vectors are kept, and the incoming *position is not read.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    texts->push_back(*it);
    languages->push_back(GetLanguageId());
  }
  *position = packed.size();
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
