// The token category of an enrolled data item, as the application asks for
// it: the category of the token dictionary (data type 4) or dictionary (1,
// 2, 3, 22, 23, 24) made from it. -2 when the id has no item, the item is
// of another kind, or its model cannot be made or is not of the class its
// kind needs.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_TOKEN_CATEGORY_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_TOKEN_CATEGORY_H_

#include <cstdint>
#include <string>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

inline constexpr int32_t kNoTokenCategory = -2;

int32_t GetTokenCategoryFromDataId(DataManagerInterface* data_manager, const std::string& data_id);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_TOKEN_CATEGORY_H_
