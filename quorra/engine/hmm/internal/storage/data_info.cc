#include "quorra/engine/hmm/internal/storage/data_info.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_model_creator_interface.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int32_t kNamedClassDataType = 35;

// A registered class name, or an alias of one.
bool IsDataModelClass(const std::string& name) {
  if (DataModelRegisterer::IsRegistered(name)) return true;
  return DataModelRegisterer::FindAlias(name) &&
         DataModelRegisterer::IsRegistered(DataModelRegisterer::GetNameForAlias(name));
}

}  // namespace

DataInfo::DataInfo(int32_t data_type, const std::string& data_path)
    : data_type(data_type), data_path(data_path) {}

DataInfo::DataInfo(int32_t data_type, int32_t fd, int32_t offset, int32_t length)
    : data_type(data_type), fd(fd), offset(offset), length(length) {}

DataInfo::DataInfo(int32_t data_type, const MemoryChunk& memory_chunk)
    : data_type(data_type), file_type(MEMORY_CHUNK), memory_chunk(memory_chunk) {}

bool DataInfo::Validate() const {
  if (data_type == 0) {
    LOG(ERROR) << "Invalid data type.";
    return false;
  }
  if (data_type == kNamedClassDataType && !IsDataModelClass(type_name)) {
    LOG(ERROR) << "Invalid data type: " << type_name;
    return false;
  }
  if (!creator_type_name.empty() &&
      !DataModelCreatorRegisterer::IsRegistered(creator_type_name)) {
    LOG(ERROR) << "Invalid data model creator type: " << creator_type_name;
    return false;
  }
  if (!data_path.empty()) {
    if (file_type != MMAP_FILE && file_type != NON_MMAP_FILE) {
      LOG(ERROR) << "File type must be either MMAP_FILE or NON_MMAP_FILE.";
      return false;
    }
    if (fd != -1) {
      LOG(ERROR) << "Should not specify both file_path and fd.";
      return false;
    }
    if (file_type == NON_MMAP_FILE) {
      LOG(ERROR) << "NON_MMAP_FILE is only supported for server use.";
      return false;
    }
    return true;
  }
  if (fd < 0) return fd == -1;
  if (offset >= 0 && length > 0) return true;
  LOG(ERROR) << "Invalid offset " << offset << " or length " << length;
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
