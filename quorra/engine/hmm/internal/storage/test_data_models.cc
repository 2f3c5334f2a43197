/*
 * Implements the test models and registers them, with their aliases and a creator, from
 * namespace-scope constants initialised at load time. A model is made by its registered factory
 * and then filled by one of the load calls, which set its fields only after the input has passed
 * the checks. Nested models need a second step: loading records just the inner id, and the creator
 * then fetches that model through its delegate.
 */
#include "quorra/engine/hmm/internal/storage/test_data_models.h"

#include <cstring>
#include <memory>

#include "base/file_util.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_model_creator_interface.h"
#include "quorra/engine/hmm/internal/storage/generic_data_model_creator.h"

namespace quorra {
namespace engine {
namespace hmm {

// A rise in alive that does not fall back means a model was not freed; created never goes down, so
// it shows whether a new model was made.
std::atomic<int> TestChunkModel::alive{0};
std::atomic<int> TestChunkModel::created{0};

TestChunkModel::TestChunkModel(std::string name) : name_(std::move(name)) {
  ++alive;
  ++created;
}

TestChunkModel::~TestChunkModel() { --alive; }

util::StatusOr<size_t> TestChunkModel::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                           const std::string& params) {
  uint32_t n = 0;
  // Must come before the subtraction below, which would wrap for a chunk of fewer than 4 bytes.
  if (chunk.size() < 4) return util::InternalError("[" + name_ + "] chunk doesn't have enough data.");
  std::memcpy(&n, chunk.data(), 4);
  // Written without 4 + n, which could overflow 32 bits for a huge count. With 4 bytes in the
  // chunk, a count of 0 passes and 1 fails.
  if (n > chunk.size() - 4) {
    return util::InternalError("[" + name_ + "] chunk doesn't have enough data.");
  }
  payload_.assign(chunk.data() + 4, n);
  params_ = params;
  return size_t{4} + n;
}

util::Status TestChunkModel::LoadFromFile(const std::string& path, const std::string& params) {
  std::string bytes;
  // A file shorter than 4 bytes, even an empty one, compares unequal and is refused like a wrong
  // prefix.
  if (!ReadFileToString(path, &bytes) || bytes.compare(0, 4, "FILE") != 0) {
    return util::InternalError("[" + name_ + "] not a file image.");
  }
  payload_ = bytes.substr(4);
  params_ = params;
  loaded_from_file_ = true;
  return util::Status();
}

util::StatusOr<size_t> TestFailingModel::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                             const std::string& params) {
  (void)chunk;
  (void)params;
  return util::InternalError("[WordIDTable] chunk doesn't have enough data.");
}

// Reads nothing from the chunk, yet reports all of it as consumed. The inner model can't be
// fetched here, as a load call has no delegate.
util::StatusOr<size_t> TestNestedModel::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                            const std::string& params) {
  inner_id_ = params;
  return size_t{chunk.size()};
}

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/test_data_models";

// TestChunkModel takes its name in the constructor, so each registered name has its own factory
// for the one class.
DataModelInterface* NewStaticDictionary() { return new TestChunkModel("StaticDictionary"); }
DataModelInterface* NewTokenDictionary() { return new TestChunkModel("TestTokenDictionary"); }

// The generic creator, then the nested model's inner model through the
// delegate: the delegate works while the manager holds its lock.
class TestNestingCreator : public DataModelCreatorInterface {
 public:
  explicit TestNestingCreator(Delegate* delegate) : delegate_(delegate), generic_(delegate) {}
  DataModelInterface* Create(const std::string& data_id, const DataInfo* info) override {
    DataModelInterface* model = generic_.Create(data_id, info);
    // The cast gives null for a null model as well as for other classes, so a failed creation is
    // returned unchanged.
    if (auto* nested = dynamic_cast<TestNestedModel*>(model)) {
      // Works only after the generic creation, as loading sets inner_id. The nested model keeps
      // this pointer and unrefs it in its destructor.
      nested->set_inner(delegate_->GetOrCreateModel(nested->inner_id()));
    }
    return model;
  }

 private:
  Delegate* const delegate_;
  GenericDataModelCreator generic_;
};

const auto kStatic = DataModelRegisterer::Register("StaticDictionary", kHeader,
                                                   &NewStaticDictionary);
const auto kToken = DataModelRegisterer::Register("TestTokenDictionary", kHeader,
                                                  &NewTokenDictionary);
const auto kWordIds = DataModelRegisterer::Register(
    "WordIDTable", kHeader, &DataModelRegisterer::Construct<TestFailingModel>);
const auto kNested = DataModelRegisterer::Register(
    "TestNestedModel", kHeader, &DataModelRegisterer::Construct<TestNestedModel>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("TestTokenDictionary", kHeader, "TestAliasModel");
const auto kDangling =
    DataModelRegisterer::RegisterAlias("TestMissingModel", kHeader, "TestDanglingAlias");
const auto kCreator = DataModelCreatorRegisterer::Register(
    "TestNestingCreator", kHeader, &DataModelCreatorRegisterer::Construct<TestNestingCreator>);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
