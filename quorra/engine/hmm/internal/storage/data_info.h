// One enrolled data item: the kind of model it holds, the creator that
// builds the model, and where its bytes are (a file path, a range of an open
// file descriptor, or a memory chunk). A value type: copies share the chunk's
// buffer; a DataInfo never closes its descriptor.
//
// The data type selects the model's class (generic_data_model_creator.h):
// types 4, 5 and 34 name their class at the head of the data itself, type 35
// in type_name.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_

#include <cstdint>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

struct DataInfo {
  enum FileType : int32_t {
    MMAP_FILE = 0,
    NON_MMAP_FILE = 1,
    MEMORY_CHUNK = 2,
  };

  // A file item.
  DataInfo(int32_t data_type, const std::string& data_path);
  // A range of an open descriptor, which stays the caller's.
  DataInfo(int32_t data_type, int32_t fd, int32_t offset, int32_t length);
  // A memory item; an empty chunk is a valid item whose model decides what
  // empty data means.
  DataInfo(int32_t data_type, const MemoryChunk& memory_chunk);

  // Checks the record, logging the first fault at ERROR. Callers fill
  // type_name, creator_type_name and params before validating.
  bool Validate() const;

  int32_t data_type = 0;          // 1 to 35; 0 is invalid
  std::string type_name;          // the model class, read for data type 35
  std::string creator_type_name;  // empty: "GenericDataModelCreator"
  int32_t file_type = MMAP_FILE;
  std::string data_path;
  int32_t fd = -1;
  int32_t offset = 0;
  int32_t length = 0;
  MemoryChunk memory_chunk;
  std::string params;             // passed unchanged to the model's loader
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_
