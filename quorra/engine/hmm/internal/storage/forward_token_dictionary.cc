/*
 * Loads a token dictionary from one memory image, finds tokens by key text and turns tokens back
 * into text. A trie key leads to one index or a run of them, and that index addresses five tables
 * of equal length. Iterator seeks a key built from pushed texts, BFSIterator follows edges between
 * vertices, and TraversableLexiconImpl walks the trie byte by byte. The first two gather entries
 * through AddResults and SortResults and build tokens through FillTokenString. All three keep a
 * plain pointer to the dictionary, which must outlive them and be loaded first.
 */
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "absl/strings/ascii.h"
#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/unicode_block_encoding.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/forward_token_dictionary.h";
// Registration is a side effect of initialising this constant. Nothing here reads its value, yet
// without it this registration would not take place.
const auto kRegistration = DataModelRegisterer::Register(
    "ForwardTokenDictionary", kHeader, &DataModelRegisterer::Construct<ForwardTokenDictionary>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("ForwardTokenDictionary", kHeader, "ForwardTokenDictionary");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[ForwardTokenDictionary] ") + message);
}

// Natural logarithms of 0.9 and 0.1, the two values KeyLengthScore chooses between.
constexpr float kLogOfNine10ths = -0.105360515f;
constexpr float kLogOfOne10th = -2.3025851f;

// True when a single decoded code point uses up all the bytes. For "ab" the decoder consumes 1
// byte of 2, so the answer is false even though *c has been written.
bool SingleCodepoint(absl::string_view text, int32_t* c) {
  if (text.empty()) return false;
  const int n = utf8::DecodeRuneN(c, text.data(), static_cast<int>(text.size()));
  return n > 0 && static_cast<size_t>(n) == text.size();
}

// Moves *cursor past the table and its padding, so that consecutive tables are read by repeated
// calls. The bounds check comes first because the subtraction after it is unsigned and would wrap.
// On failure neither *cursor nor the vector changes.
bool LoadVector(const MemoryChunk& chunk, uint32_t* cursor, FlatVector<32u>* out) {
  if (*cursor >= chunk.size()) return false;
  const uint32_t n = out->Load(chunk.GetSubChunk(*cursor, chunk.size() - *cursor));
  if (n == 0) return false;
  *cursor += n;
  return true;
}

// A code point held by a cursor.
struct HeldCodepoint {
  std::string text;
  int language = kUnknownLanguage;
};

// Builds the token from the held text without a trie lookup, so it carries the language given with
// the input and not the dictionary's own. Longer text is accepted when it is held and is refused
// only here.
bool CodepointToken(ForwardTokenDictionary* dict, const HeldCodepoint& held, TokenInfo* out) {
  int32_t c = 0;
  if (!SingleCodepoint(held.text, &c)) {
    LOG(ERROR) << "Only support target token of 1 character";
    return false;
  }
  out->id = MakeCodepointToken(static_cast<uint32_t>(c), dict->GetCategory());
  out->language = static_cast<int16_t>(held.language);
  out->flag = false;
  return dict->FillTokenString(out);
}

// The flag records that the key found is not of the length stored for the token: a stored value of
// 4 reached through a 6-byte key sets it.
bool ResultToken(ForwardTokenDictionary* dict, const ForwardTokenDictionary::Result& r,
                 TokenInfo* out) {
  out->id = dict->TokenId(r.index);
  out->language = static_cast<int16_t>(dict->GetLanguageId());
  out->flag = dict->TokenMeta(r.index) != r.key_length;
  return dict->FillTokenString(out);
}

// Has two modes that exclude each other: texts gathered in pushed_ and looked up by Seek, or one
// code point marked by held_. pushed_ is what the caller asked for, while applied_ is what trie_
// has been extended with. Seek alone reconciles the two, so pushing and popping do no trie work.
class Iterator : public TokenDictionaryIterator {
 public:
  explicit Iterator(ForwardTokenDictionary* dict)
      : dict_(dict), trie_(dict->trie()->CreateIterator(0)) {}
  ~Iterator() override { trie_->Release(); }

  bool ExtendSource(int category, int language, absl::string_view text) override {
    // After a Seek that did a lookup, further text is refused until Pop or Reset, because results_
    // would no longer belong to the pushed texts.
    if (!Matches(category, language) || sought_ || held_) return false;
    pushed_.push_back(dict_->Normalize(text));
    return true;
  }
  bool ExtendTarget(int category, int language, absl::string_view text) override {
    // With flag_8 set, target text is looked up in the trie like source text. Otherwise it is held
    // as one code point, which can be read without a Seek and cannot be combined with pushed
    // texts.
    if (dict_->metadata().flag_8()) return ExtendSource(category, language, text);
    if (!Matches(category, language) || !pushed_.empty() || held_) return false;
    held_ = true;
    consumed_ = false;
    codepoint_.text = std::string(text);
    codepoint_.language = language;
    return true;
  }
  bool Seek() override {
    // With nothing pushed, this succeeds without setting sought_, so texts can still be added
    // afterwards.
    if (pushed_.empty() || held_) return true;
    sought_ = true;
    results_.clear();
    position_ = 0;
    // The most recent text is the start of the key.
    std::vector<std::string> wanted(pushed_.rbegin(), pushed_.rend());
    // Leading texts the trie already has are kept and the others replaced. If "c" and then "b"
    // were pushed, wanted is {"b", "c"}; with applied_ {"b", "a"}, keep is 1, "a" is popped and
    // "c" is extended.
    size_t keep = 0;
    while (keep < applied_.size() && keep < wanted.size() && applied_[keep] == wanted[keep]) ++keep;
    while (applied_.size() > keep) {
      trie_->Pop();
      applied_.pop_back();
    }
    for (size_t i = keep; i < wanted.size(); ++i) {
      // A text enters applied_ only once the trie has taken it, so after a failure the next Seek
      // still knows how many to pop.
      if (!trie_->Extend(wanted[i].data(), static_cast<int>(wanted[i].size()))) return false;
      applied_.push_back(wanted[i]);
    }
    // Collects tokens for the keys the trie iterator yields from this position. The full key
    // length goes along because scoring and the token flag compare it with the stored one. The
    // result id is 0, as this iterator has no path queries that would use it.
    for (; !trie_->IsEnd(); trie_->Next()) {
      int node = 0;
      std::string key;
      if (trie_->GetNodeId(&node) && trie_->GetKey(&key)) {
        dict_->AddResults(node, static_cast<uint32_t>(key.size()), 0, &results_);
      }
    }
    ForwardTokenDictionary::SortResults(&results_);
    return true;
  }
  // Undoes the last Extend and drops the results, which also allows extending again. The trie
  // keeps its position until the next Seek compares applied_ with pushed_.
  bool Pop() override {
    results_.clear();
    position_ = 0;
    sought_ = false;
    if (held_) {
      held_ = false;
      return true;  // the held code point is what is popped
    }
    if (pushed_.empty()) return false;
    pushed_.pop_back();
    return true;
  }
  int GetDepth() override { return held_ ? 1 : static_cast<int>(pushed_.size()); }
  bool GetToken(TokenInfo* out) override {
    if (IsEnd() || out == nullptr) return false;
    if (held_) return CodepointToken(dict_, codepoint_, out);
    return ResultToken(dict_, results_[position_], out);
  }
  float GetScore() override {
    // Only the key length part is reported. The unigram score that AddResults may include decides
    // which results are kept, but is not returned here.
    if (IsEnd() || held_ || !dict_->metadata().flag_11()) return 0.0f;
    const auto& r = results_[position_];
    return dict_->KeyLengthScore(r.index, r.key_length);
  }
  bool IsEnd() override {
    if (held_) return consumed_;
    // Entries past kMaxResults are never shown, which is why SortResults may leave them unordered.
    return position_ >= results_.size() || position_ >= ForwardTokenDictionary::kMaxResults;
  }
  void Next() override {
    if (held_) {
      consumed_ = true;
    } else if (position_ < results_.size()) {
      ++position_;
    }
  }
  void Reset() override {
    pushed_.clear();
    // applied_ has to be emptied together with the trie reset; otherwise the next Seek would count
    // texts the trie no longer has.
    applied_.clear();
    trie_->Reset();
    results_.clear();
    position_ = 0;
    sought_ = false;
    held_ = false;
  }

 private:
  bool Matches(int category, int language) {
    return CategoryMatches(category, dict_->GetCategory()) &&
           LanguageMatches(language, dict_->GetLanguageId());
  }
  ForwardTokenDictionary* dict_;
  TrieInterface::Iterator* trie_;
  std::vector<std::string> pushed_;
  std::vector<std::string> applied_;
  std::vector<ForwardTokenDictionary::Result> results_;
  size_t position_ = 0;
  bool sought_ = false;
  bool held_ = false;
  bool consumed_ = false;
  HeldCodepoint codepoint_;
};

// An edge kept outside the trie, with the data needed to answer later path, range and score
// queries about it.
struct CodepointEdge {
  HeldCodepoint held;
  int32_t start;
  int32_t end;
  int32_t tag;
  float score;
};

// Results come from two sources: code points filed in codepoints_ under the vertex where their
// edge ends, and keys reported by the trie iterator. After Start the code points ending at that
// vertex come first, followed by at most kMaxResults trie results. The code handles a null trie_,
// in which case code points are still served.
class BFSIterator : public TokenDictionaryBFSIterator {
 public:
  BFSIterator(ForwardTokenDictionary* dict, const TokenDictionaryBFSOptions& options)
      : dict_(dict) {
    TrieInterface::BFSIteratorOptions o;
    o.pass_empty_edges = options.flag_1;
    o.pass_repeated_edges = options.flag_2;
    o.min_weight = 1;
    o.type = 0;
    trie_ = dict->trie()->CreateBFSIterator(o);
  }
  ~BFSIterator() override {
    if (trie_ != nullptr) trie_->Release();
  }

  void Extend(const TokenBFSInputEdge& edge) override {
    if (!CategoryMatches(edge.category, dict_->GetCategory()) ||
        !LanguageMatches(edge.language, dict_->GetLanguageId())) {
      return;
    }
    // A null pointer or a negative length is treated as empty text.
    const absl::string_view text(edge.text, edge.text == nullptr || edge.text_length < 0 ? 0 : edge.text_length);
    const auto& metadata = dict_->metadata();
    if (edge.type == 2 && !metadata.flag_8()) {
      CodepointEdge e;
      e.held.text = std::string(text);
      e.held.language = edge.language;
      e.start = static_cast<int32_t>(edge.start);
      e.end = static_cast<int32_t>(edge.end);
      e.tag = edge.tag;
      e.score = edge.score;
      codepoints_[e.end].push_back(e);
      return;
    }
    if (trie_ == nullptr) return;
    // Text equal to string_2 is replaced by one edge for each entry of string_3. The alternatives
    // go in as stored, without Normalize, and the text itself is not added.
    if (metadata.has_string_2() && text == metadata.string_2()) {
      for (const std::string& alternative : metadata.string_3()) {
        BFSInputEdge copy = edge;
        copy.text = alternative.data();
        copy.text_length = static_cast<int32_t>(alternative.size());
        trie_->AddEdge(copy);
      }
      return;
    }
    const std::string normalized = dict_->Normalize(text);
    BFSInputEdge copy = edge;
    copy.text = normalized.data();
    copy.text_length = static_cast<int32_t>(normalized.size());
    trie_->AddEdge(copy);
  }
  void Start(int vertex) override {
    started_ = vertex;
    results_.clear();
    position_ = 0;
    list_position_ = 0;
    auto it = codepoints_.find(vertex);
    // The pointer refers to a vector inside codepoints_. A std::map keeps its elements in place
    // when others are added, and entries are reached by position, so later Extend calls do not
    // invalidate it. Only erasing does, which Truncate handles.
    list_ = it == codepoints_.end() ? nullptr : &it->second;
    // The code point list is set before this return, so it is available even if the trie has
    // nothing at the vertex.
    if (trie_ == nullptr || vertex < 0 || !trie_->Seek(static_cast<uint32_t>(vertex))) return;
    for (; !trie_->IsDone(); trie_->Next()) {
      int node = 0;
      std::string key;
      uint32_t id = 0;
      if (trie_->GetNodeId(&node) && trie_->GetKey(&key) && trie_->GetResultId(&id)) {
        dict_->AddResults(node, static_cast<uint32_t>(key.size()), id, &results_);
      }
    }
    ForwardTokenDictionary::SortResults(&results_);
  }
  void Truncate(int vertex) override {
    if (trie_ != nullptr && vertex >= 0) trie_->Truncate(static_cast<uint32_t>(vertex));
    // If the vertex being read is among those removed, list_ would point into an erased vector, so
    // it is cleared before the erase. Truncate(3) drops code points ending at 3 or later and
    // leaves a reading at vertex 2 intact.
    if (started_ >= vertex) {
      started_ = -1;
      results_.clear();
      list_ = nullptr;
    }
    codepoints_.erase(codepoints_.lower_bound(vertex), codepoints_.end());
  }
  // Trie results use their 32-bit result id, so their upper half is 0. Code points set bit 32 and
  // add the list position from bit 16 and the vertex in the low 16 bits: position 2 at vertex 5
  // gives 0x100020005. EdgeOf takes this apart again.
  bool GetNodeId(uint64_t* out) override {
    if (IsDone() || out == nullptr) return false;
    if (InList()) {
      *out = (uint64_t{1} << 32) | (static_cast<uint64_t>(list_position_) << 16) |
             static_cast<uint32_t>(started_ & 0xFFFF);
    } else {
      *out = results_[position_].result_id;
    }
    return true;
  }
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    if (out == nullptr) return false;
    if (const CodepointEdge* e = EdgeOf(node)) {
      out->assign(1, {e->end, e->tag});
      return true;
    }
    // A code point id whose edge has been truncated also arrives here. Without the check,
    // narrowing it to 32 bits would turn it into the id of some trie result.
    if ((node >> 32) != 0 || trie_ == nullptr) return false;
    std::vector<std::pair<uint32_t, int32_t>> path;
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
    if (InList()) return CodepointToken(dict_, (*list_)[list_position_].held, out);
    return ResultToken(dict_, results_[position_], out);
  }
  float GetScore() override {
    if (IsDone() || InList() || !dict_->metadata().flag_11()) return 0.0f;
    const auto& r = results_[position_];
    return dict_->KeyLengthScore(r.index, r.key_length);
  }
  void Next() override {
    // The code point list is used up first, and position_ starts to move only after that.
    if (InList()) {
      ++list_position_;
    } else if (position_ < results_.size()) {
      ++position_;
    }
  }
  bool IsDone() override {
    return !InList() &&
           (position_ >= results_.size() || position_ >= ForwardTokenDictionary::kMaxResults);
  }
  void SetPruner(BFSPrunerInterface* pruner) override {
    if (trie_ != nullptr) trie_->SetPruner(pruner);
  }

 private:
  bool InList() const { return list_ != nullptr && list_position_ < list_->size(); }
  const CodepointEdge* EdgeOf(uint64_t node) const {
    if ((node >> 32) != 1) return nullptr;
    auto it = codepoints_.find(static_cast<int32_t>(node & 0xFFFF));
    const size_t position = (node >> 16) & 0xFFFF;
    // The id may be older than a Truncate, so both the vertex and the position are checked before
    // use.
    if (it == codepoints_.end() || position >= it->second.size()) return nullptr;
    return &it->second[position];
  }

  ForwardTokenDictionary* dict_;
  TrieInterface::BFSIterator* trie_ = nullptr;
  std::map<int32_t, std::vector<CodepointEdge>> codepoints_;
  int started_ = -1;
  const std::vector<CodepointEdge>* list_ = nullptr;
  size_t list_position_ = 0;
  std::vector<ForwardTokenDictionary::Result> results_;
  size_t position_ = 0;
};

}  // namespace

// Presents the trie with one byte per node, although a trie edge may carry a label of several
// bytes. A position inside a label has no trie node of its own, so the node id packs three values:
// the trie node in bits 0 to 31, the label length in bits 32 to 47 and the position within the
// label in bits 48 to 63. The root has label length 0.
class ForwardTokenDictionary::TraversableLexiconImpl : public keyboard::decoder::LexiconInterface {
 public:
  explicit TraversableLexiconImpl(ForwardTokenDictionary* dict) : dict_(dict) {
    if (dict->metadata().flag_9()) {
      encoding_.reset(new UnicodeBlockEncoding(false));
      if (!encoding_->Init(dict->GetLanguageId())) {
        LOG(ERROR) << "Failed to initialize UnicodeBlockEncoding for language: "
                   << dict->GetLanguageId();
        // Without the encoding the lexicon still works, but shows the stored bytes as they are.
        encoding_.reset();
      }
    }
    dict->trie()->GetRootNodeId(&root_);
  }

  keyboard::decoder::LexiconNode GetRoot() const override {
    keyboard::decoder::LexiconNode node;
    node.label = 0;
    node.id = static_cast<uint32_t>(root_);
    return node;
  }
  std::string GetNodeString(const keyboard::decoder::LexiconNode& node) const override {
    std::string text;
    if (!dict_->trie()->GetNodeText(TrieNode(node), &text)) return std::string();
    // Cut inside the edge label at the position reached.
    const uint32_t length = LabelLength(node);
    // The node text is taken to the end of the label. At position 1 of a 5-byte label, 5 - 1 - 1 =
    // 3 bytes are removed.
    const uint32_t position = Position(node);
    if (length > 0 && position + 1 < length && text.size() >= length - position - 1) {
      text.resize(text.size() - (length - position - 1));
    }
    if (encoding_ != nullptr) {
      std::string decoded;
      if (encoding_->Decode(text.data(), static_cast<int>(text.size()), &decoded)) return decoded;
    }
    return text;
  }
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override {
    const uint32_t length = LabelLength(node);
    const uint32_t position = Position(node);
    // Inside a label there is exactly one way on. For the label "ing" at position 0, the child is
    // 'n' with the same trie node and position 1. From the last byte the real trie children
    // follow, each entered at position 0.
    if (position + 1 < length) {
      std::string label;
      if (!dict_->trie()->GetNodeLabel(TrieNode(node), &label) || label.size() != length) return;
      children->push_back(Make(static_cast<unsigned char>(label[position + 1]), TrieNode(node),
                               length, position + 1));
      return;
    }
    std::vector<std::string> labels;
    std::vector<uint32_t> nodes;
    if (!dict_->trie()->GetChildren(TrieNode(node), &labels, &nodes)) return;
    for (size_t i = 0; i < labels.size() && i < nodes.size(); ++i) {
      // The id has 16 bits for the label length, so longer labels cannot be represented and are
      // left out.
      if (labels[i].empty() || labels[i].size() > 0xFFFF) continue;
      children->push_back(Make(static_cast<unsigned char>(labels[i][0]), nodes[i],
                               static_cast<uint32_t>(labels[i].size()), 0));
    }
  }
  bool GetTerminalValue(const keyboard::decoder::LexiconNode& node, float* value) const override {
    // A key can end only where its label ends, so positions before the last byte are not terminal.
    if (Position(node) + 1 < LabelLength(node)) return false;
    int key_id = 0;
    if (!dict_->trie()->GetNodeKeyId(TrieNode(node), &key_id)) return false;
    uint32_t index = static_cast<uint32_t>(key_id);
    MemoryChunk stored;
    if (dict_->trie()->value_size() == 4 && dict_->trie()->GetValue(key_id, 0, &stored) &&
        stored.size() >= 4) {
      uint32_t range;
      std::memcpy(&range, stored.data(), 4);
      // Of a stored token range, the first index alone decides whether the node is terminal and
      // which score it has.
      index = range & 0xFFFF;
    }
    if (index >= dict_->token_count() || (dict_->TokenId(index) & kInitialTokenBit) != 0) {
      return false;
    }
    *value = dict_->metadata().flag_5() ? dict_->UnigramScore(index) : 0.0f;
    return true;
  }
  bool GetPrefixLogProb(const keyboard::decoder::LexiconNode& node, float* value) const override {
    *value = 0.0f;
    // Every position within a label reports the score of the same trie node. When there is none,
    // *value stays 0.
    return dict_->PrefixScore(TrieNode(node), value);
  }
  bool HasPrefixLogProbs() const override { return dict_->has_prefix_scores(); }
  bool HasCodepointLabels() const override { return true; }

 private:
  static int TrieNode(const keyboard::decoder::LexiconNode& node) {
    return static_cast<int>(static_cast<uint64_t>(node.id) & 0xFFFFFFFFu);
  }
  static uint32_t LabelLength(const keyboard::decoder::LexiconNode& node) {
    return (static_cast<uint64_t>(node.id) >> 32) & 0xFFFF;
  }
  static uint32_t Position(const keyboard::decoder::LexiconNode& node) {
    return (static_cast<uint64_t>(node.id) >> 48) & 0xFFFF;
  }
  keyboard::decoder::LexiconNode Make(unsigned char byte, uint32_t trie_node, uint32_t length,
                                      uint32_t position) const {
    keyboard::decoder::LexiconNode node;
    node.label = byte;
    // Bytes below 0x80 are their own label. With an encoding, higher bytes are decoded to a code
    // point, and a byte that fails to decode keeps its raw value.
    if (encoding_ != nullptr && byte >= 0x80) {
      const char c = static_cast<char>(byte);
      std::string decoded;
      if (encoding_->Decode(&c, 1, &decoded)) {
        node.label = FirstCodepoint(decoded.data(), static_cast<int>(decoded.size()));
      }
    }
    node.id = static_cast<int64_t>(static_cast<uint64_t>(trie_node) |
                                   (static_cast<uint64_t>(length) << 32) |
                                   (static_cast<uint64_t>(position) << 48));
    return node;
  }

  ForwardTokenDictionary* dict_;
  std::unique_ptr<TokenEncodingInterface> encoding_;
  int root_ = 0;
};

ForwardTokenDictionary::ForwardTokenDictionary() = default;
ForwardTokenDictionary::~ForwardTokenDictionary() = default;

// Reads the parts in the order Save writes them: trie, metadata, five tables, optional encoding,
// prefix scores. Everything goes into locals first, so an error at any stage leaves a previously
// loaded dictionary unchanged.
util::StatusOr<size_t> ForwardTokenDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                   const std::string& /*params*/) {
  std::unique_ptr<MarisaTrie> trie(new MarisaTrie());
  uint32_t cursor = trie->Load(chunk);
  // Values of 4 bytes hold a token range for each key. With size 0 there are none, and the key id
  // itself is the token index.
  if (cursor == 0 || (trie->value_size() != 0 && trie->value_size() != 4) ||
      cursor + PaddingOf(cursor, 8) > chunk.size()) {
    return Error("Failed to load the underlying trie.");
  }
  cursor += static_cast<uint32_t>(PaddingOf(cursor, 8));
  std::string bytes;
  proto::ForwardTokenDictionaryMetaData metadata;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) ||
      !metadata.ParseFromString(bytes) || metadata.int_1() < 0 || metadata.int_1() > 7 ||
      metadata.int_4() < 0 || metadata.int_4() > 0x7FFF) {
    return Error("Failed to load the meta data.");
  }
  FlatVector<32u> ids, scores, meta, codes, nodes;
  if (!LoadVector(chunk, &cursor, &ids)) return Error("Failed to load the token IDs table.");
  // This table and the next three must match ids in length, since one index is used for all of
  // them.
  if (!LoadVector(chunk, &cursor, &scores) || scores.size() != ids.size()) {
    return Error("Failed to load the token scores table.");
  }
  if (!LoadVector(chunk, &cursor, &meta) || meta.size() != ids.size()) {
    return Error("Failed to load the token meta table.");
  }
  if (!LoadVector(chunk, &cursor, &codes) || codes.size() != ids.size()) {
    return Error("Failed to load the token codes table.");
  }
  if (!LoadVector(chunk, &cursor, &nodes) || nodes.size() != ids.size()) {
    return Error("Failed to load the token node ids table.");
  }
  std::unique_ptr<TokenEncodingInterface> encoding;
  if (metadata.encode_type() == proto::ForwardTokenDictionaryMetaData::CUSTOM_ENCODING) {
    size_t position = cursor;
    encoding.reset(LoadTokenEncoding(chunk, 8, &position));
    if (encoding == nullptr) return Error("Failed to load the custom token encoding.");
    cursor = static_cast<uint32_t>(position);
  }
  MemoryChunk prefix;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &prefix)) {
    return Error("Failed to read prefix scores table.");
  }
  metadata_.Swap(&metadata);
  trie_ = std::move(trie);
  ids_ = ids;
  scores_ = scores;
  meta_ = meta;
  codes_ = codes;
  nodes_ = nodes;
  encoding_ = std::move(encoding);
  prefix_ = prefix;
  // Set before the lookup below, because CreateBFSIterator returns null on a dictionary that is
  // not loaded. It also returns null with flag_9 set, hence the condition on that flag.
  loaded_ = true;
  empty_text_token_ = 0;
  if (!metadata_.string_10().empty() && !metadata_.flag_9()) {
    std::unique_ptr<TokenDictionaryBFSIterator> it(CreateBFSIterator());
    TokenBFSInputEdge edge;
    edge.start = 0;
    edge.end = 1;
    edge.text = metadata_.string_10().data();
    edge.text_length = static_cast<int32_t>(metadata_.string_10().size());
    edge.weight = 1;
    it->Extend(edge);
    // The single edge runs from vertex 0 to vertex 1, so matches for string_10 are read at vertex
    // 1. The first one becomes empty_text_token_, and 0 means that none was found.
    it->Start(1);
    TokenInfo token;
    if (!it->IsDone() && it->GetToken(&token)) empty_text_token_ = token.id;
  }
  // The cursor may have moved past trailing padding that the chunk lacks, so the result is limited
  // to the chunk size.
  return static_cast<size_t>(cursor > chunk.size() ? chunk.size() : cursor);
}

// Writes in the order LoadFromMemoryChunk expects, each part padded to 8 bytes. A failure partway
// leaves the parts already written in the output.
bool ForwardTokenDictionary::Save(StoragePersisterInterface* out) {
  if (!loaded_ || out == nullptr || !trie_->Write(out)) return false;
  static const char kZeros[8] = {0};
  const uint64_t pad = PaddingOf(trie_->GetSerializedSize(), 8);
  if (pad != 0 && !out->Write(kZeros, static_cast<int32_t>(pad))) return false;
  const std::string metadata = metadata_.SerializeAsString();
  if (!WriteLengthPrefixedString(metadata.data(), static_cast<uint32_t>(metadata.size()), 8, out) ||
      !ids_.Write(out) || !scores_.Write(out) || !meta_.Write(out) || !codes_.Write(out) ||
      !nodes_.Write(out)) {
    return false;
  }
  if (encoding_ != nullptr) {
    // The class name precedes the encoding's own data, so a change of name changes the image.
    const std::string name = encoding_->GetClassName();
    if (!WriteLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()), 8, out) ||
        !encoding_->Save(out)) {
      return false;
    }
    const uint64_t encoding_pad = PaddingOf(encoding_->GetSerializedSize(), 8);
    if (encoding_pad != 0 && !out->Write(kZeros, static_cast<int32_t>(encoding_pad))) return false;
  }
  return WriteSizedMemoryChunk(prefix_, 8, out);
}

// Must agree with Save part by part. A length-prefixed string counts 4 bytes for its length before
// padding: a 10-byte class name takes 14, padded to 16. The prefix scores add 8 bytes on top of
// their data and padding.
size_t ForwardTokenDictionary::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t trie = trie_->GetSerializedSize();
  const uint64_t record = 4 + metadata_.ByteSizeLong();
  uint64_t total = trie + PaddingOf(trie, 8) + record + PaddingOf(record, 8) +
                   ids_.GetSerializedSize() + scores_.GetSerializedSize() +
                   meta_.GetSerializedSize() + codes_.GetSerializedSize() +
                   nodes_.GetSerializedSize();
  if (encoding_ != nullptr) {
    const uint64_t name = 4 + encoding_->GetClassName().size();
    const uint64_t payload = encoding_->GetSerializedSize();
    total += name + PaddingOf(name, 8) + payload + PaddingOf(payload, 8);
  }
  return total + 8 + prefix_.size() + PaddingOf(prefix_.size(), 8);
}

std::string ForwardTokenDictionary::Normalize(absl::string_view text) const {
  // Lowercasing touches ASCII letters only, so other UTF-8 bytes pass through unchanged.
  return metadata_.flag_7() ? std::string(text) : absl::AsciiStrToLower(text);
}

float ForwardTokenDictionary::UnigramScore(uint32_t index) const {
  static const UniformQuantizer* const quantizer = new UniformQuantizer();
  const uint32_t level = scores_.Get(index);
  // Stored levels above 255 all count as 256, so 300 and 256 score alike.
  return -quantizer->Level(static_cast<int>(level > 255 ? 256 : level));
}

float ForwardTokenDictionary::KeyLengthScore(uint32_t index, uint32_t key_length) const {
  return meta_.Get(index) == key_length ? kLogOfNine10ths : kLogOfOne10th;
}

// Appends one entry for each token behind a key. A stored value holds the first index in its low
// 16 bits and the index after the last in its high 16 bits: 0x00050002 stands for 2, 3 and 4. The
// end is limited to the table size, so a range reaching too far is cut short and a begin past the
// end adds nothing.
void ForwardTokenDictionary::AddResults(int key_id, uint32_t key_length, uint32_t result_id,
                                        std::vector<Result>* out) const {
  uint32_t begin = static_cast<uint32_t>(key_id);
  uint32_t end = begin + 1;
  MemoryChunk stored;
  if (trie_->value_size() == 4 && trie_->GetValue(key_id, 0, &stored) && stored.size() >= 4) {
    uint32_t range;
    std::memcpy(&range, stored.data(), 4);
    begin = range & 0xFFFF;
    end = range >> 16;
  }
  // Ranges and node ids are checked against the tables.
  end = std::min(end, ids_.size());
  for (uint32_t index = begin; index < end; ++index) {
    float score = metadata_.flag_5() ? UnigramScore(index) : 0.0f;
    if (metadata_.flag_11()) score += KeyLengthScore(index, key_length);
    out->push_back({index, key_length, score, result_id});
  }
}

// Small lists keep the order in which they were found. Longer ones get their best kMaxResults
// entries moved to the front in descending score, while the remainder stays unordered.
void ForwardTokenDictionary::SortResults(std::vector<Result>* results) {
  if (results->size() <= kMaxResults) return;
  std::partial_sort(results->begin(), results->begin() + kMaxResults, results->end(),
                    [](const Result& a, const Result& b) { return a.score > b.score; });
}

bool ForwardTokenDictionary::PrefixScore(uint32_t node, float* score) const {
  if (node >= prefix_.size()) return false;
  static const UniformQuantizer* const quantizer = new UniformQuantizer();
  *score = -quantizer->Level(static_cast<unsigned char>(prefix_.data()[node]));
  return true;
}

TokenDictionaryIterator* ForwardTokenDictionary::CreateIterator() {
  if (!loaded_) return nullptr;
  if (metadata_.flag_9()) {
    LOG(ERROR) << "Only traverse operation is allowed on token dictionary "
               << "with encoded token trie";
    return nullptr;
  }
  return new Iterator(this);
}

TokenDictionaryBFSIterator* ForwardTokenDictionary::CreateBFSIterator() {
  return CreateBFSIterator(TokenDictionaryBFSOptions());
}

TokenDictionaryBFSIterator* ForwardTokenDictionary::CreateBFSIterator(
    const TokenDictionaryBFSOptions& options) {
  if (!loaded_) return nullptr;
  if (metadata_.flag_9()) {
    LOG(ERROR) << "Only traverse operation is allowed on token dictionary "
               << "with encoded token trie";
    return nullptr;
  }
  return new BFSIterator(this, options);
}

// Checks that the root can be found before constructing, because the constructor fetches it again
// without looking at the result.
keyboard::decoder::LexiconInterface* ForwardTokenDictionary::CreateTraversableLexicon() {
  int root = 0;
  if (!loaded_ || !trie_->GetRootNodeId(&root)) return nullptr;
  return new TraversableLexiconImpl(this);
}

bool ForwardTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  if (!loaded_ || out == nullptr) return false;
  // Code point tokens carry their value in the id and need no table.
  if (IsCodepointToken(token.id)) {
    *out = CodepointToUtf8(static_cast<int>(token.id & kTokenValueMask));
    return true;
  }
  const uint32_t code = token.id & kTokenValueMask;
  uint32_t lo = 0;
  uint32_t hi = codes_.size();
  // A lower-bound search, which needs codes_ in ascending order. With codes 3, 7, 9 and code 7 it
  // ends at lo = 1, and entry 1 of nodes_ names the trie key. Of equal codes the first is used.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (codes_.Get(mid) < code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= codes_.size() || codes_.Get(lo) != code) return false;
  return trie_->GetKey(static_cast<int>(nodes_.Get(lo)), out);
}

bool ForwardTokenDictionary::FillTokenString(TokenInfo* token) {
  if (!loaded_ || token == nullptr) return false;
  token->text.clear();
  // This token succeeds with empty text, whatever the encode type.
  if (empty_text_token_ != 0 && token->id == empty_text_token_) return true;
  switch (metadata_.encode_type()) {
    case proto::ForwardTokenDictionaryMetaData::VARINT_CODE:
      token->text = PackToken(token->id);
      return true;
    case proto::ForwardTokenDictionaryMetaData::CODE_POINT:
      token->text = CodepointToUtf8(static_cast<int>(token->id & kTokenValueMask));
      return true;
    case proto::ForwardTokenDictionaryMetaData::CUSTOM_ENCODING: {
      std::string text;
      // The custom encoding works on the token's key text, so a token that GetTokenString cannot
      // resolve fails here too.
      if (encoding_ == nullptr || !GetTokenString(*token, &text)) return false;
      return encoding_->Encode(text.data(), static_cast<int>(text.size()), &token->text);
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << metadata_.encode_type();
  return false;
}

// Appends a text and a language for each token read from *position on. With VARINT_CODE or
// CODE_POINT, a failure keeps the tokens read so far and leaves *position at the first one that
// failed. With CUSTOM_ENCODING, nothing is added and *position does not move.
bool ForwardTokenDictionary::Tokenize(int /*category*/, const std::string& packed,
                                      size_t* position, std::vector<std::string>* texts,
                                      std::vector<int>* languages) {
  if (!loaded_ || position == nullptr || texts == nullptr || languages == nullptr) return false;
  if (*position > packed.size()) return false;
  switch (metadata_.encode_type()) {
    case proto::ForwardTokenDictionaryMetaData::VARINT_CODE: {
      uint32_t cursor = static_cast<uint32_t>(*position);
      while (cursor < packed.size()) {
        const uint32_t before = cursor;
        uint32_t v = 0;
        TokenInfo token;
        std::string text;
        if (!ReadVarint32At(packed, &cursor, &v) || !UnpackToken(v, GetCategory(), &token.id) ||
            !GetTokenString(token, &text)) {
          // Reading the varint may already have moved the cursor, so it goes back to the start of
          // the token that could not be resolved.
          cursor = before;
          break;
        }
        texts->push_back(text);
        languages->push_back(GetLanguageId());
      }
      *position = cursor;
      return *position == packed.size();
    }
    case proto::ForwardTokenDictionaryMetaData::CODE_POINT:
      while (*position < packed.size()) {
        int32_t c = 0;
        int n = 0;
        if (!utf8::DecodeIfValid(packed.data() + *position,
                                 static_cast<int>(packed.size() - *position), &c, &n) ||
            n <= 0) {
          return false;
        }
        TokenInfo token;
        token.id = (static_cast<uint32_t>(c) & kTokenValueMask) | CategoryBits(GetCategory());
        std::string text;
        if (!GetTokenString(token, &text)) return false;
        texts->push_back(text);
        languages->push_back(GetLanguageId());
        *position += n;
      }
      return true;
    case proto::ForwardTokenDictionaryMetaData::CUSTOM_ENCODING: {
      const size_t old = texts->size();
      if (encoding_ == nullptr ||
          !encoding_->DecodeList(packed.data() + *position,
                                 static_cast<int>(packed.size() - *position), texts)) {
        // A failed decode may have appended some texts, and these are removed so that texts and
        // languages stay the same length.
        texts->resize(old);
        return false;
      }
      // Adds one language entry for each text just decoded: going from 2 texts to 5 adds 3.
      languages->resize(languages->size() + (texts->size() - old), GetLanguageId());
      *position = packed.size();
      return true;
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << metadata_.encode_type();
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
