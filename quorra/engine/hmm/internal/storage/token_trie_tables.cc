/*
 * Loads and saves one image holding a trie, two parallel tables and three words, and looks tokens
 * up in both directions. Loading and saving must keep the same order and padding, and the reported
 * size has to add up the same parts. A node leads to its token through the trie's own value word;
 * a token leads back to its key through a search of the sorted values and the node stored at the
 * same index.
 */
#include "quorra/engine/hmm/internal/storage/token_trie_tables.h"

#include <cstring>

#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "util/task/portable/status.h"

namespace quorra {
namespace engine {
namespace hmm {

util::StatusOr<size_t> TokenTrieTables::Load(const MemoryChunk& chunk, const std::string& tag,
                                             const std::string& last_name, TokenTrieTables* out) {
  auto error = [&tag](const std::string& message) {
    return util::InternalError("[" + tag + "] " + message);
  };
  // Everything is read into a local first, so `*out` keeps its former contents when a step fails.
  TokenTrieTables t;
  t.trie.reset(new MarisaTrie());
  uint32_t cursor = t.trie->Load(chunk);
  // Token words are u32 values; the padded trie must lie inside the chunk.
  if (cursor == 0 || t.trie->value_size() != 4 || cursor + PaddingOf(cursor, 8) > chunk.size()) {
    return error("Failed to load the underlying trie.");
  }
  // A trie of 45 bytes is followed by 3 bytes of padding, so the values start at offset 48.
  cursor += static_cast<uint32_t>(PaddingOf(cursor, 8));
  uint32_t n = cursor < chunk.size() ? t.values.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))
                                     : 0;
  if (n == 0) return error("Failed to load the token IDs table.");
  cursor += n;
  n = cursor < chunk.size() ? t.nodes.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor)) : 0;
  if (n == 0) return error("Failed to load the token node IDs table.");
  cursor += n;
  const char* base = chunk.data();
  if (!ReadFromBuffer(base, chunk.size(), 4, &cursor, &t.category)) {
    return error("Failed to read in the category.");
  }
  if (!ReadFromBuffer(base, chunk.size(), 4, &cursor, &t.language)) {
    return error("Failed to read in the language id.");
  }
  if (!ReadFromBuffer(base, chunk.size(), 4, &cursor, &t.last)) {
    return error("Failed to read in the " + last_name + ".");
  }
  // KeyOfValue uses one index for both tables, so the sizes must agree before a node is read by
  // the position of its value.
  const uint32_t keys = t.trie->GetKeyCount();
  if (t.values.size() != keys || t.nodes.size() != keys) {
    return error("Unmatched trie and tables.");
  }
  // Categories stand in three bits of a token, languages in 16.
  if (t.category > 7 || t.language > 0x7FFF) return error("Unmatched trie and tables.");
  *out = std::move(t);
  // The number of bytes consumed, which may be less than the chunk holds.
  return static_cast<size_t>(cursor);
}

bool TokenTrieTables::Save(StoragePersisterInterface* out) const {
  // Writing stops at the first failure, and what was already written is not taken back.
  if (trie == nullptr || out == nullptr || !trie->Write(out)) return false;
  static const char kZeros[8] = {0};
  const uint64_t pad = PaddingOf(trie->GetSerializedSize(), 8);
  if (pad != 0 && !out->Write(kZeros, static_cast<int32_t>(pad))) return false;
  const uint32_t fields[3] = {category, language, last};
  return values.Write(out) && nodes.Write(out) && out->Write(fields, sizeof(fields));
}

size_t TokenTrieTables::GetSerializedSize() const {
  if (trie == nullptr) return 0;
  const uint64_t size = trie->GetSerializedSize();
  return size + PaddingOf(size, 8) + values.GetSerializedSize() + nodes.GetSerializedSize() + 12;
}

// A missing trie, a failed lookup and a stored 0 all give 0.
uint32_t TokenTrieTables::TokenOfNode(int node) const {
  uint32_t id = 0;
  if (trie == nullptr || !trie->GetValueWord(node, &id)) return 0;
  return id;
}

bool TokenTrieTables::KeyOfValue(uint32_t value, std::string* key) const {
  if (trie == nullptr) return false;
  uint32_t lo = 0;
  uint32_t hi = values.size();
  // Finds the first value not below `value`, which relies on ascending order. In {3, 7, 9}, 7
  // narrows [0, 3) to [0, 1) and then to index 1, a match; 8 ends at index 2, where 9 differs, so
  // the result is false.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (values.Get(mid) < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= values.size() || values.Get(lo) != value) return false;
  return trie->GetKey(static_cast<int>(nodes.Get(lo)), key);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
