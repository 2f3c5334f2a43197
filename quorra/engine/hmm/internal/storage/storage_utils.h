// Creating and loading a data model from bytes: from a chunk by class name,
// from a self-describing chunk (whose head names the class), or from a file
// the model reads itself. Each returns a new model owned by the caller, or
// null with the cause logged at ERROR.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_

#include <cstddef>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class DataModelInterface;

// Creates `name` (a class name or alias) and loads it from `chunk`. The
// bytes consumed go to *consumed when given.
DataModelInterface* CreateModelFromChunk(const MemoryChunk& chunk, const std::string& name,
                                         const std::string& params, size_t* consumed);

// Reads the data-file head (a length-prefixed class name, padded to 8) and
// loads that class from the rest. *consumed, when given, counts the head.
DataModelInterface* CreateModelFromSelfDescribingChunk(const MemoryChunk& chunk,
                                                       const std::string& params,
                                                       size_t* consumed);

// Creates `name` and has it load the file at `path` itself.
DataModelInterface* CreateModelFromFile(const std::string& name, const std::string& path,
                                        const std::string& params);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STORAGE_UTILS_H_
