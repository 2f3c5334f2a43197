/*
 * Turns bytes or a file into a loaded data model that passes to the caller only once loading has
 * succeeded. The self-describing path reads a class name from the head and hands the remaining
 * bytes to the by-name path, which creates the model and loads it. The file path creates its model
 * the same way but lets the model do the reading, and the returned status picks the log line.
 */
#include "quorra/engine/hmm/internal/storage/storage_utils.h"

#include <memory>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

DataModelInterface* CreateModelFromChunk(const MemoryChunk& chunk, const std::string& name,
                                         const std::string& params, size_t* consumed) {
  std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
  if (model == nullptr) return nullptr;
  util::StatusOr<size_t> result = model->LoadFromMemoryChunk(chunk, params);
  // The unique_ptr frees the model that failed to load, and *consumed keeps the caller's old
  // value.
  if (!result.ok()) return nullptr;
  if (consumed != nullptr) *consumed = result.value();
  return model.release();
}

DataModelInterface* CreateModelFromSelfDescribingChunk(const MemoryChunk& chunk,
                                                       const std::string& params,
                                                       size_t* consumed) {
  uint32_t cursor = 0;
  std::string name;
  // A 19-character name takes 4 + 19 = 23 bytes, padded to 24, so the payload starts at cursor 24.
  if (!ReadClassName(chunk, 8, &cursor, &name)) return nullptr;
  // The padded head lies inside the chunk; the payload is the rest, maybe
  // nothing.
  const MemoryChunk payload = chunk.GetSubChunk(cursor, chunk.size() - cursor);
  size_t payload_consumed = 0;
  DataModelInterface* model = CreateModelFromChunk(payload, name, params, &payload_consumed);
  // The payload count starts from the sub-chunk, so the head is added back to count from the start
  // of `chunk`.
  if (model != nullptr && consumed != nullptr) *consumed = cursor + payload_consumed;
  return model;
}

DataModelInterface* CreateModelFromFile(const std::string& name, const std::string& path,
                                        const std::string& params) {
  std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
  if (model == nullptr) return nullptr;
  const util::Status status = model->LoadFromFile(path, params);
  if (status.ok()) return model.release();
  // These two codes share one fixed message without the status text; other failures log the name,
  // path and status message.
  if (util::IsUnimplemented(status) || util::IsFailedPrecondition(status)) {
    LOG(ERROR) << "Reading file into memory chunk directly is not supported on this platform";
  } else {
    LOG(ERROR) << "Create model " << name << " from " << path
               << " with LoadFromFile failed:\n"
               << status.message();
  }
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
