/*
 * Turns a list of keys with 32-bit values into a MultiValueTrie in two passes. The first pass
 * counts the values that go to the shared array and derives the bit widths from their total and
 * the longest run. The second fills the array and makes a list with one packed word per such key,
 * which a builder of the inner type turns into the key trie. A null result means failure, and then
 * no node id in the caller's entries has been written.
 */
#include "quorra/engine/hmm/internal/storage/multi_value_trie_builder.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/multi_value_trie.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "util/bits/bits.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Copied with memcpy because the chunk's data need not be aligned for a uint32_t. Call HasWord
// first, since the size is not checked here.
uint32_t FirstWord(const MemoryChunk& value) {
  uint32_t word = 0;
  std::memcpy(&word, value.data(), 4);
  return word;
}

bool HasWord(const MemoryChunk& value) { return value.size() >= 4 && value.data() != nullptr; }

// Keys with several values keep them in the array. So does a single value
// with the run flag set, which would otherwise read back as a run.
bool NeedsRun(const TrieBuilderEntry& entry) {
  if (entry.values.size() >= 2) return true;
  return entry.values.size() == 1 && HasWord(entry.values[0]) &&
         (FirstWord(entry.values[0]) & MultiValueTrie::kRunFlag) != 0;
}

}  // namespace

TrieInterface* MultiValueTrieBuilder::Build(const TrieBuildOptions& options,
                                            std::vector<TrieBuilderEntry>* entries) {
  if (entries == nullptr) return nullptr;
  MultiValueTrie::Header header;
  header.inner_type = options.inner_trie_type;
  uint64_t total = 0;
  uint32_t most = 0;
  if (entries->empty()) {
    LOG(INFO) << "There is no entry to build the trie.";
  } else {
    for (const TrieBuilderEntry& entry : *entries) {
      if (!NeedsRun(entry)) continue;
      for (const MemoryChunk& value : entry.values) {
        if (!HasWord(value)) return nullptr;
      }
      total += entry.values.size();
      most = std::max(most, static_cast<uint32_t>(entry.values.size()));
    }
    // Widths above 30 bits together are refused below; the sums stay in 32
    // bits before that.
    const int index_bits = total >= (1U << MultiValueTrie::kMaxPointerBits)
                               ? 32
                               : Bits::Log2Ceiling(static_cast<uint32_t>(total) + 1);
    // Runs of 3 and 2 values give total 5 and most 3, so Log2Ceiling(6) = 3 index bits and
    // Log2Ceiling(4) = 2 count bits. The + 1 makes each width hold the number itself, not just the
    // numbers below it.
    const int count_bits = Bits::Log2Ceiling(most + 1);
    if (index_bits + count_bits > static_cast<int>(MultiValueTrie::kMaxPointerBits)) {
      LOG(ERROR) << "The default number of bits for pointer value is not enough.";
      return nullptr;
    }
    header.value_count = static_cast<uint32_t>(total);
    header.index_bits = static_cast<uint32_t>(index_bits);
    header.count_bits = static_cast<uint32_t>(count_bits);
  }
  MemoryChunk values;
  if (total > 0 && (!values.Resize(static_cast<uint32_t>(4 * total)) ||
                    values.mutable_data() == nullptr)) {
    return nullptr;
  }
  char* array = values.mutable_data();

  std::vector<TrieBuilderEntry> inner_entries;
  inner_entries.reserve(entries->size());
  uint32_t offset = 0;
  const uint32_t index_mask = (1U << header.index_bits) - 1;
  const uint32_t count_mask = (1U << header.count_bits) - 1;
  for (const TrieBuilderEntry& entry : *entries) {
    if (!NeedsRun(entry)) {
      inner_entries.push_back(entry);
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(entry.values.size());
    // For a run of 2 values starting at index 3 with 3 index bits this is 0x40000000 | 2 << 3 | 3
    // = 0x40000013. The widths add up to at most 30, so neither part reaches the flag bit.
    const uint32_t word = MultiValueTrie::kRunFlag | (n & count_mask) << header.index_bits |
                          (offset & index_mask);
    for (const MemoryChunk& value : entry.values) {
      std::memcpy(array + 4 * static_cast<size_t>(offset), value.data(), 4);
      ++offset;
    }
    TrieBuilderEntry inner;
    inner.key = entry.key;
    inner.key_length = entry.key_length;
    inner.weight = entry.weight;
    MemoryChunk packed;
    if (!packed.Resize(4) || packed.mutable_data() == nullptr) return nullptr;
    std::memcpy(packed.mutable_data(), &word, 4);
    inner.values.push_back(packed);
    inner_entries.push_back(std::move(inner));
  }

  if (!IsValidTrieTypeName(options.inner_trie_type)) return nullptr;
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(options.inner_trie_type));
  if (builder == nullptr) return nullptr;
  std::unique_ptr<TrieInterface> inner(builder->Build(TrieBuildOptions(), &inner_entries));
  if (inner == nullptr) {
    LOG(ERROR) << "Failed to build the key trie.";
    return nullptr;
  }
  // The lists match index by index, because the loop pushed exactly one inner entry per entry. The
  // inner trie's node ids serve as the outer trie's own.
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].node_id = inner_entries[i].node_id;
  return new MultiValueTrie(header, std::move(inner), values);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
