/*
 * Loads a trie image in two stages and answers key lookups, node walks and iterators from it. Load
 * reads the sizes and the key count and keeps the chunks; the first query that calls Ready runs
 * CheckAndMap once, which fills trie_ and walker_ or leaves them empty. Exact searches and walks
 * go through walker_, prefix searches and reverse lookups through trie_, and values are read from
 * a table indexed by key id. Iterators hold their own agent and search state, while the trie's own
 * lookups share one agent per thread.
 */
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"

#include <cstring>
#include <utility>

#include "base/byte_reader.h"
#include "base/logging.h"
#include "inputmethod/keyboard/decoder/lm/prefixsearch/marisa_trie_check.h"
#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"
#include "marisa/agent.h"
#include "quorra/engine/hmm/internal/storage/bfs_trie_iterator_base.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr uint32_t kAlign = 8;
// marisa's header text with its NUL.
constexpr size_t kMarisaHeaderSize = 16;

// Round8(13) is 16 and Round8(16) stays 16. The sum would wrap close to the 64-bit limit, but the
// callers pass 32-bit chunk sizes.
uint64_t Round8(uint64_t n) { return (n + 7) / 8 * 8; }

// Scratch space for lookups that the trie's const queries make; one per
// thread, so that a trie can be read from several threads.
marisa::Agent* ScratchAgent() {
  // The agent keeps its last result until the next lookup on the same thread, so callers copy what
  // they need out of it at once.
  thread_local marisa::Agent agent;
  return &agent;
}

// The 0 is the failure value of Load, which returns it directly; CheckAndMap uses the call just
// for the log line.
uint32_t LoadFailure(const std::string& why) {
  LOG(ERROR) << "[MarisaTrie] " << why;
  return 0;
}

// Beyond the structure check, the first trie of the image must carry the
// select indexes that reverse lookups and node walks use: select0 and select1
// on its LOUDS bits, select1 on its terminal flags.
bool CheckSelectIndexes(const uint8_t* data, size_t size, std::string* error) {
  // Needs at least kMarisaHeaderSize bytes, or the subtraction wraps; Load has compared the header
  // by then. The two vectors must be read in this order, as the reader moves forward through the
  // image.
  keyboard::lm::louds::PieceReader reader(data + kMarisaHeaderSize, size - kMarisaHeaderSize);
  keyboard::lm::louds::MappedBitVector louds, terminals;
  if (!reader.ReadBitVector("LOUDS",
                            keyboard::lm::louds::kNeedsSelect0 | keyboard::lm::louds::kNeedsSelect1,
                            &louds) ||
      !reader.ReadBitVector("terminal flags", keyboard::lm::louds::kNeedsSelect1, &terminals)) {
    *error = reader.error();
    return false;
  }
  return true;
}

// Fifteen characters and the NUL make the 16 bytes of kMarisaHeaderSize, so comparing that many
// bytes covers the NUL too.
constexpr char kMarisaHeader[] = "We love Marisa.";

// Skips a marisa vector piece: u64 byte count, the bytes, zero bytes up to 8.
bool SkipVector(ByteReader* reader) {
  // The count is compared with the remaining bytes before it is narrowed to size_t. For 13 bytes
  // the padding is (8 - 5) % 8 = 3; for 16 the outer remainder turns 8 into 0.
  uint64_t bytes = 0;
  return reader->ReadU64LE(&bytes) && bytes <= reader->remaining() &&
         reader->Skip(static_cast<size_t>(bytes)) &&
         reader->Skip(static_cast<size_t>((8 - bytes % 8) % 8));
}

// The key count that marisa reports: the count of 1-bits recorded in the
// header of the first trie's terminal flags, which follow its LOUDS bit
// vector (units, size, count, three indexes). Only these headers are read.
bool ReadKeyCount(const uint8_t* data, size_t size, uint64_t* keys) {
  // Four vectors are skipped after the first size and count: the three LOUDS indexes and then the
  // units of the terminal flags. The second pair of reads overwrites the LOUDS numbers, so ones
  // ends up as the key count. More ones than bits is refused.
  ByteReader reader(data, size);
  uint32_t bits = 0, ones = 0;
  if (!reader.Skip(kMarisaHeaderSize) || !SkipVector(&reader) || !reader.ReadU32LE(&bits) ||
      !reader.ReadU32LE(&ones) || !SkipVector(&reader) || !SkipVector(&reader) ||
      !SkipVector(&reader) || !SkipVector(&reader) || !reader.ReadU32LE(&bits) ||
      !reader.ReadU32LE(&ones) || ones > bits) {
    return false;
  }
  *keys = ones;
  return true;
}

// The structure check of a whole marisa image; false with the reason.
bool CheckImage(const uint8_t* bytes, size_t size, size_t* checked_size, std::string* error) {
  // The select indexes are read only after the structure check has passed, and whichever step
  // fails supplies the error text.
  return keyboard::decoder::CheckMarisaTrie(bytes, size, checked_size, error) &&
         CheckSelectIndexes(bytes, size, error);
}

}  // namespace

MarisaTrie::MarisaTrie() = default;

// Members are initialized in the order the class declares them, so key_count_ and usable_ read the
// trie parameter before trie_ moves it away; keep that order in the class. With usable_ already
// true, the first Ready skips CheckAndMap. A null trie gives an object that is not loaded.
MarisaTrie::MarisaTrie(const MemoryChunk& image, std::unique_ptr<marisa::Trie> trie,
                       const MemoryChunk& values, uint64_t value_size)
    : loaded_(trie != nullptr),
      image_(image),
      key_count_(trie != nullptr ? trie->num_keys() : 0),
      usable_(trie != nullptr),
      trie_(trie != nullptr ? std::move(trie) : std::make_unique<marisa::Trie>()),
      values_(values),
      value_size_(value_size) {
  if (usable_) walker_ = MarisaTrieWalker(*trie_);
}

MarisaTrie::~MarisaTrie() = default;

// Returns the bytes consumed, padding included, or 0 on failure. Members are assigned only after
// the last test, so a failed load leaves the earlier trie in use.
uint32_t MarisaTrie::Load(const MemoryChunk& chunk) {
  // marisa reads its 32- and 64-bit fields in place.
  if (chunk.data() == nullptr || reinterpret_cast<uintptr_t>(chunk.data()) % kAlign != 0) {
    return LoadFailure("the image is not aligned to 8 bytes");
  }
  uint32_t cursor = 0;
  uint64_t image_size = 0, value_size = 0;
  if (!ReadFromBuffer(chunk, 8, &cursor, &image_size) ||
      !ReadFromBuffer(chunk, 8, &cursor, &value_size)) {
    return LoadFailure("chunk doesn't have enough data for the header");
  }
  // Tested before the cast to 32 bits below, which would turn a size of 2^32 + 16 into 16.
  if (image_size >> 32 != 0) return LoadFailure("marisa image of 4 GiB or more");
  MemoryChunk image;
  if (!ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(image_size), kAlign, &cursor, &image) ||
      image.data() == nullptr) {
    return LoadFailure("chunk doesn't have enough data for the marisa image");
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
  uint64_t key_count = 0;
  // The size test comes first so that memcmp stays inside the image. ReadKeyCount skips these 16
  // bytes without looking at them, so they are compared here.
  if (image.size() < kMarisaHeaderSize ||
      std::memcmp(bytes, kMarisaHeader, kMarisaHeaderSize) != 0) {
    return LoadFailure("damaged marisa image: no marisa header");
  }
  if (!ReadKeyCount(bytes, image.size(), &key_count)) {
    // Damaged: the whole check says where.
    size_t checked_size = 0;
    // This text stays if the whole check finds nothing to report; the load fails in either case.
    std::string error = "the key count lies outside the image";
    CheckImage(bytes, image.size(), &checked_size, &error);
    return LoadFailure("damaged marisa image: " + error);
  }
  uint64_t values_size = 0;
  // The product may not fit in 64 bits, so overflow is tested before the comparison. The min keeps
  // the subtraction from wrapping if the cursor is past the end: cursor 120 in a 118-byte chunk
  // leaves 0 bytes, not a huge number. Passing this test also makes the 32-bit cast below
  // lossless.
  if (__builtin_mul_overflow(key_count, value_size, &values_size) ||
      values_size > chunk.size() - std::min<uint64_t>(cursor, chunk.size())) {
    return LoadFailure("chunk doesn't have enough data for the values");
  }
  MemoryChunk values;
  // With no keys or a value size of 0 the image has no value block, so nothing is read and the
  // empty chunk is kept.
  if (values_size > 0 &&
      !ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(values_size), kAlign, &cursor,
                              &values)) {
    return LoadFailure("chunk doesn't have enough data for the values");
  }
  if (cursor > chunk.size()) return LoadFailure("chunk lacks the last padding");
  // The new state is taken over as a whole. Clearing usable_ and check_once_ makes the next query
  // check this image instead of reusing the verdict on the previous one. These are plain writes
  // without a lock, so a reload must not overlap with queries.
  image_ = image;
  key_count_ = key_count;
  trie_ = std::make_unique<marisa::Trie>();
  walker_ = MarisaTrieWalker();
  usable_ = false;
  check_once_.store(0);
  values_ = values;
  value_size_ = value_size;
  loaded_ = true;
  return cursor;
}

// Reached until the once flag is done, and whenever nothing is loaded. Threads that arrive
// together wait in CallOnce for the one that checks, then read the same usable_. A trie from the
// builder is usable already, so its call only marks the flag as done.
bool MarisaTrie::ReadySlow() {
  if (!loaded_) return false;
  CallOnce(&check_once_, [this] {
    if (!usable_) CheckAndMap();
  });
  return usable_;
}

// Every early return leaves usable_ false and trie_ empty. As the once flag is done afterwards, a
// damaged image is neither checked nor logged again until another Load.
void MarisaTrie::CheckAndMap() {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image_.data());
  size_t checked_size = 0;
  std::string error;
  if (!CheckImage(bytes, image_.size(), &checked_size, &error)) {
    LoadFailure("damaged marisa image: " + error);
    return;
  }
  // The check reports how many bytes the trie took; extra bytes behind it also count as a
  // mismatch.
  if (checked_size != image_.size()) {
    LoadFailure("marisa image size mismatch");
    return;
  }
  auto trie = std::make_unique<marisa::Trie>();
  // The mapped trie points into image_, so that chunk has to stay alive and unchanged for as long
  // as trie_ is used.
  try {
    trie->map(image_.data(), image_.size());
  } catch (const marisa::Exception& e) {
    LoadFailure(std::string("marisa refused the image: ") + e.what());
    return;
  }
  if (trie->io_size() != image_.size()) {
    LoadFailure("marisa image size mismatch");
    return;
  }
  // The checked terminal flags hold the count read at load.
  if (trie->num_keys() != key_count_) {
    LoadFailure("damaged marisa image: key count mismatch");
    return;
  }
  // Both members are replaced together, since walks use walker_ and key lookups use trie_; usable_
  // is set last, when both are in place.
  trie_ = std::move(trie);
  walker_ = MarisaTrieWalker(*trie_);
  usable_ = true;
}

// With an image of 100 bytes and 10 values of 4 bytes this is 16 + 104 + 40 = 160. The 64-bit sum
// lets callers detect a total beyond 32 bits.
uint64_t MarisaTrie::SerializedSize() const {
  return 16 + Round8(image_.size()) + Round8(values_.size());
}

// The 0 stands for "not loaded" as well as "too large for 32 bits"; Write refuses in the same two
// cases.
uint32_t MarisaTrie::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t size = SerializedSize();
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// The order of the writes must match the order of the reads in Load. Ready is not called, so the
// bytes go out as they were loaded, unchecked. The first failing write ends the chain, and earlier
// parts may already have reached the persister.
bool MarisaTrie::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr || SerializedSize() > UINT32_MAX) return false;
  const uint64_t image_size = image_.size();
  return WriteAligned(&image_size, 8, kAlign, persister) &&
         WriteAligned(&value_size_, 8, kAlign, persister) &&
         WriteMemoryChunkAligned(image_, kAlign, persister) &&
         (values_.size() == 0 || WriteMemoryChunkAligned(values_, kAlign, persister));
}

// Comes from the header count and does not start the check, so it can be nonzero for an image that
// later turns out to be damaged.
uint32_t MarisaTrie::GetKeyCount() {
  return loaded_ ? static_cast<uint32_t>(key_count_) : 0;
}

// Here node_id is a key id from 0 to the key count less one, not a node of GetChildren. A null key
// just asks whether the id exists.
bool MarisaTrie::GetKey(int node_id, std::string* key) {
  if (!Ready() || node_id < 0 || static_cast<size_t>(node_id) >= trie_->num_keys()) return false;
  marisa::Agent* agent = ScratchAgent();
  try {
    agent->set_query(static_cast<size_t>(node_id));
    trie_->reverse_lookup(*agent);
  } catch (const marisa::Exception&) {
    return false;
  }
  if (key != nullptr) key->assign(agent->key().ptr(), agent->key().length());
  return true;
}

// The index is ignored, as a key has one value. With 4-byte values, key 3 takes bytes 12 to 15. A
// null value pointer only asks whether there is a value.
bool MarisaTrie::GetValue(int node_id, int /*index*/, MemoryChunk* value) {
  // A plain table read: it needs no check of the trie.
  if (!loaded_ || node_id < 0 || static_cast<uint64_t>(node_id) >= key_count_ ||
      value_size_ == 0) {
    return false;
  }
  if (value == nullptr) return true;
  // K x V fits the value chunk, whose size is 32-bit.
  return values_.GetSubChunkInto(static_cast<uint32_t>(node_id * value_size_),
                                 static_cast<uint32_t>(value_size_), value);
}

bool MarisaTrie::GetValueWord(int node_id, uint32_t* word) const {
  if (!loaded_ || node_id < 0 || static_cast<uint64_t>(node_id) >= key_count_ ||
      value_size_ < 4) {
    return false;
  }
  // The offset need not be a multiple of 4: with 6-byte values key 1 starts at 6, which is why the
  // word is copied with memcpy. The whole value must fit, although four bytes are used.
  const uint64_t offset = static_cast<uint64_t>(node_id) * value_size_;
  if (offset + value_size_ > values_.size()) return false;
  std::memcpy(word, values_.data() + offset, 4);
  return true;
}

// Uses walker_ directly because it is const and cannot call Ready; the caller has to do that
// first. Text that is merely the beginning of a key gives another outcome than kKey, and so false.
bool MarisaTrie::FindKeyId(const char* key, size_t length, uint32_t* key_id) const {
  TrieSearchStatus to;
  return walker_.Search(TrieSearchStatus(), key, length, ScratchAgent(), &to, key_id) ==
         MarisaTrieWalker::kKey;
}

// A null key is accepted for length 0. node_id is written only when the key is found.
bool MarisaTrie::Find(const char* key, int length, int* node_id) {
  if (!Ready() || length < 0 || (length > 0 && key == nullptr)) return false;
  uint32_t id = 0;
  if (!FindKeyId(key, static_cast<size_t>(length), &id)) return false;
  if (node_id != nullptr) *node_id = static_cast<int>(id);
  return true;
}

// Node 0 is the root, but a trie without keys has none to offer.
bool MarisaTrie::GetRootNodeId(int* node) {
  if (!Ready() || trie_->empty()) return false;
  if (node != nullptr) *node = 0;
  return true;
}

bool MarisaTrie::GetChildren(int node, std::vector<std::string>* labels,
                             std::vector<uint32_t>* nodes) {
  if (labels == nullptr || nodes == nullptr) return false;
  // Cleared before the remaining tests, so an unusable trie or a bad node leaves empty lists
  // instead of the caller's old contents.
  labels->clear();
  nodes->clear();
  if (!Ready() || !walker_.IsValidNode(node)) return false;
  return walker_.GetChildren(static_cast<uint32_t>(node), ScratchAgent(), labels, nodes);
}

// Takes a walk node, not a key id. Unlike GetKey, it refuses a null output.
bool MarisaTrie::GetNodeText(int node, std::string* text) {
  if (!Ready() || text == nullptr || !walker_.IsValidNode(node)) return false;
  return walker_.GetNodeText(static_cast<uint32_t>(node), ScratchAgent(), text);
}

bool MarisaTrie::GetNodeLabel(int node, std::string* label) {
  if (!Ready() || label == nullptr || !walker_.IsValidNode(node)) return false;
  return walker_.GetNodeLabel(static_cast<uint32_t>(node), ScratchAgent(), label);
}

// Turns a walk node into the key id that GetKey and GetValue expect; false for a node where no key
// ends.
bool MarisaTrie::GetNodeKeyId(int node, int* key_id) {
  if (!Ready() || !walker_.IsValidNode(node)) return false;
  uint32_t id = 0;
  if (!walker_.GetNodeKeyId(static_cast<uint32_t>(node), &id)) return false;
  if (key_id != nullptr) *key_id = static_cast<int>(id);
  return true;
}

// Iterators.

class MarisaTrie::IteratorBase : public TrieInterface::Iterator {
 public:
  // The trie is borrowed, so it must outlive the iterator.
  explicit IteratorBase(MarisaTrie* trie) : trie_(trie) {}

  // Undoes one successful Extend: after "ab" and then "c", it removes one byte and leaves "ab".
  // The result is dropped even so, and FindFirst has to be called to get one for the shorter text.
  bool Pop() override {
    has_result_ = false;
    if (stack_.empty()) return false;
    text_.resize(text_.size() - stack_.back().added);
    stack_.pop_back();
    return true;
  }
  // Counts successful Extend calls, not bytes: "ab" followed by "c" gives 2.
  int GetDepth() override { return static_cast<int>(stack_.size()); }
  bool GetValue(MemoryChunk* value) override {
    return has_result_ && trie_->GetValue(static_cast<int>(key_id_), 0, value);
  }
  bool GetValueIndex(int* index) override {
    if (!has_result_) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetNodeId(int* node_id) override {
    if (!has_result_) return false;
    if (node_id != nullptr) *node_id = static_cast<int>(key_id_);
    return true;
  }
  bool IsEnd() override { return !has_result_; }
  void Reset() override {
    text_.clear();
    stack_.clear();
    has_result_ = false;
  }
  // Positions on the first key for the current text; false when none.
  virtual bool FindFirst() = 0;

 protected:
  // One record per successful Extend: how many bytes Pop must remove, and where the exact walk
  // stood afterwards. The prefix iterator stores a default status, since it searches from the
  // whole text.
  struct Record {
    size_t added;
    TrieSearchStatus status;
  };
  static bool ValidBytes(const char* bytes, int length) {
    return length >= 0 && (length == 0 || bytes != nullptr);
  }

  MarisaTrie* trie_;
  marisa::Agent agent_;
  std::string text_;
  std::vector<Record> stack_;
  bool has_result_ = false;
  // Meaningful only while has_result_ is true.
  uint32_t key_id_ = 0;
};

class MarisaTrie::ExactMatchIterator : public MarisaTrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;

  // Walks on from the last record's status, so after "ab" an Extend by "c" follows just that byte.
  // kNoKey changes neither text nor stack, and the caller must not Pop for it. True means the path
  // exists; a key may still be absent, which IsEnd tells.
  bool Extend(const char* bytes, int length) override {
    has_result_ = false;
    if (!ValidBytes(bytes, length)) return false;
    const TrieSearchStatus from = stack_.empty() ? TrieSearchStatus() : stack_.back().status;
    TrieSearchStatus to;
    uint32_t id = 0;
    const int outcome = trie_->walker().Search(from, bytes, length, &agent_, &to, &id);
    if (outcome == MarisaTrieWalker::kNoKey) return false;
    stack_.push_back({static_cast<size_t>(length), to});
    text_.append(bytes, length);
    if (outcome == MarisaTrieWalker::kKey) {
      has_result_ = true;
      key_id_ = id;
    }
    return true;
  }
  // Brings back the result after Pop from the saved status, without a new walk. An empty stack
  // gives none, so even the empty key needs an Extend of length 0 first.
  bool FindFirst() override {
    has_result_ = !stack_.empty() && stack_.back().status.is_key &&
                  trie_->walker().GetNodeKeyId(stack_.back().status.node, &key_id_);
    return has_result_;
  }
  bool GetKey(std::string* key) override {
    if (!has_result_) return false;
    if (key != nullptr) *key = text_;
    return true;
  }
  // A text equals at most one key, so there is nothing after the first result.
  void Next() override { has_result_ = false; }
};

class MarisaTrie::PrefixIterator : public MarisaTrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;

  bool Extend(const char* bytes, int length) override {
    has_result_ = false;
    if (!ValidBytes(bytes, length)) return false;
    // The bytes are appended before the search because the query reads text_ itself. If no key
    // begins with the longer text, it is cut back and no record is pushed, so text and stack still
    // agree.
    const size_t before = text_.size();
    text_.append(bytes, length);
    if (!FindFirst()) {
      text_.resize(before);
      return false;
    }
    stack_.push_back({static_cast<size_t>(length), TrieSearchStatus()});
    return true;
  }
  bool FindFirst() override {
    // The query points into text_, which stays unchanged while the search
    // goes on (Next); every change of the text starts a new search.
    agent_.set_query(text_.data(), text_.size());
    return Fetch();
  }
  // The key comes from the agent because it can be longer than the text: for "ab" it may be "abc".
  bool GetKey(std::string* key) override {
    if (!has_result_) return false;
    if (key != nullptr) key->assign(agent_.key().ptr(), agent_.key().length());
    return true;
  }
  void Next() override {
    if (has_result_) Fetch();
  }

 private:
  // Each predictive_search with the same query moves the agent to the next key. A trie that was
  // not mapped throws, which ends the results like an ordinary last key.
  bool Fetch() {
    try {
      has_result_ = trie_->trie().predictive_search(agent_);
    } catch (const marisa::Exception&) {
      has_result_ = false;
    }
    if (has_result_) key_id_ = static_cast<uint32_t>(agent_.key().id());
    return has_result_;
  }
};

// Type 0 matches whole keys and type 1 matches prefixes; other types give null. The caller owns
// the iterator.
TrieInterface::Iterator* MarisaTrie::CreateIterator(int type) {
  if (!loaded_) return nullptr;
  Ready();  // over a damaged image the iterator finds nothing
  if (type == 0) return new ExactMatchIterator(this);
  if (type == 1) return new PrefixIterator(this);
  return nullptr;
}

// Best-first iterators.

class MarisaTrie::BFSIteratorBase : public BFSTrieIteratorBase<TrieSearchStatus> {
 public:
  // The base class keeps the states and paths; this class supplies the trie steps and holds the
  // current result as a key id plus the vertex and position of its state. The trie is borrowed.
  BFSIteratorBase(MarisaTrie* trie, const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase<TrieSearchStatus>(options), trie_(trie) {}

 protected:
  // Computed once per edge text and reused by ExtendNode for the states extended with it, so it
  // has to run before them with the same text.
  void BeginExtension(const char* text, int length) override {
    follow_bit_ = MarisaTrieWalker::FollowBit(text, static_cast<size_t>(length));
  }
  // The state's status tells where to go on, so vertex and position are unused. The id is dropped,
  // as keys are taken later in CheckResult.
  bool ExtendNode(const char* text, int length, const State& state, uint32_t /*start_vertex*/,
                  int /*position*/, TrieSearchStatus* node) override {
    uint32_t id = 0;
    return trie_->walker().Search(state.node, text, length, follow_bit_, &agent_, node, &id,
                                  &children_) != MarisaTrieWalker::kNoKey;
  }
  bool StartNode(const char* text, int length, TrieSearchStatus* node) override {
    uint32_t id = 0;
    return trie_->walker().Search(TrieSearchStatus(), text, length, &agent_, node, &id,
                                  &children_) != MarisaTrieWalker::kNoKey;
  }
  // An exact match has one key, so advancing ends the result; the prefix iterator overrides this.
  void AdvanceResult() override { result_done_ = true; }
  bool IsResultDone() override { return result_done_; }
  bool GetResultNodeId(int* node_id) override {
    if (result_done_) return false;
    if (node_id != nullptr) *node_id = static_cast<int>(key_id_);
    return true;
  }
  bool GetResultValue(MemoryChunk* value) override {
    return !result_done_ && trie_->GetValue(static_cast<int>(key_id_), 0, value);
  }
  bool GetResultValueIndex(int* index) override {
    if (result_done_) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  // Takes the state's own key, when its text is one.
  bool TakeExactKey(const State& state, int vertex, int position) {
    // Set first, so that a refused state leaves no earlier result visible. A status with a nonzero
    // label_pos is refused even if is_key is set.
    result_done_ = true;
    if (!state.node.is_key || state.node.label_pos != 0 ||
        !trie_->walker().GetNodeKeyId(state.node.node, &key_id_)) {
      return false;
    }
    vertex_ = vertex;
    position_ = position;
    result_done_ = false;
    return true;
  }
  // Finds the state again by vertex and position and rebuilds its text from there; false when the
  // state is not found or its path is broken.
  bool PathText(std::string* text) const {
    const State* state = StateAt(vertex_, position_);
    return state != nullptr && ReconstructText(*state, text);
  }

  MarisaTrie* trie_;
  marisa::Agent agent_;
  // Every state at a vertex is searched with the text of every edge from
  // it: the nodes' children are read once.
  MarisaChildCache children_;
  // FollowBit of the text of the edge being extended.
  uint32_t follow_bit_ = 0;
  int vertex_ = -1;
  int position_ = -1;
  uint32_t key_id_ = 0;
  // True from the start, so the result getters fail until CheckResult has accepted a state.
  bool result_done_ = true;
};

class MarisaTrie::BFSExactMatchIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // The verdict does not matter here: a state counts only if its own text is a key.
  bool CheckResult(const State& state, int /*verdict*/, int vertex, int position) override {
    return TakeExactKey(state, vertex, position);
  }
  bool GetResultKey(std::string* key) override {
    if (result_done_) return false;
    // The text is left as it was when the path is broken.
    std::string unused;
    return PathText(key != nullptr ? key : &unused);
  }
  bool IsResultExactMatch() override { return !result_done_; }
};

class MarisaTrie::BFSPrefixIterator : public MarisaTrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // Verdict 1 yields every key that begins with the state's text; any other verdict yields the
  // state's own key alone. exact_only_ records the choice for the getters. text_ must be complete
  // before set_query and stay unchanged during the fetches, as the query points into it.
  bool CheckResult(const State& state, int verdict, int vertex, int position) override {
    if (verdict != 1) {
      exact_only_ = true;
      return TakeExactKey(state, vertex, position);
    }
    exact_only_ = false;
    result_done_ = true;
    vertex_ = vertex;
    position_ = position;
    if (!ReconstructText(state, &text_)) return false;
    text_length_ = text_.size();
    agent_.set_query(text_.data(), text_.size());
    Fetch();
    return !result_done_;
  }
  void AdvanceResult() override {
    if (exact_only_ || result_done_) {
      result_done_ = true;
      return;
    }
    Fetch();
  }
  bool GetResultKey(std::string* key) override {
    if (result_done_) return false;
    if (exact_only_) {
      // Rebuilt in a local string and swapped in at the end, so the caller's key is untouched if
      // the path is broken.
      std::string text;
      if (!PathText(&text)) return false;
      if (key != nullptr) key->swap(text);
      return true;
    }
    if (key != nullptr) key->assign(agent_.key().ptr(), agent_.key().length());
    return true;
  }
  // Fetched keys all begin with the text, so equal length means equal text: for "ab", the key "ab"
  // is exact and "abc" is not.
  bool IsResultExactMatch() override {
    return !result_done_ && (exact_only_ || agent_.key().length() == text_length_);
  }

 private:
  void Fetch() {
    bool found = false;
    try {
      found = trie_->trie().predictive_search(agent_);
    } catch (const marisa::Exception&) {
      found = false;
    }
    result_done_ = !found;
    if (found) key_id_ = static_cast<uint32_t>(agent_.key().id());
  }

  std::string text_;
  size_t text_length_ = 0;
  bool exact_only_ = false;
};

// The caller owns the iterator, and a type other than 0 or 1 gives null.
TrieInterface::BFSIterator* MarisaTrie::CreateBFSIterator(const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  Ready();  // over a damaged image the iterator finds nothing
  if (options.type == 0) return new BFSExactMatchIterator(this, options);
  if (options.type == 1) return new BFSPrefixIterator(this, options);
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
