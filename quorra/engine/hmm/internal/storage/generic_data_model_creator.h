// The creator of every data item that names no other: it finds the model's
// class from the item's data type and loads the model from the item's file,
// descriptor range or memory chunk.
//
// Class by data type: types 4, 5 and 34 read the class name from the head of
// the data (a self-describing image), type 35 takes the item's type_name,
// and the others have a fixed name (ClassNameForDataType).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERIC_DATA_MODEL_CREATOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERIC_DATA_MODEL_CREATOR_H_

#include <cstdint>
#include <string>

#include "quorra/engine/hmm/internal/storage/data_model_creator_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// The class name of a fixed data type, or null for the types whose data or
// record names the class (4, 5, 34, 35) and for types with no class.
const std::string* ClassNameForDataType(int32_t data_type);

// True once the creator's registration has run. The data manager calls it
// so that every program with a manager links the creator's registration,
// also from a static archive that is not linked whole.
bool GenericDataModelCreatorRegistered();

class GenericDataModelCreator : public DataModelCreatorInterface {
 public:
  // The delegate is kept, not used.
  explicit GenericDataModelCreator(Delegate* delegate);

  // A loaded model, or null with "Unable to load <id>" at ERROR. A file or
  // descriptor range that cannot be mapped gives no model from its bytes:
  // an unreadable file never loads as empty data. A file item whose mapped
  // bytes do not load falls back to the class's own file loader.
  DataModelInterface* Create(const std::string& data_id, const DataInfo* info) override;

 private:
  Delegate* const delegate_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERIC_DATA_MODEL_CREATOR_H_
