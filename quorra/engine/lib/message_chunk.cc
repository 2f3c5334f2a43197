/*
 * Stores a message as a length-prefixed string of its serialized bytes and reads it back. Both
 * directions use the same alignment, so a read leaves the cursor where the next chunk starts.
 */
#include "quorra/engine/lib/message_chunk.h"

#include <string>

#include <google/protobuf/message_lite.h>

#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {

bool WriteMessageChunk(const google::protobuf::MessageLite& message,
                       StoragePersisterInterface* persister) {
  std::string bytes;
  // The length is passed on as 32 bits, so a larger message is refused before the cast could cut
  // it.
  if (!message.SerializeToString(&bytes) || bytes.size() > UINT32_MAX) return false;
  return WriteLengthPrefixedString(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   kMessageChunkAlignment, persister);
}

bool ReadMessageChunk(const char* base, uint32_t size, uint32_t* cursor,
                      google::protobuf::MessageLite* message) {
  if (cursor == nullptr || message == nullptr) return false;
  // Reading advances a copy, so a string that fits but does not parse leaves the caller's cursor
  // alone.
  uint32_t position = *cursor;
  std::string bytes;
  if (!ReadLengthPrefixedStringAligned(base, size, kMessageChunkAlignment, &position, &bytes) ||
      !message->ParseFromString(bytes)) {
    return false;
  }
  *cursor = position;
  return true;
}

bool ReadMessageChunk(const MemoryChunk& chunk, uint32_t* cursor,
                      google::protobuf::MessageLite* message) {
  return ReadMessageChunk(chunk.data(), chunk.size(), cursor, message);
}

}  // namespace engine
}  // namespace quorra
