/*
 * Loads a vocabulary from a memory image and answers lookups in both directions between words and
 * integer ids. Loading parses into locals and commits them at the end, so lookups meet either a
 * complete table or the empty state set by Clear. In an eight-id table a lookup tries the computed
 * cluster words first; after that the trie's key ids become word ids by adding a fixed start or
 * through a pair of tables, depending on the policy.
 */
#include "quorra/engine/hmm/internal/storage/word_id_table.h"

#include <cstring>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/word_id_table";
// Initialisers at namespace scope run in order of declaration within a source file, so the model
// is registered before its alias.
const auto kRegistration = DataModelRegisterer::Register(
    "WordIDTable", kHeader, &DataModelRegisterer::Construct<WordIDTable>);
const auto kAlias = DataModelRegisterer::RegisterAlias("WordIDTable", kHeader, "WordIDTable");

// sizeof counts the closing zero byte, hence the minus one: 12 characters.
constexpr size_t kClusterPrefixLength = sizeof(WordIDTable::kClusterPrefix) - 1;

util::Status Error(const char* message) {
  return util::InternalError(std::string("[WordIDTable] ") + message);
}

// The whole of [text, text + length) as a decimal int32: an optional '-'
// and digits, nothing else.
bool ParseDecimal(const char* text, size_t length, int64_t* value) {
  size_t i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) ++i;
  // Ten digits are enough for an int32 and cannot overflow int64; an empty string and a lone '-'
  // stop here too. "9999999999" passes this test and fails the range test below.
  if (i == length || length - i > 10) return false;
  int64_t v = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

// Loads a FlatVector from the chunk at *cursor, rounded up to 8 and bounded
// by the chunk.
bool LoadTable(const MemoryChunk& chunk, uint32_t* cursor, FlatVector<32u>* table) {
  const MemoryChunk rest = chunk.GetSubChunk(*cursor, chunk.size() - *cursor);
  const uint32_t used = table->Load(rest);
  if (used == 0) return false;
  // Worked out in 64 bits so that rounding cannot wrap: a cursor of 40 and 13 used bytes give 56.
  // The cursor moves only on success.
  const uint64_t end = uint64_t{*cursor} + (uint64_t{used} + 7) / 8 * 8;
  if (end > chunk.size()) return false;
  *cursor = static_cast<uint32_t>(end);
  return true;
}

}  // namespace

constexpr char WordIDTable::kClusterPrefix[];

WordIDTable::WordIDTable() : WordIDTable(false) {}

WordIDTable::WordIDTable(bool eight_special_ids)
    : special_id_count_(eight_special_ids ? 8 : 6) {
  Clear();
}

WordIDTable::~WordIDTable() = default;

// Resets all eight special ids whatever the table's kind, but keeps special_id_count_, which is
// set at construction.
void WordIDTable::Clear() {
  for (int32_t& id : special_ids_) id = -1;
  word_id_policy_ = 0;
  starting_word_id_ = 0;
  key_count_ = 0;
  trie_.reset();
  word_ids_ = FlatVector<32u>();
  trie_ids_ = FlatVector<32u>();
  chunk_.Reset();
}

util::StatusOr<size_t> WordIDTable::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                        const std::string& /*params*/) {
  // Earlier contents go first, so a failed load leaves an empty table and not the previous one.
  Clear();
  // The image does not say how many special ids it has; the count chosen at construction decides.
  // With six, the flag is at byte 24, the policy at 28, the starting id at 32 and the trie at 40;
  // with eight, each comes 8 bytes later.
  const uint32_t table_bytes = 4 * static_cast<uint32_t>(special_id_count_);
  if (chunk.size() < table_bytes) return Error("chunk doesn't have enough data.");
  int32_t special_ids[8];
  std::memcpy(special_ids, chunk.data(), table_bytes);
  uint32_t cursor = table_bytes;
  int32_t has_word_trie = 0;
  int32_t policy = 0;
  if (!ReadFromBuffer(chunk, 4, &cursor, &has_word_trie)) {
    return Error("Failed to read in the has_word_trie flag.");
  }
  if (!ReadFromBuffer(chunk, 4, &cursor, &policy)) {
    return Error("Failed to read in the word_id_policy.");
  }
  // Lookups know these two policies only.
  if (policy != 0 && policy != 1) return Error("Unsupported word_id_policy.");
  std::unique_ptr<MarisaTrie> trie;
  int64_t starting_word_id = 0;
  FlatVector<32u> word_ids, trie_ids;
  if (has_word_trie != 0) {
    if (!ReadFromBuffer(chunk, 8, &cursor, &starting_word_id)) {
      return Error("Failed to read in the starting_word_id.");
    }
    starting_word_id = static_cast<int32_t>(static_cast<uint32_t>(starting_word_id));
    trie.reset(new MarisaTrie);
    const MemoryChunk rest = chunk.GetSubChunk(cursor, chunk.size() - cursor);
    const uint32_t used = trie->Load(rest);
    const uint64_t end = uint64_t{cursor} + (uint64_t{used} + 7) / 8 * 8;
    if (used == 0 || end > chunk.size()) return Error("Failed to load the word string trie.");
    cursor = static_cast<uint32_t>(end);
    const uint32_t keys = trie->GetKeyCount();
    if (policy == 0) {
      // Every id starting_word_id + key id must be a non-negative int32.
      if (starting_word_id < 0 || starting_word_id + int64_t{keys} > (int64_t{1} << 31)) {
        return Error("Word ids of the trie are out of range.");
      }
    } else {
      // There must be one word id per key. The reverse table may have another length, as it is
      // indexed by word id.
      if (!LoadTable(chunk, &cursor, &word_ids) || word_ids.size() != keys) {
        return Error("Failed to load word id table.");
      }
      if (!LoadTable(chunk, &cursor, &trie_ids)) return Error("Failed to load trie id table.");
      // Entries of width 0 are all 0 (and the size of such a table is not
      // bounded by its bytes). Other entries are checked as they are read.
      if (trie_ids.bit_width() == 0 && trie_ids.size() > 0 && keys == 0) {
        return Error("Failed to load trie id table.");
      }
    }
    key_count_ = keys;
  }
  std::memcpy(special_ids_, special_ids, table_bytes);
  word_id_policy_ = policy;
  starting_word_id_ = static_cast<int32_t>(starting_word_id);
  trie_ = std::move(trie);
  word_ids_ = std::move(word_ids);
  trie_ids_ = std::move(trie_ids);
  chunk_ = chunk;
  logged_bad_trie_id_.store(false, std::memory_order_relaxed);
  return size_t{cursor};
}

int WordIDTable::GetSpecialId(int index) const {
  if (index < 0 || index >= special_id_count_) return -1;
  return special_ids_[index];
}

int WordIDTable::WordToId(const char* bytes, int length) const {
  if (bytes == nullptr || length < 0) return special_ids_[3];
  const size_t size = static_cast<size_t>(length);
  if (special_id_count_ == 8 && size >= kClusterPrefixLength &&
      std::memcmp(bytes, kClusterPrefix, kClusterPrefixLength) == 0) {
    int64_t n = 0;
    // With a range of 1000 to 1099, suffix 5 gives 1005, while 100 exceeds the span of 99 and
    // falls through to the trie like a malformed suffix. The span is taken in 64 bits because the
    // ids can be any int32.
    if (ParseDecimal(bytes + kClusterPrefixLength, size - kClusterPrefixLength, &n) && n >= 0 &&
        n <= int64_t{special_ids_[7]} - special_ids_[6]) {
      return static_cast<int>(int64_t{special_ids_[6]} + n);
    }
  }
  int key_id = -1;
  if (trie_ != nullptr && trie_->Find(bytes, length, &key_id) && key_id >= 0) {
    if (word_id_policy_ == 0) return starting_word_id_ + key_id;
    uint32_t id = 0;
    if (word_ids_.Get(static_cast<uint32_t>(key_id), &id)) return static_cast<int>(id);
  }
  return special_ids_[3];
}

bool WordIDTable::IdToWord(int id, std::string* word) const {
  if (word == nullptr) return false;
  if (special_id_count_ == 8 && special_ids_[6] < special_ids_[7] && id >= special_ids_[6] &&
      id <= special_ids_[7]) {
    *word = StringPrintf("%s%lld", kClusterPrefix,
                         static_cast<long long>(int64_t{id} - special_ids_[6]));
    return true;
  }
  if (trie_ == nullptr) return false;
  if (word_id_policy_ == 0) {
    if (id < starting_word_id_) return false;
    return trie_->GetKey(id - starting_word_id_, word);
  }
  // Under policy 1 a special id has no word, whatever the trie id table holds for it. Slots at -1
  // are unset and skipped.
  for (int i = 0; i < special_id_count_; ++i) {
    if (special_ids_[i] != -1 && special_ids_[i] == id) return false;
  }
  uint32_t key_id = 0;
  if (id < 0 || !trie_ids_.Get(static_cast<uint32_t>(id), &key_id)) return false;
  if (key_id >= key_count_) {
    // The exchange lets a single caller log, even when several threads meet bad entries at once;
    // the next successful load clears the flag.
    if (!logged_bad_trie_id_.exchange(true, std::memory_order_relaxed)) {
      LOG(ERROR) << "[WordIDTable] The trie id table names a key the trie does not have.";
    }
    return false;
  }
  return trie_->GetKey(static_cast<int>(key_id), word);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
