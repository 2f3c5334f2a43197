// The base of every loadable HMM model, and the registry that creates models
// by class name.
//
//   class Bigram : public DataModelInterface {
//    public:
//     util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
//                                                const std::string& params) override;
//   };
//   static const auto kBigram = DataModelRegisterer::Register(
//       "BigramModelReader", "quorra/engine/hmm/internal/storage/bigram_model_reader",
//       &DataModelRegisterer::Construct<Bigram>);
//
// Registrations are load-time initialisers: the archive that holds them must
// be linked whole.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_INTERFACE_H_

#include <cstddef>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"
#include "util/registration/registerer.h"
#include "util/task/portable/status.h"
#include "util/task/portable/statusor.h"

namespace quorra {
namespace engine {
namespace hmm {

class DataModelInterface {
 public:
  virtual ~DataModelInterface() = default;

  // Loads the model from the payload (views, not copies, of `chunk`);
  // `params` is the data item's parameter string, passed unchanged. The
  // bytes consumed, or an error whose message starts with "[ClassName]".
  virtual util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                     const std::string& params) {
    (void)chunk;
    (void)params;
    return util::UnimplementedError(
        "LoadFromMemoryChunk is not implemented for this data model.");
  }

  // Loads the model from a file by reading it itself.
  virtual util::Status LoadFromFile(const std::string& path, const std::string& params) {
    (void)path;
    (void)params;
    return util::UnimplementedError("LoadFromFile is not implemented for this data model.");
  }
};

using DataModelRegisterer = ClassRegisterer<DataModelInterface>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_INTERFACE_H_
