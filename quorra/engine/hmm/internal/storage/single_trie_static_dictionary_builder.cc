/*
 * Turns a list of key, value and payload entries into a loaded dictionary whose keys and values
 * are nodes of one trie. A single function does the work for both layouts: it checks the input,
 * adds a self entry for each value that lacks one, groups the sorted pairs by key and builds the
 * trie from the groups. The node ids that the trie hands back then drive the rest: the ids written
 * into the caller's entries, the key-value tables and the per-value vectors. The parts are
 * serialized in image order and loaded back to give the result. Failures are logged or passed on
 * as a null result.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/public/sparse_vector.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_utils::MakeEntryId;
using dictionary_utils::MakeKeyEntryId;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/single_trie_static_dictionary_builder";

// A length of zero or less gives an empty string without reading the pointer, so entries with a
// null key or value of length 0 are fine.
std::string Str(const char* bytes, int32_t length) {
  return length > 0 ? std::string(bytes, length) : std::string();
}

// A run of pairs with the same key, expanded[first] to expanded[first + count - 1]. The node stays
// -1 until the trie has been built.
struct Group {
  size_t first = 0;
  uint32_t count = 0;
  int node = -1;
  bool self_only = false;  // its one entry is itself without a payload
};

// An empty payload counts as zero because the payload table stores a 0 byte for it anyway.
bool ZeroPayload(const MemoryChunk& payload) {
  for (uint32_t i = 0; i < payload.size(); ++i) {
    if (payload.data()[i] != 0) return false;
  }
  return true;
}

// Returns a dictionary the caller owns, or null. The caller's vector is also an output: it is
// reordered, and its entry ids are filled in once the trie exists. A failure after those steps
// leaves the changes in place.
DictionaryInterface* Build(const DictionaryBuildOptions& options,
                           std::vector<DictionaryBuilderEntry>* input, bool compact) {
  if (input->empty()) {
    LOG(WARNING) << "There is no input entries.";
    return nullptr;
  }
  if (!IsValidTrieTypeName(options.key_trie_type)) {
    LOG(ERROR) << "Invalid underlying trie type for keys: " << options.key_trie_type;
    return nullptr;
  }
  if (options.compact && options.key_trie_type != "MarisaTrie" &&
      options.key_trie_type != "DartsCloneTrie") {
    LOG(ERROR) << "Invalid underlying trie type for compacted dictionary.";
    return nullptr;
  }
  std::set<std::pair<std::string, std::string>> pairs;
  std::set<std::string> keys;
  for (const DictionaryBuilderEntry& e : *input) {
    // The payload table has exactly one byte per pair, so a longer payload can't be stored.
    if (e.key_length < 0 || e.value_length < 0 || (e.key_length > 0 && e.key == nullptr) ||
        (e.value_length > 0 && e.value == nullptr) || e.payload.size() > 1) {
      LOG(ERROR) << "Failed to build the key value table.";
      return nullptr;
    }
    if (!pairs.insert({Str(e.key, e.key_length), Str(e.value, e.value_length)}).second) {
      LOG(ERROR) << "A key-value pair occurs twice.";
      return nullptr;
    }
    keys.insert(Str(e.key, e.key_length));
  }
  // Self entries for the values that have none.
  std::deque<std::string> owned;
  std::vector<DictionaryBuilderEntry> expanded = *input;
  std::set<std::string> added;
  for (const DictionaryBuilderEntry& e : *input) {
    const std::string value = Str(e.value, e.value_length);
    // The first entry to mention a value supplies the value data of its added self entry. Later
    // mentions are skipped, so each value gets one self entry.
    if (pairs.count({value, value}) != 0 || added.count(value) != 0) continue;
    // For a->b and b->c without b->b, b is already a key and this fails. With only a->b, b gets a
    // self entry.
    if (keys.count(value) != 0) {
      LOG(ERROR) << "A value without an entry of its own is the key of other entries.";
      return nullptr;
    }
    added.insert(value);
    // The new entry points into this string. A deque doesn't move its elements on push_back, so
    // earlier pointers stay valid; a growing vector could move short strings and leave them
    // dangling.
    owned.push_back(value);
    DictionaryBuilderEntry self;
    self.key = self.value = owned.back().data();
    self.key_length = self.value_length = static_cast<int32_t>(owned.back().size());
    self.value_data = e.value_data;
    expanded.push_back(self);
  }
  // The partition moves empty keys behind all others and otherwise keeps the order given by
  // entry_order.
  auto sort = [&options](std::vector<DictionaryBuilderEntry>* v) {
    std::stable_sort(v->begin(), v->end(), options.entry_order);
    std::stable_partition(v->begin(), v->end(),
                          [](const DictionaryBuilderEntry& e) { return e.key_length > 0; });
  };
  sort(input);
  sort(&expanded);
  std::vector<Group> groups;
  for (size_t i = 0; i < expanded.size(); ++i) {
    const DictionaryBuilderEntry& e = expanded[i];
    if (i > 0) {
      const DictionaryBuilderEntry& p = expanded[i - 1];
      const int c = CompareBytes(e.key, e.key_length, p.key, p.key_length);
      // Keys must ascend bytewise, whatever entry_order does, so that equal keys are adjacent and
      // form one group. Empty keys are exempt because the partition put them last, where they
      // compare lower than their predecessor.
      if (c < 0 && e.key_length > 0) {
        LOG(ERROR) << "The input entries should be sorted by using key string "
                   << "as the primary key. Error is " << Str(e.key, e.key_length) << " after "
                   << Str(p.key, p.key_length);
        return nullptr;
      }
      if (c == 0) {
        ++groups.back().count;
        continue;
      }
    }
    groups.push_back({i, 1, -1, false});
  }
  if (!options.build_value_only) {
    // A key's start and count are packed into one 32-bit word in the plain layout, hence both
    // limits. Without key-value tables there are no ranges to bound.
    if (expanded.size() > dictionary_utils::kMaxRangeStart) {
      LOG(ERROR) << "Too many key-value pairs: " << expanded.size();
      return nullptr;
    }
    for (const Group& g : groups) {
      if (g.count > dictionary_utils::kMaxValuesPerKey) {
        LOG(ERROR) << "Too many values for one key: " << g.count;
        return nullptr;
      }
    }
  }
  LOG(INFO) << "totally " << groups.size() << " keys with " << expanded.size()
            << " key-value pairs.";
  // The data trie: one entry per key.
  std::vector<TrieBuilderEntry> trie_entries(groups.size());
  // Entry i stands for group i, and its node id is read back by the same index after the build.
  // The plain layout stores the key's pair range as the trie value; the compact one leaves it
  // empty, since the bit vector gives the range.
  for (size_t i = 0; i < groups.size(); ++i) {
    const DictionaryBuilderEntry& e = expanded[groups[i].first];
    trie_entries[i].key = e.key;
    trie_entries[i].key_length = e.key_length;
    MemoryChunk value;
    if (!compact) {
      const uint32_t word = dictionary_utils::MakeRangeWord(
          static_cast<uint32_t>(groups[i].first), groups[i].count);
      value.Resize(4);
      std::memcpy(value.mutable_data(), &word, 4);
    }
    trie_entries[i].values.push_back(value);
  }
  std::unique_ptr<TrieBuilderInterface> trie_builder(CreateTrieBuilder(options.key_trie_type));
  std::unique_ptr<TrieInterface> trie(
      trie_builder == nullptr ? nullptr : trie_builder->Build(options.key_trie_options, &trie_entries));
  if (trie == nullptr) {
    LOG(ERROR) << "Failed to build data trie.";
    return nullptr;
  }
  std::map<std::string, size_t> group_of;
  uint32_t max_node = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].node = trie_entries[i].node_id;
    if (groups[i].node < 0) {
      LOG(ERROR) << "Failed to build data trie.";
      return nullptr;
    }
    max_node = std::max(max_node, static_cast<uint32_t>(groups[i].node));
    const DictionaryBuilderEntry& e = expanded[groups[i].first];
    group_of[Str(e.key, e.key_length)] = i;
    // Such a key takes no table rows in the compact layout. A nonzero payload rules it out,
    // because the shared last payload byte it reads is 0.
    groups[i].self_only = compact && groups[i].count == 1 &&
                          CompareBytes(e.key, e.key_length, e.value, e.value_length) == 0 &&
                          ZeroPayload(e.payload);
  }
  // Every value has a group by now, thanks to the self entries. This matters because operator[]
  // would insert group 0 for an unknown string instead of failing.
  auto value_node = [&](const DictionaryBuilderEntry& e) {
    return static_cast<uint32_t>(groups[group_of[Str(e.value, e.value_length)]].node);
  };
  // Ids back into the input: the key's node and the pair's place in it.
  for (DictionaryBuilderEntry& in : *input) {
    const Group& g = groups[group_of[Str(in.key, in.key_length)]];
    uint32_t ordinal = SingleTrieStaticDictionary::kSelfOrdinal;
    if (!g.self_only) {
      // The ordinal is the pair's position within its key's group. Pairs are unique and all input
      // pairs are in the expanded list, so exactly one position matches.
      for (uint32_t o = 0; o < g.count; ++o) {
        const DictionaryBuilderEntry& e = expanded[g.first + o];
        if (CompareBytes(e.value, e.value_length, in.value, in.value_length) == 0) ordinal = o;
      }
    }
    in.key_entry_id = MakeKeyEntryId(static_cast<uint32_t>(g.node), ordinal);
    in.value_entry_id = MakeEntryId(value_node(in), 0);
  }
  // Key-value tables.
  MemoryChunk node_table;
  MemoryChunk payloads;
  MappedBitVector index;
  std::string payload_bytes;
  if (!options.build_value_only) {
    if (!compact) {
      std::string nodes;
      // Rows follow the order of the expanded list, so the start stored in the trie indexes both
      // the node table and the payloads.
      for (const DictionaryBuilderEntry& e : expanded) {
        const uint32_t v = value_node(e);
        nodes.append(reinterpret_cast<const char*>(&v), 4);
        payload_bytes.push_back(e.payload.size() == 1 ? e.payload.data()[0] : 0);
      }
      if (!node_table.Resize(nodes.size())) {
        LOG(ERROR) << "Failed to allocate space for key-value node table.";
        return nullptr;
      }
      std::memcpy(node_table.mutable_data(), nodes.data(), nodes.size());
    } else {
      // The bit vector is addressed by node id, so rows are laid out in node order rather than key
      // order. Ids must be unique and below the number of groups; together that fills every slot,
      // and the loop below meets no null.
      std::vector<const Group*> by_node(groups.size(), nullptr);
      for (const Group& g : groups) {
        if (static_cast<size_t>(g.node) >= by_node.size() || by_node[g.node] != nullptr) {
          LOG(ERROR) << "Failed to build the key value table and index.";
          return nullptr;
        }
        by_node[g.node] = &g;
      }
      std::vector<uint32_t> nodes;
      std::vector<bool> bits;
      for (const Group* g : by_node) {
        // Say node 0 is "a" with values "a" and "b", and node 1 is "b" with only itself and no
        // payload. The bits are 1 0 0 1 1, the node table is 0, 1 and the payloads take three
        // bytes.
        bits.push_back(true);
        if (g->self_only) continue;
        for (uint32_t o = 0; o < g->count; ++o) {
          const DictionaryBuilderEntry& e = expanded[g->first + o];
          nodes.push_back(value_node(e));
          payload_bytes.push_back(e.payload.size() == 1 ? e.payload.data()[0] : 0);
          bits.push_back(false);
        }
      }
      // The closing 1 ends the last key's range. The extra 0 byte is the payload read for keys
      // without rows, so payloads are one longer than the node table.
      bits.push_back(true);
      payload_bytes.push_back(0);
      FlatVector<64> vector;
      MemoryChunkStoragePersister persister(&node_table);
      if (!vector.Build(nodes) || !vector.Write(&persister) || !index.Build(bits)) {
        LOG(ERROR) << "Failed to build the key value table and index.";
        return nullptr;
      }
    }
    if (!payloads.Resize(payload_bytes.size())) {
      LOG(ERROR) << "Failed to allocate space for key-value payload table.";
      return nullptr;
    }
    std::memcpy(payloads.mutable_data(), payload_bytes.data(), payload_bytes.size());
  }
  // Node flags, fingerprints and value data over the value nodes.
  std::vector<uint32_t> flags(uint64_t{max_node} + 1, 0);
  std::vector<std::pair<uint64_t, uint16_t>> fingerprints;
  std::vector<std::pair<uint64_t, MemoryChunk>> records;
  uint32_t length = 0;
  for (const DictionaryBuilderEntry& e : expanded) {
    // Only the self pair's value data is kept; data on other pairs of the same value is ignored.
    // All records share the longest length left after trailing zeros are trimmed, so data 5 0 and
    // 7 2 0 give a length of 2.
    if (CompareBytes(e.key, e.key_length, e.value, e.value_length) != 0) continue;
    uint32_t n = e.value_data.size();
    while (n > 0 && e.value_data.data()[n - 1] == 0) --n;
    length = std::max(length, n);
  }
  for (const DictionaryBuilderEntry& e : expanded) {
    if (CompareBytes(e.key, e.key_length, e.value, e.value_length) != 0) continue;
    const uint32_t node = value_node(e);
    flags[node] = 1;
    if (options.with_fingerprint) {
      fingerprints.push_back({node, dictionary_utils::Fingerprint(e.value, e.value_length)});
    }
    MemoryChunk record;
    record.Resize(length);
    const uint32_t copied = std::min(length, e.value_data.size());
    if (copied > 0) std::memcpy(record.mutable_data(), e.value_data.data(), copied);
    records.push_back({node, record});
  }
  FlatVector<64> flag_vector;
  SparseVector fingerprint_vector;
  SparseVector value_data;
  MemoryChunk flag_chunk, fingerprint_chunk, value_data_chunk;
  MemoryChunkStoragePersister flag_out(&flag_chunk);
  if (!flag_vector.Build(flags) || !flag_vector.Write(&flag_out)) {
    LOG(ERROR) << "Failed to build key node flag chunk.";
    return nullptr;
  }
  const bool has_fingerprint = !fingerprints.empty();
  MemoryChunkStoragePersister fingerprint_out(&fingerprint_chunk);
  if (has_fingerprint &&
      (!fingerprint_vector.Build(fingerprints) || !fingerprint_vector.Write(&fingerprint_out))) {
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return nullptr;
  }
  MemoryChunkStoragePersister value_data_out(&value_data_chunk);
  if (!value_data.Build(records) || !value_data.Write(&value_data_out)) {
    LOG(ERROR) << "Failed to build the value data vector.";
    return nullptr;
  }
  // The image, loaded as any other.
  MemoryChunk image;
  MemoryChunkStoragePersister out(&image);
  // The compact count includes the extra payload byte, so two stored pairs give 3, and keys
  // without rows aren't counted.
  const uint32_t entry_count = options.build_value_only ? expanded.size() : payloads.size();
  // Two 4-byte numbers and five flag bytes make 13, which the aligned write pads to 16.
  char head[13];
  std::memcpy(head, &entry_count, 4);
  std::memcpy(head + 4, &options.token_category, 4);
  const char meta_flags[5] = {has_fingerprint, compact, options.build_value_only,
                              options.option_a, options.option_b};
  std::memcpy(head + 8, meta_flags, 5);
  bool ok = WriteLengthPrefixedString(options.key_trie_type.data(), options.key_trie_type.size(),
                                      8, &out) &&
            WriteAligned(head, 13, 8, &out);
  // The chunks carry no tags, so their order and the flags in the header are all a reader has to
  // tell them apart. Each write runs only if the previous ones succeeded.
  if (ok && !options.build_value_only) {
    ok = WriteSizedMemoryChunk(node_table, 8, &out) && WriteSizedMemoryChunk(payloads, 8, &out);
    if (ok && compact) {
      // Unlike the chunks around it, the index is written without a length, so its padding to 8
      // bytes is added by hand.
      ok = index.Write(&out) &&
           dictionary_image::WriteZeros(PaddingOf(index.GetSerializedSize(), 8), &out);
    }
  }
  ok = ok && dictionary_image::WriteTrie(trie.get(), &out) &&
       WriteSizedMemoryChunk(flag_chunk, 8, &out) &&
       (!has_fingerprint || WriteSizedMemoryChunk(fingerprint_chunk, 8, &out)) &&
       WriteSizedMemoryChunk(value_data_chunk, 8, &out);
  if (!ok) {
    LOG(ERROR) << "Failed to write the built dictionary.";
    return nullptr;
  }
  auto dictionary = std::make_unique<SingleTrieStaticDictionary>();
  // Loading the finished image means the returned object is set up by the same code as one read
  // from storage. If it fails, the unique_ptr frees the dictionary.
  if (!dictionary->LoadFromMemoryChunk(image, std::string()).ok()) return nullptr;
  return dictionary.release();
}

// Runs during static initialization, as does the alias below, which makes the same builder
// available under the dictionary's own name.
const auto kRegistration = DictionaryBuilderRegisterer::Register(
    "SingleTrieStaticDictionaryBuilder", kHeader,
    &DictionaryBuilderRegisterer::Construct<SingleTrieStaticDictionaryBuilder>);
const auto kAlias = DictionaryBuilderRegisterer::RegisterAlias(
    "SingleTrieStaticDictionaryBuilder", kHeader, "SingleTrieStaticDictionary");

}  // namespace

// Plain layout: ranges sit in the trie values and each pair, self pairs included, has a 4-byte
// node and a payload byte.
class SingleTrieStaticDictionaryBuilder::BasicBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override {
    // The hmm:: qualifier is needed; a bare Build would find this member function and not the one
    // at namespace scope.
    return entries == nullptr ? nullptr : hmm::Build(options, entries, false);
  }
};

// Compact layout: a bit vector gives the ranges, node ids go into a FlatVector, and keys that only
// map to themselves with a zero payload take no rows.
class SingleTrieStaticDictionaryBuilder::CompactBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override {
    return entries == nullptr ? nullptr : hmm::Build(options, entries, true);
  }
};

DictionaryInterface* SingleTrieStaticDictionaryBuilder::Build(
    const DictionaryBuildOptions& options, std::vector<DictionaryBuilderEntry>* entries) {
  // Both builders keep no state, so a temporary is enough; either returns null when entries is
  // null.
  if (options.compact) return CompactBuilder().Build(options, entries);
  return BasicBuilder().Build(options, entries);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
