// The shared holder of one cached model. The data manager hands out holders
// with a reference for the caller, who releases it with Unref on any thread.
// The manager flags a holder stale when its data id is replaced or removed;
// the model stays valid until the last reference goes, and owners reload
// (GetModel again) at their next refresh.
//
//   RefCountedDataModel* holder = manager->GetModel("tokens");
//   auto* tokens = holder == nullptr ? nullptr : holder->model_as<TokenDictionary>();
//   ...
//   if (holder->stale()) { RefCountedDataModel::Unref(holder); holder = manager->GetModel(...); }
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_REF_COUNTED_DATA_MODEL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_REF_COUNTED_DATA_MODEL_H_

#include <atomic>
#include <cstdint>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class RefCountedDataModel {
 public:
  // Takes ownership of `model`; one reference, current.
  explicit RefCountedDataModel(DataModelInterface* model) : model_(model) {}
  RefCountedDataModel(const RefCountedDataModel&) = delete;
  RefCountedDataModel& operator=(const RefCountedDataModel&) = delete;

  DataModelInterface* model() const { return model_; }

  // The model as a T, or null with an ERROR line when it is of another
  // class. Data picks the class of some data types (the self-describing
  // ones, 4, 5 and 34), so consumers cast through here, never static_cast.
  template <typename T>
  T* model_as() const {
    T* typed = dynamic_cast<T*>(model_);
    if (typed == nullptr && model_ != nullptr) {
      LOG(ERROR) << "The data model is not of the class its user expects.";
    }
    return typed;
  }

  // 0 current, 1 stale; read by owners without any lock.
  int32_t stale() const { return stale_.load(std::memory_order_acquire); }
  void MarkStale() { stale_.store(1, std::memory_order_release); }

  void AddRef() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; with the last one deletes the model and the holder
  // and returns true. A null holder is a no-op.
  static bool Unref(RefCountedDataModel* holder) {
    if (holder == nullptr) return false;
    if (holder->ref_count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    delete holder;
    return true;
  }

  int32_t ref_count_for_testing() const { return ref_count_.load(); }

 private:
  ~RefCountedDataModel() { delete model_; }

  DataModelInterface* const model_;
  std::atomic<int32_t> ref_count_{1};
  std::atomic<int32_t> stale_{0};
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_REF_COUNTED_DATA_MODEL_H_
