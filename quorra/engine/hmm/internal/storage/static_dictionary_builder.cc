/*
 * Turns a list of key-value pairs into a finished dictionary: it checks and sorts the entries in
 * place, builds one trie from the distinct keys and one from the values, and joins them with flat
 * tables addressed by entry index. Each step reads what earlier ones left in the members of one
 * Build object, above all the key groups and the trie node ids, so the order in Run matters. The
 * pieces are then written as one image, which is loaded back to give the result. On failure the
 * caller gets null, though its entries may already be reordered.
 */
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_utils::MakeEntryId;
using dictionary_utils::MakeKeyEntryId;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/static_dictionary_builder";

// A run of neighbouring entries with the same key, meaningful only once Group has sorted them.
// `node` stays -1 until BuildKeyTrie copies in the id that the trie gave the key.
struct KeyGroup {
  size_t first = 0;  // index of the key's first entry in sorted order
  uint32_t count = 0;
  int node = -1;
};

// Used for log messages. An empty key may come with a null pointer, which Check lets through, so
// the pointer is read only for a positive length.
std::string KeyOf(const DictionaryBuilderEntry& e) {
  return e.key_length > 0 ? std::string(e.key, e.key_length) : std::string();
}

// Bytes of the longest value data once trailing zero bytes are dropped.
uint32_t ValueDataLength(const std::vector<DictionaryBuilderEntry>& entries) {
  // The result is one length for the whole dictionary: data of {5, 0} and {0, 7} trims to 1 and 2
  // bytes, so every record gets 2.
  uint32_t longest = 0;
  for (const DictionaryBuilderEntry& e : entries) {
    uint32_t n = e.value_data.size();
    while (n > 0 && e.value_data.data()[n - 1] == 0) --n;
    longest = std::max(longest, n);
  }
  return longest;
}

// Fits one entry's data to the common length. With `length` from ValueDataLength, a cut can drop
// only trailing zero bytes, so no information is lost.
MemoryChunk ValueDataRecord(const MemoryChunk& data, uint32_t length) {
  MemoryChunk record;
  record.Resize(length);
  const uint32_t copied = std::min(length, data.size());
  if (copied > 0) std::memcpy(record.mutable_data(), data.data(), copied);
  return record;
}

// `n` must not exceed 8, the size of kZeros. The callers pass the padding up to a multiple of 8,
// which stays below that.
bool WriteZeros(uint64_t n, StoragePersisterInterface* persister) {
  static const char kZeros[8] = {};
  return n == 0 || persister->Write(kZeros, static_cast<int32_t>(n));
}

// The caller owns the result. Null stands both for a type without a builder and for a failed
// build. The callers then read each entry's node_id from `entries`, so an entry must keep its
// position in the vector.
TrieInterface* BuildTrie(const std::string& type, const TrieBuildOptions& options,
                         std::vector<TrieBuilderEntry>* entries) {
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(type));
  return builder == nullptr ? nullptr : builder->Build(options, entries);
}

// The state of a single build, meant for one call of Run. It keeps references to the options and
// the entries, so both must outlive it.
class Build {
 public:
  Build(const DictionaryBuildOptions& options, std::vector<DictionaryBuilderEntry>* entries,
        bool compact)
      : options_(options), entries_(*entries), compact_(compact) {}

  DictionaryInterface* Run();

 private:
  bool Check();
  bool Group();
  bool BuildKeyTrie();
  bool BuildValueTrie();
  bool BuildTables();
  bool BuildFingerprints();
  DictionaryInterface* Assemble();

  const DictionaryBuildOptions& options_;
  // The caller's own vector: Group reorders it, and later steps write the entry ids into it.
  std::vector<DictionaryBuilderEntry>& entries_;
  // Set by the builder class that was chosen, not read from options_.compact. The two differ when
  // compact and build_value_only are both set: the basic builder runs and the image's compact flag
  // is 0.
  const bool compact_;
  std::vector<KeyGroup> keys_;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<TrieInterface> value_trie_;
  std::vector<uint32_t> value_nodes_;  // per entry in sorted order
  // Value nodes by entry index: raw u32 words in the plain form, the bytes of a written FlatVector
  // in the compact one.
  MemoryChunk node_table_;
  MemoryChunk payload_table_;
  FlatVector<64> index_a_;
  FlatVector<64> index_b_;
  MemoryChunk fingerprints_;
};

// Runs before anything is changed, so a refusal here leaves the entries in the caller's order.
bool Build::Check() {
  if (entries_.empty()) {
    LOG(WARNING) << "There is no input entries.";
    return false;
  }
  if (!options_.build_value_only && !IsValidTrieTypeName(options_.key_trie_type)) {
    LOG(ERROR) << "Invalid underlying trie type for keys: " << options_.key_trie_type;
    return false;
  }
  if (!IsValidTrieTypeName(options_.value_trie_type)) {
    LOG(ERROR) << "Invalid underlying trie type for values: " << options_.value_trie_type;
    return false;
  }
  // The compact form finds a key's entries by its id alone and needs ids 0..K-1 without gaps.
  // BuildTables checks that property again on the ids it actually gets.
  if (options_.compact && options_.key_trie_type != "MarisaTrie" &&
      options_.key_trie_type != "DartsCloneTrie") {
    LOG(ERROR) << "Invalid underlying trie type for compacted dictionary.";
    return false;
  }
  // Group hands these pointers and lengths to byte comparisons, so a negative length or a null
  // pointer with a positive length has to be stopped first. Null with length zero is accepted.
  for (const DictionaryBuilderEntry& e : entries_) {
    if (e.key_length < 0 || e.value_length < 0 || (e.key_length > 0 && e.key == nullptr) ||
        (e.value_length > 0 && e.value == nullptr)) {
      LOG(ERROR) << "An entry has no bytes for its key or value.";
      return false;
    }
  }
  return true;
}

// Makes equal keys adjacent and records each run in keys_. The order itself comes from
// options_.entry_order, so the loop verifies that the keys really ascend instead of relying on it.
bool Build::Group() {
  std::stable_sort(entries_.begin(), entries_.end(), options_.entry_order);
  // Empty keys go to the end, and the stable partition leaves the order of all other entries as
  // sorted.
  std::stable_partition(entries_.begin(), entries_.end(),
                        [](const DictionaryBuilderEntry& e) { return e.key_length > 0; });
  for (size_t i = 0; i < entries_.size(); ++i) {
    const DictionaryBuilderEntry& e = entries_[i];
    if (i > 0) {
      const DictionaryBuilderEntry& p = entries_[i - 1];
      const int c = CompareBytes(e.key, e.key_length, p.key, p.key_length);
      // An empty key compares below its predecessor but is legal here, because the partition put
      // it last. Any other descent, such as "a" after "b", ends the build.
      if (c < 0 && e.key_length > 0) {
        LOG(ERROR) << "The input entries should be sorted by using key string "
                   << "as the primary key. Error is " << KeyOf(e) << " after " << KeyOf(p);
        return false;
      }
      if (c == 0) {
        // Values within a key need not be in byte order, so comparing with the previous entry
        // alone could miss a duplicate. The scan covers the key's whole run so far, which makes
        // the cost quadratic in the values per key.
        for (size_t j = keys_.back().first; j < i; ++j) {
          if (CompareBytes(e.value, e.value_length, entries_[j].value, entries_[j].value_length) ==
              0) {
            LOG(ERROR) << "A key-value pair occurs twice.";
            return false;
          }
        }
        ++keys_.back().count;
        continue;
      }
    }
    keys_.push_back({i, 1, -1});
  }
  // Both limits come from the packed range word and the offset in a key's entry ids. A value-only
  // image has neither, so it is not bound by them.
  if (!options_.build_value_only) {
    if (entries_.size() > dictionary_utils::kMaxRangeStart) {
      LOG(ERROR) << "Too many key-value pairs: " << entries_.size();
      return false;
    }
    for (const KeyGroup& k : keys_) {
      if (k.count > dictionary_utils::kMaxValuesPerKey) {
        LOG(ERROR) << "Too many values for one key: " << k.count;
        return false;
      }
    }
  }
  LOG(INFO) << "totally " << keys_.size() << " keys with " << entries_.size()
            << " key-value pairs.";
  return true;
}

// Adds each distinct key once, represented by the first entry of its group, and takes back the
// node ids that BuildTables needs for the entry ids.
bool Build::BuildKeyTrie() {
  std::vector<TrieBuilderEntry> trie_entries(keys_.size());
  for (size_t i = 0; i < keys_.size(); ++i) {
    const DictionaryBuilderEntry& e = entries_[keys_[i].first];
    trie_entries[i].key = e.key;
    trie_entries[i].key_length = e.key_length;
    MemoryChunk value;
    // In the plain form the key carries its own range: a key whose first entry is 4 and which has
    // 3 values stores 4 * 512 + 3 = 2051. In the compact form the value stays an empty chunk,
    // since the index supplies the range.
    if (!compact_) {
      const uint32_t word =
          dictionary_utils::MakeRangeWord(static_cast<uint32_t>(keys_[i].first), keys_[i].count);
      value.Resize(4);
      std::memcpy(value.mutable_data(), &word, 4);
    }
    trie_entries[i].values.push_back(value);
  }
  key_trie_.reset(BuildTrie(options_.key_trie_type, options_.key_trie_options, &trie_entries));
  if (key_trie_ == nullptr) {
    LOG(ERROR) << "Failed to build the trie for key set.";
    return false;
  }
  for (size_t i = 0; i < keys_.size(); ++i) {
    keys_[i].node = trie_entries[i].node_id;
    if (keys_[i].node < 0) {
      LOG(ERROR) << "Failed to build the trie for key set.";
      return false;
    }
  }
  return true;
}

// Adds one trie entry per pair, so a value used by two keys is passed in twice. Each pair records
// the node it was given, and this is what the node table later stores.
bool Build::BuildValueTrie() {
  const uint32_t length = ValueDataLength(entries_);
  std::vector<TrieBuilderEntry> trie_entries(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    trie_entries[i].key = entries_[i].value;
    trie_entries[i].key_length = entries_[i].value_length;
    trie_entries[i].values.push_back(ValueDataRecord(entries_[i].value_data, length));
  }
  value_trie_.reset(
      BuildTrie(options_.value_trie_type, options_.value_trie_options, &trie_entries));
  if (value_trie_ == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return false;
  }
  value_nodes_.resize(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (trie_entries[i].node_id < 0) {
      LOG(ERROR) << "Failed to build the trie for value set.";
      return false;
    }
    value_nodes_[i] = static_cast<uint32_t>(trie_entries[i].node_id);
    // A value id names the node alone, with no key and no offset, so pairs with the same value
    // node get the same id.
    entries_[i].value_entry_id = MakeEntryId(value_nodes_[i], 0);
  }
  return true;
}

// Fills the key entry ids and lays out value nodes and payloads under a common entry index. Both
// tries must have been built, as their node ids are used here.
bool Build::BuildTables() {
  // The id holds the key's node and the offset within its group, not a table position, so it is
  // the same whichever layout follows.
  for (const KeyGroup& k : keys_) {
    for (uint32_t o = 0; o < k.count; ++o) {
      entries_[k.first + o].key_entry_id = MakeKeyEntryId(static_cast<uint32_t>(k.node), o);
    }
  }
  for (const DictionaryBuilderEntry& e : entries_) {
    if (e.payload.size() != 1) {
      LOG(ERROR) << (compact_ ? "Failed to build the key value table and index."
                              : "Failed to build the key value table.");
      return false;
    }
  }
  const uint32_t n = entries_.size();
  if (!payload_table_.Resize(n)) {
    LOG(ERROR) << "Failed to allocate space for key-value payload table.";
    return false;
  }
  char* payloads = payload_table_.mutable_data();
  if (!compact_) {
    // Group has capped the number of pairs below 2^23, so n * 4 stays below 2^25 and cannot wrap.
    if (!node_table_.Resize(n * 4)) {
      LOG(ERROR) << "Failed to allocate space for key-value node table.";
      return false;
    }
    char* nodes = node_table_.mutable_data();
    // Rows follow the sorted order, because the range words in the key trie were made from
    // positions in that order.
    for (uint32_t i = 0; i < n; ++i) {
      std::memcpy(nodes + i * 4, &value_nodes_[i], 4);
      payloads[i] = entries_[i].payload.data()[0];
    }
    return true;
  }
  // Compact: entries key by key in key id order, ids dense 0..K-1.
  std::vector<const KeyGroup*> by_node(keys_.size(), nullptr);
  // Inverts the mapping from key to id. There are as many slots as keys, and an id out of range or
  // used twice is refused, so afterwards no slot is null and the loop below may dereference each.
  for (const KeyGroup& k : keys_) {
    if (k.node < 0 || static_cast<size_t>(k.node) >= by_node.size() || by_node[k.node] != nullptr) {
      LOG(ERROR) << "Failed to build the key value table and index.";
      return false;
    }
    by_node[k.node] = &k;
  }
  std::vector<uint32_t> nodes;
  std::vector<uint32_t> a;
  std::vector<uint32_t> b;
  nodes.reserve(n);
  for (uint32_t id = 0; id < by_node.size(); ++id) {
    const KeyGroup& k = *by_node[id];
    // Only keys with several values are listed. If value counts by key id are 1, 2, 1, 3, 1, 1,
    // then a = {1, 3, 6} and b = {1, 4, 9} with the closing items. Key 3 starts at 4; the 9 - 4 =
    // 5 entries left include 6 - 3 - 1 = 2 single ones, so it has 3.
    if (k.count > 1) {
      a.push_back(id);
      b.push_back(nodes.size());
    }
    for (uint32_t o = 0; o < k.count; ++o) {
      // nodes.size() is the index of the row being added, so the payload must be stored before
      // push_back moves it on.
      payloads[nodes.size()] = entries_[k.first + o].payload.data()[0];
      nodes.push_back(value_nodes_[k.first + o]);
    }
  }
  // The closing items bound the last listed key and the single-valued keys after it. Without any
  // key of several values they are the sole content of both vectors.
  a.push_back(by_node.size());
  b.push_back(n);
  FlatVector<64> node_vector;
  MemoryChunkStoragePersister persister(&node_table_);
  if (!node_vector.Build(nodes) || !node_vector.Write(&persister) || !index_a_.Build(a) ||
      !index_b_.Build(b)) {
    LOG(ERROR) << "Failed to build the key value table and index.";
    return false;
  }
  return true;
}

// Runs for every build, value-only ones included, and fails for a value trie type other than
// MarisaTrie; the table is not even allocated then.
bool Build::BuildFingerprints() {
  const uint32_t count = value_trie_->GetKeyCount();
  if (options_.value_trie_type != "MarisaTrie" || !fingerprints_.Resize(count * 2)) {
    if (options_.value_trie_type == "MarisaTrie") {
      LOG(ERROR) << "Failed to allocate space for fingerprint table.";
    }
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return false;
  }
  char* out = fingerprints_.mutable_data();
  std::string value;
  // Node ids serve as table indexes, so they must run from 0 to count - 1. The count is the trie's
  // and not the number of pairs, since pairs can share a value.
  for (uint32_t node = 0; node < count; ++node) {
    if (!value_trie_->GetKey(static_cast<int>(node), &value)) {
      LOG(ERROR) << "Failed to build the fingerprint table.";
      return false;
    }
    const uint16_t f = dictionary_utils::Fingerprint(value.data(), value.size());
    std::memcpy(out + node * 2, &f, 2);
  }
  return true;
}

// Writes the pieces in the order in which the image is read, then loads the image. The caller owns
// the dictionary returned.
DictionaryInterface* Build::Assemble() {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  std::string head;
  auto put = [&head](const void* bytes, size_t n) {
    head.append(static_cast<const char*>(bytes), n);
  };
  const std::string key_type = options_.build_value_only ? "" : options_.key_trie_type;
  const uint32_t key_length = key_type.size();
  const uint32_t value_length = options_.value_trie_type.size();
  const uint32_t entry_count = entries_.size();
  put(&key_length, 4);
  head += key_type;
  put(&value_length, 4);
  head += options_.value_trie_type;
  put(&entry_count, 4);
  put(&options_.token_category, 4);
  // The first flag is constant because BuildFingerprints has already succeeded by now.
  const char flags[5] = {1, compact_, options_.build_value_only, options_.option_a,
                         options_.option_b};
  put(flags, 5);
  // With two ten-letter type names the head has 4 + 10 + 4 + 10 + 4 + 4 + 5 = 41 bytes and is
  // padded to 48.
  bool ok = WriteAligned(head.data(), head.size(), 8, &persister);
  if (ok && !options_.build_value_only) {
    // The stored size is the unpadded one: nine plain entries give 36, while the table takes up 40
    // bytes in the image.
    const uint64_t n = node_table_.size();
    ok = key_trie_->Write(&persister) &&
         WriteZeros(PaddingOf(key_trie_->GetSerializedSize(), 8), &persister) &&
         persister.Write(&n, 8) && WriteMemoryChunkAligned(node_table_, 8, &persister) &&
         WriteMemoryChunkAligned(payload_table_, 8, &persister);
    if (ok && compact_) {
      // The two vectors are written back to back and padded once, so the padding follows from the
      // sum of their sizes, taken in 64 bits.
      ok = index_a_.Write(&persister) && index_b_.Write(&persister) &&
           WriteZeros(PaddingOf(uint64_t{index_a_.GetSerializedSize()} +
                                    index_b_.GetSerializedSize(),
                                8),
                      &persister);
    }
  }
  ok = ok && value_trie_->Write(&persister) &&
       WriteZeros(PaddingOf(value_trie_->GetSerializedSize(), 8), &persister) &&
       WriteMemoryChunkAligned(fingerprints_, 8, &persister);
  if (!ok) {
    LOG(ERROR) << "Failed to write the built dictionary.";
    return nullptr;
  }
  auto dictionary = std::make_unique<StaticDictionary>();
  // Loading puts a fresh build through the same parsing as a stored image, so an image that cannot
  // be loaded is never returned.
  if (!dictionary->LoadFromMemoryChunk(image, std::string()).ok()) return nullptr;
  return dictionary.release();
}

// Value-only builds skip the key trie and the tables, which leaves the entries' key_entry_id as
// the caller passed it.
DictionaryInterface* Build::Run() {
  if (!Check() || !Group()) return nullptr;
  if (!options_.build_value_only && !BuildKeyTrie()) return nullptr;
  if (!BuildValueTrie()) return nullptr;
  if (!options_.build_value_only && !BuildTables()) return nullptr;
  if (!BuildFingerprints()) return nullptr;
  return Assemble();
}

const auto kRegistration = DictionaryBuilderRegisterer::Register(
    "StaticDictionaryBuilder", kHeader,
    &DictionaryBuilderRegisterer::Construct<StaticDictionaryBuilder>);
// Objects in one source file are initialized in order of definition, so the alias is added after
// the name it refers to.
const auto kAlias =
    DictionaryBuilderRegisterer::RegisterAlias("StaticDictionaryBuilder", kHeader,
                                               "StaticDictionary");

}  // namespace

class StaticDictionaryBuilder::BasicBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override {
    if (entries == nullptr) return nullptr;
    // The qualifier is needed: inside this member function plain `Build` would find the function
    // itself, not the class.
    return hmm::Build(options, entries, false).Run();
  }
};

class StaticDictionaryBuilder::CompactBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override {
    if (entries == nullptr) return nullptr;
    return hmm::Build(options, entries, true).Run();
  }
};

DictionaryInterface* StaticDictionaryBuilder::Build(const DictionaryBuildOptions& options,
                                                   std::vector<DictionaryBuilderEntry>* entries) {
  // A value-only image has no keys to index, so the compact request is dropped and the basic
  // builder is used.
  if (options.compact && !options.build_value_only) return CompactBuilder().Build(options, entries);
  return BasicBuilder().Build(options, entries);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
