/*
 * Builds a token encoding from serialized bytes: the class name read at the cursor picks a
 * registered factory, and the new object loads what follows the name. The cursor moves past the
 * encoding and its padding only on success, and the caller then owns the result.
 */
#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"

#include <cstdint>
#include <memory>

#include "base/logging.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

TokenEncodingInterface* LoadTokenEncoding(const MemoryChunk& chunk, int alignment,
                                          size_t* cursor) {
  if (cursor == nullptr || *cursor > chunk.size() || alignment < 0) return nullptr;
  uint32_t position = static_cast<uint32_t>(*cursor);
  std::string name;
  if (!ReadClassName(chunk, static_cast<uint32_t>(alignment), &position, &name) ||
      position > chunk.size()) {
    LOG(ERROR) << "Failed to read the token encoding's class name.";
    return nullptr;
  }
  // The name comes from data: never ask the fatal lookup for a missing one.
  if (!TokenEncodingRegisterer::IsRegistered(name)) {
    LOG(ERROR) << "Unknown token encoding: " << name;
    return nullptr;
  }
  std::unique_ptr<TokenEncodingInterface> encoding(
      TokenEncodingRegisterer::GetFactory(name)->Run());
  if (encoding == nullptr) return nullptr;
  // Cannot wrap around, as position was checked against the size above.
  const uint32_t rest = chunk.size() - position;
  const size_t consumed =
      encoding->Load(rest == 0 ? MemoryChunk() : chunk.GetSubChunk(position, rest));
  const uint64_t padded = consumed + PaddingOf(consumed, static_cast<uint32_t>(alignment));
  // Padding must fit as well: 10 bytes consumed plus 2 of padding fail when 11 remain. Zero
  // consumed bytes mean failure.
  if (consumed == 0 || padded > rest) {
    LOG(ERROR) << "Failed to load the token encoding " << name;
    return nullptr;
  }
  *cursor = position + padded;
  return encoding.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
