/*
 * Stores a many-to-many relation between key strings and value strings that can be changed in
 * place. Each side has a trie whose values start with a range word; the word names a run of slots
 * in that side's range table, and each slot holds the offset of a record naming a node on the
 * other side. Key-side records also carry the payload, while data belonging to a value string sits
 * in the value trie. Reads follow this chain from an entry id. Edits have to update both sides,
 * since a link is stored once in each direction.
 */
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/range_table.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_image::LoadTrie;
using dictionary_image::Pad8;
using dictionary_image::ReadU32;
using dictionary_image::WriteTrie;
using dictionary_image::WriteZeros;
using dictionary_utils::HasKeyFlag;
using dictionary_utils::IsWellFormed;
using dictionary_utils::MakeEntryId;
using dictionary_utils::MakeKeyEntryId;
using dictionary_utils::MakeRangeWord;
using dictionary_utils::NodeOf;
using dictionary_utils::OrdinalOf;
using dictionary_utils::RangeCountOf;
using dictionary_utils::RangeStartOf;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/mutable_dictionary";
// Payloads and value data of any real dictionary are a few bytes; larger
// sizes in an image are damage.
constexpr int32_t kMaxRecordPart = 1 << 16;
// A link count may grow to the largest count a range word holds.
constexpr uint32_t kMaxLinks = dictionary_utils::kMaxValuesPerKey;

util::Status LoadError(const char* message) {
  LOG(ERROR) << message;
  return util::InternalError(message);
}

// Reads a class name, then a table of that class, and moves the cursor past both with their
// padding. The table must be a FixedPhraseTable with the expected record size, because records are
// later read at fixed positions, such as the payload at byte 4.
bool LoadPhraseTable(const MemoryChunk& chunk, uint32_t* cursor, uint32_t record_size,
                     std::unique_ptr<PhraseTableInterface>* out) {
  std::string name;
  if (!ReadClassName(chunk, 8, cursor, &name) || *cursor >= chunk.size()) return false;
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTable(name));
  if (table == nullptr) return false;
  const uint32_t rest = chunk.size() - *cursor;
  const uint32_t n = table->Load(chunk.GetSubChunk(*cursor, rest));
  auto* fixed = dynamic_cast<FixedPhraseTable*>(table.get());
  // A count of 0 means failure. The padding has to lie inside the chunk too: a table of 13 bytes
  // takes 16, so 15 remaining bytes are not enough.
  if (n == 0 || Pad8(n) > rest || fixed == nullptr || fixed->record_size() != record_size) {
    return false;
  }
  *cursor += static_cast<uint32_t>(Pad8(n));
  *out = std::move(table);
  return true;
}

bool LoadRangeTable(const MemoryChunk& chunk, uint32_t* cursor, RangeTable* table) {
  if (*cursor >= chunk.size()) return false;
  const uint32_t rest = chunk.size() - *cursor;
  const uint32_t n = table->Load(chunk.GetSubChunk(*cursor, rest));
  if (n == 0 || Pad8(n) > rest) return false;
  *cursor += static_cast<uint32_t>(Pad8(n));
  return true;
}

bool LoadNamedTrie(const MemoryChunk& chunk, uint32_t* cursor, std::unique_ptr<TrieInterface>* out) {
  std::string name;
  return ReadClassName(chunk, 8, cursor, &name) && LoadTrie(chunk, name, cursor, out);
}

// Whether a trie's values have `size` bytes, for the tries whose value size
// is known from their image.
bool ValueSizeMatches(TrieInterface* trie, uint32_t size) {
  if (auto* vvlt = dynamic_cast<VariableValueLengthTrie*>(trie)) {
    auto* table = dynamic_cast<FixedPhraseTable*>(vvlt->table());
    return table != nullptr && table->record_size() == size;
  }
  if (dynamic_cast<DATrie*>(trie) != nullptr) return size == 4;
  // Other trie types give no size here and pass; TrieValue still refuses a value of the wrong size
  // when it is read.
  return true;
}

bool WriteName(const std::string& name, StoragePersisterInterface* persister) {
  return WriteLengthPrefixedString(name.data(), name.size(), 8, persister);
}

const auto kRegistration = DataModelRegisterer::Register(
    "MutableDictionary", kHeader, &DataModelRegisterer::Construct<MutableDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias("MutableDictionary", kHeader,
                                                       "MutableDictionary");

}  // namespace

// Everything but the metadata; replaced whole by a load.
struct MutableDictionary::Parts {
  std::unique_ptr<TrieInterface> key_trie;
  std::unique_ptr<TrieInterface> value_trie;
  RangeTable key_ranges;
  RangeTable value_ranges;
  std::unique_ptr<PhraseTableInterface> kv_table;  // {u32 value node, payload}
  std::unique_ptr<PhraseTableInterface> vk_table;  // {u32 key node}
  uint32_t payload_size = 0;
  uint32_t value_data_size = 0;
  bool key_fingerprint = false;
  bool value_fingerprint = false;

  uint32_t KeyValueSize() const { return 4 + (key_fingerprint ? 2 : 0); }
  // With a fingerprint and 3 bytes of value data a value is 4 + 2 + 3 = 9 bytes long and the data
  // starts at byte 6; without a fingerprint it is 7 bytes long and the data starts at byte 4.
  uint32_t ValueValueSize() const { return 4 + (value_fingerprint ? 2 : 0) + value_data_size; }
  uint32_t ValueDataOffset() const { return 4 + (value_fingerprint ? 2 : 0); }
  TrieInterface* Trie(bool key_side) const { return key_side ? key_trie.get() : value_trie.get(); }
  RangeTable* Ranges(bool key_side) { return key_side ? &key_ranges : &value_ranges; }

  // The node's trie value, of exactly its side's size.
  bool TrieValue(bool key_side, uint32_t node, MemoryChunk* value) const {
    // Trie ids are ints, so larger numbers are refused before the cast. Put relies on this when it
    // passes UINT32_MAX for a string that has no node yet. The size test lets callers read at
    // fixed offsets without checking again.
    return node <= INT32_MAX && Trie(key_side)->GetValue(static_cast<int>(node), 0, value) &&
           value->size() == (key_side ? KeyValueSize() : ValueValueSize());
  }
  // Writes the outputs only on success; AddSlot counts on that to keep its zeros for a node
  // without a readable range.
  bool Range(bool key_side, uint32_t node, uint32_t* start, uint32_t* count) const {
    MemoryChunk value;
    uint32_t word;
    if (!TrieValue(key_side, node, &value) || !ReadU32(value, 0, &word)) return false;
    *start = RangeStartOf(word);
    *count = RangeCountOf(word);
    return true;
  }
  // The record offset in slot `ordinal` of the node's range.
  bool Slot(bool key_side, uint32_t node, uint32_t ordinal, uint32_t* offset) {
    // An ordinal counts from the start of its node's range: with start 8 and count 3, ordinal 2
    // reads slot 10 and ordinal 3 is refused, although slot 11 may exist and belong to another
    // node.
    uint32_t start, count;
    int v;
    if (!Range(key_side, node, &start, &count) || ordinal >= count ||
        !Ranges(key_side)->Get(static_cast<int>(start + ordinal), &v) || v < 0) {
      return false;
    }
    *offset = static_cast<uint32_t>(v);
    return true;
  }
  // The record {node, payload} at a key-value offset.
  bool KeyValueRecord(uint32_t offset, uint32_t* value_node, const char** payload) {
    // The payload comes back as a pointer into the bytes that Get returned, not as a copy, so it
    // has to be used or copied before the table changes.
    const char* data;
    int size;
    if (!kv_table->Get(offset, &data, &size) || size != static_cast<int>(payload_size + 4)) {
      return false;
    }
    std::memcpy(value_node, data, 4);
    if (payload != nullptr) *payload = data + 4;
    return true;
  }
  bool ValueKeyRecord(uint32_t offset, uint32_t* key_node) {
    const char* data;
    int size;
    if (!vk_table->Get(offset, &data, &size) || size != 4) return false;
    std::memcpy(key_node, data, 4);
    return true;
  }
  // The key-value record linking the key to the value, and its slot.
  bool FindLink(uint32_t key_node, uint32_t value_node, uint32_t* offset, uint32_t* position) {
    // Scans the key's links one by one, so the cost grows with their number. Slots that can't be
    // read are skipped and don't end the search. The position is an ordinal within the range, as
    // RemoveSlot expects it.
    uint32_t start, count;
    if (!Range(true, key_node, &start, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t o, v;
      if (Slot(true, key_node, i, &o) && KeyValueRecord(o, &v, nullptr) && v == value_node) {
        *offset = o;
        if (position != nullptr) *position = i;
        return true;
      }
    }
    return false;
  }
  // The value's slot whose record names the key.
  bool FindBackLink(uint32_t value_node, uint32_t key_node, uint32_t* offset, uint32_t* position) {
    uint32_t start, count;
    if (!Range(false, value_node, &start, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t o, k;
      if (Slot(false, value_node, i, &o) && ValueKeyRecord(o, &k) && k == key_node) {
        *offset = o;
        if (position != nullptr) *position = i;
        return true;
      }
    }
    return false;
  }
  bool CopyPayload(const char* payload, MemoryChunk* out) const {
    if (out == nullptr || (out->size() != payload_size && !out->Resize(payload_size))) return false;
    if (payload_size > 0) std::memcpy(out->mutable_data(), payload, payload_size);
    return true;
  }
};

MutableDictionary::MutableDictionary() = default;
MutableDictionary::~MutableDictionary() = default;

// Takes over both tries, which are destroyed if the call fails. Their values must be KeyValueSize
// and ValueValueSize bytes long for the given metadata, since TrieValue refuses all other sizes.
// The members change only after every step has succeeded, so a failure leaves a dictionary loaded
// earlier as it was.
bool MutableDictionary::InitEmpty(std::unique_ptr<TrieInterface> key_trie,
                                  std::unique_ptr<TrieInterface> value_trie,
                                  const proto::MutableDictionaryMetaData& meta) {
  if (key_trie == nullptr || value_trie == nullptr || meta.payload_size() < 0 ||
      meta.payload_size() > kMaxRecordPart || meta.value_data_size() < 0 ||
      meta.value_data_size() > kMaxRecordPart) {
    return false;
  }
  auto parts = std::make_unique<Parts>();
  parts->key_trie = std::move(key_trie);
  parts->value_trie = std::move(value_trie);
  parts->payload_size = meta.payload_size();
  parts->value_data_size = meta.value_data_size();
  parts->key_fingerprint = meta.key_fingerprint();
  parts->value_fingerprint = meta.value_fingerprint();
  parts->kv_table = std::make_unique<FixedPhraseTable>(parts->payload_size + 4);
  parts->vk_table = std::make_unique<FixedPhraseTable>(4);
  if (!parts->key_ranges.Init() || !parts->value_ranges.Init() || !parts->kv_table->Init() ||
      !parts->vk_table->Init()) {
    return false;
  }
  meta_ = meta;
  // Whatever count the caller's metadata carries, an empty dictionary starts at 0 links.
  meta_.set_entry_count(0);
  parts_ = std::move(parts);
  loaded_ = true;
  return true;
}

util::StatusOr<size_t> MutableDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                              const std::string& /*params*/) {
  uint32_t consumed = 0;
  util::Status status = Load(chunk, 3, &consumed);
  if (!status.ok()) return status;
  return size_t{consumed};
}

size_t MutableDictionary::LoadWithOptions(const MemoryChunk& chunk, const LoadVersion& version) {
  uint32_t consumed = 0;
  // A successful load has read at least the metadata, so 0 is free to mean failure; the reason is
  // then only in the log.
  return Load(chunk, version.version, &consumed).ok() ? consumed : 0;
}

// Reads the sections in the order Save writes them: metadata, key trie, value trie, the two range
// tables, the key-value records and the value-key records. Each loader starts where the cursor
// stands and moves it on, so the order can't change without changing the format. All results go to
// locals first; a failure leaves the members and *consumed untouched.
util::Status MutableDictionary::Load(const MemoryChunk& chunk, uint32_t version,
                                     uint32_t* consumed) {
  proto::MutableDictionaryMetaData meta;
  uint32_t cursor = 0;
  if (version < 3) {
    // Layouts before 3 start with six plain words, 24 bytes. The first word is read and ignored,
    // and the token category, which none of the words supplies, is set to 0.
    uint32_t words[6];
    if (!ReadFromBuffer(chunk, sizeof(words), &cursor, words)) {
      LOG(ERROR) << "Failed to load meta data for user dictionary.";
      return LoadError("[MutableDictionary] Failed to read in the meta data.");
    }
    // A word of 0x80000000 or more turns negative in this cast and is caught by the range checks
    // below.
    meta.set_payload_size(static_cast<int32_t>(words[1]));
    meta.set_value_data_size(static_cast<int32_t>(words[2]));
    meta.set_key_fingerprint(words[3] != 0);
    meta.set_value_fingerprint(words[4] != 0);
    meta.set_entry_count(static_cast<int32_t>(words[5]));
    meta.set_token_category(0);
  } else {
    std::string bytes;
    if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) || cursor > chunk.size() ||
        !meta.ParseFromString(bytes)) {
      return LoadError("[MutableDictionary] Failed to read in the meta_data.");
    }
  }
  if (meta.payload_size() < 0 || meta.payload_size() > kMaxRecordPart ||
      meta.value_data_size() < 0 || meta.value_data_size() > kMaxRecordPart ||
      meta.entry_count() < 0) {
    return LoadError(version < 3 ? "[MutableDictionary] Failed to read in the meta data."
                                 : "[MutableDictionary] Failed to read in the meta_data.");
  }
  auto parts = std::make_unique<Parts>();
  parts->payload_size = meta.payload_size();
  parts->value_data_size = meta.value_data_size();
  parts->key_fingerprint = meta.key_fingerprint();
  parts->value_fingerprint = meta.value_fingerprint();
  if (!LoadNamedTrie(chunk, &cursor, &parts->key_trie)) {
    return LoadError("[MutableDictionary] Failed to load the key trie.");
  }
  if (!LoadNamedTrie(chunk, &cursor, &parts->value_trie)) {
    return LoadError("[MutableDictionary] Failed to load the value trie.");
  }
  if (!LoadRangeTable(chunk, &cursor, &parts->key_ranges)) {
    return LoadError("[MutableDictionary] Failed to load the key-value range table.");
  }
  if (!LoadRangeTable(chunk, &cursor, &parts->value_ranges)) {
    return LoadError("[MutableDictionary] Failed to load the value-key range table.");
  }
  if (!LoadPhraseTable(chunk, &cursor, parts->payload_size + 4, &parts->kv_table)) {
    return LoadError("[MutableDictionary] Failed to load the key-value phrase table.");
  }
  if (!LoadPhraseTable(chunk, &cursor, 4, &parts->vk_table)) {
    return LoadError("[MutableDictionary] Failed to load the value-key phrase table.");
  }
  // The tries' values must have the sizes the metadata gives (every read
  // checks them again, as it checks ranges and records).
  if (!ValueSizeMatches(parts->key_trie.get(), parts->KeyValueSize())) {
    return LoadError("[MutableDictionary] Failed to load the key trie.");
  }
  if (!ValueSizeMatches(parts->value_trie.get(), parts->ValueValueSize())) {
    return LoadError("[MutableDictionary] Failed to load the value trie.");
  }
  // Replacing the parts frees the old tries and tables, so iterators and editors made earlier must
  // be gone by now; an editor holds a raw pointer to the parts.
  meta_ = std::move(meta);
  parts_ = std::move(parts);
  loaded_ = true;
  *consumed = cursor;
  return util::Status::OK();
}

// Adds up the sections with the same rounding as Save. A type name of 6 characters takes Pad8(4 +
// 6) = 16 bytes. For versions below 3 only the head differs, 24 bytes instead of the metadata
// string; Save itself writes only the newer head.
size_t MutableDictionary::GetSerializedSizeByVersion(uint32_t version) {
  if (!loaded_) return 0;
  Parts& p = *parts_;
  uint64_t size = version < 3 ? 24 : Pad8(4 + meta_.ByteSizeLong());
  for (TrieInterface* trie : {p.key_trie.get(), p.value_trie.get()}) {
    size += Pad8(4 + trie->GetTypeName().size()) + Pad8(trie->GetSerializedSize());
  }
  size += Pad8(p.key_ranges.GetSerializedSize()) + Pad8(p.value_ranges.GetSerializedSize());
  for (PhraseTableInterface* table : {p.kv_table.get(), p.vk_table.get()}) {
    size += Pad8(4 + table->GetTypeName().size()) + Pad8(table->GetSerializedSize());
  }
  return size;
}

bool MutableDictionary::Save(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  Parts& p = *parts_;
  const std::string meta = meta_.SerializeAsString();
  if (!WriteLengthPrefixedString(meta.data(), meta.size(), 8, persister)) return false;
  for (TrieInterface* trie : {p.key_trie.get(), p.value_trie.get()}) {
    if (!WriteName(trie->GetTypeName(), persister) || !WriteTrie(trie, persister)) return false;
  }
  // The zeros after a table are added here and not by its Write; the loaders step over them by
  // rounding the consumed size up to 8.
  for (RangeTable* table : {&p.key_ranges, &p.value_ranges}) {
    if (!table->Write(persister) ||
        !WriteZeros(PaddingOf(table->GetSerializedSize(), 8), persister)) {
      return false;
    }
  }
  for (PhraseTableInterface* table : {p.kv_table.get(), p.vk_table.get()}) {
    if (!WriteName(table->GetTypeName(), persister) || !table->Write(persister) ||
        !WriteZeros(PaddingOf(table->GetSerializedSize(), 8), persister)) {
      return false;
    }
  }
  return true;
}

// Counts links, not strings: a key with 3 values adds 3.
uint32_t MutableDictionary::GetEntryCount() {
  return loaded_ ? static_cast<uint32_t>(meta_.entry_count()) : 0;
}
int32_t MutableDictionary::GetTokenCategory() { return loaded_ ? meta_.token_category() : 0; }
int32_t MutableDictionary::GetPayloadSize() { return loaded_ ? meta_.payload_size() : 0; }

// A key-side id already names the key node, and its ordinal is not looked at. A value-side id
// names a value node, and the ordinal picks one of the keys linked to it through the value-key
// record.
bool MutableDictionary::GetKey(DictionaryEntryId id, std::string* key) {
  if (!loaded_ || !IsWellFormed(id) || key == nullptr) return false;
  uint32_t node = NodeOf(id);
  if (!HasKeyFlag(id)) {
    uint32_t offset;
    if (!parts_->Slot(false, node, OrdinalOf(id), &offset) ||
        !parts_->ValueKeyRecord(offset, &node)) {
      return false;
    }
  }
  return node <= INT32_MAX && parts_->key_trie->GetKey(static_cast<int>(node), key);
}

bool MutableDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  if (!loaded_ || !IsWellFormed(id) || value == nullptr) return false;
  uint32_t node = NodeOf(id);
  if (HasKeyFlag(id)) {
    uint32_t offset;
    if (!parts_->Slot(true, node, OrdinalOf(id), &offset) ||
        !parts_->KeyValueRecord(offset, &node, nullptr)) {
      return false;
    }
  }
  return node <= INT32_MAX && parts_->value_trie->GetKey(static_cast<int>(node), value);
}

bool MutableDictionary::GetPayload(DictionaryEntryId id, MemoryChunk* payload) {
  if (!loaded_ || !IsWellFormed(id)) return false;
  uint32_t offset, value_node;
  const char* bytes;
  if (HasKeyFlag(id)) {
    return parts_->Slot(true, NodeOf(id), OrdinalOf(id), &offset) &&
           parts_->KeyValueRecord(offset, &value_node, &bytes) &&
           parts_->CopyPayload(bytes, payload);
  }
  // Only key-value records hold payloads, so a value-side id takes a detour: its slot gives the
  // key node, and FindLink then searches that key's links for this value. The offset variable is
  // reused on the way, first for the value-key record and then for the key-value one.
  uint32_t key_node;
  return parts_->Slot(false, NodeOf(id), OrdinalOf(id), &offset) &&
         parts_->ValueKeyRecord(offset, &key_node) &&
         parts_->FindLink(key_node, NodeOf(id), &offset, nullptr) &&
         parts_->KeyValueRecord(offset, &value_node, &bytes) && parts_->CopyPayload(bytes, payload);
}

// Value data belongs to the value string, so all keys linked to it see the same bytes. A key-side
// id is first followed to its value node; after that both kinds of id read the value trie's entry.
bool MutableDictionary::GetValueData(DictionaryEntryId id, MemoryChunk* data) {
  if (!loaded_ || !IsWellFormed(id) || data == nullptr) return false;
  uint32_t node = NodeOf(id);
  uint32_t offset;
  if (HasKeyFlag(id) && (!parts_->Slot(true, node, OrdinalOf(id), &offset) ||
                         !parts_->KeyValueRecord(offset, &node, nullptr))) {
    return false;
  }
  MemoryChunk value;
  if (!parts_->TrieValue(false, node, &value)) return false;
  const uint32_t n = parts_->value_data_size;
  if (data->size() != n && !data->Resize(n)) return false;
  if (n > 0) std::memcpy(data->mutable_data(), value.data() + parts_->ValueDataOffset(), n);
  return true;
}

// The answer is the value's fingerprint for both kinds of id, never the key's. It sits right
// behind the 4-byte range word.
bool MutableDictionary::GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) {
  if (!loaded_ || !parts_->value_fingerprint || !IsWellFormed(id) || fingerprint == nullptr) {
    return false;
  }
  uint32_t node = NodeOf(id);
  uint32_t offset;
  if (HasKeyFlag(id) && (!parts_->Slot(true, node, OrdinalOf(id), &offset) ||
                         !parts_->KeyValueRecord(offset, &node, nullptr))) {
    return false;
  }
  MemoryChunk value;
  if (!parts_->TrieValue(false, node, &value)) return false;
  std::memcpy(fingerprint, value.data() + 4, 2);
  return true;
}

// 0 stands for an unloaded dictionary, a malformed id or an unknown node as well as for a node
// without links. The id's ordinal is ignored.
int32_t MutableDictionary::GetLinkCount(DictionaryEntryId id) {
  uint32_t start, count;
  if (!loaded_ || !IsWellFormed(id) || !parts_->Range(HasKeyFlag(id), NodeOf(id), &start, &count)) {
    return 0;
  }
  return static_cast<int32_t>(count);
}

bool MutableDictionary::GetPayloadByKeyAndValue(const char* key, int key_length,
                                                const char* value, int value_length,
                                                MemoryChunk* payload) {
  int key_node, value_node;
  uint32_t offset, v;
  const char* bytes;
  return loaded_ && parts_->key_trie->Find(key, key_length, &key_node) && key_node >= 0 &&
         parts_->value_trie->Find(value, value_length, &value_node) && value_node >= 0 &&
         parts_->FindLink(key_node, value_node, &offset, nullptr) &&
         parts_->KeyValueRecord(offset, &v, &bytes) && parts_->CopyPayload(bytes, payload);
}

// Walks every link of every key (or every key of every value) the trie
// iterator passes; the answers are the dictionary's for the current id.
class MutableDictionary::LinkIterator : public ForwardingIterator {
 public:
  // count_ and ordinal_ describe the current node: its number of links and the one in turn. A
  // count_ of 0 means there is no current link, and GetEntryId then fails, which the accessors
  // built on it pass on.
  LinkIterator(MutableDictionary* dictionary, TrieInterface::Iterator* it, bool key_side)
      : ForwardingIterator(it), dictionary_(dictionary), key_side_(key_side) {}

  bool GetKey(std::string* key) override {
    DictionaryEntryId id;
    if (key_side_) return !it_->IsEnd() && it_->GetKey(key);
    return GetEntryId(&id) && dictionary_->GetKey(id, key);
  }
  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    if (!key_side_) return !it_->IsEnd() && it_->GetKey(value);
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValueData(id, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    int node;
    if (it_->IsEnd() || count_ == 0 || !it_->GetNodeId(&node) || node < 0) return false;
    *id = key_side_ ? MakeKeyEntryId(static_cast<uint32_t>(node), ordinal_)
                    : MakeEntryId(static_cast<uint32_t>(node), ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  void Next() override {
    if (it_->IsEnd()) return;
    // A key with 3 links is passed three times, with ordinals 0, 1 and 2, before the trie iterator
    // moves to its next string.
    if (++ordinal_ < count_) return;
    ForwardingIterator::Next();
  }
  void Reset() override {
    it_->Reset();
    count_ = ordinal_ = 0;
  }

 protected:
  // Moves on to the next node that has at least one link, starting with the current one. Nodes
  // whose range is empty or can't be read are passed over, so callers see only links that have an
  // id.
  void Sync() override {
    count_ = ordinal_ = 0;
    while (!it_->IsEnd()) {
      int node;
      uint32_t start, count;
      if (it_->GetNodeId(&node) && node >= 0 &&
          dictionary_->parts_->Range(key_side_, static_cast<uint32_t>(node), &start, &count) &&
          count > 0) {
        count_ = count;
        return;
      }
      it_->Next();
    }
  }

 private:
  MutableDictionary* dictionary_;
  const bool key_side_;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

// The breadth-first counterpart of LinkIterator, for the key side only, so its ids are key-side
// ids throughout. The same rule holds for count_ and ordinal_: the links of one node come first,
// then the next node.
class MutableDictionary::BFSKeyIterator : public ForwardingBFSIterator {
 public:
  BFSKeyIterator(MutableDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValueData(id, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (count_ == 0 || !NodeId(&node)) return false;
    *id = MakeKeyEntryId(node, ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  void Next() override {
    if (it_->IsDone()) return;
    if (++ordinal_ < count_) return;
    ForwardingBFSIterator::Next();
  }

 protected:
  void Sync() override {
    count_ = ordinal_ = 0;
    while (!it_->IsDone()) {
      uint32_t node, start, count;
      if (NodeId(&node) && dictionary_->parts_->Range(true, node, &start, &count) && count > 0) {
        count_ = count;
        return;
      }
      it_->Next();
    }
  }

 private:
  MutableDictionary* dictionary_;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

DictionaryInterface::Iterator* MutableDictionary::CreateKeyIterator(int type) {
  if (!loaded_ || type < 0 || type > 2) return nullptr;
  TrieInterface::Iterator* it = parts_->key_trie->CreateIterator(type);
  return it == nullptr ? nullptr : new LinkIterator(this, it, true);
}

DictionaryInterface::Iterator* MutableDictionary::CreateValueIterator(int type) {
  if (!loaded_ || type < 0 || type > 2) return nullptr;
  TrieInterface::Iterator* it = parts_->value_trie->CreateIterator(type);
  return it == nullptr ? nullptr : new LinkIterator(this, it, false);
}

DictionaryInterface::BFSIterator* MutableDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* it = parts_->key_trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSKeyIterator(this, it);
}

// Rewrites, when a trie moves a node, the records on the other side that
// name it.
class MutableDictionary::NodeIdUpdator {
 public:
  NodeIdUpdator(Parts* parts, bool key_side) : parts_(parts), key_side_(key_side) {}

  // Must run once the trie value is already at new_id, because the range is read from there. The
  // moved node's own slots stay valid, as they hold record offsets; what goes stale are the
  // records naming old_id on the other side. If key node 7 moves to 12 and links to values 3 and
  // 5, the two value-key records holding 7 are changed to 12.
  void Update(unsigned int old_id, unsigned int new_id) {
    if (old_id == new_id) return;
    uint32_t start, count;
    if (!parts_->Range(key_side_, new_id, &start, &count)) return;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset, other;
      if (!parts_->Slot(key_side_, new_id, i, &offset)) continue;
      if (key_side_) {
        // The value's record naming the moved key.
        uint32_t back;
        if (parts_->KeyValueRecord(offset, &other, nullptr) &&
            parts_->FindBackLink(other, old_id, &back, nullptr)) {
          WriteNode(parts_->vk_table.get(), back, new_id);
        }
      } else {
        uint32_t link;
        if (parts_->ValueKeyRecord(offset, &other) &&
            parts_->FindLink(other, old_id, &link, nullptr)) {
          WriteNode(parts_->kv_table.get(), link, new_id);
        }
      }
    }
  }

 private:
  // Both record kinds begin with the node id, so overwriting the first 4 bytes suits either table
  // and leaves a payload behind it intact.
  static void WriteNode(PhraseTableInterface* table, uint32_t offset, uint32_t node) {
    char* data;
    int size;
    if (table->GetMutable(offset, &data, &size) && size >= 4) std::memcpy(data, &node, 4);
  }

  Parts* parts_;
  const bool key_side_;
};

class MutableDictionary::EditorImpl : public Editor {
 public:
  // Keeps raw pointers to the dictionary and its parts, so the dictionary must outlive the editor
  // and not be loaded anew meanwhile. The callbacks point at the two updators, which point at the
  // parts; the member order below builds each before the one that uses it and destroys them in
  // reverse.
  EditorImpl(MutableDictionary* dictionary, TrieInterface::Editor* key_editor,
             TrieInterface::Editor* value_editor)
      : dictionary_(dictionary),
        parts_(dictionary->parts_.get()),
        key_editor_(key_editor),
        value_editor_(value_editor),
        key_updator_(parts_, true),
        value_updator_(parts_, false),
        key_moved_(NewPermanentCallback(&key_updator_, &NodeIdUpdator::Update)),
        value_moved_(NewPermanentCallback(&value_updator_, &NodeIdUpdator::Update)) {}

  bool Insert(const char* key, int key_length, const Value& value) override {
    return Put(key, key_length, value, true);
  }
  bool Update(const char* key, int key_length, const Value& value) override {
    return Put(key, key_length, value, false);
  }
  bool UpdatePayload(const char* key, int key_length, const Value& value) override {
    Value payload_only = value;
    payload_only.value_data = nullptr;
    return Put(key, key_length, payload_only, false);
  }
  // Needs only the value string to be known, not a key. The null word keeps its range, and the new
  // data shows through every key linked to it.
  bool SetValueData(const char* value, int value_length, const MemoryChunk& data) override {
    int node;
    if (data.size() != parts_->value_data_size ||
        !parts_->value_trie->Find(value, value_length, &node) || node < 0) {
      return false;
    }
    return StoreValueValue(value, value_length, static_cast<uint32_t>(node), nullptr, &data);
  }
  bool Remove(const char* key, int key_length, const Value& value) override;

 private:
  bool Put(const char* key, int key_length, const Value& value, bool insert);
  // Rebuilds and stores a node's trie value with a new range word and, on
  // the value side, new value data (null: kept).
  MemoryChunk BuildValue(bool key_side, const char* bytes, int length, uint32_t node,
                         const uint32_t* word, const MemoryChunk* data) {
    // An existing value is copied first, so range word, fingerprint and data survive unless
    // replaced. For a node without a value, such as the UINT32_MAX that Put passes, it starts as
    // zeros, which is an empty range, and the fingerprint is computed from the string. Later
    // updates carry that fingerprint along.
    MemoryChunk value;
    MemoryChunk old;
    const uint32_t size = key_side ? parts_->KeyValueSize() : parts_->ValueValueSize();
    const bool existed = parts_->TrieValue(key_side, node, &old);
    value.Resize(size);
    char* out = value.mutable_data();
    if (existed) {
      std::memcpy(out, old.data(), size);
    } else {
      std::memset(out, 0, size);
      if (key_side ? parts_->key_fingerprint : parts_->value_fingerprint) {
        const uint16_t f = dictionary_utils::Fingerprint(bytes, length);
        std::memcpy(out + 4, &f, 2);
      }
    }
    if (word != nullptr) std::memcpy(out, word, 4);
    if (!key_side && data != nullptr && parts_->value_data_size > 0) {
      std::memcpy(out + parts_->ValueDataOffset(), data->data(), parts_->value_data_size);
    }
    return value;
  }
  bool StoreValueValue(const char* bytes, int length, uint32_t node, const uint32_t* word,
                       const MemoryChunk* data) {
    return value_editor_->Update(bytes, length, BuildValue(false, bytes, length, node, word, data));
  }
  bool StoreKeyValue(const char* bytes, int length, uint32_t node, uint32_t word) {
    return key_editor_->Update(bytes, length, BuildValue(true, bytes, length, node, &word, nullptr));
  }
  // Adds a record offset to the node's range; the new word in *word.
  bool AddSlot(bool key_side, uint32_t node, uint32_t offset, uint32_t* word) {
    // The table may put the longer range elsewhere, so the returned word can have a new start as
    // well as a new count. The caller has to store it in the trie, or the node keeps pointing at
    // the old place. A first link gets a fresh range, and further ones go to its end.
    uint32_t start = 0, count = 0;
    parts_->Range(key_side, node, &start, &count);
    RangeTable* ranges = parts_->Ranges(key_side);
    // A range start must stay inside 23 bits wherever the table puts it.
    if (count >= kMaxLinks || offset > INT32_MAX ||
        uint64_t{ranges->slot_count()} + count + 1 > dictionary_utils::kMaxRangeStart) {
      return false;
    }
    RangeTable::Range range;
    if (count == 0) {
      if (!ranges->Add(static_cast<int>(offset), &range)) return false;
    } else {
      range.start = static_cast<int32_t>(start);
      range.length = static_cast<int32_t>(count);
      if (!ranges->InsertAt(static_cast<int>(offset), range.length, &range)) return false;
    }
    *word = MakeRangeWord(static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.length));
    return true;
  }
  // The word becomes 0 with the last link, which Remove takes as the sign to drop the string.
  // Remaining links may get other ordinals, so ids of this node taken before are no longer
  // reliable. The record itself stays in its phrase table.
  bool RemoveSlot(bool key_side, uint32_t node, uint32_t position, uint32_t* word) {
    uint32_t start, count;
    if (!parts_->Range(key_side, node, &start, &count) || position >= count) return false;
    RangeTable::Range range{static_cast<int32_t>(start), static_cast<int32_t>(count)};
    if (!parts_->Ranges(key_side)->RemoveAt(static_cast<int>(position), &range)) return false;
    *word = range.length <= 0 ? 0
                              : MakeRangeWord(static_cast<uint32_t>(range.start),
                                              static_cast<uint32_t>(range.length));
    return true;
  }

  MutableDictionary* dictionary_;
  Parts* parts_;
  TrieEditorPtr key_editor_;
  TrieEditorPtr value_editor_;
  NodeIdUpdator key_updator_;
  NodeIdUpdator value_updator_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> key_moved_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> value_moved_;
};

// Checks the input, then either overwrites an existing link in place or adds a new one by
// inserting missing strings, appending two records and hooking each into its side's range. The
// insert flag only decides whether a missing link may be added. Inserting can move trie nodes, so
// entry ids taken before an edit may no longer fit.
bool MutableDictionary::EditorImpl::Put(const char* key, int key_length, const Value& value,
                                        bool insert) {
  if ((value.payload != nullptr && value.payload->size() != parts_->payload_size) ||
      (value.value_data != nullptr && value.value_data->size() != parts_->value_data_size) ||
      key_length < 0 || value.value_length < 0 ||
      !parts_->key_trie->IsValidKey(key, key_length) ||
      !parts_->value_trie->IsValidKey(value.value, value.value_length)) {
    return false;
  }
  int key_node = -1;
  int value_node = -1;
  const bool key_existed = parts_->key_trie->Find(key, key_length, &key_node) && key_node >= 0;
  const bool value_existed =
      parts_->value_trie->Find(value.value, value.value_length, &value_node) && value_node >= 0;
  uint32_t offset;
  if (key_existed && value_existed && parts_->FindLink(key_node, value_node, &offset, nullptr)) {
    // Payload or value data given as null stay as they are. The payload is overwritten inside the
    // record, behind the 4-byte node id, so no range changes.
    if (value.payload != nullptr && parts_->payload_size > 0) {
      char* data;
      int size;
      if (!parts_->kv_table->GetMutable(offset, &data, &size)) return false;
      std::memcpy(data + 4, value.payload->data(), parts_->payload_size);
    }
    if (value.value_data == nullptr) return true;
    return StoreValueValue(value.value, value.value_length, value_node, nullptr, value.value_data);
  }
  if (!insert) return false;
  uint32_t start, count;
  // The limits are tested before anything is changed. Past this test both counts are below
  // kMaxLinks, so count + 1 is at most kMaxLinks, and the room demanded here means that the slot
  // limit in AddSlot is kept as well.
  if ((key_existed && parts_->Range(true, key_node, &start, &count) && count >= kMaxLinks) ||
      (value_existed && parts_->Range(false, value_node, &start, &count) && count >= kMaxLinks) ||
      parts_->key_ranges.slot_count() + uint64_t{kMaxLinks} > dictionary_utils::kMaxRangeStart ||
      parts_->value_ranges.slot_count() + uint64_t{kMaxLinks} > dictionary_utils::kMaxRangeStart) {
    return false;
  }
  // New strings enter with an empty range.
  if (!key_existed) {
    MemoryChunk zero = BuildValue(true, key, key_length, UINT32_MAX, nullptr, nullptr);
    // The string goes in with an empty range, which iterators skip, until its first link is
    // stored. If other keys move to make room, key_moved_ corrects the records that name them.
    if (!key_editor_->Insert(key, key_length, zero, &key_node, key_moved_.get()) ||
        !parts_->key_trie->Find(key, key_length, &key_node)) {
      key_editor_->Remove(key, key_length);
      return false;
    }
  }
  auto undo_strings = [&]() {
    // Takes back only strings this call added; strings that were there before keep their other
    // links.
    if (!key_existed) key_editor_->Remove(key, key_length);
    if (!value_existed) value_editor_->Remove(value.value, value.value_length);
  };
  if (!value_existed) {
    MemoryChunk zero =
        BuildValue(false, value.value, value.value_length, UINT32_MAX, nullptr, value.value_data);
    if (!value_editor_->Insert(value.value, value.value_length, zero, &value_node,
                               value_moved_.get()) ||
        !parts_->value_trie->Find(value.value, value.value_length, &value_node)) {
      undo_strings();
      return false;
    }
  }
  // The records: {value node, payload} and {key node}.
  std::string record(4 + parts_->payload_size, '\0');
  const uint32_t v = static_cast<uint32_t>(value_node);
  const uint32_t k = static_cast<uint32_t>(key_node);
  // With a 4-byte payload the record is 8 bytes: the value node, then the payload, which stays
  // zero when the caller gave none.
  std::memcpy(&record[0], &v, 4);
  if (value.payload != nullptr && parts_->payload_size > 0) {
    std::memcpy(&record[4], value.payload->data(), parts_->payload_size);
  }
  int kv_offset, vk_offset;
  uint32_t key_word, value_word;
  // Records are appended before a slot refers to them, so a failed append leaves no link pointing
  // at a missing record, at most an unused record in a table.
  if (!parts_->kv_table->Append(record.data(), record.size(), &kv_offset) ||
      !parts_->vk_table->Append(reinterpret_cast<const char*>(&k), 4, &vk_offset) ||
      !AddSlot(true, k, static_cast<uint32_t>(kv_offset), &key_word)) {
    undo_strings();
    return false;
  }
  if (!StoreKeyValue(key, key_length, k, key_word) ||
      !AddSlot(false, v, static_cast<uint32_t>(vk_offset), &value_word)) {
    uint32_t start_k, count_k, word;
    if (parts_->Range(true, k, &start_k, &count_k) && count_k > 0 &&
        RemoveSlot(true, k, count_k - 1, &word)) {
      StoreKeyValue(key, key_length, k, word);
    }
    undo_strings();
    return false;
  }
  if (!StoreValueValue(value.value, value.value_length, v, &value_word, value.value_data)) {
    undo_strings();
    return false;
  }
  dictionary_->meta_.set_entry_count(dictionary_->meta_.entry_count() + 1);
  return true;
}

bool MutableDictionary::EditorImpl::Remove(const char* key, int key_length, const Value& value) {
  // Both records are located before the first change, so a link that is missing in either
  // direction is refused with nothing altered. The payload and value data in the argument are not
  // consulted.
  int key_node, value_node;
  uint32_t offset, back, key_position, value_position;
  if (!parts_->key_trie->Find(key, key_length, &key_node) || key_node < 0 ||
      !parts_->value_trie->Find(value.value, value.value_length, &value_node) || value_node < 0 ||
      !parts_->FindLink(key_node, value_node, &offset, &key_position) ||
      !parts_->FindBackLink(value_node, key_node, &back, &value_position)) {
    return false;
  }
  uint32_t key_word, value_word;
  if (!RemoveSlot(true, key_node, key_position, &key_word)) return false;
  // A key stays in the trie only while it has a link: the last one to go takes the string with it.
  if (RangeCountOf(key_word) == 0) {
    key_editor_->Remove(key, key_length);
  } else {
    StoreKeyValue(key, key_length, key_node, key_word);
  }
  if (RemoveSlot(false, value_node, value_position, &value_word)) {
    // The value's data lies in its trie value, so it is lost with the last key linked to it; while
    // keys are left, the null data argument keeps it.
    if (RangeCountOf(value_word) == 0) {
      value_editor_->Remove(value.value, value.value_length);
    } else {
      StoreValueValue(value.value, value.value_length, value_node, &value_word, nullptr);
    }
  }
  dictionary_->meta_.set_entry_count(dictionary_->meta_.entry_count() - 1);
  return true;
}

DictionaryInterface::Editor* MutableDictionary::CreateEditor() {
  if (!loaded_) return nullptr;
  TrieInterface::Editor* key_editor = parts_->key_trie->CreateEditor();
  TrieInterface::Editor* value_editor = parts_->value_trie->CreateEditor();
  // Both editors are needed because adding or removing a link touches both tries. If only one trie
  // gives an editor, that one is released here, as no EditorImpl exists to own it.
  if (key_editor == nullptr || value_editor == nullptr) {
    if (key_editor != nullptr) key_editor->Release();
    if (value_editor != nullptr) value_editor->Release();
    return nullptr;
  }
  return new EditorImpl(this, key_editor, value_editor);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
