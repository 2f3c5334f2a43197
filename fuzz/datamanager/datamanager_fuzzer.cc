// Feeds arbitrary bytes to the data manager as a data scheme, with its data
// directory replaced by a temporary directory holding a few test images,
// and asks for the model of every item the scheme enrolled; then unloads the
// scheme. The same bytes also go through CreateModelFromSelfDescribingChunk.
// The test models are registered (StaticDictionary, TestTokenDictionary,
// WordIDTable, ...), so that creation runs past the class lookup.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./datamanager_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_util.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/storage_utils.h"
#include "quorra/engine/hmm/internal/storage/test_data_models.h"
#include "quorra/engine/hmm/proto/data.pb.h"

namespace {

namespace hmm = quorra::engine::hmm;
using quorra::engine::MemoryChunk;

// A directory with images every test model can read: made once, for the
// life of the process.
const std::string& DataDirectory() {
  static const std::string* const directory = [] {
    char name[] = "/tmp/datamanager_fuzzer.XXXXXX";
    std::string* dir = new std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    const std::string image("\x04\x00\x00\x00" "abcd", 8);
    const std::string head("\x13\x00\x00\x00" "TestTokenDictionary\0", 24);
    WriteFileAtomically(*dir + "/a.bin", image.data(), image.size());
    WriteFileAtomically(*dir + "/t.bin", (head + image).data(), head.size() + image.size());
    return dir;
  }();
  return *directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  MemoryChunk chunk;
  if (chunk.Resize(size) && size > 0) std::memcpy(chunk.mutable_data(), data, size);
  size_t consumed = 0;
  delete hmm::CreateModelFromSelfDescribingChunk(chunk, "", &consumed);

  quorra::engine::hmm::proto::DataScheme scheme;
  if (!scheme.ParseFromString(bytes)) return 0;
  scheme.set_data_directory(DataDirectory());
  // Absolute paths of the scheme are kept inside the directory too.
  for (auto& item : *scheme.mutable_data()) {
    if (item.location_type() == hmm::proto::DataInfo::FILE_PATH) {
      item.set_location(DataDirectory() + "/" + item.location());
    }
  }
  const std::string rewritten = scheme.SerializeAsString();
  hmm::DataManager manager;
  manager.LoadDataScheme(rewritten);
  for (const auto& item : scheme.data()) {
    hmm::RefCountedDataModel* holder = manager.GetModel(item.id());
    if (holder != nullptr && holder->model() == nullptr) __builtin_trap();
    hmm::RefCountedDataModel::Unref(holder);
    delete manager.GetDataInfo(item.id()).release();
  }
  manager.UnloadDataScheme(rewritten);
  return 0;
}
