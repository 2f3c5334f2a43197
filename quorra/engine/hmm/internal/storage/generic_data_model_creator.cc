/*
 * Turns a DataInfo record into a loaded model in two steps: a class name is found for the data
 * type, then that class loads the item. Create picks the source, a file path before a descriptor
 * and a descriptor before the memory chunk, and passes mapped or in-memory bytes to
 * CreateFromBytes. The fixed names sit in one process-wide table, built on first need and read
 * through ClassNameForDataType. Failures on the way come back as null pointers, which Create turns
 * into one final ERROR line.
 */
#include "quorra/engine/hmm/internal/storage/generic_data_model_creator.h"

#include <unordered_map>

#include "base/call_once.h"
#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/storage_utils.h"
#include "quorra/engine/lib/internal/storage_utils.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const auto kGenericDataModelCreatorRegistration = DataModelCreatorRegisterer::Register(
    kGenericDataModelCreatorName, "quorra/engine/hmm/internal/storage/generic_data_model_creator",
    &DataModelCreatorRegisterer::Construct<GenericDataModelCreator>);

OnceType type_table_once;
// Set by BuildTypeTable and afterwards neither changed nor freed, so pointers to its strings stay
// valid for the rest of the process.
std::unordered_map<int32_t, std::string>* type_table = nullptr;

void BuildTypeTable() {
  static const struct {
    int32_t type;
    const char* name;
  } kTypes[] = {
      {1, "StaticDictionary"},
      {2, "DoubleTrieUserDictionary"},
      {3, "DoubleTrieUserDictionary"},
      {6, "ComposedNGramModelReader"},
      {7, "TrigramModel"},
      {8, "FixtableNgramModel"},
      {9, "ComposedNGramModelReader"},
      {10, "rail"},
      {11, "LSAModel"},
      {12, "LDAModel"},
      {13, "TNGModel"},
      {14, "Context"},
      {15, "StaticDictionary"},
      {16, "LetterNgramModel"},
      {17, "PhoneticMappings"},
      {18, "DoubleLevelLanguageModel"},
      {19, "ConstFstNgramModel"},
      {20, "ConstFst32NgramModel"},
      {21, "VectorFstNgramModel"},
      {22, "SingleTrieStaticDictionary"},
      {23, "SingleTrieUserDictionary"},
      {24, "SingleTrieUserDictionary"},
      {25, "EncodedSingleTrieStaticDictionary"},
      {26, "ArrayBigramModel"},
      {27, "ClassNGramModel"},
      {28, "WordIDTable"},
      {29, "SimpleBigramModel"},
      {30, "Louds8NgramModel"},
      {31, "Louds16NgramModel"},
      {32, "CompactLoudsNgramModel"},
      {33, "QuivelLstmModel"},
  };
  auto* table = new std::unordered_map<int32_t, std::string>();
  table->max_load_factor(1.0f);
  for (const auto& t : kTypes) table->emplace(t.type, t.name);
  // Assigned after the map is filled. CallOnce holds back other callers until this has run, so
  // lookups need no lock.
  type_table = table;
}

bool IsSelfDescribing(int32_t data_type) {
  return data_type == 4 || data_type == 5 || data_type == 34;
}

// The item's class name when its record or the fixed table gives one.
const std::string* RecordClassName(const DataInfo& info) {
  // Points into `info` itself, so the result is usable while the record lives. An empty type_name
  // still gives a non-null pointer, which callers take as a named class.
  if (info.data_type == 35) return &info.type_name;
  return ClassNameForDataType(info.data_type);
}

// Creates the item's model from `chunk`, the item's bytes.
DataModelInterface* CreateFromBytes(const DataInfo& info, const MemoryChunk& chunk) {
  // This test has to come first: types 4, 5 and 34 are not in the table, so RecordClassName would
  // give null and the item would be dropped.
  if (IsSelfDescribing(info.data_type)) {
    return CreateModelFromSelfDescribingChunk(chunk, info.params, nullptr);
  }
  const std::string* name = RecordClassName(info);
  if (name == nullptr) return nullptr;
  return CreateModelFromChunk(chunk, *name, info.params, nullptr);
}

}  // namespace

bool GenericDataModelCreatorRegistered() {
  return DataModelCreatorRegisterer::IsRegistered(kGenericDataModelCreatorName);
}

const std::string* ClassNameForDataType(int32_t data_type) {
  // The constructor builds the table too, but this function can also be called when no creator
  // exists.
  CallOnce(&type_table_once, &BuildTypeTable);
  auto it = type_table->find(data_type);
  return it == type_table->end() ? nullptr : &it->second;
}

GenericDataModelCreator::GenericDataModelCreator(Delegate* delegate) : delegate_(delegate) {
  (void)delegate_;
  CallOnce(&type_table_once, &BuildTypeTable);
}

DataModelInterface* GenericDataModelCreator::Create(const std::string& data_id,
                                                    const DataInfo* info) {
  DataModelInterface* model = nullptr;
  if (info == nullptr) {
    // Nothing to create from.
  } else if (!info->data_path.empty()) {
    if (info->file_type == DataInfo::MMAP_FILE) {
      // The file is mapped only when a class can be found for it.
      if (IsSelfDescribing(info->data_type) || RecordClassName(*info) != nullptr) {
        MemoryChunk chunk;
        if (LoadMemoryChunkFromFile(info->data_path, &chunk)) {
          model = CreateFromBytes(*info, chunk);
        } else {
          // Not final for a class with a name: its own file loader below still gets a try.
          LOG(WARNING) << "Cannot create mmap from the file: " << info->data_path;
        }
      }
    }
    // The model is still null here when no class was found, the mapping failed, the bytes did not
    // load, or the item is a NON_MMAP_FILE and skipped the block above. A type 1 file, for
    // instance, is first tried as a mapped StaticDictionary and then opened again by that class.
    if (model == nullptr &&
        (info->file_type == DataInfo::MMAP_FILE || info->file_type == DataInfo::NON_MMAP_FILE)) {
      // Only a class named without the data can read the file itself; a
      // self-describing item has no class without its bytes.
      if (!IsSelfDescribing(info->data_type)) {
        const std::string* name = RecordClassName(*info);
        if (name != nullptr) model = CreateModelFromFile(*name, info->data_path, info->params);
      }
    }
  } else if (IsSelfDescribing(info->data_type) || RecordClassName(*info) != nullptr) {
    // An fd of -1 marks an item without a descriptor, whose bytes are already in memory_chunk.
    if (info->fd == -1) {
      model = CreateFromBytes(*info, info->memory_chunk);
    } else {
      // CreateMemoryChunkFromFd maps nothing for a range outside the file.
      const MemoryChunk chunk = CreateMemoryChunkFromFd(info->fd, info->offset, info->length);
      if (chunk.size() > 0) model = CreateFromBytes(*info, chunk);
    }
  }
  // Each failing path ends here, a null `info` included, so this line follows whatever the loaders
  // logged themselves.
  if (model == nullptr) LOG(ERROR) << "Unable to load " << data_id;
  return model;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
