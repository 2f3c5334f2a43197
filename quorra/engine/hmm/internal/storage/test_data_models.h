// Data models for tests, benchmarks and fuzzers of model creation and the
// data manager (never part of the shared library). Linked whole: the
// registrations are load-time initialisers. Registered names:
//
//   "StaticDictionary"     TestChunkModel: a u32 count n, then n bytes
//                          (consumes 4 + n); fails on less. Loads a file
//                          itself when the file starts with "FILE".
//   "TestTokenDictionary"  TestChunkModel as well, for self-describing data.
//   "WordIDTable"          TestFailingModel: every chunk load fails; file
//                          loading is not implemented.
//   "TestNestedModel"      TestNestedModel: loads the model of the data id
//                          its params name, through the creator's delegate.
//   aliases "TestAliasModel" -> "TestTokenDictionary",
//           "TestDanglingAlias" -> "TestMissingModel" (not registered)
//   creator "TestNestingCreator": the generic creator's work, and then, for
//          a TestNestedModel, the delegate's GetOrCreateModel of its params.
//
// "StaticDictionary" and "WordIDTable" are names of real classes: a binary
// links these models or the real ones, never both.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODELS_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODELS_H_

#include <atomic>
#include <string>

#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"

namespace quorra {
namespace engine {
namespace hmm {

class TestChunkModel : public DataModelInterface {
 public:
  explicit TestChunkModel(std::string name);
  ~TestChunkModel() override;

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

  const std::string& name() const { return name_; }
  const std::string& payload() const { return payload_; }  // the n bytes
  const std::string& params() const { return params_; }
  bool loaded_from_file() const { return loaded_from_file_; }

  // Models alive and models ever made, for tests of sharing and release.
  static std::atomic<int> alive;
  static std::atomic<int> created;

 private:
  const std::string name_;
  std::string payload_;
  std::string params_;
  bool loaded_from_file_ = false;
};

class TestFailingModel : public DataModelInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
};

class TestNestedModel : public DataModelInterface {
 public:
  ~TestNestedModel() override { RefCountedDataModel::Unref(inner_); }
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;

  const std::string& inner_id() const { return inner_id_; }
  RefCountedDataModel* inner() const { return inner_; }
  void set_inner(RefCountedDataModel* inner) { inner_ = inner; }

 private:
  std::string inner_id_;
  RefCountedDataModel* inner_ = nullptr;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TEST_DATA_MODELS_H_
