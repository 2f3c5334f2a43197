/*
 * Stores byte-string keys with 32-bit values as a double-array trie whose {base, check} units are
 * read in place from a memory image. The child of unit s for byte b is unit base(s) + b, and it
 * belongs to s only if its check is s; byte 0 leads to the terminal, whose base is the value. Free
 * units form an ascending list of negated links headed by unit 0. Init or Load must succeed first.
 * Lookups and iterators then use Walk and NextTerminal; edits pass through PrepareEdit and may
 * move units, which changes node ids.
 */
#include "quorra/engine/hmm/internal/storage/da_trie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/lib/storage_persister.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "units are read in place: the image's little-endian order is the host's");

namespace {

constexpr char kMagic[8] = {'D', 'A', '-', 'T', 'R', 'I', 'E', '\0'};
// These offsets count from the header, which starts 16 bytes into the image, after the magic and
// the checksum. Each code table has 256 one-byte entries, hence 20 + 256 = 276.
constexpr uint32_t kWildcardAt = 4;
constexpr uint32_t kKeyCountAt = 8;
constexpr uint32_t kUnitCountAt = 12;
constexpr uint32_t kAlphabetSizeAt = 16;
constexpr uint32_t kCodeToByteAt = 20;
constexpr uint32_t kByteToCodeAt = 276;
// Unit 0 heads the free list and is not a node, so a unit number of 0 can stand for "no such node"
// in Walk, NextTerminal and the iterators.
constexpr uint32_t kRoot = 1;

uint32_t LoadU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int32_t LoadI32(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Header and units are fed as one stream; the magic and the stored checksum are not covered. Load
// and Write share this function, so both sum the same bytes in the same order.
uint64_t Checksum(const char* header, const char* units, uint64_t unit_bytes) {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo = 0, hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, header, DATrie::kHeaderSize);
  crc->Extend(&lo, &hi, units, unit_bytes);
  return lo;
}

bool SetValueChunk(int32_t v, MemoryChunk* value) {
  // A null `value` is allowed: the caller then learns only that there is a value.
  if (value == nullptr) return true;
  if (value->size() != 4 && !value->Resize(4)) return false;
  char* out = value->mutable_data();
  if (out == nullptr) return false;
  std::memcpy(out, &v, 4);
  return true;
}

bool ValueOfChunk(const MemoryChunk& value, int32_t* v) {
  // Values are 4 bytes; a shorter chunk has none to give.
  if (value.size() < 4 || value.data() == nullptr) return false;
  std::memcpy(v, value.data(), 4);
  return true;
}

// The header's code tables must be inverse to each other and ascending, or
// the walks in code order could revisit siblings.
bool CodeTablesMatch(const char* header, uint32_t alphabet_size) {
  const uint8_t* to_byte = reinterpret_cast<const uint8_t*>(header + kCodeToByteAt);
  const uint8_t* to_code = reinterpret_cast<const uint8_t*>(header + kByteToCodeAt);
  // Code 0 is reserved for byte 0, the end of a key. For another byte, code 0 means "not in the
  // alphabet", which is what Walk and IsValidKey test, so the last loop refuses a stray byte with
  // a non-zero code.
  if (to_byte[0] != 0 || to_code[0] != 0) return false;
  bool in_alphabet[256] = {false};
  for (uint32_t c = 0; c < alphabet_size; ++c) {
    if (c > 0 && to_byte[c] <= to_byte[c - 1]) return false;
    if (to_code[to_byte[c]] != c) return false;
    in_alphabet[to_byte[c]] = true;
  }
  for (int b = 1; b < 256; ++b) {
    if (!in_alphabet[b] && to_code[b] != 0) return false;
  }
  return true;
}

}  // namespace

// Iterators.

class DATrie::IteratorBase : public TrieInterface::Iterator {
 public:
  // An iterator is a stack of extensions plus a current result, where a terminal_ of 0 means the
  // end. It keeps the trie's pointer and unit numbers, so the trie must outlive it, and an edit
  // that moves units makes its nodes stale.
  explicit IteratorBase(const DATrie* trie) : trie_(trie) {}

  // Walks on from the last node reached, so only the new bytes cost anything. A failed call clears
  // the result but pushes nothing, so it needs no Pop. An empty extension succeeds, pushes the
  // same node again and does need one.
  bool Extend(const char* bytes, int length) override {
    if (length < 0 || (length > 0 && bytes == nullptr)) {
      terminal_ = 0;
      return false;
    }
    const uint32_t from = stack_.empty() ? kRoot : stack_.back().second;
    const uint32_t node = trie_->Walk(from, bytes, length);
    if (node == 0) {
      terminal_ = 0;
      return false;
    }
    stack_.emplace_back(text_.size(), node);
    text_.append(bytes, length);
    FindFirst();
    return true;
  }
  bool Pop() override {
    // The result is cleared and none is looked up for the shorter text; another Extend, which may
    // be empty, finds one.
    terminal_ = 0;
    if (stack_.empty()) return false;
    text_.resize(stack_.back().first);
    stack_.pop_back();
    return true;
  }
  int GetDepth() override { return static_cast<int>(stack_.size()); }
  bool GetKey(std::string* key) override {
    // GetKey is not declared const although it only reads, hence the cast.
    return terminal_ != 0 && const_cast<DATrie*>(trie_)->GetKey(terminal_, key);
  }
  bool GetValue(MemoryChunk* value) override {
    return terminal_ != 0 && SetValueChunk(value_, value);
  }
  bool GetValueIndex(int* index) override {
    if (terminal_ == 0) return false;
    // A key has a single value, so its index is 0.
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetNodeId(int* node_id) override {
    if (terminal_ == 0) return false;
    if (node_id != nullptr) *node_id = static_cast<int>(terminal_);
    return true;
  }
  bool IsEnd() override { return terminal_ == 0; }
  void Reset() override {
    text_.clear();
    stack_.clear();
    terminal_ = 0;
  }

  // Positions on the first result under the text.
  virtual void FindFirst() = 0;

 protected:
  // The value is copied when the iterator is positioned, so a later update of the same key shows
  // only after it is positioned again.
  void SetTerminal(uint32_t t) {
    terminal_ = t;
    value_ = t != 0 ? trie_->base(t) : 0;
  }
  // Needs a non-empty stack. Extend pushes before it calls FindFirst, and a non-zero terminal_
  // implies an extension that has not been popped.
  uint32_t node() const { return stack_.back().second; }

  const DATrie* trie_;
  std::string text_;
  // (text length before the extension, node reached).
  std::vector<std::pair<size_t, uint32_t>> stack_;
  uint32_t terminal_ = 0;
  int32_t value_ = 0;
};

// Yields at most one result, the key equal to the text, so Next goes straight to the end.
class DATrie::ExactMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override { terminal_ = 0; }
  void FindFirst() override { SetTerminal(trie_->TerminalOf(node())); }
};

// Yields the keys that start with the text, in ascending byte order. The text's own key comes
// first because byte 0 has the lowest code: for text "a" and keys "ab" and "a", the results are
// "a", then "ab".
class DATrie::PrefixMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override {
    if (terminal_ == 0) return;
    SetTerminal(trie_->NextTerminal(node(), terminal_, false));
  }
  void FindFirst() override { SetTerminal(trie_->NextTerminal(node(), node(), true)); }
};

// Connects the trie to the search in BFSTrieIteratorBase. A state carries a unit number, StartNode
// and ExtendNode advance it with Walk, and the subclasses' CheckResult picks the terminals that
// count as results for a state.
class DATrie::BFSIteratorBase : public BFSTrieIteratorBase<unsigned int> {
 public:
  BFSIteratorBase(const DATrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options), trie_(trie) {}

 protected:
  bool ExtendNode(const char* text, int length, const State& state, uint32_t, int,
                  unsigned int* node) override {
    *node = trie_->Walk(state.node, text, length);
    return *node != 0;
  }
  bool StartNode(const char* text, int length, unsigned int* node) override {
    *node = trie_->Walk(kRoot, text, length);
    return *node != 0;
  }
  void SetTerminal(uint32_t t) {
    terminal_ = t;
    value_ = t != 0 ? trie_->base(t) : 0;
  }
  bool IsResultDone() override { return terminal_ == 0; }
  bool GetResultNodeId(int* node_id) override {
    if (terminal_ == 0) return false;
    if (node_id != nullptr) *node_id = static_cast<int>(terminal_);
    return true;
  }
  bool GetResultValue(MemoryChunk* value) override {
    return terminal_ != 0 && SetValueChunk(value_, value);
  }
  bool GetResultValueIndex(int* index) override {
    if (terminal_ == 0) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetResultKey(std::string* key) override {
    return terminal_ != 0 && const_cast<DATrie*>(trie_)->GetKey(terminal_, key);
  }

  const DATrie* trie_;
  uint32_t terminal_ = 0;
  int32_t value_ = 0;
};

class DATrie::BFSExactMatchIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool CheckResult(const State& state, int, int, int) override {
    SetTerminal(trie_->TerminalOf(state.node));
    return terminal_ != 0;
  }
  void AdvanceResult() override { terminal_ = 0; }
  bool IsResultExactMatch() override { return terminal_ != 0; }
};

class DATrie::BFSPrefixIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  // The node stands for the path's text, so the keys under it are found
  // from the node itself.
  bool CheckResult(const State& state, int verdict, int, int) override {
    node_ = state.node;
    // Verdict 1 admits each key under the node; with another verdict only the key that ends at the
    // node counts, and AdvanceResult then has nothing further to give.
    exact_only_ = verdict != 1;
    SetTerminal(exact_only_ ? trie_->TerminalOf(node_) : trie_->NextTerminal(node_, node_, true));
    return terminal_ != 0;
  }
  void AdvanceResult() override {
    if (terminal_ == 0) return;
    SetTerminal(exact_only_ ? 0 : trie_->NextTerminal(node_, terminal_, false));
  }
  bool IsResultExactMatch() override {
    // Among the keys under the node, only the one ending at the node itself is an exact match;
    // longer ones are not.
    return terminal_ != 0 && (exact_only_ || terminal_ == trie_->TerminalOf(node_));
  }

 private:
  uint32_t node_ = 0;
  bool exact_only_ = false;
};

// Unpacks the value chunk and forwards to the trie, which it does not own and which must outlive
// it. Insert and Update read the value first, so a chunk too short for one is refused before the
// trie is touched.
class DATrie::DATrieEditor : public TrieInterface::Editor {
 public:
  explicit DATrieEditor(DATrie* trie) : trie_(trie) {}
  bool Insert(const char* key, int length, const MemoryChunk& value, int* node_id,
              Callback2<unsigned int, unsigned int>* on_move) override {
    int32_t v;
    return ValueOfChunk(value, &v) && trie_->InsertKey(key, length, v, node_id, on_move);
  }
  bool Update(const char* key, int length, const MemoryChunk& value) override {
    int32_t v;
    return ValueOfChunk(value, &v) && trie_->UpdateKey(key, length, v);
  }
  bool Remove(const char* key, int length) override { return trie_->RemoveKey(key, length); }

 private:
  DATrie* trie_;
};

// The trie.

DATrie::DATrie() = default;
DATrie::~DATrie() = default;

uint32_t DATrie::HeaderU32(uint32_t at) const { return LoadU32(header_ + at); }

// Valid only after PrepareEdit, since writable_header_ is null until then.
void DATrie::SetHeaderU32(uint32_t at, uint32_t v) { std::memcpy(writable_header_ + at, &v, 4); }

// header_ and units_ are cached raw pointers, so this must run whenever a chunk is replaced,
// resized or made writable.
void DATrie::RefreshPointers() {
  header_ = header_chunk_.data();
  units_ = unit_chunk_.data();
}

// Sets up an empty trie over the given bytes. It is built in local chunks that are moved in at the
// end, so a failure leaves the current trie as it was.
bool DATrie::Init(const std::vector<char>& alphabet, int wildcard) {
  if (wildcard < 0 || wildcard > 255) return false;
  MemoryChunk header;
  MemoryChunk units;
  if (!header.Resize(kHeaderSize) || !units.Resize(kMinUnits * kUnitSize)) return false;
  char* h = header.mutable_data();
  char* u = units.mutable_data();
  if (h == nullptr || u == nullptr) return false;
  std::memset(h, 0, kHeaderSize);
  bool marked[256] = {false};
  for (char c : alphabet) marked[static_cast<uint8_t>(c)] = true;
  // The wildcard is dropped before byte 0 is added, so byte 0 stays in even when it is the
  // wildcard. Duplicate bytes in `alphabet` collapse here.
  marked[wildcard] = false;
  marked[0] = true;
  uint32_t a = 0;
  for (int b = 0; b < 256; ++b) {
    // Codes follow byte order, as CodeTablesMatch demands. The alphabet {'b', 'a'} gives byte 0
    // code 0, 'a' code 1 and 'b' code 2, so a = 3.
    if (!marked[b]) continue;
    h[kCodeToByteAt + a] = static_cast<char>(b);
    h[kByteToCodeAt + b] = static_cast<char>(a);
    ++a;
  }
  // The key count is not listed: the memset above has already made it 0.
  const uint32_t fields[][2] = {
      {kWildcardAt, static_cast<uint32_t>(wildcard)}, {kUnitCountAt, kMinUnits},
      {kAlphabetSizeAt, a}};
  for (const auto& f : fields) std::memcpy(h + f[0], &f[1], 4);
  auto set = [u](uint32_t unit, int32_t b, int32_t c) {
    std::memcpy(u + unit * kUnitSize, &b, 4);
    std::memcpy(u + unit * kUnitSize + 4, &c, 4);
  };
  set(0, -static_cast<int32_t>(kMinUnits - 1), -2);
  set(kRoot, 1, 1);
  // Unit 0 holds the list's ends, check = -first and base = -last. Each free unit holds base =
  // -previous and check = -next, with 0 standing for the head: unit 5, unless it is the last, gets
  // base -4 and check -6.
  for (uint32_t i = 2; i < kMinUnits; ++i) {
    set(i, -static_cast<int32_t>(i == 2 ? 0 : i - 1), i + 1 < kMinUnits ? -static_cast<int32_t>(i + 1) : 0);
  }
  header_chunk_ = std::move(header);
  unit_chunk_ = std::move(units);
  RefreshPointers();
  writable_header_ = writable_units_ = nullptr;
  num_units_ = kMinUnits;
  alphabet_size_ = a;
  loaded_ = true;
  return true;
}

// Accepts an image only after its sizes, checksum, code tables, parent chains and free list have
// been checked, since later walks and edits index by its contents. Members change only at the end,
// so a refused image leaves the current trie in place. Returns the bytes used, which may be fewer
// than the chunk holds, or 0 on failure.
uint32_t DATrie::Load(const MemoryChunk& chunk) {
  const char* data = chunk.data();
  const uint32_t size = chunk.size();
  // The size is tested before the magic is compared, so that a short chunk is not read past its
  // end.
  if (data == nullptr || size < 16 || std::memcmp(data, kMagic, 8) != 0) return 0;
  if (size < kUnitsOffset) return 0;
  const char* header = data + 16;
  const uint32_t n = LoadU32(header + kUnitCountAt);
  const uint32_t a = LoadU32(header + kAlphabetSizeAt);
  // 552 + 8N must fit the 32-bit sizes of the interface.
  if (n < kMinUnits || n > kMaxUnits) return 0;
  // Computed in 64 bits and compared with the chunk before the checksum reads the units.
  const uint64_t total = kUnitsOffset + static_cast<uint64_t>(n) * kUnitSize;
  if (size < total || a < 1 || a > 256) return 0;
  uint64_t stored;
  std::memcpy(&stored, data + 8, 8);
  const char* units = data + kUnitsOffset;
  if (stored != Checksum(header, units, static_cast<uint64_t>(n) * kUnitSize)) return 0;
  if (!CodeTablesMatch(header, a)) return 0;

  auto base_of = [units](uint32_t u) { return LoadI32(units + static_cast<size_t>(u) * 8); };
  auto check_of = [units](uint32_t u) { return LoadI32(units + static_cast<size_t>(u) * 8 + 4); };
  if (base_of(0) > 0 || check_of(0) > 0 || base_of(kRoot) < 1 || check_of(kRoot) < 1) return 0;

  // Every used unit's check chain reaches the root without loops.
  enum : uint8_t { kUnseen = 0, kOnChain = 1, kVerified = 2 };
  std::vector<uint8_t> mark(n, kUnseen);
  mark[kRoot] = kVerified;
  std::vector<uint32_t> chain;
  for (uint32_t u = 2; u < n; ++u) {
    // Units already verified and free units are skipped. Since a walk stops at the first verified
    // unit, each unit is walked once and the pass stays linear.
    if (mark[u] != kUnseen || (base_of(u) <= 0 && check_of(u) <= 0)) continue;
    chain.clear();
    uint32_t cur = u;
    for (;;) {
      mark[cur] = kOnChain;
      chain.push_back(cur);
      const int32_t c = check_of(cur);
      // A check of 0 fails as well: the chain moves on to unit 0, whose own check is 0 or
      // negative, and that is reported as a loop or a crossed boundary.
      if (c < 0 || static_cast<uint32_t>(c) >= n) {
        LOG(ERROR) << "Cross boundary: Cur" << cur << ", check " << c;
        return 0;
      }
      if (mark[c] == kOnChain) {
        LOG(ERROR) << "Loop detected. Cur " << cur << ", check " << c;
        return 0;
      }
      if (mark[c] == kVerified) break;
      cur = static_cast<uint32_t>(c);
    }
    for (uint32_t v : chain) mark[v] = kVerified;
  }
  // Only a terminal keeps a base below 1 (its value): an inner node's base
  // below 1 would send its walks before the array.
  for (uint32_t u = 2; u < n; ++u) {
    // A terminal sits at label 0, so its parent's base equals its own number. Reading the parent
    // is within bounds because the chain pass has already checked each used unit's check.
    if (base_of(u) < 1 && check_of(u) >= 1 &&
        base_of(static_cast<uint32_t>(check_of(u))) != static_cast<int32_t>(u)) {
      return 0;
    }
  }

  // The free list: links consistent both ways, ascending, and holding every
  // unit that counts as free, so that edits can find a unit's neighbours.
  uint64_t listed = 0;
  uint32_t prev = 0;
  int64_t next = -static_cast<int64_t>(check_of(0));
  while (next != 0) {
    // `next` is range-tested before base_of reads it. Requiring ascending order also guarantees
    // that the loop ends, whatever the links say.
    if (next <= prev || next < 2 || next >= n || -static_cast<int64_t>(base_of(next)) != prev) {
      return 0;
    }
    prev = static_cast<uint32_t>(next);
    ++listed;
    next = -static_cast<int64_t>(check_of(prev));
  }
  if (-static_cast<int64_t>(base_of(0)) != prev) return 0;
  // A listed unit has a base and a check of 0 or below, since a positive link would have failed
  // the loop above. The listed units are thus among those counted here, and equal counts mean that
  // none is off the list.
  uint64_t free_units = 0;
  for (uint32_t u = 2; u < n; ++u) {
    if (base_of(u) < 1 && check_of(u) < 1) ++free_units;
  }
  if (free_units != listed) return 0;

  MemoryChunk header_chunk = chunk.GetSubChunk(16, kHeaderSize);
  MemoryChunk unit_chunk = chunk.GetSubChunk(kUnitsOffset, n * kUnitSize);
  if (header_chunk.size() != kHeaderSize || unit_chunk.size() != n * kUnitSize) return 0;
  header_chunk_ = std::move(header_chunk);
  unit_chunk_ = std::move(unit_chunk);
  RefreshPointers();
  // Clearing these makes the next edit run PrepareEdit in full and rebuild the free index for the
  // new units.
  writable_header_ = writable_units_ = nullptr;
  num_units_ = n;
  alphabet_size_ = a;
  loaded_ = true;
  return static_cast<uint32_t>(total);
}

// The checksum is computed here from the current units, because edits do not keep one up to date.
// A false return may come after part of the image has already been written.
bool DATrie::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  if (num_units_ < kMinUnits || num_units_ > kMaxUnits) return false;
  const uint32_t unit_bytes = num_units_ * kUnitSize;
  const uint64_t crc = Checksum(header_, units_, unit_bytes);
  if (!persister->Write(kMagic, 8) || !persister->Write(&crc, 8) ||
      !persister->Write(header_, kHeaderSize)) {
    return false;
  }
  // Persister writes take a signed 32-bit length: large arrays go in pieces.
  constexpr uint32_t kPiece = 1u << 30;
  // The step is capped so that `at` lands exactly on unit_bytes. A fixed step could wrap:
  // 3221225472 + 1073741824 is 2^32, which is 0 in 32 bits, and the loop would start over.
  for (uint32_t at = 0; at < unit_bytes; at += std::min(kPiece, unit_bytes - at)) {
    const uint32_t piece = std::min(kPiece, unit_bytes - at);
    if (!persister->Write(units_ + at, static_cast<int32_t>(piece))) return false;
  }
  return true;
}

uint32_t DATrie::GetSerializedSize() {
  if (!loaded_) return 0;
  return kUnitsOffset + num_units_ * kUnitSize;
}

// A terminal is its parent's child for label 0, so the parent's base must equal t. Free units fail
// earlier, as their check is below 1.
bool DATrie::IsTerminal(uint32_t t) const {
  if (t < 2 || t >= num_units_) return false;
  const int32_t p = check(t);
  if (p < 1 || static_cast<uint32_t>(p) >= num_units_) return false;
  return base(static_cast<uint32_t>(p)) == static_cast<int32_t>(t);
}

// Scans the whole array, so it takes time in proportion to the units, not the keys; it does not
// consult the header's count.
uint32_t DATrie::GetKeyCount() {
  if (!loaded_) return 0;
  uint32_t count = 0;
  for (uint32_t t = 2; t < num_units_; ++t) {
    if (IsTerminal(t)) ++count;
  }
  return count;
}

// Type 0 matches the exact text and type 1 prefixes; another type, or a trie not yet loaded, gives
// null. The caller owns the result.
TrieInterface::Iterator* DATrie::CreateIterator(int type) {
  if (!loaded_) return nullptr;
  if (type == 0) return new ExactMatchIterator(this);
  if (type == 1) return new PrefixMatchIterator(this);
  return nullptr;
}

TrieInterface::BFSIterator* DATrie::CreateBFSIterator(const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  if (options.type == 0) return new BFSExactMatchIterator(this, options);
  if (options.type == 1) return new BFSPrefixIterator(this, options);
  return nullptr;
}

// Rebuilds the key by climbing from the terminal's parent to the root, where each label is the
// unit minus its parent's base. If the parent's base is 203, unit 300 gives byte 97, 'a'. Bytes
// come out last first, hence the reverse. `key` is written only on success.
bool DATrie::GetKey(int node_id, std::string* key) {
  if (!loaded_ || node_id < 0 || !IsTerminal(static_cast<uint32_t>(node_id))) return false;
  std::string out;
  uint32_t u = static_cast<uint32_t>(check(static_cast<uint32_t>(node_id)));
  // Each step climbs one level; a chain longer than the trie is broken.
  for (uint32_t steps = 0; u != kRoot; ++steps) {
    const int32_t p = check(u);
    if (steps >= num_units_ || p < 1 || static_cast<uint32_t>(p) >= num_units_) return false;
    const int64_t label = static_cast<int64_t>(u) - base(static_cast<uint32_t>(p));
    if (label < 1 || label > 255) return false;
    out.push_back(static_cast<char>(label));
    u = static_cast<uint32_t>(p);
  }
  std::reverse(out.begin(), out.end());
  if (key != nullptr) key->swap(out);
  return true;
}

bool DATrie::GetValue(int node_id, int, MemoryChunk* value) {
  if (!loaded_ || node_id < 0 || !IsTerminal(static_cast<uint32_t>(node_id))) return false;
  return SetValueChunk(base(static_cast<uint32_t>(node_id)), value);
}

// Returns the unit reached from s, or 0 when the path breaks off; a length of 0 returns s itself.
// Bytes outside the alphabet are refused before Child is asked.
uint32_t DATrie::Walk(uint32_t s, const char* bytes, int length) const {
  for (int i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b != 0 && CodeOf(b) == 0) return 0;
    s = Child(s, b);
    if (s == 0) return 0;
  }
  return s;
}

bool DATrie::Find(const char* key, int length, int* node_id) {
  if (!loaded_ || length <= 0 || key == nullptr) return false;
  const uint32_t x = Walk(kRoot, key, length);
  if (x == 0) return false;
  const uint32_t t = TerminalOf(x);
  if (t == 0) return false;
  if (node_id != nullptr) *node_id = static_cast<int>(t);
  return true;
}

// An empty key passes here; InsertKey refuses it on its own.
bool DATrie::IsValidKey(const char* key, int length) {
  if (!loaded_ || length < 0 || (length > 0 && key == nullptr)) return false;
  for (int i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(key[i]);
    if (b == 0 || CodeOf(b) == 0) return false;
  }
  return true;
}

bool DATrie::IsValidWildcardKey(const char* key, int length) {
  if (!loaded_ || length < 0 || (length > 0 && key == nullptr)) return false;
  const uint32_t wildcard = HeaderU32(kWildcardAt);
  for (int i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(key[i]);
    // The wildcard must be let through before the alphabet test, because Init leaves it out of the
    // alphabet.
    if (b == wildcard) continue;
    if (b == 0 || CodeOf(b) == 0) return false;
  }
  return true;
}

// Creating an editor changes nothing: the chunks are made writable by the first edit that gets as
// far as PrepareEdit.
TrieInterface::Editor* DATrie::CreateEditor() {
  if (!loaded_) return nullptr;
  return new DATrieEditor(this);
}

// `labels` needs room for 256 entries. They come out ascending, with label 0 first if a key ends
// at s; ResolveConflict relies on the last one being the largest.
int DATrie::Children(uint32_t s, uint8_t* labels) const {
  int count = 0;
  for (uint32_t code = 0; code < alphabet_size_; ++code) {
    const uint8_t b = ByteOf(code);
    if (Child(s, b) != 0) labels[count++] = b;
  }
  return count;
}

// The terminal counts as a child, so a node where a key ends has one. RemoveKey depends on this to
// keep such nodes.
bool DATrie::HasChild(uint32_t s) const {
  for (uint32_t code = 0; code < alphabet_size_; ++code) {
    if (Child(s, ByteOf(code)) != 0) return true;
  }
  return false;
}

// Depth-first search below `top` in code order. With `descend` it takes the first terminal at or
// under u; without it, u is done and the search moves on. For "xa", "xab" and "xb" under "x" the
// order is "xa", "xab", "xb". Returns 0 when nothing is left.
uint32_t DATrie::NextTerminal(uint32_t top, uint32_t u, bool descend) const {
  // Every step either goes down one level or moves on to a later sibling or
  // an ancestor's later sibling, so the walk ends.
  for (;;) {
    if (descend) {
      bool found = false;
      for (uint32_t code = 0; code < alphabet_size_; ++code) {
        const uint8_t b = ByteOf(code);
        const uint32_t c = Child(u, b);
        if (c == 0) continue;
        // Label 0 has the lowest code, so a key ending here is returned before longer ones.
        if (b == 0) return c;
        u = c;
        found = true;
        break;
      }
      if (found) continue;
    }
    // Later siblings of u, else climb.
    descend = false;
    for (;;) {
      // Tested before the siblings are looked at, so the search cannot leave the subtree of `top`.
      if (u == top || u == kRoot) return 0;
      const uint32_t p = static_cast<uint32_t>(check(u));
      const int64_t label = static_cast<int64_t>(u) - base(p);
      if (label < 0 || label > 255) return 0;
      uint32_t next = 0;
      // Starts one code past u's own label. After a terminal, whose code is 0, this visits the
      // node's other children.
      for (uint32_t code = CodeOf(static_cast<uint8_t>(label)) + 1; code < alphabet_size_;
           ++code) {
        next = Child(p, ByteOf(code));
        if (next != 0) break;
      }
      if (next != 0) {
        u = next;
        descend = true;
        break;
      }
      u = p;
    }
  }
}

// Editing.

bool DATrie::PrepareEdit() {
  // Runs its full course once per Init or Load; later edits return at the next line.
  if (!loaded_) return false;
  if (writable_units_ != nullptr) return true;
  char* h = header_chunk_.mutable_data();
  if (h == nullptr) return false;
  char* u = unit_chunk_.mutable_data();
  if (u == nullptr) return false;
  // Stored only once both chunks are writable: a non-null writable_units_ is the sign that
  // preparation is complete, so a half-done attempt must not set it.
  writable_header_ = h;
  writable_units_ = u;
  RefreshPointers();
  BuildFreeIndex();
  return true;
}

// Builds a bitmap on two levels: free_bits_ has a bit per unit, and free_words_ a bit per word of
// free_bits_ that is not zero. Unit 0 is marked as well, so PrevFree finds the list's head when no
// free unit lies below.
void DATrie::BuildFreeIndex() {
  free_bits_.assign((static_cast<size_t>(num_units_) + 63) / 64, 0);
  free_words_.assign((free_bits_.size() + 63) / 64, 0);
  MarkFree(0, true);
  for (uint32_t u = static_cast<uint32_t>(-static_cast<int64_t>(check(0))); u != 0;
       u = static_cast<uint32_t>(-static_cast<int64_t>(check(u)))) {
    MarkFree(u, true);
  }
}

// Unit 5000 is bit 8 of word 78, and word 78 is bit 14 of summary word 1. The summary bit is
// cleared only when the whole word has become zero.
void DATrie::MarkFree(uint32_t u, bool free) {
  const size_t w = u / 64;
  if (w >= free_bits_.size()) {
    free_bits_.resize(w + 1, 0);
    free_words_.resize(free_bits_.size() / 64 + 1, 0);
  }
  const uint64_t bit = uint64_t{1} << (u % 64);
  if (free) {
    free_bits_[w] |= bit;
    free_words_[w / 64] |= uint64_t{1} << (w % 64);
  } else {
    free_bits_[w] &= ~bit;
    if (free_bits_[w] == 0) free_words_[w / 64] &= ~(uint64_t{1} << (w % 64));
  }
}

// Returns the nearest marked unit strictly below u, which must be at least 1. With 0, 70 and 200
// marked, PrevFree(200) finds nothing lower in word 3, takes word 1 from the summary and returns
// 64 + 6 = 70. The zero tests also matter because __builtin_clzll is undefined for 0.
uint32_t DATrie::PrevFree(uint32_t u) const {
  size_t w = u / 64;
  uint64_t bits = free_bits_[w] & ((uint64_t{1} << (u % 64)) - 1);
  if (bits == 0) {
    // The nearest earlier word with a free unit; word 0 holds the head.
    size_t sw = w / 64;
    uint64_t words = free_words_[sw] & ((uint64_t{1} << (w % 64)) - 1);
    while (words == 0) words = free_words_[--sw];
    w = sw * 64 + 63 - static_cast<size_t>(__builtin_clzll(words));
    bits = free_bits_[w];
  }
  return static_cast<uint32_t>(w * 64 + 63 - static_cast<size_t>(__builtin_clzll(bits)));
}

// Appends kMinUnits free units to the array and the list, enlarging the chunk when they would
// reach its capacity. Unit numbers stay valid, but pointers into the units may not.
bool DATrie::Grow() {
  const uint32_t capacity = unit_capacity();
  if (num_units_ > kMaxUnits - kMinUnits) return false;
  const uint32_t n = num_units_;
  if (n + kMinUnits >= capacity) {
    // Grows by a quarter or by 512 units, whichever is more: 1000 becomes 1512 and 4000 becomes
    // 5000. The cap keeps the byte count within 32 bits.
    const double wanted = std::max(std::floor(capacity * 1.25), static_cast<double>(capacity) + 512);
    const uint32_t units = static_cast<uint32_t>(std::min<double>(wanted, kMaxUnits));
    if (units < n + kMinUnits) return false;
    if (!unit_chunk_.Resize(units * kUnitSize)) return false;
    char* u = unit_chunk_.mutable_data();
    if (u == nullptr) return false;
    // Fills the new space so that base and check read as -1 there; units past num_units_ are not
    // on the list yet.
    std::memset(u + static_cast<size_t>(capacity) * kUnitSize, 0xFF,
                static_cast<size_t>(units - capacity) * kUnitSize);
    writable_units_ = u;
    RefreshPointers();
  }
  // With an empty list the tail is 0, the head itself, and the same steps then make n the first
  // free unit. Appending at the end keeps the list ascending.
  const uint32_t tail = static_cast<uint32_t>(-static_cast<int64_t>(base(0)));
  for (uint32_t i = n; i < n + kMinUnits; ++i) {
    set_base(i, -static_cast<int32_t>(i == n ? tail : i - 1));
    set_check(i, i + 1 < n + kMinUnits ? -static_cast<int32_t>(i + 1) : 0);
  }
  set_check(tail, -static_cast<int32_t>(n));
  set_base(0, -static_cast<int32_t>(n + kMinUnits - 1));
  for (uint32_t i = n; i < n + kMinUnits; ++i) MarkFree(i, true);
  num_units_ = n + kMinUnits;
  SetHeaderU32(kUnitCountAt, num_units_);
  return true;
}

// Takes a free unit off the list. Its neighbours may be unit 0, so the ends need no special case.
// The unit's own base and check keep their old links until the caller overwrites them.
void DATrie::Unlink(uint32_t u) {
  MarkFree(u, false);
  const uint32_t prev = static_cast<uint32_t>(-static_cast<int64_t>(base(u)));
  const uint32_t next = static_cast<uint32_t>(-static_cast<int64_t>(check(u)));
  set_check(prev, -static_cast<int32_t>(next));
  set_base(next, -static_cast<int32_t>(prev));
}

void DATrie::LinkFree(uint32_t u) {
  // The list is sorted: u goes after the nearest free unit below it.
  const uint32_t prev = PrevFree(u);
  // `prev` may be the head and `next` may be 0, so inserting at either end or into an empty list
  // works the same way.
  const uint32_t next = static_cast<uint32_t>(-static_cast<int64_t>(check(prev)));
  MarkFree(u, true);
  set_base(u, -static_cast<int32_t>(prev));
  set_check(u, -static_cast<int32_t>(next));
  set_check(prev, -static_cast<int32_t>(u));
  set_base(next, -static_cast<int32_t>(u));
}

// Finds a base at which `reference` falls on a free unit f and the other labels also fall on free
// units. With reference 97 and f = 300 the candidate is 203, so labels 0 and 98 need units 203 and
// 301. The free list is walked upwards and the array grows when it runs out.
bool DATrie::FindBase(const uint8_t* labels, int count, uint32_t reference, int32_t* base_out) {
  int64_t f = -static_cast<int64_t>(check(0));
  if (f == 0) {
    if (!Grow()) return false;
    f = -static_cast<int64_t>(check(0));
  }
  // Units up to `reference` are skipped because the base must be at least 1: Load refuses an inner
  // node with a lower one.
  while (f <= reference) {
    int64_t next = -static_cast<int64_t>(check(static_cast<uint32_t>(f)));
    if (next == 0) {
      if (!Grow()) return false;
      next = -static_cast<int64_t>(check(static_cast<uint32_t>(f)));
    }
    f = next;
  }
  // Keeps candidate + 255 inside the array, so the checks below can be read for any label.
  while (f - reference + 256 >= static_cast<int64_t>(num_units_) - 1) {
    if (!Grow()) return false;
  }
  for (;;) {
    const int64_t candidate = f - reference;
    bool fits = true;
    for (int i = 0; i < count; ++i) {
      // A used unit has a positive check. The last free unit has check 0, having no successor, so
      // it is passed over too.
      if (check(static_cast<uint32_t>(candidate + labels[i])) >= 0) {
        fits = false;
        break;
      }
    }
    if (fits) {
      *base_out = static_cast<int32_t>(candidate);
      return true;
    }
    int64_t next;
    // Growing appends units behind f, so a missing or too distant successor turns up after enough
    // rounds; only a failed Grow gives up.
    for (;;) {
      next = -static_cast<int64_t>(check(static_cast<uint32_t>(f)));
      if (next != 0 && next - reference + 256 < static_cast<int64_t>(num_units_) - 1) break;
      if (!Grow()) return false;
    }
    f = next;
  }
}

// Moves p's children from their old base to new_base, whose units FindBase has found free. Each
// child takes its new unit, its own children are pointed at that unit, and the old unit goes back
// on the free list.
bool DATrie::MoveChildren(uint32_t p, const uint8_t* labels, int count, int32_t new_base,
                          uint32_t* follow, Callback2<unsigned int, unsigned int>* on_move) {
  const int32_t old_base = base(p);
  int32_t kept[256];
  uint32_t moved_terminal = 0, new_terminal = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t l = labels[i];
    const uint32_t o = static_cast<uint32_t>(old_base + l);
    const uint32_t n = static_cast<uint32_t>(new_base + l);
    Unlink(n);
    set_check(n, static_cast<int32_t>(p));
    kept[i] = base(o);
    // The terminal is left out because its base is a value, not the place of any children.
    if (l != 0 && kept[i] > 0) {
      for (uint32_t code = 0; code < alphabet_size_; ++code) {
        const int64_t g = static_cast<int64_t>(kept[i]) + ByteOf(code);
        if (g >= 2 && g < num_units_ && check(static_cast<uint32_t>(g)) == static_cast<int32_t>(o)) {
          set_check(static_cast<uint32_t>(g), static_cast<int32_t>(n));
        }
      }
    }
    if (l == 0) {
      moved_terminal = o;
      new_terminal = n;
    }
    // The caller may be standing on one of the moved children; its node number must move along.
    if (follow != nullptr && *follow == o) *follow = n;
    // o still has its check, so the neighbour search in LinkFree sees only
    // units that are linked.
    LinkFree(o);
  }
  set_base(p, new_base);
  for (int i = 0; i < count; ++i) set_base(static_cast<uint32_t>(new_base + labels[i]), kept[i]);
  // Runs after the new bases are set, so the terminal's new id already leads to its value. A node
  // has one terminal at most, hence a single call per move.
  if (moved_terminal != 0 && on_move != nullptr) on_move->Run(moved_terminal, new_terminal);
  return true;
}

// Gives *s a child unit for `label`, moving nodes if another parent d holds the unit. Moving d's
// children can move *s itself, which is why it is passed by pointer.
bool DATrie::ResolveConflict(uint32_t* s, uint32_t label,
                             Callback2<unsigned int, unsigned int>* on_move) {
  uint8_t s_labels[256];
  uint8_t d_labels[256];
  const int64_t t = static_cast<int64_t>(base(*s)) + label;
  // A base that sends the label outside the array (only in a damaged
  // image) is handled as a conflict: s's children move.
  const int32_t d = (t >= 2 && t < num_units_) ? check(static_cast<uint32_t>(t)) : 0;
  // Units 0 and 1 cannot be given away. FindBase can return base 1, and label 0 then leads to the
  // root, so s's children have to move.
  bool move_s = t < 2 || t >= num_units_;
  int s_count = 0, d_count = 0;
  if (d > 0 || move_s) {
    s_count = Children(*s, s_labels);
    if (!move_s) {
      d_count = Children(static_cast<uint32_t>(d), d_labels);
      // t must really be one of d's children for moving them to free it.
      const int64_t t_label = t - base(static_cast<uint32_t>(d));
      const bool t_is_child =
          t_label >= 0 && t_label <= 255 &&
          std::find(d_labels, d_labels + d_count, static_cast<uint8_t>(t_label)) !=
              d_labels + d_count;
      // The root's children stay put where possible; otherwise the node with fewer children moves,
      // counting the one about to be added. With 1 child in s and 4 in d, 2 < 4 moves s; with 3
      // and 4, d moves.
      move_s = !t_is_child || d == static_cast<int32_t>(kRoot) ||
               (*s != kRoot && s_count + 1 < d_count);
    }
    if (move_s) {
      int32_t new_base;
      // The new label is the reference, so its unit is free as well as those of the existing
      // children.
      if (!FindBase(s_labels, s_count, label, &new_base)) return false;
      if (!MoveChildren(*s, s_labels, s_count, new_base, nullptr, on_move)) return false;
    } else {
      int32_t new_base;
      // The last label is the reference and needs no second test, so the count is one less.
      if (!FindBase(d_labels, d_count - 1, d_labels[d_count - 1], &new_base)) return false;
      if (!MoveChildren(static_cast<uint32_t>(d), d_labels, d_count, new_base, s, on_move)) {
        return false;
      }
    }
  }
  // Computed afresh, since either *s or its base may have changed above.
  const int64_t target = static_cast<int64_t>(base(*s)) + label;
  if (target < 2 || target >= num_units_) return false;
  const uint32_t u = static_cast<uint32_t>(target);
  if (base(u) < 1 && check(u) < 1) Unlink(u);
  // Claims the unit, but its base still holds an old link until InsertKey stores a base or the
  // value there.
  set_check(u, static_cast<int32_t>(*s));
  return true;
}

// Follows the key from the root, adding the units that are missing, then the terminal. In a new
// trie, "ab" puts 'a' at 1 + 97 = 98; the next free unit, 99, takes 'b' with base 1; the terminal
// goes to unit 2. An existing key only gets the new value. Other keys' terminals may move, which
// on_move reports.
bool DATrie::InsertKey(const char* key, int length, int32_t value, int* node_id,
                       Callback2<unsigned int, unsigned int>* on_move) {
  if (length <= 0 || key == nullptr || !IsValidKey(key, length) || !PrepareEdit()) return false;
  uint32_t s = kRoot;
  bool added = false;
  for (int i = 0; i <= length; ++i) {
    const uint32_t c = i < length ? static_cast<uint8_t>(key[i]) : 0;
    int64_t t = static_cast<int64_t>(base(s)) + c;
    // A base the editor gave leaves at most one growth to go; anything
    // further (a damaged image) is resolved by moving s's children.
    while (t >= num_units_ && t < static_cast<int64_t>(num_units_) + kMinUnits) {
      if (!Grow()) return false;
    }
    if (t < 2 || t >= num_units_ || check(static_cast<uint32_t>(t)) != static_cast<int32_t>(s)) {
      if (!ResolveConflict(&s, c, on_move)) return false;
      t = static_cast<int64_t>(base(s)) + c;
      if (i < length) {
        // A new node is about to get exactly one child, so its base only has to suit the next
        // label, or 0 at the end of the key.
        const uint32_t next_label = i + 1 < length ? static_cast<uint8_t>(key[i + 1]) : 0;
        int32_t new_base;
        if (!FindBase(nullptr, 0, next_label, &new_base)) return false;
        set_base(static_cast<uint32_t>(t), new_base);
      }
      added = true;
    }
    s = static_cast<uint32_t>(t);
  }
  // Counted only if a unit was added, so inserting a key again leaves the count alone.
  if (added) SetHeaderU32(kKeyCountAt, HeaderU32(kKeyCountAt) + 1);
  set_base(s, value);
  if (node_id != nullptr) *node_id = static_cast<int>(s);
  return true;
}

// Overwrites the value of an existing key and moves no unit. The lookup comes first, so a missing
// key does not make the chunks writable.
bool DATrie::UpdateKey(const char* key, int length, int32_t value) {
  if (length <= 0 || key == nullptr || !loaded_) return false;
  const uint32_t x = Walk(kRoot, key, length);
  if (x == 0) return false;
  const uint32_t t = TerminalOf(x);
  if (t == 0 || !PrepareEdit()) return false;
  set_base(t, value);
  return true;
}

// Records the units along the key, ending with the terminal, and frees them from the end
// backwards. The root is not recorded, so it is never freed.
bool DATrie::RemoveKey(const char* key, int length) {
  if (length <= 0 || key == nullptr || !loaded_) return false;
  std::vector<uint32_t> passed;
  passed.reserve(length + 1);
  uint32_t s = kRoot;
  for (int i = 0; i <= length; ++i) {
    const uint8_t b = i < length ? static_cast<uint8_t>(key[i]) : 0;
    if (i < length && (b == 0 || CodeOf(b) == 0)) return false;
    s = Child(s, b);
    if (s == 0) return false;
    passed.push_back(s);
  }
  if (!PrepareEdit()) return false;
  // The terminal first, then every node left without children.
  LinkFree(passed.back());
  // LinkFree has replaced the terminal's check with a list link, so HasChild no longer sees it
  // under its parent.
  passed.pop_back();
  const uint32_t count = HeaderU32(kKeyCountAt);
  if (count > 0) SetHeaderU32(kKeyCountAt, count - 1);
  // Stops at the first node still in use, since its ancestors are then in use too. Removing "abc"
  // while "ab" exists frees the terminal and the 'c' node, but the 'b' node keeps its own
  // terminal.
  while (!passed.empty() && !HasChild(passed.back())) {
    LinkFree(passed.back());
    passed.pop_back();
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
