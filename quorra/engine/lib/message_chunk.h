// Message chunks: a protocol-buffer message stored inside a data image as a
// length-prefixed string of its serialized bytes, padded over 4 + length to a
// multiple of 8.
#ifndef QUORRA_ENGINE_LIB_MESSAGE_CHUNK_H_
#define QUORRA_ENGINE_LIB_MESSAGE_CHUNK_H_

#include <cstdint>

#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

namespace quorra {
namespace engine {

// The alignment of message chunks.
constexpr uint32_t kMessageChunkAlignment = 8;

// Serializes `message` and writes it as a message chunk. False when it cannot
// be serialized or a write fails.
bool WriteMessageChunk(const google::protobuf::MessageLite& message,
                       StoragePersisterInterface* persister);

// Reads the message chunk at the cursor and parses it into *message. False,
// the cursor unchanged, when the chunk does not fit or does not parse; the
// caller reports its own load failure.
bool ReadMessageChunk(const char* base, uint32_t size, uint32_t* cursor,
                      google::protobuf::MessageLite* message);
bool ReadMessageChunk(const MemoryChunk& chunk, uint32_t* cursor,
                      google::protobuf::MessageLite* message);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_MESSAGE_CHUNK_H_
