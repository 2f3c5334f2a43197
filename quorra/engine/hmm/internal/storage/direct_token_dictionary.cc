/*
 * Computes token ids from code points instead of looking words up, so the only stored data is a
 * header and two tables of allowed character ranges. A load must succeed first; until then no
 * cursors are created and the string methods return false. Both cursors check category and
 * language, normalize source text and let the dictionary's MakeToken choose the id. One cursor
 * holds a single token; the other stores edges by end vertex and lists their tokens once a vertex
 * is started.
 */
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"

#include "absl/strings/ascii.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/direct_token_dictionary.h";
// Nothing here reads these two constants; initializing them registers the class. They are
// initialized in order, so the name is registered before its alias.
const auto kRegistration = DataModelRegisterer::Register(
    "DirectTokenDictionary", kHeader, &DataModelRegisterer::Construct<DirectTokenDictionary>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("DirectTokenDictionary", kHeader, "DirectTokenDictionary");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[DirectTokenDictionary] ") + message);
}

// Code points of valid UTF-8 text; false for an invalid sequence.
bool DecodeText(const std::string& text, std::vector<int32_t>* out) {
  // Code points are appended, and those before a bad sequence stay in out on failure. A byte count
  // of zero is refused because the loop would never advance.
  size_t i = 0;
  while (i < text.size()) {
    int32_t c = 0;
    int n = 0;
    if (!utf8::DecodeIfValid(text.data() + i, static_cast<int>(text.size() - i), &c, &n) ||
        n <= 0) {
      return false;
    }
    out->push_back(c);
    i += n;
  }
  return true;
}

class Iterator : public SingleTokenIterator {
 public:
  explicit Iterator(DirectTokenDictionary* dict) : dict_(dict) {}
  bool ExtendSource(int category, int language, absl::string_view text) override {
    return Extend(true, category, language, text);
  }
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    return Extend(false, category, language, text);
  }

 private:
  // Refuses a second token while one is held, so a caller must Pop or Reset before extending
  // again. Empty text is refused here although MakeToken would give it an id.
  bool Extend(bool source, int category, int language, absl::string_view text) {
    if (!CategoryMatches(category, dict_->GetCategory()) ||
        !LanguageMatches(language, dict_->GetLanguageId()) || held_ || text.empty()) {
      return false;
    }
    const std::string held = source ? dict_->Normalize(std::string(text)) : std::string(text);
    uint32_t id = 0;
    if (!dict_->MakeToken(held, source, &id)) return false;
    // A target token carries the language the caller asked for, a source token the dictionary's
    // own.
    Hold(id, held, IsCodepointToken(id) ? language : dict_->GetLanguageId());
    return true;
  }
  DirectTokenDictionary* dict_;
};

// Passing true to the base turns on empty edges, which borrow the text of an edge ending where
// they start.
class BFSIterator : public EdgeListBFSIterator {
 public:
  explicit BFSIterator(DirectTokenDictionary* dict) : EdgeListBFSIterator(true), dict_(dict) {}

 protected:
  bool Accept(const TokenBFSInputEdge& edge, absl::string_view text) override {
    if (!CategoryMatches(edge.category, dict_->GetCategory()) ||
        !LanguageMatches(edge.language, dict_->GetLanguageId())) {
      return false;
    }
    // Type 2 edges are target edges. They need exactly one character and are not checked against
    // the allowed ranges.
    if (edge.type == 2) return CountUtf8Characters(std::string(text)) == 1;
    std::vector<int32_t> cps;
    // Empty source text decodes to no code points and passes, which is how empty edges reach the
    // store for Collect to pair.
    if (!DecodeText(dict_->Normalize(std::string(text)), &cps)) return false;
    for (int32_t c : cps) {
      if (!dict_->IsValid(static_cast<uint32_t>(c))) return false;
    }
    return true;
  }
  // Runs when a token is read, not when its edge arrives. The stored edge keeps the original text,
  // so source text is normalized again here.
  bool MakeToken(const Edge& edge, TokenInfo* out) override {
    const bool source = edge.type != 2;
    const std::string text = source ? dict_->Normalize(edge.text) : edge.text;
    uint32_t id = 0;
    if (!dict_->MakeToken(text, source, &id)) return false;
    out->id = id;
    out->text = text;
    out->language = static_cast<int16_t>(source ? dict_->GetLanguageId() : edge.language);
    out->flag = false;
    return true;
  }

 private:
  DirectTokenDictionary* dict_;
};

}  // namespace

// The first call gives 0xF0000, the second 0xF0001; the modulus keeps results at or below
// 0x1FFFFF, so values repeat after 0x110000 calls. Relaxed order is enough because no other data
// is published through the counter.
uint32_t NextSyntheticValue(std::atomic<uint32_t>* counter) {
  const uint32_t n = counter->fetch_add(1, std::memory_order_relaxed);
  return n % 0x110000u + kFirstSyntheticValue;
}

// EdgeListBFSIterator.

void EdgeListBFSIterator::Extend(const TokenBFSInputEdge& edge) {
  const absl::string_view text(edge.text, edge.text == nullptr || edge.text_length < 0 ? 0 : edge.text_length);
  if (!Accept(edge, text)) return;
  const size_t end = edge.end;
  if (end > 0xFFFF) return;  // vertices stay below 65536
  // A new edge at or before the started vertex makes the collected items out of date. They are
  // dropped, and the cursor is done until the next Start.
  if (static_cast<int>(end) <= started_) {
    items_.clear();
    position_ = 0;
  }
  if (edges_.size() <= end) edges_.resize(end + 1);
  if (edges_[end].size() >= kMaxEdgesPerVertex) return;
  edges_[end].push_back({std::string(text), static_cast<int32_t>(edge.start),
                         static_cast<int32_t>(edge.end), edge.tag, edge.score, edge.type,
                         edge.language});
}

void EdgeListBFSIterator::Start(int vertex) {
  started_ = vertex;
  Collect();
}

void EdgeListBFSIterator::Collect() {
  items_.clear();
  position_ = 0;
  if (started_ < 0 || static_cast<size_t>(started_) >= edges_.size()) return;
  const auto& at = edges_[started_];
  // An empty edge gives one item per non-empty edge ending at its start: if two such edges end at
  // vertex 3, an empty edge from 3 to 5 gives two items at 5. Chains of empty edges are not
  // followed.
  for (size_t i = 0; i < at.size(); ++i) {
    if (!at[i].text.empty()) {
      items_.push_back({i, -1});
      continue;
    }
    const int32_t s = at[i].start;
    if (!empty_edges_ || s <= 0 || static_cast<size_t>(s) >= edges_.size()) continue;
    for (size_t j = 0; j < edges_[s].size(); ++j) {
      if (!edges_[s][j].text.empty()) items_.push_back({i, static_cast<int32_t>(j)});
    }
  }
}

// Truncate(3) keeps the edges ending at 0 to 2. If the started vertex is among those removed, its
// items go too, since their indexes would point at missing edges.
void EdgeListBFSIterator::Truncate(int vertex) {
  const size_t keep = vertex < 0 ? 0 : static_cast<size_t>(vertex);
  if (edges_.size() > keep) edges_.resize(keep);
  if (started_ >= vertex) {
    started_ = -1;
    items_.clear();
    position_ = 0;
  }
}

bool EdgeListBFSIterator::IsDone() { return position_ >= items_.size(); }

void EdgeListBFSIterator::Next() {
  if (!IsDone()) ++position_;
}

bool EdgeListBFSIterator::GetNodeId(uint64_t* out) {
  if (IsDone() || out == nullptr) return false;
  const Item& item = items_[position_];
  // The second index is stored plus one so that zero can mean no second edge. Vertex 3, first edge
  // 2 and second edge 0 give 3 << 18 | 1 << 9 | 2 = 786946.
  const uint64_t second = item.second < 0 ? 0 : static_cast<uint64_t>(item.second) + 1;
  *out = (static_cast<uint64_t>(started_) << 18) | ((second & 0x1FF) << 9) | (item.first & 0x1FF);
  return true;
}

// Checks the indexes against the current store, so a node whose vertex was truncated away gives
// false. The returned pointers refer into edges_ and must not be kept across Extend or Truncate.
bool EdgeListBFSIterator::Decode(uint64_t node, const Edge** first, const Edge** second) const {
  const uint64_t vertex = node >> 18;
  const size_t index = node & 0x1FF;
  const size_t other = (node >> 9) & 0x1FF;
  if (vertex >= edges_.size() || index >= edges_[vertex].size()) return false;
  *first = &edges_[vertex][index];
  *second = nullptr;
  if (other != 0) {
    const int32_t s = (*first)->start;
    if (s <= 0 || static_cast<size_t>(s) >= edges_.size() || other - 1 >= edges_[s].size()) {
      return false;
    }
    *second = &edges_[s][other - 1];
  }
  return true;
}

bool EdgeListBFSIterator::GetInputPath(uint64_t node,
                                       std::vector<std::pair<int32_t, int32_t>>* out) {
  const Edge* first = nullptr;
  const Edge* second = nullptr;
  if (out == nullptr || !Decode(node, &first, &second)) return false;
  out->clear();
  out->emplace_back(first->end, first->tag);
  if (second != nullptr) out->emplace_back(second->end, second->tag);
  return true;
}

// A pair spans both edges: one from 1 to 3 followed by an empty one from 3 to 5 gives the range 1
// to 5.
bool EdgeListBFSIterator::GetInputRange(uint64_t node, int32_t range[2]) {
  const Edge* first = nullptr;
  const Edge* second = nullptr;
  if (!Decode(node, &first, &second)) return false;
  range[0] = second != nullptr ? second->start : first->start;
  range[1] = first->end;
  return true;
}

bool EdgeListBFSIterator::GetInputScore(uint64_t node, float* sum) {
  const Edge* first = nullptr;
  const Edge* second = nullptr;
  if (sum == nullptr || !Decode(node, &first, &second)) return false;
  *sum = first->score + (second != nullptr ? second->score : 0.0f);
  return true;
}

// For a pair, the earlier edge also supplies the type and language, and so decides between a
// source and a target token.
bool EdgeListBFSIterator::GetToken(TokenInfo* out) {
  if (IsDone() || out == nullptr) return false;
  const Item& item = items_[position_];
  const Edge& first = edges_[started_][item.first];
  if (item.second < 0) return MakeToken(first, out);
  // An empty edge takes the text of the edge before it.
  Edge combined = edges_[first.start][item.second];
  return MakeToken(combined, out);
}

// DirectTokenDictionary.

util::StatusOr<size_t> DirectTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                  const std::string& /*params*/) {
  // Everything is read into locals and copied to the members at the end, so a failed load leaves
  // the dictionary as it was.
  uint32_t cursor = 0;
  TokenDictionaryHeader header;
  // Languages above 0x7FFF are refused because tokens keep the language in an int16_t.
  if (!ReadFromBuffer(chunk, sizeof(header), &cursor, &header) || header.category > 7 ||
      header.language > 0x7FFF) {
    return Error("Failed to load the meta data table.");
  }
  FlatVector<32u> starts;
  FlatVector<32u> lengths;
  uint32_t n = cursor < chunk.size() ? starts.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))
                                     : 0;
  if (n == 0) return Error("Failed to load the valid codepoint ranges table.");
  cursor += n;
  n = cursor < chunk.size() ? lengths.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor)) : 0;
  // IsValid reads both tables with one index, so their sizes must match.
  if (n == 0 || lengths.size() != starts.size()) {
    return Error("Failed to load the valid codepoint ranges table.");
  }
  cursor += n;
  header_ = header;
  starts_ = starts;
  lengths_ = lengths;
  loaded_ = true;
  return static_cast<size_t>(cursor > chunk.size() ? chunk.size() : cursor);
}

// Writes the parts in the order LoadFromMemoryChunk reads them; GetSerializedSize must count the
// same three.
bool DirectTokenDictionary::Save(StoragePersisterInterface* out) {
  return loaded_ && out != nullptr && out->Write(&header_, sizeof(header_)) &&
         starts_.Write(out) && lengths_.Write(out);
}

size_t DirectTokenDictionary::GetSerializedSize() {
  return loaded_ ? sizeof(header_) + starts_.GetSerializedSize() + lengths_.GetSerializedSize()
                 : 0;
}

// Each range excludes its end: start 0x61 with length 26 allows a to z, and a length of zero
// allows nothing.
bool DirectTokenDictionary::IsValid(uint32_t c) const {
  for (uint32_t i = 0; i < starts_.size(); ++i) {
    const uint64_t start = starts_.Get(i);
    if (start <= c && c < start + lengths_.Get(i)) return true;  // 64 bits: no wrap
  }
  return false;
}

// Lowers ASCII letters only. When case is ignored, the ranges must contain the lowercase letters,
// since source text is checked after this step.
std::string DirectTokenDictionary::Normalize(const std::string& text) const {
  return header_.case_sensitive != 0 ? text : absl::AsciiStrToLower(text);
}

// The number of characters picks the value: none gives 0, one its code point, more a synthetic
// value. Source "a" becomes 0x61 plus the category and source bits. Each call with "ab" draws a
// fresh value, so the text has to travel with the token.
bool DirectTokenDictionary::MakeToken(const std::string& text, bool source, uint32_t* id) {
  const uint32_t kind = source ? kCompleteTokenBit : kCodepointTokenBit;
  const uint32_t category = CategoryBits(GetCategory());
  std::vector<int32_t> cps;
  if (source) {
    if (!DecodeText(text, &cps)) return false;
    for (int32_t c : cps) {
      if (!IsValid(static_cast<uint32_t>(c))) return false;
    }
  } else {
    const int n = CountUtf8Characters(text);
    if (n == 1) cps.push_back(FirstCodepoint(text.data(), static_cast<int>(text.size())));
    // Two entries are enough to select the synthetic branch below; their values are not read.
    if (n > 1) cps.resize(2);
  }
  if (cps.empty()) {
    *id = category | kind;
  } else if (cps.size() == 1) {
    *id = (static_cast<uint32_t>(cps[0]) & kTokenValueMask) | category | kind;
  } else {
    *id = NextSyntheticValue(&counter_) | category | kind;
  }
  return true;
}

TokenDictionaryIterator* DirectTokenDictionary::CreateIterator() {
  return loaded_ ? new Iterator(this) : nullptr;
}

TokenDictionaryBFSIterator* DirectTokenDictionary::CreateBFSIterator() {
  return loaded_ ? new BFSIterator(this) : nullptr;
}

TokenDictionaryBFSIterator* DirectTokenDictionary::CreateBFSIterator(
    const TokenDictionaryBFSOptions& /*options*/) {
  return CreateBFSIterator();
}

bool DirectTokenDictionary::FillTokenString(TokenInfo* token) {
  if (!loaded_ || token == nullptr) return false;
  const uint32_t value = token->id & kTokenValueMask;
  if (value == 0) {
    token->text.clear();
    return true;
  }
  // A source id with a synthetic value has no text to rebuild. Target ids skip the range check, as
  // they do in MakeToken.
  if (!IsCodepointToken(token->id) && (value >= kFirstSyntheticValue || !IsValid(value))) {
    return false;
  }
  token->text = CodepointToUtf8(static_cast<int>(value));
  return true;
}

bool DirectTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (!loaded_ || out == nullptr) return false;
  std::string text = token.text;
  // The token's own text comes first, which lets source tokens with synthetic ids be printed.
  // Otherwise it is rebuilt in a copy, as the argument is const.
  if (text.empty()) {
    TokenInfo copy = token;
    if (!FillTokenString(&copy)) return false;
    text = copy.text;
  }
  *out = header_.reversed != 0 ? ReverseUtf8(text) : text;
  return true;
}

// Appends one text and one language per character, starting at *position, and stops at the first
// character it cannot accept. With a to z allowed, "ab#c" from 0 appends a and b, leaves *position
// at 2 and returns false. Case is not normalized here.
bool DirectTokenDictionary::Tokenize(int /*category*/, const std::string& packed, size_t* position,
                                     std::vector<std::string>* texts,
                                     std::vector<int>* languages) {
  if (!loaded_ || position == nullptr || texts == nullptr || languages == nullptr) return false;
  if (*position > packed.size()) return false;
  while (*position < packed.size()) {
    int32_t c = 0;
    int n = 0;
    if (!utf8::DecodeIfValid(packed.data() + *position, static_cast<int>(packed.size() - *position),
                             &c, &n) ||
        n <= 0 || !IsValid(static_cast<uint32_t>(c))) {
      break;
    }
    texts->emplace_back(packed, *position, n);
    languages->push_back(GetLanguageId());
    *position += n;
  }
  return *position == packed.size();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
