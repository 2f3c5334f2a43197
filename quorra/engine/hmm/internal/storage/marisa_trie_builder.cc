/*
 * Turns a list of entries into a loaded MarisaTrie. The keys go into a marisa keyset in entry
 * order, the built trie is serialized into a chunk, and the values are then laid out by the ids
 * that the build assigned. Errors return null before any entry is changed; on success each entry
 * receives its key id.
 */
#include "quorra/engine/hmm/internal/storage/marisa_trie_builder.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "base/logging.h"
#include "marisa/iostream.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// A stream buffer over fixed memory; writing past its end fails the stream.
class ChunkWriter : public std::streambuf {
 public:
  // The buffer cannot grow: the inherited overflow handler reports failure once the range set here
  // is full.
  ChunkWriter(char* data, size_t size) { setp(data, data + size); }
  size_t written() const { return static_cast<size_t>(pptr() - pbase()); }
};

}  // namespace

TrieInterface* MarisaTrieBuilder::Build(const TrieBuildOptions& options,
                                        std::vector<TrieBuilderEntry>* entries) {
  if (entries == nullptr || entries->empty()) return nullptr;
  // Tested before the loop because the next step reads the first value to fix the size that all
  // others must have.
  if ((*entries)[0].values.size() != 1) {
    LOG(ERROR) << "Each key should contains only 1 value.";
    return nullptr;
  }
  const uint32_t value_size = (*entries)[0].values[0].size();
  marisa::Keyset keyset;
  try {
    for (const TrieBuilderEntry& entry : *entries) {
      if (entry.values.size() != 1) {
        LOG(ERROR) << "Each key should contains only 1 value.";
        return nullptr;
      }
      if (entry.values[0].size() != value_size) {
        LOG(ERROR) << "Length of each value should be same.";
        return nullptr;
      }
      if (entry.key_length < 0 || (entry.key_length > 0 && entry.key == nullptr)) return nullptr;
      // Entry i becomes key i of the keyset, which the loop at the end relies on. An empty key may
      // come with a null pointer, so "" is passed instead. Weights count only for key order 1.
      keyset.push_back(entry.key_length > 0 ? entry.key : "",
                       static_cast<size_t>(entry.key_length),
                       options.key_order == 1 ? entry.weight : 1.0f);
    }
  } catch (const marisa::Exception&) {
    return nullptr;
  }
  // An order other than 0 or 1 leaves 0, which selects marisa's defaults.
  int config = 0;
  if (options.key_order == 0) config = MARISA_LABEL_ORDER;
  if (options.key_order == 1) config = MARISA_WEIGHT_ORDER;
  auto trie = std::make_unique<marisa::Trie>();
  try {
    trie->build(keyset, config);
  } catch (const marisa::Exception&) {
    return nullptr;
  }
  // Duplicates are merged, not refused: five entries with one repeated give four keys.
  if (trie->num_keys() < entries->size()) {
    LOG(INFO) << "The key set may contain duplicated entries: "
              << "input " << entries->size() << " vs. "
              << "output " << trie->num_keys();
  }
  // The image is written straight into its chunk, sized by the trie.
  const size_t expected = trie->io_size();
  MemoryChunk image_chunk;
  if (expected > UINT32_MAX || !image_chunk.Resize(static_cast<uint32_t>(expected)) ||
      image_chunk.mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate size for the generated trie.";
    return nullptr;
  }
  ChunkWriter buffer(image_chunk.mutable_data(), expected);
  std::ostream out(&buffer);
  try {
    out << *trie;
  } catch (const marisa::Exception&) {
    return nullptr;
  }
  // The stream state catches a write past the end, and the byte count catches an image shorter
  // than announced.
  if (!out.good() || buffer.written() != expected) {
    LOG(ERROR) << "Invalid louds trie size: " << buffer.written() << " vs. expected " << expected;
    return nullptr;
  }
  const uint64_t values_size = static_cast<uint64_t>(trie->num_keys()) * value_size;
  MemoryChunk values;
  if (values_size > 0) {
    if (values_size > UINT32_MAX || !values.Resize(static_cast<uint32_t>(values_size)) ||
        values.mutable_data() == nullptr) {
      LOG(ERROR) << "Failed to allocate size for the value chunk.";
      return nullptr;
    }
    values.FillZero();
  }
  char* value_bytes = values.mutable_data();
  // With 4-byte values, id 3 fills bytes 12 to 15. Duplicate keys share an id, so the value of the
  // last one stays. For size 0 nothing is copied, as the chunk is empty.
  for (size_t i = 0; i < entries->size(); ++i) {
    TrieBuilderEntry& entry = (*entries)[i];
    const size_t id = keyset[i].id();
    entry.node_id = static_cast<int32_t>(id);
    if (value_size > 0) {
      std::memcpy(value_bytes + id * value_size, entry.values[0].data(), value_size);
    }
  }
  // The built trie serves queries at once, while the image is kept for Write. The caller owns the
  // result.
  return new MarisaTrie(image_chunk, std::move(trie), values, value_size);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
