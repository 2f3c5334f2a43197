// Tables of byte records that hand out the records' byte offsets as ids.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_INTERFACE_H_

#include <cstdint>
#include <string>

namespace quorra {
namespace engine {

class MemoryChunk;
class StoragePersisterInterface;

class PhraseTableInterface {
 public:
  virtual ~PhraseTableInterface() = default;

  virtual std::string GetTypeName() = 0;
  // Makes the table an empty loaded table.
  virtual bool Init() = 0;
  // Bytes consumed, 0 on failure (the table then stays as it was).
  virtual uint32_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Write(StoragePersisterInterface* persister) = 0;
  virtual uint32_t GetSerializedSize() = 0;
  virtual uint32_t GetCount() = 0;
  virtual bool IsLoaded() = 0;
  // The record at `offset`; either output may be null.
  virtual bool Get(uint32_t offset, const char** data, int* size) = 0;
  // The same for writing (shared or mapped bytes are copied first).
  virtual bool GetMutable(uint32_t offset, char** data, int* size) = 0;
  // Adds a record and reports its offset.
  virtual bool Append(const char* data, int size, int* offset) = 0;
  // Drops every record; the memory stays reserved.
  virtual void Clear() = 0;
};

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_PHRASE_TABLE_INTERFACE_H_
