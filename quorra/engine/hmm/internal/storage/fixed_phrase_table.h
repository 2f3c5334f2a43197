// A phrase table whose records all have one size, set at construction. A
// record id is its byte offset, a multiple of the record size.
//
// Image: u32 record count, u32 record size, the records, zero bytes up to a
// multiple of 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FIXED_PHRASE_TABLE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FIXED_PHRASE_TABLE_H_

#include <cstdint>
#include <string>

#include "quorra/engine/hmm/internal/storage/phrase_table_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class FixedPhraseTable : public PhraseTableInterface {
 public:
  // Record size 0: only for a table that is loaded afterwards.
  FixedPhraseTable() = default;
  explicit FixedPhraseTable(uint32_t record_size) : record_size_(record_size) {}
  FixedPhraseTable(const FixedPhraseTable&) = delete;
  FixedPhraseTable& operator=(const FixedPhraseTable&) = delete;

  std::string GetTypeName() override { return "FixedPhraseTable"; }
  // False when the record size is 0.
  bool Init() override;
  // Refuses a record size of 0 and records that do not fit the chunk.
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Write(StoragePersisterInterface* persister) override;
  uint32_t GetSerializedSize() override;
  uint32_t GetCount() override { return loaded_ ? count_ : 0; }
  bool IsLoaded() override { return loaded_; }
  bool Get(uint32_t offset, const char** data, int* size) override;
  bool GetMutable(uint32_t offset, char** data, int* size) override;
  bool Append(const char* data, int size, int* offset) override;
  void Clear() override;

  uint32_t record_size() const { return record_size_; }

 private:
  bool Locate(uint32_t offset) const;

  bool loaded_ = false;
  uint32_t count_ = 0;
  uint32_t record_size_ = 0;
  MemoryChunk records_;
  uint32_t used_ = 0;
};

// A new table of the named type, owned by the caller: "FixedPhraseTable"
// (to be loaded); null for any other name.
PhraseTableInterface* CreatePhraseTable(const std::string& type_name);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FIXED_PHRASE_TABLE_H_
