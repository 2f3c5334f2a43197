// Dictionaries that can be edited: keys and values linked many-to-many, a
// fixed-size payload on every link, and images in several format versions.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_INTERFACE_H_

#include <cstddef>
#include <cstdint>

#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

// The format version of an image to load; below 3 the metadata is six
// fixed words.
struct LoadVersion {
  uint32_t version = 3;
};

class MutableDictionaryInterface : public DictionaryInterface {
 public:
  // Bytes consumed, 0 on failure (the dictionary then stays as it was).
  virtual size_t LoadWithOptions(const MemoryChunk& chunk, const LoadVersion& version) = 0;
  virtual int32_t GetPayloadSize() = 0;
  // With the key flag: the key's number of values; else the value's number
  // of keys. 0 for an id that does not resolve.
  virtual int32_t GetLinkCount(DictionaryEntryId id) = 0;
  virtual bool GetPayloadByKeyAndValue(const char* key, int key_length, const char* value,
                                       int value_length, MemoryChunk* payload) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_INTERFACE_H_
