/*
 * Loads a quantized back-off n-gram model from one memory image and answers score and next-word
 * queries by walking its trie. LoadFromMemoryChunk reads the pieces in their stored order into a
 * fresh State, checks them against each other, and only then replaces the reader's state and
 * cached fields. ChildWithBackoff is the shared step of the queries: it carries a context node
 * over to the next word's node. The queries do not repeat the load's checks, so a check dropped
 * there removes a bound that they rely on.
 */
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <unordered_set>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/lib/internal/storage_utils.h"
#include "quorra/engine/lib/message_chunk.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/louds_ngram_model_reader";
// These constants exist for their initialisers, which register each class during static
// initialisation. They run top to bottom, so a class is registered before its alias.
const auto kLouds8 = DataModelRegisterer::Register(
    "Louds8NgramModelReader", kHeader, &DataModelRegisterer::Construct<Louds8NgramModelReader>);
const auto kLouds8Alias =
    DataModelRegisterer::RegisterAlias("Louds8NgramModelReader", kHeader, "Louds8NgramModel");
const auto kLouds16 = DataModelRegisterer::Register(
    "Louds16NgramModelReader", kHeader, &DataModelRegisterer::Construct<Louds16NgramModelReader>);
const auto kLouds16Alias =
    DataModelRegisterer::RegisterAlias("Louds16NgramModelReader", kHeader, "Louds16NgramModel");
const auto kCompact = DataModelRegisterer::Register(
    "CompactLoudsNgramModelReader", kHeader,
    &DataModelRegisterer::Construct<CompactLoudsNgramModelReader>);
const auto kCompactAlias = DataModelRegisterer::RegisterAlias(
    "CompactLoudsNgramModelReader", kHeader, "CompactLoudsNgramModel");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[LoudsNgramModelReader] ") + message);
}

// The score of a word that not even the unigrams know.
constexpr float kUnknownScore = -50.0f;

}  // namespace

// Reads through a copy of the cursor, so a refused block leaves the caller's position unchanged.
// For two-byte labels a block of 5 bytes fails, as 5 % 2 is 1, while 6 bytes give 3 labels.
template <typename T>
bool SimpleArray<T>::Load(const MemoryChunk& chunk, uint32_t* cursor) {
  MemoryChunk block;
  uint32_t at = *cursor;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &at, &block) || block.size() % sizeof(T) != 0) {
    return false;
  }
  // The pointer is taken from the member chunk_, which lives as long as this view, and not from
  // the local block.
  chunk_ = block;
  data_ = chunk_.data();
  size_ = block.size() / sizeof(T);
  *cursor = at;
  return true;
}

bool PackedArray::Load(const MemoryChunk& chunk, uint32_t* cursor) {
  // An earlier piece may have left the cursor past the end, and the subtraction below would then
  // wrap to a huge length.
  if (*cursor > chunk.size()) return false;
  const uint32_t used = vector_.Load(chunk.GetSubChunk(*cursor, chunk.size() - *cursor));
  if (used == 0) return false;
  // Rounds up to a multiple of 8, so 13 used bytes advance the cursor by 16. In 32 bits a sum near
  // the top of the range would wrap and point back into earlier pieces.
  const uint64_t end = uint64_t{*cursor} + (uint64_t{used} + 7) / 8 * 8;
  // The last piece's padding may be cut off by the chunk's end.
  *cursor = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
  return true;
}

template <typename Labels>
bool LoudsTrie<Labels>::Load(const MemoryChunk& chunk, uint32_t* cursor) {
  if (!labels_.Load(chunk, cursor)) {
    LOG(ERROR) << "Failed to read edge chunk.";
    return false;
  }
  if (bits_.Load(chunk, cursor) == 0) {
    LOG(ERROR) << "Failed to load bit vector.";
    return false;
  }
  return true;
}

// A binary search that needs the labels of one node's children in ascending order. A label's index
// is its node id, so the position found is the answer. 0 can stand for "none" because the root is
// nobody's child.
template <typename Labels>
uint32_t LoudsTrie<Labels>::Child(uint32_t i, int w) const {
  if (w < 0) return 0;
  uint32_t first, count;
  Children(i, &first, &count);
  // Without children, first + count - 1 would name a label that belongs to another node.
  if (count == 0) return 0;
  const uint32_t wanted = static_cast<uint32_t>(w);
  // Labels are compared as unsigned values of their full width.
  if (wanted > labels_.Get(first + count - 1)) return 0;
  uint32_t lo = first, hi = first + count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t label = labels_.Get(mid);
    if (label == wanted) return mid;
    if (label < wanted) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return 0;
}

// Until a load succeeds, max_word_id_ is -1 and num_nodes_ is 0, so a history lookup starts at the
// root and scores any word as unknown.
template <typename Labels>
LoudsNgramModelReader<Labels>::LoudsNgramModelReader(const char* name)
    : name_(name), state_(new State) {}

template <typename Labels>
LoudsNgramModelReader<Labels>::~LoudsNgramModelReader() = default;

template <typename Labels>
int LoudsNgramModelReader<Labels>::WordToId(const char* bytes, int length) const {
  return state_->table.WordToId(bytes, length);
}

template <typename Labels>
std::string LoudsNgramModelReader<Labels>::IdToWord(int id) const {
  std::string word;
  if (!state_->table.IdToWord(id, &word)) word.clear();
  return word;
}

// Each failed search moves h to a shorter context and charges that context's back-off score. At
// the root no search is needed: word w is node w + 1, so only the id's range is tested.
template <typename Labels>
uint32_t LoudsNgramModelReader<Labels>::ChildWithBackoff(uint32_t h, int w, double* a) const {
  const LoudsTrie<Labels>& trie = state_->trie;
  // Back-off nodes are smaller than their nodes (checked at load): ends.
  while (h != 0) {
    const uint32_t child = trie.Child(h, w);
    if (child != 0) return child;
    if (h <= max_history_node_) *a += BackoffScore(h);
    h = BackoffNode(h);
  }
  return w >= 0 && w <= max_word_id_ ? static_cast<uint32_t>(w) + 1 : 0;
}

template <typename Labels>
float LoudsNgramModelReader<Labels>::LookupNGramWithHistory(uint64_t history, int word,
                                                            uint64_t* new_history,
                                                            int* /*found_order*/) const {
  double a = 0.0;
  const uint32_t c = ChildWithBackoff(HistoryNode(history), word, &a);
  if (c == 0) {
    if (new_history != nullptr) *new_history = 0;
    return static_cast<float>(a + kUnknownScore);
  }
  // A node above max_history_node_ is not a valid history, so its back-off node, the same n-gram
  // without its first word, is handed on instead.
  if (new_history != nullptr) *new_history = c > max_history_node_ ? BackoffNode(c) : c;
  double score = a + NgramScore(c);
  if (penalty_on_ && word == unknown_id_) score += penalty_;
  return static_cast<float>(score);
}

// Walks the context from the root, then scores the last word from the node reached. With order 3
// and n = 5 the walk takes words 2 and 3 and the score is for word 4.
template <typename Labels>
float LoudsNgramModelReader<Labels>::LookupNGram(const int* words, int n, uint64_t* new_history,
                                                 int* found_order) const {
  if (words == nullptr || n <= 0) {
    if (found_order != nullptr) *found_order = 0;
    if (new_history != nullptr) *new_history = 0;
    return 0.0f;
  }
  uint32_t node = 0;
  // Back-offs met while placing the context are no part of the last word's score, so their sum is
  // thrown away.
  double dropped = 0.0;
  for (int i = std::max(0, n - order_); i <= n - 2; ++i) {
    node = ChildWithBackoff(node, words[i], &dropped);
  }
  return LookupNGramWithHistory(node, words[n - 1], new_history, found_order);
}

template <typename Labels>
bool LoudsNgramModelReader<Labels>::FindHistory(uint64_t /*history*/, int* /*words*/,
                                                int* /*count*/) const {
  LOG(ERROR) << "FindHistory is not implemented.";
  return false;
}

template <typename Labels>
uint64_t LoudsNgramModelReader<Labels>::GetHistoryFromNGram(const int* /*words*/,
                                                           int /*n*/) const {
  LOG(ERROR) << "GetHistoryFromNGram is not implemented.";
  return 0;
}

template <typename Labels>
void LoudsNgramModelReader<Labels>::SetMaxOrder(int /*order*/) {
  LOG(ERROR) << "SetMaxOrder is not implemented.";
}

// Collects the k best continuations of the context, starting at its longest known form and then
// backing off. The outputs are cleared before the arguments are tested, so a refused call leaves
// them empty. Unigrams are not offered, because the loop ends at the root.
template <typename Labels>
void LoudsNgramModelReader<Labels>::LookupNGramNextWordsContinuedBackoff(
    const int* context, int n, int k, int* count, std::vector<int>* words,
    std::vector<float>* scores, std::vector<int>* orders) const {
  if (count != nullptr) *count = 0;
  if (words != nullptr) words->clear();
  if (scores != nullptr) scores->clear();
  if (orders != nullptr) orders->clear();
  if (k <= 0 || count == nullptr || words == nullptr || scores == nullptr) return;
  uint32_t node = 0;
  double dropped = 0.0;
  if (context != nullptr) {
    for (int i = std::max(0, n - (order_ - 1)); i < n; ++i) {
      node = ChildWithBackoff(node, context[i], &dropped);
    }
  }
  using Candidate = std::pair<float, int>;
  // The smallest score sits on top, so the worst candidate is the one dropped when a better word
  // arrives.
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
  std::unordered_set<uint32_t> seen;
  double a = 0.0;
  const LoudsTrie<Labels>& trie = state_->trie;
  // The limit is tested between nodes, so all the children of a node compete even when they alone
  // exceed k.
  while (seen.size() < static_cast<size_t>(k) && node != 0) {
    uint32_t first, children;
    trie.Children(node, &first, &children);
    for (uint32_t d = first; d < first + children; ++d) {
      const uint32_t word = trie.labels().Get(d);
      // A word found under a longer context keeps that score; the shorter context's entry for it
      // must not compete.
      if (!seen.insert(word).second) continue;
      const float score = static_cast<float>(a + NgramScore(d));
      if (heap.size() < static_cast<size_t>(k) || score >= heap.top().first) {
        heap.emplace(score, static_cast<int>(word));
        if (heap.size() > static_cast<size_t>(k)) heap.pop();
      }
    }
    // The back-off score is added after this node's children are scored, as it applies only to
    // words reached through shorter contexts.
    a += BackoffScore(node);
    node = BackoffNode(node);
  }
  // Popping the heap yields the lowest score first, so the best word is the last element.
  while (!heap.empty()) {
    scores->push_back(heap.top().first);
    words->push_back(heap.top().second);
    heap.pop();
  }
  if (orders != nullptr) orders->assign(words->size(), 0);
  *count = static_cast<int>(words->size());
}

// Returns the number of bytes used, the word id table included. All reading and checking works on
// the local State, so an error return leaves an earlier model in use.
template <typename Labels>
util::StatusOr<size_t> LoudsNgramModelReader<Labels>::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& params) {
  std::unique_ptr<State> state(new State);
  uint32_t cursor = 0;
  std::string metadata;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &metadata)) {
    return Error("Can't read meta data string.");
  }
  if (!state->metadata.ParseFromString(metadata)) return Error("Parse meta data failed.");
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &state->ngram_codes)) {
    return Error("Failed to read ngram score chunk.");
  }
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &state->backoff_codes)) {
    return Error("Failed to read backoff score chunk.");
  }
  if (!state->trie.Load(chunk, &cursor)) return Error("Failed to read louds trie.");
  if (cursor > chunk.size()) return Error("Failed to read backoff node table.");
  const uint32_t table_bytes =
      state->backoff_nodes.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor));
  if (table_bytes == 0) return Error("Failed to read backoff node table.");
  // The table follows the padded back-off nodes, so unlike a last piece these must have their
  // padding inside the chunk.
  const uint64_t table_start = uint64_t{cursor} + (uint64_t{table_bytes} + 7) / 8 * 8;
  if (table_start > chunk.size()) return Error("Failed to read word id table.");
  cursor = static_cast<uint32_t>(table_start);
  util::StatusOr<size_t> table = state->table.LoadFromMemoryChunk(
      chunk.GetSubChunk(cursor, chunk.size() - cursor), params);
  if (!table.ok()) return Error("Failed to read word id table.");

  // The structure every lookup relies on.
  const proto::LoudsNGramModelMetadata& meta = state->metadata;
  const LoudsTrie<Labels>& trie = state->trie;
  const uint32_t nodes = trie.num_nodes();
  const int max_word_id = state->table.GetSpecialId(0);
  if (meta.int_1() < 1) return Error("The model order is below 1.");
  if (!std::isfinite(meta.float_4())) return Error("The unknown-word penalty is not finite.");
  // Every node owns one 1-bit, and every node plus the super-root owns one 0-bit: 4 nodes take 4
  // ones and 5 zeros. Children() reads Select0(i + 1), so the zero numbered `nodes` must exist.
  if (nodes == 0 || trie.bits().size() - trie.bits().num_1s() != uint64_t{nodes} + 1 ||
      trie.bits().Select0(nodes) == MappedBitVector::kNotFound) {
    return Error("The louds trie's bits do not describe a tree.");
  }
  // Labels, n-gram codes and back-off nodes are indexed by node id and need one entry per node.
  // Back-off codes may be fewer, since BackoffScore gives 0 beyond their end.
  if (trie.labels().size() != nodes || state->ngram_codes.size() != nodes ||
      state->backoff_nodes.size() != nodes || state->backoff_codes.size() > nodes) {
    return Error("The tables do not count the trie's nodes.");
  }
  uint32_t first, unigrams;
  trie.Children(0, &first, &unigrams);
  // ChildWithBackoff computes w + 1 without a search, which holds only if the root has one child
  // per word. -1 is an empty vocabulary, and INT32_MAX is refused because the vocabulary size adds
  // 1.
  if (max_word_id < -1 || max_word_id == INT32_MAX ||
      int64_t{unigrams} != int64_t{max_word_id} + 1) {
    return Error("The root's children are not the vocabulary.");
  }
  // Strictly falling ids rule out cycles, so each back-off walk reaches 0. The root's own entry is
  // skipped because no walk reads it.
  for (uint32_t node = 1; node < nodes; ++node) {
    if (state->backoff_nodes.Get(node) >= node) {
      return Error("A back-off node does not precede its node.");
    }
  }

  state->chunk = chunk;
  // Nothing below can fail, so the state and the fields cached from it change together. The raw
  // code pointers refer to data held by the State and must be taken again whenever it is replaced.
  state_ = std::move(state);
  ngram_codes_ = state_->ngram_codes.data();
  backoff_codes_ = state_->backoff_codes.data();
  num_nodes_ = nodes;
  num_backoff_codes_ = state_->backoff_codes.size();
  order_ = meta.int_1();
  max_history_node_ = meta.int_2();
  penalty_on_ = meta.flag_3();
  penalty_ = meta.float_4();
  max_word_id_ = max_word_id;
  unknown_id_ = state_->table.GetSpecialId(3);
  excluded_id_ = state_->table.GetSpecialId(4);
  const int start = state_->table.GetSpecialId(1);
  // The start word's unigram node: id 0 gives history 1. A start id outside the vocabulary gives
  // the empty history.
  sentence_start_history_ = start >= 0 && start <= max_word_id_ ? uint64_t(start) + 1 : 0;
  return size_t{cursor} + table.value();
}

template <typename Labels>
util::Status LoudsNgramModelReader<Labels>::LoadFromFile(const std::string& path,
                                                         const std::string& params) {
  MemoryChunk chunk;
  if (!LoadMemoryChunkFromFile(path, &chunk)) {
    return util::InternalError("[LoudsNgramModelReader] Create memory chunk failed.");
  }
  util::StatusOr<size_t> loaded = LoadFromMemoryChunk(chunk, params);
  if (!loaded.ok()) return loaded.status();
  return util::Status();
}

// The member definitions are in this file and the header declares these instantiations extern, so
// a new label storage needs a line here to link.
template class LoudsNgramModelReader<SimpleArray<uint8_t>>;
template class LoudsNgramModelReader<SimpleArray<uint16_t>>;
template class LoudsNgramModelReader<PackedArray>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
