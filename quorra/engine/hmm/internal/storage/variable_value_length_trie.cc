/*
 * Lets a trie hold values of any length by keeping the bytes in a phrase table and storing their
 * 4-byte offset under the key. Reads go through the key trie first and ConvertValue then fetches
 * the bytes; the iterators wrap the inner ones and translate only the value. Edits overwrite a
 * record of equal length in place and append otherwise. The saved image has four padded pieces,
 * the type name and data of the key trie and then of the table, and Load builds the parts by those
 * names. Iterators and editors hold a bare pointer to this trie, so it must outlive them.
 */
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"

#include <cstring>
#include <utility>

#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Each piece of the image starts at a multiple of this. Round8 has the same 8 written out, so the
// two must change together, and existing images depend on them.
constexpr uint32_t kAlign = 8;

// Rounds up to a multiple of 8: 0 stays 0, 8 stays 8, 13 becomes 16. The 64-bit type keeps sizes
// near the 32-bit limit from wrapping to 0.
uint64_t Round8(uint64_t n) { return (n + 7) / 8 * 8; }

// Callers pass Round8(x) - x, which is at most 7, so the 8 zeros are enough. For n of 0 the
// persister is not called.
bool WriteZeros(uint64_t n, StoragePersisterInterface* persister) {
  static const char kZeros[8] = {};
  return n == 0 || persister->Write(kZeros, static_cast<int32_t>(n));
}

// Refuses anything but exactly 4 bytes. The copy avoids reading through a pointer that may not be
// aligned for a 32-bit number.
bool OffsetOf(const MemoryChunk& chunk, uint32_t* offset) {
  if (chunk.size() != 4 || chunk.data() == nullptr) return false;
  std::memcpy(offset, chunk.data(), 4);
  return true;
}

// Loads `part` from the chunk at *cursor and moves the cursor past its
// padded image; false when it fails or its padding passes the end.
template <typename Part>
bool LoadPart(const MemoryChunk& chunk, uint32_t* cursor, Part* part) {
  // Also keeps the subtraction on the next line from wrapping.
  if (*cursor >= chunk.size()) return false;
  // The part gets all that is left, because only the part itself can tell where it ends. It
  // returns the bytes it used, and 0 means failure.
  const uint32_t consumed = part->Load(chunk.GetSubChunk(*cursor, chunk.size() - *cursor));
  if (consumed == 0) return false;
  // Computed in 64 bits so that the check cannot be passed by overflow. A part of 13 bytes at
  // cursor 16 ends at 32, so a chunk of 30 bytes is refused although the part itself fits.
  const uint64_t end = *cursor + Round8(consumed);
  if (end > chunk.size()) return false;
  *cursor = static_cast<uint32_t>(end);
  return true;
}

}  // namespace

VariableValueLengthTrie::VariableValueLengthTrie() = default;

// If either part is null the trie behaves as not loaded. loaded_ tests the parameters that the
// other members move from, and members are set up in the order of their declaration, so loaded_
// has to be declared before them.
VariableValueLengthTrie::VariableValueLengthTrie(std::unique_ptr<TrieInterface> key_trie,
                                                 std::unique_ptr<PhraseTableInterface> table)
    : loaded_(key_trie != nullptr && table != nullptr),
      key_trie_(std::move(key_trie)),
      table_(std::move(table)) {}

VariableValueLengthTrie::~VariableValueLengthTrie() = default;

// Returns the bytes used, padding included, or 0 on failure. The parts are read into locals and
// become members only when all four pieces were good, so a failed load leaves the earlier contents
// as they were.
uint32_t VariableValueLengthTrie::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  std::string key_type, table_type;
  if (!ReadClassName(chunk, kAlign, &cursor, &key_type)) return 0;
  std::unique_ptr<TrieInterface> key_trie(CreateTrie(key_type));
  if (key_trie == nullptr || !LoadPart(chunk, &cursor, key_trie.get())) return 0;
  if (!ReadClassName(chunk, kAlign, &cursor, &table_type)) return 0;
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTable(table_type));
  if (table == nullptr || !LoadPart(chunk, &cursor, table.get())) return 0;
  // These assignments free the earlier key trie and table, so iterators and editors made from them
  // must be dropped before loading again.
  key_trie_ = std::move(key_trie);
  table_ = std::move(table);
  loaded_ = true;
  return cursor;
}

// Adds up the same four pieces that Write puts out, and has to follow any change there. A name of
// 9 characters takes Round8(4 + 9) = 16 bytes. Both parts are used unchecked, so the caller tests
// loaded_ first.
uint64_t VariableValueLengthTrie::SerializedSize() const {
  const std::string key_type = key_trie_->GetTypeName();
  const std::string table_type = table_->GetTypeName();
  return Round8(4 + static_cast<uint64_t>(key_type.size())) + Round8(key_trie_->GetSerializedSize()) +
         Round8(4 + static_cast<uint64_t>(table_type.size())) + Round8(table_->GetSerializedSize());
}

uint32_t VariableValueLengthTrie::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t size = SerializedSize();
  // A size that does not fit in 32 bits is reported as 0, the same answer as for a trie that is
  // not loaded.
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// Writes the pieces in the order in which Load reads them. The chain stops at the first failure,
// and what was written by then stays with the persister.
bool VariableValueLengthTrie::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  const std::string key_type = key_trie_->GetTypeName();
  const std::string table_type = table_->GetTypeName();
  // The padding is worked out from these sizes, so each part must write exactly as many bytes as
  // it reports: after 13 bytes come 3 zeros.
  const uint32_t key_size = key_trie_->GetSerializedSize();
  const uint32_t table_size = table_->GetSerializedSize();
  return WriteLengthPrefixedString(key_type.data(), static_cast<uint32_t>(key_type.size()), kAlign,
                                   persister) &&
         key_trie_->Write(persister) && WriteZeros(Round8(key_size) - key_size, persister) &&
         WriteLengthPrefixedString(table_type.data(), static_cast<uint32_t>(table_type.size()),
                                   kAlign, persister) &&
         table_->Write(persister) && WriteZeros(Round8(table_size) - table_size, persister);
}

// Questions about keys are answered by the key trie alone, and the node ids are the key trie's
// own.
uint32_t VariableValueLengthTrie::GetKeyCount() { return loaded_ ? key_trie_->GetKeyCount() : 0; }

bool VariableValueLengthTrie::GetKey(int node_id, std::string* key) {
  return loaded_ && key_trie_->GetKey(node_id, key);
}

bool VariableValueLengthTrie::Find(const char* key, int length, int* node_id) {
  return loaded_ && key_trie_->Find(key, length, node_id);
}

bool VariableValueLengthTrie::IsValidKey(const char* key, int length) {
  return loaded_ && key_trie_->IsValidKey(key, length);
}

bool VariableValueLengthTrie::IsValidWildcardKey(const char* key, int length) {
  return loaded_ && key_trie_->IsValidWildcardKey(key, length);
}

// Turns a stored offset into a copy of the bytes at that place in the table, so the caller's chunk
// does not depend on later changes to the table.
bool VariableValueLengthTrie::ConvertValue(const MemoryChunk& offset_chunk,
                                           MemoryChunk* value) const {
  uint32_t offset = 0;
  const char* data = nullptr;
  int size = 0;
  if (!OffsetOf(offset_chunk, &offset) || !table_->Get(offset, &data, &size) || size < 0) {
    return false;
  }
  // Without a chunk to fill, the call only tells whether the offset leads to a record.
  if (value == nullptr) return true;
  // A chunk that already has the right size is filled as it is, without a Resize.
  if (static_cast<uint32_t>(size) != value->size() && !value->Resize(static_cast<uint32_t>(size))) {
    return false;
  }
  // Answered before asking for a data pointer, since an empty value needs none.
  if (size == 0) return true;
  char* out = value->mutable_data();
  if (out == nullptr) return false;
  std::memcpy(out, data, static_cast<size_t>(size));
  return true;
}

bool VariableValueLengthTrie::GetValue(int node_id, int index, MemoryChunk* value) {
  if (!loaded_) return false;
  MemoryChunk offset;
  return key_trie_->GetValue(node_id, index, &offset) && ConvertValue(offset, value);
}

// Owns the inner iterator and passes the walk on to it unchanged. GetValue alone does more,
// swapping the offset found there for the record.
class VariableValueLengthTrie::KeyIterator : public TrieInterface::Iterator {
 public:
  KeyIterator(VariableValueLengthTrie* trie, TrieInterface::Iterator* inner)
      : trie_(trie), inner_(inner) {}

  bool Extend(const char* bytes, int length) override { return inner_->Extend(bytes, length); }
  bool Pop() override { return inner_->Pop(); }
  int GetDepth() override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) override {
    return inner_->GetValue(&offset_) && trie_->ConvertValue(offset_, value);
  }
  bool GetValueIndex(int* index) override { return inner_->GetValueIndex(index); }
  bool GetNodeId(int* node_id) override { return inner_->GetNodeId(node_id); }
  bool IsEnd() override { return inner_->IsEnd(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  VariableValueLengthTrie* trie_;
  std::unique_ptr<TrieInterface::Iterator> inner_;
  // Holds the offset between the two steps of GetValue and is overwritten by each call.
  MemoryChunk offset_;
};

// The best-first counterpart: edges, scores, paths, pruner and arbiter belong to the inner
// iterator, and only GetValue goes through the table.
class VariableValueLengthTrie::BFSKeyIterator : public TrieInterface::BFSIterator {
 public:
  BFSKeyIterator(VariableValueLengthTrie* trie, TrieInterface::BFSIterator* inner)
      : trie_(trie), inner_(inner) {}

  void AddEdge(const BFSInputEdge& edge) override { inner_->AddEdge(edge); }
  void CloseVertex(uint32_t vertex) override { inner_->CloseVertex(vertex); }
  void Truncate(uint32_t vertex_count) override { inner_->Truncate(vertex_count); }
  bool Seek(uint32_t vertex) override { return inner_->Seek(vertex); }
  void Next() override { inner_->Next(); }
  bool IsDone() override { return inner_->IsDone(); }
  bool GetPath(uint32_t id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    return inner_->GetPath(id, path);
  }
  bool GetOrigin(uint32_t id, int32_t out[2]) override { return inner_->GetOrigin(id, out); }
  bool GetScore(uint32_t id, float* score) override { return inner_->GetScore(id, score); }
  bool GetResultId(uint32_t* id) override { return inner_->GetResultId(id); }
  bool GetNodeId(int* node_id) override { return inner_->GetNodeId(node_id); }
  bool GetValue(MemoryChunk* value) override {
    return inner_->GetValue(&offset_) && trie_->ConvertValue(offset_, value);
  }
  bool GetValueIndex(int* index) override { return inner_->GetValueIndex(index); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool IsExactMatch() override { return inner_->IsExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }

 private:
  VariableValueLengthTrie* trie_;
  std::unique_ptr<TrieInterface::BFSIterator> inner_;
  MemoryChunk offset_;
};

// Edits both parts together. editor_ changes the key trie, while exact_ looks keys up in the same
// trie to find a record that can be overwritten.
class VariableValueLengthTrie::EditorImpl : public TrieInterface::Editor {
 public:
  EditorImpl(VariableValueLengthTrie* trie, TrieInterface::Editor* editor,
             TrieInterface::Iterator* exact)
      : trie_(trie), editor_(editor), exact_(exact) {}

  // Tries Update first. If a key has a 4-byte record, a new 4-byte value replaces it at the same
  // offset; a 6-byte value is appended and its new offset goes into the key trie. The bytes are
  // appended before the offset is stored, so a key never points at a record not yet written.
  bool Insert(const char* key, int length, const MemoryChunk& value, int* node_id,
              Callback2<unsigned int, unsigned int>* on_move) override {
    if (Update(key, length, value)) {
      // The key keeps its record and its node.
      return node_id == nullptr || exact_->GetNodeId(node_id);
    }
    int offset = 0;
    // A chunk without a data pointer is refused here, even one of size 0.
    if (value.data() == nullptr ||
        !trie_->table()->Append(value.data(), static_cast<int>(value.size()), &offset)) {
      return false;
    }
    MemoryChunk offset_chunk;
    if (!offset_chunk.Resize(4) || offset_chunk.mutable_data() == nullptr) return false;
    const uint32_t stored = static_cast<uint32_t>(offset);
    // Stored in the machine's own byte order, just as OffsetOf reads it back.
    std::memcpy(offset_chunk.mutable_data(), &stored, 4);
    return editor_->Insert(key, length, offset_chunk, node_id, on_move);
  }

  // Succeeds only for a key that exists and a value of the same length as its record. A failure
  // changes nothing, which lets Insert go on to append.
  bool Update(const char* key, int length, const MemoryChunk& value) override {
    // The iterator keeps its position from the last call, and without this the new key would be
    // read as a continuation of the old one.
    exact_->Reset();
    if (!exact_->Extend(key, length) || exact_->IsEnd()) return false;
    uint32_t offset = 0;
    char* data = nullptr;
    int size = 0;
    if (!exact_->GetValue(&offset_) || !OffsetOf(offset_, &offset) ||
        !trie_->table()->GetMutable(offset, &data, &size) || size < 0 ||
        value.size() != static_cast<uint32_t>(size) || (size > 0 && value.data() == nullptr)) {
      return false;
    }
    // Writes straight into the table, so the change is seen by the next read through any iterator.
    // Skipped for an empty value, where the pointers may be null.
    if (size > 0) std::memcpy(data, value.data(), static_cast<size_t>(size));
    return true;
  }

  // Takes the key out of the key trie only; the record's bytes stay in the table.
  bool Remove(const char* key, int length) override { return editor_->Remove(key, length); }

 private:
  VariableValueLengthTrie* trie_;
  std::unique_ptr<TrieInterface::Editor> editor_;
  std::unique_ptr<TrieInterface::Iterator> exact_;
  MemoryChunk offset_;
};

// The caller owns the returned wrapper, and the wrapper deletes the inner iterator. Null means
// that nothing is loaded or that the key trie gave no iterator for this type.
TrieInterface::Iterator* VariableValueLengthTrie::CreateIterator(int type) {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* inner = key_trie_->CreateIterator(type);
  return inner == nullptr ? nullptr : new KeyIterator(this, inner);
}

TrieInterface::BFSIterator* VariableValueLengthTrie::CreateBFSIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* inner = key_trie_->CreateBFSIterator(options);
  return inner == nullptr ? nullptr : new BFSKeyIterator(this, inner);
}

TrieInterface::Editor* VariableValueLengthTrie::CreateEditor() {
  if (!loaded_) return nullptr;
  std::unique_ptr<TrieInterface::Editor> editor(key_trie_->CreateEditor());
  // An editor needs both objects. They are held in owning pointers until both are known to exist,
  // so if one is missing the other is freed.
  std::unique_ptr<TrieInterface::Iterator> exact(key_trie_->CreateIterator(0));
  if (editor == nullptr || exact == nullptr) return nullptr;
  return new EditorImpl(this, editor.release(), exact.release());
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
