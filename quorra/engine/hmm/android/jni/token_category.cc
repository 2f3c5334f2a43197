#include "quorra/engine/hmm/android/jni/token_category.h"

#include <memory>

#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

bool IsDictionaryType(int32_t type) {
  switch (type) {
    case 1: case 2: case 3: case 22: case 23: case 24:
      return true;
    default:
      return false;
  }
}

constexpr int32_t kTokenDictionaryType = 4;

// The category a model of the kind answers; the model is checked by class
// (a token dictionary's data names its class), never assumed.
int32_t CategoryOfModel(int32_t type, const RefCountedDataModel& holder) {
  if (IsDictionaryType(type)) {
    auto* dictionary = holder.model_as<DictionaryInterface>();
    return dictionary == nullptr ? kNoTokenCategory : dictionary->GetTokenCategory();
  }
  // No token dictionary class is linked into this library yet.
  return kNoTokenCategory;
}

}  // namespace

int32_t GetTokenCategoryFromDataId(DataManagerInterface* data_manager,
                                   const std::string& data_id) {
  if (data_manager == nullptr) return kNoTokenCategory;
  std::unique_ptr<DataInfo> info = data_manager->GetDataInfo(data_id);
  if (info == nullptr) return kNoTokenCategory;
  const int32_t type = info->data_type;
  if (type != kTokenDictionaryType && !IsDictionaryType(type)) return kNoTokenCategory;
  RefCountedDataModel* holder = data_manager->GetModel(data_id);
  if (holder == nullptr) return kNoTokenCategory;
  const int32_t category = CategoryOfModel(type, *holder);
  RefCountedDataModel::Unref(holder);
  return category;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
