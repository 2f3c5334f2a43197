// Encodings that write the characters of one script block as one byte each,
// for compact token texts; made by class name from a data-file head.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_ENCODING_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_ENCODING_INTERFACE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "quorra/engine/lib/memory_chunk.h"
#include "util/registration/registerer.h"

namespace quorra {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class TokenEncodingInterface {
 public:
  virtual ~TokenEncodingInterface() = default;

  // Sets up the encoding for a language id; false when it is not supported.
  virtual bool Init(int language) = 0;
  // UTF-8 text to encoded bytes and back; false (output unspecified) for
  // text or bytes the encoding cannot represent.
  virtual bool Encode(const char* data, int length, std::string* out) = 0;
  virtual bool Decode(const char* data, int length, std::string* out) = 0;
  // Several encoded texts in one byte string, one output per text.
  virtual bool DecodeList(const char* data, int length, std::vector<std::string>* out) = 0;
  virtual std::string GetClassName() = 0;
  // Bytes consumed, 0 on failure.
  virtual size_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Save(StoragePersisterInterface* persister) = 0;
  virtual size_t GetSerializedSize() = 0;
};

using TokenEncodingRegisterer = ClassRegisterer<TokenEncodingInterface>;

// Reads a class-name head at *cursor, creates that encoding and loads it
// from the bytes after the head. On success *cursor has passed the head and
// the image rounded up to `alignment`, which must lie inside the chunk.
// Null (with an ERROR line, cursor unchanged) for an unreadable head, a name
// nobody registered, or a failed load.
TokenEncodingInterface* LoadTokenEncoding(const MemoryChunk& chunk, int alignment,
                                          size_t* cursor);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_ENCODING_INTERFACE_H_
