/*
 * Composes Hangul syllables from jamo edges without a word list. The dictionary loads three
 * combination tables and metadata, and its cursor keeps one composer state per vertex: Extend adds
 * a state, Start selects one, the getters read it, Next finishes it and Truncate drops the later
 * ones. A single code point edge takes a second path, which shuts out the jamo path until
 * Truncate. Loading, saving and size calculation share one layout of blocks padded to 8 bytes, so
 * a change to one must be made in all three.
 */
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"

#include <cstring>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h";
// Runs as a static initializer, so the class can be constructed by name only in a binary that
// links this object file. The name is the string GetClassName returns.
const auto kRegistration = DataModelRegisterer::Register(
    "KoreanSMTokenDictionary", kHeader, &DataModelRegisterer::Construct<KoreanSMTokenDictionary>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("KoreanSMTokenDictionary", kHeader, "KoreanSMTokenDictionary");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[KoreanSMTokenDictionary] ") + message);
}

// Size of one stored table: a 2-byte count and 6 bytes per entry, padded to 8. No entries give 2
// -> 8 bytes, one gives 8 -> 8, two give 14 -> 16. The sum is done in 64 bits so that the
// multiplication cannot wrap.
uint32_t TableBytes(size_t entries) {
  const uint64_t n = 2 + 6 * static_cast<uint64_t>(entries);
  return static_cast<uint32_t>(n + PaddingOf(n, 8));
}

// stack_[v] is the composition after v accepted edges and stack_[0] the empty one, so the stack is
// never empty. Keeping a whole state per vertex means that going back needs no undo. For ㄱ ㅏ ㄴ ㅏ,
// vertex 3 reads 간, while vertex 4 reads 나 with its range starting at vertex 2, where 가 is found.
class BFSIterator : public TokenDictionaryBFSIterator {
 public:
  BFSIterator(const HangulCombinationTable* tables, int category, int language, int mode)
      : category_(category), language_(language) {
    stack_.emplace_back(tables, category, mode);
  }

  // Edges that are refused push nothing, so vertices count accepted edges and not calls.
  void Extend(const TokenBFSInputEdge& edge) override {
    if (!CategoryMatches(edge.category, category_) || !LanguageMatches(edge.language, language_)) {
      return;
    }
    // A null pointer or a negative length counts as empty text.
    const absl::string_view text(edge.text, edge.text == nullptr || edge.text_length < 0 ? 0 : edge.text_length);
    if (edge.type == 0) {
      if (has_codepoint_) return;
      HangulEdge copy;
      copy.start = static_cast<int32_t>(edge.start);
      copy.end = static_cast<int32_t>(edge.end);
      copy.score = edge.score;
      copy.tag = edge.tag;
      // The new state starts as a copy of the last one and only the copy is changed; the earlier
      // vertices stay readable.
      stack_.push_back(stack_.back());
      stack_.back().Add(text, copy);
    } else if (edge.type == 2) {
      // A code point is taken only while no jamo edge is stacked, and must be exactly one UTF-8
      // character: "ab" decodes to 1 of 2 bytes and is dropped.
      if (has_codepoint_ || stack_.size() > 1 || text.empty()) return;
      int32_t c = 0;
      const int n = utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()));
      if (n <= 0 || static_cast<size_t>(n) != text.size()) return;
      has_codepoint_ = true;
      codepoint_consumed_ = false;
      codepoint_ = c;
      codepoint_language_ = edge.language;
      codepoint_edge_.start = static_cast<int32_t>(edge.start);
      codepoint_edge_.end = static_cast<int32_t>(edge.end);
      codepoint_edge_.score = edge.score;
      codepoint_edge_.tag = edge.tag;
    } else {
      LOG(ERROR) << edge.type << " is not supported in BFS iterator by now.";
    }
  }

  void Start(int vertex) override {
    // A held code point has no vertices: its position is fixed, and Start does not revive it once
    // Next has consumed it.
    if (has_codepoint_) return;
    position_ = vertex;
    done_ = false;
  }

  void Truncate(int vertex) override {
    // Any vertex releases the code point. The stack needs no cut then, since the code point was
    // accepted only with the empty state alone on it.
    if (has_codepoint_) {
      has_codepoint_ = false;
      return;
    }
    // Keeps the vertices below the given one, and at least the empty state, which Extend copies
    // from. The fill value given to resize is required by its signature but not used, as the
    // vector only shrinks.
    const size_t keep = static_cast<size_t>(vertex < 1 ? 1 : vertex);
    if (stack_.size() > keep) stack_.resize(keep, stack_.front());
  }

  bool GetNodeId(uint64_t* out) override {
    if (IsDone() || out == nullptr) return false;
    *out = has_codepoint_ ? 0 : static_cast<uint64_t>(position_ & 0xFFFF);
    return true;
  }

  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    std::vector<HangulEdge> edges;
    if (!EdgesOf(node, &edges) || out == nullptr) return false;
    out->clear();
    // Last edge first, as pairs of end vertex and tag.
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) out->emplace_back(it->end, it->tag);
    return true;
  }

  bool GetInputRange(uint64_t node, int32_t range[2]) override {
    // The range is written without a null check, but only for the current node and when its state
    // has edges.
    std::vector<HangulEdge> edges;
    if (!EdgesOf(node, &edges) || edges.empty()) return false;
    range[0] = edges.front().start;
    range[1] = edges.back().end;
    return true;
  }

  bool GetInputScore(uint64_t node, float* sum) override {
    std::vector<HangulEdge> edges;
    if (!EdgesOf(node, &edges) || sum == nullptr) return false;
    if (has_codepoint_) {
      *sum = codepoint_edge_.score;
      return true;
    }
    for (const HangulEdge& e : edges) *sum += e.score;
    return true;
  }

  bool GetToken(TokenInfo* out) override {
    if (IsDone() || out == nullptr) return false;
    if (has_codepoint_) {
      out->id = MakeCodepointToken(static_cast<uint32_t>(codepoint_), category_);
      out->language = static_cast<int16_t>(codepoint_language_);
      out->text = CodepointToUtf8(codepoint_);
      return true;
    }
    const HangulComposer& state = stack_[position_];
    out->id = state.GetTokenId();
    out->language = static_cast<int16_t>(language_);
    out->text = state.GetTokenText();
    return true;
  }

  // Composition adds no score of its own; the scores of the edges are reported by GetInputScore.
  float GetScore() override { return 0.0f; }

  void Next() override {
    if (has_codepoint_) {
      codepoint_consumed_ = true;
    } else {
      // A vertex yields exactly one token, so one step ends it until the next Start.
      done_ = true;
    }
  }

  bool IsDone() override {
    if (has_codepoint_) return codepoint_consumed_;
    return done_ || position_ < 0 || static_cast<size_t>(position_) >= stack_.size();
  }

  void SetPruner(BFSPrunerInterface* /*pruner*/) override {}

 private:
  // The edges of the node's state; the node must be the current one.
  bool EdgesOf(uint64_t node, std::vector<HangulEdge>* edges) {
    if (IsDone()) return false;
    if (has_codepoint_) {
      if (node != 0) return false;
      edges->assign(1, codepoint_edge_);
      return true;
    }
    if (node != static_cast<uint64_t>(position_ & 0xFFFF)) return false;
    const HangulComposer& state = stack_[position_];
    const std::vector<HangulEdge>& all = state.edges();
    // A literal that stands for a final covers only the two consonants it was combined from. The
    // state still carries the earlier edges of the syllable, which belong to the token before it.
    if (state.literal() != 0 && state.literal_is_final() && all.size() > 2) {
      edges->assign(all.end() - 2, all.end());
    } else {
      *edges = all;
    }
    return true;
  }

  const int category_;
  const int language_;
  std::vector<HangulComposer> stack_;
  int position_ = -1;
  bool done_ = true;
  bool has_codepoint_ = false;
  bool codepoint_consumed_ = false;
  int32_t codepoint_ = 0;
  int codepoint_language_ = kUnknownLanguage;
  HangulEdge codepoint_edge_;
};

}  // namespace

KoreanSMTokenDictionary::KoreanSMTokenDictionary() {
  metadata_.set_enum_1(proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY);
}

// Everything is read into locals and swapped in at the end, so a failed load leaves the old tables
// and metadata in place.
util::StatusOr<size_t> KoreanSMTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                    const std::string& /*params*/) {
  const char* base = chunk.data();
  const uint32_t size = chunk.size();
  uint32_t cursor = 0;
  HangulCombinationTable tables[3];
  for (HangulCombinationTable& table : tables) {
    uint16_t count = 0;
    if (!ReadFromBuffer(base, size, 2, &cursor, &count)) {
      return Error("Failed to load the combination tables.");
    }
    // The cursor is already past the count. Two entries take 16 bytes in all, so 14 remain: 12 of
    // records and 2 of padding.
    const uint32_t bytes = TableBytes(count) - 2;
    // A table running past the chunk fails the load.
    if (cursor > size || size - cursor < 6u * count) {
      return Error("Failed to load the combination tables.");
    }
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t entry[3];
      // Copied bytewise, so the chunk needs no particular alignment. If a pair occurs twice, the
      // later entry wins.
      std::memcpy(entry, base + cursor + 6u * i, sizeof(entry));
      table[{entry[0], entry[1]}] = entry[2];
    }
    cursor += bytes;  // the padding may pass the end; later reads then fail
  }
  std::string bytes;
  proto::TokenDictionaryMetaData metadata;
  // Categories stand in three bits of a token, languages in 16.
  if (!ReadLengthPrefixedStringAligned(base, size, 8, &cursor, &bytes) ||
      !metadata.ParseFromString(bytes) || metadata.int_3() < 0 || metadata.int_3() > 7 ||
      metadata.language() < 0 || metadata.language() > 0x7FFF) {
    return Error("Failed to load the meta data.");
  }
  for (int i = 0; i < 3; ++i) tables_[i].swap(tables[i]);
  metadata_.Swap(&metadata);
  // Clamped because the cursor may be moved past the end by padding that the chunk does not hold.
  return static_cast<size_t>(cursor > size ? size : cursor);
}

bool KoreanSMTokenDictionary::Save(StoragePersisterInterface* out) {
  if (out == nullptr) return false;
  for (const HangulCombinationTable& table : tables_) {
    // The count is stored in 16 bits. Earlier tables may already be written when this fails, so
    // the output is usable only if Save returns true.
    if (table.size() > 0xFFFF) return false;
    std::string bytes;
    const uint16_t count = static_cast<uint16_t>(table.size());
    bytes.append(reinterpret_cast<const char*>(&count), 2);
    for (const auto& entry : table) {
      const uint16_t record[3] = {entry.first.first, entry.first.second, entry.second};
      bytes.append(reinterpret_cast<const char*>(record), sizeof(record));
    }
    if (!WriteAligned(bytes.data(), static_cast<uint32_t>(bytes.size()), 8, out)) return false;
  }
  const std::string metadata = metadata_.SerializeAsString();
  return WriteLengthPrefixedString(metadata.data(), static_cast<uint32_t>(metadata.size()), 8, out);
}

size_t KoreanSMTokenDictionary::GetSerializedSize() {
  size_t total = 0;
  for (const HangulCombinationTable& table : tables_) total += TableBytes(table.size());
  // 4 bytes of length prefix before the metadata; 10 bytes of metadata make 14, padded to 16.
  const uint64_t record = 4 + metadata_.ByteSizeLong();
  return total + record + PaddingOf(record, 8);
}

TokenDictionaryBFSIterator* KoreanSMTokenDictionary::CreateBFSIterator() {
  // Category, language and mode are taken at creation; a cursor does not follow a later change of
  // them. The caller ends the cursor with Release.
  return new BFSIterator(tables_, GetCategory(), GetLanguageId(), mode());
}

// Rebuilds from the id alone the text that the cursor gives for a composed token, including the
// leading space. Code point tokens hold no jamo fields and are refused.
bool KoreanSMTokenDictionary::FillTokenString(TokenInfo* token) {
  if (token == nullptr || IsCodepointToken(token->id)) return false;
  token->text = " " + HangulComposer::ConjoiningText(HangulComposer::Decode(token->id));
  return true;
}

bool KoreanSMTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (out == nullptr || IsCodepointToken(token.id)) return false;
  *out = HangulComposer::DisplayText(HangulComposer::Decode(token.id));
  return true;
}

// Splits into UTF-8 characters from the given position on and appends to the lists without
// clearing them. A last character that is cut short is returned as the bytes that are left.
bool KoreanSMTokenDictionary::Tokenize(int /*category*/, const std::string& packed,
                                       size_t* position, std::vector<std::string>* texts,
                                       std::vector<int>* languages) {
  if (position == nullptr || texts == nullptr || languages == nullptr) return false;
  if (*position > packed.size()) *position = packed.size();
  while (*position < packed.size()) {
    int n = utf8::LeadByteLength(packed[*position]);
    if (static_cast<size_t>(n) > packed.size() - *position) n = packed.size() - *position;
    texts->emplace_back(packed, *position, n);
    languages->push_back(GetLanguageId());
    *position += n;
  }
  return *position == packed.size();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
