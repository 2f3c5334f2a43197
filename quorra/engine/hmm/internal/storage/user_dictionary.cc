/*
 * Keeps counted links between keys and values in a mutable trie dictionary and answers queries
 * with one-byte scores in place of the stored counts. A load reads a versioned image or, if that
 * fails, starts empty; edits look a link up, work out its new fields, store them and move the
 * total that scores divide by. Lookups by id and the query iterators run under the reader lock
 * unless read locking is off, while link edits take no lock, so their caller must keep other
 * threads out. Query iterators compare edit counts to notice that their inner walk is stale.
 */
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/viterbi/fast_log.h"
#include "util/hash/crc_digest.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_image::Pad8;
using dictionary_image::WriteZeros;
using dictionary_utils::HasKeyFlag;
using dictionary_utils::MakeEntryId;
using dictionary_utils::NodeOf;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/user_dictionary";
constexpr uint32_t kMajorVersion = 3;
constexpr uint32_t kMinorVersion = 1;
// Six bytes a link: a 32-bit word of count and flags, then a 16-bit day. ReadFile refuses an inner
// dictionary with another payload size, since the encoders write exactly this many.
constexpr uint32_t kPayloadSize = 6;

void ReleaseEditor(DictionaryInterface::Editor* editor) {
  if (editor != nullptr) editor->Release();
}

// Covers the eight bytes of major and minor version, not the body, so damage further on has to be
// caught by the size and parse checks in ReadFile.
uint64_t HeaderChecksum(const char* versions) {
  CrcDigest digest(32);
  digest.Update(versions, 8);
  return digest.lo();
}

// Resizes out only when its size differs, so a chunk can be reused between calls. The day is cut
// to 16 bits: day 65537 would be stored as 1.
bool PutPayload(uint32_t word, int32_t day, MemoryChunk* out) {
  if (out == nullptr || (out->size() != kPayloadSize && !out->Resize(kPayloadSize))) return false;
  char* data = out->mutable_data();
  if (data == nullptr) return false;
  const uint16_t d = static_cast<uint16_t>(day);
  std::memcpy(data, &word, 4);
  std::memcpy(data + 4, &d, 2);
  return true;
}

// Without with_day a bare four-byte word is enough and the day reads as 0; with it, a payload
// short of six bytes is refused. Score reads pass false, since they need the count and not the
// day.
bool GetPayloadWord(const MemoryChunk& payload, bool with_day, uint32_t* word, int32_t* day) {
  if (payload.size() < 4 || (with_day && payload.size() < 6)) return false;
  std::memcpy(word, payload.data(), 4);
  uint16_t d = 0;
  if (payload.size() >= 6) std::memcpy(&d, payload.data() + 4, 2);
  *day = d;
  return true;
}

// Clamps to 0..max: with max 100, -3 gives 0 and 250 gives 100. A decrease below zero therefore
// ends at 0 and not at a negative count.
int64_t Saturate(int64_t count, int64_t max) { return count < 0 ? 0 : std::min(count, max); }

// Old files carry the payloads of PayloadEncoderV10; they are rewritten at
// load, so that the dictionary holds and saves one payload form only.
bool ConvertLegacyPayloads(MutableDictionaryInterface* inner, DictionaryInterface::Editor* editor) {
  struct Link {
    std::string key;
    std::string value;
    UserEntryFields fields;
  };
  // Links are gathered in full before the first update, since an edit may move trie nodes under a
  // live iterator. The price is a copy of each key and value during the load.
  std::vector<Link> links;
  const PayloadEncoderV10 v10;
  std::unique_ptr<DictionaryInterface::Iterator, void (*)(DictionaryInterface::Iterator*)> it(
      inner->CreateKeyIterator(1), [](DictionaryInterface::Iterator* i) {
        if (i != nullptr) i->Release();
      });
  if (it == nullptr) return false;
  for (it->Extend("", 0); !it->IsEnd(); it->Next()) {
    Link link;
    MemoryChunk raw;
    if (!it->GetKey(&link.key) || !it->GetValue(&link.value) || !it->GetPayload(&raw) ||
        !v10.Decode(raw, &link.fields, true)) {
      return false;
    }
    links.push_back(std::move(link));
  }
  // The walk has to end before UpdatePayload changes the trie it stands on.
  it.reset();
  const PayloadEncoderV21 v21;
  for (const Link& link : links) {
    MemoryChunk payload;
    DictionaryInterface::Editor::Value entry{link.value.data(),
                                             static_cast<int>(link.value.size()), &payload,
                                             nullptr};
    // Re-encoding clamps a 30-bit count to the newer encoder's maximum. On a failure ReadFile
    // drops inner whole, so a half-converted dictionary is not installed.
    if (!v21.Encode(link.fields, &payload) ||
        !editor->UpdatePayload(link.key.data(), link.key.size(), entry)) {
      return false;
    }
  }
  return true;
}

// Runs during static initialization. Both classes register under one header path, so the type name
// is what tells them apart.
const auto kDoubleTrie = DataModelRegisterer::Register(
    "DoubleTrieUserDictionary", kHeader, &DataModelRegisterer::Construct<DoubleTrieUserDictionary>);
const auto kDoubleTrieAlias = DataModelRegisterer::RegisterAlias(
    "DoubleTrieUserDictionary", kHeader, "DoubleTrieUserDictionary");
const auto kSingleTrie = DataModelRegisterer::Register(
    "SingleTrieUserDictionary", kHeader, &DataModelRegisterer::Construct<SingleTrieUserDictionary>);
const auto kSingleTrieAlias = DataModelRegisterer::RegisterAlias(
    "SingleTrieUserDictionary", kHeader, "SingleTrieUserDictionary");

}  // namespace

namespace {

// The dictionaries this thread holds read sessions on, with their depths.
struct HeldSession {
  const UserDictionary* dictionary;
  // Sessions of this thread on the dictionary that are still open; the mutex is released when the
  // last one ends.
  int depth;
};
// One list per thread, so it needs no lock. A session therefore has to end on the thread that
// began it, or its entry is not found and the mutex stays held.
thread_local std::vector<HeldSession> held_sessions;

// The pointer goes into the vector and is good only until the next push or pop.
HeldSession* FindHeldSession(const UserDictionary* dictionary) {
  for (HeldSession& held : held_sessions) {
    if (held.dictionary == dictionary) return &held;
  }
  return nullptr;
}

}  // namespace

UserDictionary::ReadSession::ReadSession(UserDictionary* dictionary)
    : dictionary_(dictionary != nullptr && dictionary->read_locking_ ? dictionary : nullptr) {
  // With a null dictionary or read locking off, the session does nothing.
  if (dictionary_ == nullptr) return;
  // The first session of a thread locks the mutex and nested ones only count up: two nested
  // sessions give depth 2 and one ReaderLock.
  if (HeldSession* held = FindHeldSession(dictionary_)) {
    ++held->depth;
    return;
  }
  dictionary_->mutex_.ReaderLock();
  held_sessions.push_back({dictionary_, 1});
}

UserDictionary::ReadSession::~ReadSession() {
  if (dictionary_ == nullptr) return;
  HeldSession* held = FindHeldSession(dictionary_);
  // Only the outermost session goes on to unlock. Its entry is overwritten by the last one and the
  // tail dropped, as the order of the list does not matter.
  if (held == nullptr || --held->depth > 0) return;
  *held = held_sessions.back();
  held_sessions.pop_back();
  dictionary_->mutex_.ReaderUnlock();
}

// The reader lock for one engine read, unless reads are unlocked or this
// thread holds a read session on the dictionary.
class UserDictionary::ReadScope {
 public:
  // guarded_ has to be declared before mu_, whose initializer reads it. Inside a session mu_ stays
  // null but guarded_ is true, so an iterator still knows that it may check for edits.
  explicit ReadScope(UserDictionary* dictionary)
      : guarded_(dictionary->read_locking_),
        mu_(guarded_ && FindHeldSession(dictionary) == nullptr ? &dictionary->mutex_ : nullptr) {
    if (mu_ != nullptr) mu_->ReaderLock();
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  ~ReadScope() {
    if (mu_ != nullptr) mu_->ReaderUnlock();
  }
  // Reads are guarded: by this scope's lock or by the thread's session.
  bool locked() const { return guarded_; }

 private:
  const bool guarded_;
  Mutex* const mu_;
};

// Days since the epoch in UTC, cut to the 16 bits a payload can hold, so that today and a stored
// day are on the same scale. For example, 1,728,000,000 seconds give day 20000.
int32_t UserDictionaryToday() {
  return static_cast<int32_t>(static_cast<uint16_t>(std::time(nullptr) / 86400));
}

// Bits 0 to 26 hold the count, 27 flag_b, 28 and 29 the category, 30 flag_a and 31 modified. Count
// 5 in category 1 with flag_a and modified gives 0xD0000005. MaxCount has to fit the 27 bits that
// Decode masks, or a count would run into flag_b.
bool PayloadEncoderV21::Encode(const UserEntryFields& f, MemoryChunk* out) const {
  const uint32_t word = static_cast<uint32_t>(Saturate(f.count, MaxCount())) |
                        (f.flag_b ? 1u << 27 : 0) | (static_cast<uint32_t>(f.category & 3) << 28) |
                        (f.flag_a ? 1u << 30 : 0) | (f.modified ? 1u << 31 : 0);
  return PutPayload(word, f.day, out);
}

// Fills all fields or none: the payload is checked before f is written.
bool PayloadEncoderV21::Decode(const MemoryChunk& payload, UserEntryFields* f,
                               bool with_day) const {
  uint32_t word;
  int32_t day;
  if (f == nullptr || !GetPayloadWord(payload, with_day, &word, &day)) return false;
  f->count = word & 0x7FFFFFF;
  f->flag_b = (word >> 27 & 1) != 0;
  f->category = static_cast<int32_t>(word >> 28 & 3);
  f->flag_a = (word >> 30 & 1) != 0;
  f->modified = (word >> 31) != 0;
  f->day = day;
  return true;
}

// The older word has 30 bits of count and no room for flag_b or category, which are dropped here.
bool PayloadEncoderV10::Encode(const UserEntryFields& f, MemoryChunk* out) const {
  const uint32_t word = static_cast<uint32_t>(Saturate(f.count, MaxCount())) |
                        (f.flag_a ? 1u << 30 : 0) | (f.modified ? 1u << 31 : 0);
  return PutPayload(word, f.day, out);
}

bool PayloadEncoderV10::Decode(const MemoryChunk& payload, UserEntryFields* f,
                               bool with_day) const {
  uint32_t word;
  int32_t day;
  if (f == nullptr || !GetPayloadWord(payload, with_day, &word, &day)) return false;
  f->count = word & 0x3FFFFFFF;
  f->flag_a = (word >> 30 & 1) != 0;
  f->modified = (word >> 31) != 0;
  f->flag_b = false;
  // The older form stores no category, so it is derived: flag_a set gives 0, otherwise 2. The word
  // 0x40000007 reads as count 7, flag_a and category 0.
  f->category = f->flag_a ? 0 : 2;
  f->day = day;
  return true;
}

UserDictionary::UserDictionary() : editor_(nullptr, &ReleaseEditor) {}
UserDictionary::~UserDictionary() {
  // The editor refers to the inner dictionary.
  editor_.reset();
}

// The image is a checksum, major and minor version in 16 bytes, then the metadata, then the inner
// dictionary. All parts are read into locals and members change only after the last check, so a
// failed read leaves a dictionary loaded earlier as it was.
util::Status UserDictionary::ReadFile(const MemoryChunk& chunk) {
  if (chunk.size() == 0) return util::InternalError("Empty chunk.");
  // The reason is logged by the caller.
  if (chunk.size() < 16) return util::InternalError("Failed to read header.");
  uint64_t checksum;
  uint32_t major, minor;
  std::memcpy(&checksum, chunk.data(), 8);
  std::memcpy(&major, chunk.data() + 8, 4);
  std::memcpy(&minor, chunk.data() + 12, 4);
  const uint64_t expected = HeaderChecksum(chunk.data() + 8);
  // The versions are checked before they steer the parsing below. The minor version is not limited
  // here; a major above 3 is refused.
  if (checksum != expected || major > kMajorVersion) {
    LOG(ERROR) << "The header versions are unsupported." << "major: " << major
               << " vs. latest supported: " << kMajorVersion << ", checksum: " << checksum
               << " vs. expected: " << expected;
    return util::InternalError("Unsupported header version.");
  }
  uint32_t cursor = 16;
  proto::UserDictionaryMetaData meta;
  if (major == 3) {
    std::string bytes;
    if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) || cursor > chunk.size() ||
        !meta.ParseFromString(bytes)) {
      return util::InternalError("Failed to read meta_data.");
    }
  } else {
    // Before version 3 the metadata is two plain 64-bit numbers, followed by a property block only
    // when both version parts are nonzero: 2.1 has one, 2.0 and 0.1 have not.
    int64_t count, sync;
    if (!ReadFromBuffer(chunk, 8, &cursor, &count) || !ReadFromBuffer(chunk, 8, &cursor, &sync)) {
      LOG(ERROR) << "Failed to load meta data for user dictionary.";
      return util::InternalError("Failed to read meta_data.");
    }
    meta.set_dictionary_count(count);
    meta.set_last_sync_time(sync);
    if (major != 0 && minor != 0) {
      MemoryChunk property;
      if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &property) || cursor > chunk.size()) {
        LOG(ERROR) << "Failed to load property payload for user dictionary.";
        return util::InternalError("Failed to read meta_data.");
      }
      if (property.size() > 0) meta.set_property(property.data(), property.size());
    }
  }
  std::unique_ptr<MutableDictionaryInterface> inner(CreateMutableDictionary());
  const MemoryChunk rest =
      cursor < chunk.size() ? chunk.GetSubChunk(cursor, chunk.size() - cursor) : MemoryChunk();
  const size_t consumed = inner->LoadWithOptions(rest, LoadVersion{major});
  // The loader has to consume exactly the size this dictionary would have in the file's own
  // version; a mismatch counts as a failed load.
  if (consumed == 0 || consumed != inner->GetSerializedSizeByVersion(major)) {
    return util::InternalError("Failed to load mutable dictionary.");
  }
  if (inner->GetPayloadSize() != static_cast<int32_t>(kPayloadSize)) {
    return util::InternalError("Key-value payload size check failure.");
  }
  std::unique_ptr<Editor, void (*)(Editor*)> editor(inner->CreateEditor(), &ReleaseEditor);
  if (editor == nullptr) return util::InternalError("Failed to create editor.");
  // Versions 0 and 1 carry the older payload word. The conversion goes through the local editor
  // before anything is installed, so later code meets the newer form only.
  if (major <= 1 && !ConvertLegacyPayloads(inner.get(), editor.get())) {
    return util::InternalError("Failed to load mutable dictionary.");
  }
  // The commit: the old editor is released before the inner dictionary it refers to is replaced,
  // and the edit is announced so that iterators made on the old trie restart.
  Edited();
  editor_.reset();
  inner_ = std::move(inner);
  editor_ = std::move(editor);
  encoder_ = std::make_unique<PayloadEncoderV21>();
  meta_ = std::move(meta);
  loaded_ = true;
  return util::Status::OK();
}

// Returns the size the dictionary would take if saved now, which for an older file can differ from
// the bytes read. A failed read still gives a usable empty dictionary; 0 comes back only when even
// that cannot be built.
util::StatusOr<size_t> UserDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                           const std::string& params) {
  const util::Status read = ReadFile(chunk);
  if (read.ok()) {
    load_fell_back_ = false;
    return GetSerializedSize();
  }
  LOG(ERROR) << "Starting an empty " << GetUserDictionaryTypeName() << ": " << read.message();
  load_fell_back_ = true;
  proto::LoadOption option;
  int32_t token_category = 0;
  // params matter only on this path: they supply the token category of the empty dictionary, which
  // is 0 if they do not parse or do not name one.
  if (option.ParseFromString(params) && option.has_token_category()) {
    token_category = option.token_category();
  } else {
    LOG(WARNING) << "Using default token category " << token_category;
  }
  if (!ResetToEmpty(token_category)) return size_t{0};
  return GetSerializedSize();
}

// Builds the inner dictionary by type name from no entries, then installs it in the same order as
// ReadFile. On failure the members are unchanged.
bool UserDictionary::ResetToEmpty(int32_t token_category) {
  DictionaryBuildOptions options;
  for (TrieBuildOptions* trie : {&options.key_trie_options, &options.value_trie_options}) {
    trie->inner_trie_type = "DATrie";
  }
  options.key_trie_type = options.value_trie_type = "VariableValueLengthTrie";
  options.entry_order = KeyThenValueOrder;
  options.payload_size = kPayloadSize;
  // Values hold no data of their own; GetValueData sums a value's links on demand instead.
  options.value_data_size = 0;
  options.with_fingerprint = true;
  options.compact = false;
  options.token_category = token_category;
  options.build_value_only = false;
  options.option_a = options.option_b = true;
  std::vector<DictionaryBuilderEntry> none;
  std::unique_ptr<DictionaryInterface> built(
      BuildDictionaryByTypeName(GetMutableDictionaryTypeName(), options, &none));
  // Null both when the build failed and when the built type is not mutable. Until release is
  // called below, built still owns the object and frees it on an early return.
  auto* inner = dynamic_cast<MutableDictionaryInterface*>(built.get());
  if (inner == nullptr) return false;
  std::unique_ptr<Editor, void (*)(Editor*)> editor(inner->CreateEditor(), &ReleaseEditor);
  if (editor == nullptr) return false;
  built.release();
  Edited();
  editor_.reset();
  inner_.reset(inner);
  editor_ = std::move(editor);
  encoder_ = std::make_unique<PayloadEncoderV21>();
  meta_.set_dictionary_count(0);
  meta_.set_last_sync_time(0);
  loaded_ = true;
  return true;
}

// Has to agree with what Save writes: 16 header bytes, the metadata with its 4-byte length padded
// to 8, and the padded inner dictionary. With 10 bytes of metadata and an inner size of 100 this
// is 16 + 16 + 104 = 136.
size_t UserDictionary::GetSerializedSize() {
  if (!loaded_) return 0;
  return 16 + Pad8(4 + meta_.ByteSizeLong()) + Pad8(inner_->GetSerializedSize());
}

// Writes the current version whatever version was loaded, which is why older payloads are
// converted at load. It takes no lock, so no edit may run meanwhile.
bool UserDictionary::Save(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  char header[16];
  // The versions go into the header first, since the checksum is computed over those bytes.
  const uint32_t versions[2] = {kMajorVersion, kMinorVersion};
  std::memcpy(header + 8, versions, 8);
  const uint64_t checksum = HeaderChecksum(header + 8);
  std::memcpy(header, &checksum, 8);
  const std::string meta = meta_.SerializeAsString();
  const size_t inner_size = inner_->GetSerializedSize();
  return persister->Write(header, 16) &&
         WriteLengthPrefixedString(meta.data(), meta.size(), 8, persister) &&
         inner_->Save(persister) && WriteZeros(PaddingOf(inner_size, 8), persister);
}

bool UserDictionary::SaveToFile(const std::string& path) {
  FileStoragePersister persister;
  // Without a committed Close the persister drops its temporary file.
  return persister.Open(path) && Save(&persister) && persister.Close();
}

// The public getter locks and then calls the Locked form; Compact, which takes no lock, calls that
// form directly.
uint32_t UserDictionary::GetEntryCount() {
  ReadScope scope(this);
  return GetEntryCountLocked();
}
int32_t UserDictionary::GetTokenCategory() {
  ReadScope scope(this);
  return TokenCategoryLocked();
}
int64_t UserDictionary::GetDictionaryCount() {
  ReadScope scope(this);
  return GetDictionaryCountLocked();
}

uint64_t UserDictionary::GetEditCount() {
  ReadScope scope(this);
  return edit_count_;
}

// Takes the writer lock itself, unlike the link edits, so the calling thread must hold neither the
// lock nor a read session on this dictionary, or it would wait for itself.
void UserDictionary::SetExtraTotalCount(int32_t count) {
  MutexLock lock(&mutex_);
  if (count == extra_total_count_) return;
  // Every score changes.
  Edited();
  extra_total_count_ = count;
}

bool UserDictionary::GetKey(DictionaryEntryId id, std::string* key) {
  ReadScope scope(this);
  // loaded_ is tested first, as inner_ is null before a load, and inside the scope, as a load may
  // change both.
  return loaded_ && inner_->GetKey(id, key);
}
bool UserDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  ReadScope scope(this);
  return loaded_ && inner_->GetValue(id, value);
}
bool UserDictionary::GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) {
  ReadScope scope(this);
  return loaded_ && inner_->GetFingerprint(id, fingerprint);
}

// Turns a count into one byte: the negative log of its share of the total, rounded to a quantizer
// level, so that a lower byte means a more frequent link. A count of 1 in a total of 4 has the
// share 0.25. A deleted link, with count 0, has no score and gives false.
bool UserDictionary::Score(int64_t count, MemoryChunk* out) const {
  // The extra total changes the denominator without belonging to a link. It is added in 64 bits,
  // so the sum does not wrap at 32.
  const int64_t total = meta_.dictionary_count() + int64_t{extra_total_count_};
  if (!loaded_ || count <= 0 || meta_.dictionary_count() == 0 || total <= 0 || out == nullptr) {
    return false;
  }
  const float ratio = static_cast<float>(static_cast<double>(count) / static_cast<double>(total));
  const int level = quantizer_.Encode(-lib::viterbi::FastLog(ratio));
  if (out->size() != 1 && !out->Resize(1)) return false;
  char* data = out->mutable_data();
  if (data == nullptr) return false;
  *data = static_cast<char>(level);
  return true;
}

// Callers get the one-byte score, not the six stored bytes. A deleted link fails here because
// Score refuses count 0.
bool UserDictionary::GetPayload(DictionaryEntryId id, MemoryChunk* payload) {
  ReadScope scope(this);
  UserEntryFields fields;
  MemoryChunk raw;
  return loaded_ && inner_->GetPayload(id, &raw) && encoder_->Decode(raw, &fields, false) &&
         Score(fields.count, payload);
}

// Sums the links of one value, ordinals 0 to links - 1. One unreadable link or one of category 2
// makes the whole call fail and leaves a partial sum, whereas ValueIterator::Sum passes over such
// links.
bool UserDictionary::ValueCount(uint32_t value_node, int64_t* sum) {
  const DictionaryEntryId value_id = MakeEntryId(value_node, 0);
  const int32_t links = inner_->GetLinkCount(value_id);
  if (links <= 0) return false;
  *sum = 0;
  for (int32_t i = 0; i < links; ++i) {
    UserEntryFields fields;
    MemoryChunk raw;
    if (!inner_->GetPayload(MakeEntryId(value_node, static_cast<uint32_t>(i)), &raw) ||
        !encoder_->Decode(raw, &fields, false) || fields.category == 2) {
      return false;
    }
    *sum += fields.count;
  }
  return true;
}

// The sum stands for the whole value, so only the id of its first link is answered: no key flag
// and ordinal 0.
bool UserDictionary::GetValueData(DictionaryEntryId id, MemoryChunk* data) {
  ReadScope scope(this);
  int64_t sum;
  return loaded_ && dictionary_utils::IsWellFormed(id) && !HasKeyFlag(id) &&
         dictionary_utils::OrdinalOf(id) == 0 && ValueCount(NodeOf(id), &sum) &&
         Score(sum, data);
}

bool UserDictionary::GetProperty(MemoryChunk* property) {
  if (!loaded_ || property == nullptr) return false;
  if (meta_.has_property() && !meta_.property().empty()) {
    if (!property->Resize(meta_.property().size())) return false;
    std::memcpy(property->mutable_data(), meta_.property().data(), meta_.property().size());
  } else {
    // Without a stored property the caller's chunk is zeroed and the call still succeeds.
    property->FillZero();
  }
  return true;
}

// Edited() is not needed: neither the trie nor a score depends on the sync time, so iterators can
// go on.
bool UserDictionary::SetLastSyncTime(int64_t time) {
  if (!loaded_) return false;
  meta_.set_last_sync_time(time);
  return true;
}

bool UserDictionary::SetProperty(const MemoryChunk& property) {
  if (!loaded_) return false;
  // A null data pointer is stored as an empty property, because building a string from null and a
  // size is undefined.
  meta_.set_property(property.data() == nullptr ? "" : std::string(property.data(), property.size()));
  return true;
}

// Takes no lock, and also finds deleted links, whose count is 0. Callers that need a live link
// have to test the count.
bool UserDictionary::LookupEntry(const std::string& key, const std::string& value,
                                 UserEntryFields* fields) {
  // A chunk of its own: readers may look up side by side.
  MemoryChunk payload;
  return loaded_ && fields != nullptr &&
         inner_->GetPayloadByKeyAndValue(key.data(), key.size(), value.data(), value.size(),
                                         &payload) &&
         encoder_->Decode(payload, fields, true);
}

// The total covers the counts of links outside category 2, and edits pass in the difference they
// made. A total of 10 moved by -15 becomes 0.
void UserDictionary::MoveCount(int64_t delta) {
  // Counts are stored saturated and summed in 64 bits; the total never
  // goes below zero.
  const int64_t total = meta_.dictionary_count() + delta;
  meta_.set_dictionary_count(total < 0 ? 0 : total);
}

// Callers move the total themselves, and only after this returns true, so a refused edit leaves
// the total as it was. InsertOrUpdate passes insert also for a link that exists.
bool UserDictionary::Store(const std::string& key, const std::string& value,
                           const UserEntryFields& fields, bool insert) {
  MemoryChunk payload;
  if (!encoder_->Encode(fields, &payload)) return false;
  Editor::Value entry{value.data(), static_cast<int>(value.size()), &payload, nullptr};
  // Even a refused edit may have moved trie nodes.
  Edited();
  return insert ? editor_->Insert(key.data(), key.size(), entry)
                : editor_->UpdatePayload(key.data(), key.size(), entry);
}

// A lower category number outranks a higher one. A link already in a lower category is left alone,
// one in the same category changes only for a larger count, and one in a higher category is
// replaced even by a smaller count.
bool UserDictionary::InsertOrUpdate(const std::string& key, const std::string& value,
                                    int64_t count, bool modified, bool flag_a, bool flag_b,
                                    int32_t category) {
  if (!loaded_ || count < 0 || (count == 0 && modified) || category < 0 || category > 2) {
    return false;
  }
  UserEntryFields old;
  const bool exists = LookupEntry(key, value, &old);
  if (exists && old.category < category) return true;
  // Count 0 asks for the link to be erased, and the result is false when there is none.
  if (count == 0) return RemoveEntry(key, value, false);
  if (exists && old.category == category && old.count >= count) return true;
  UserEntryFields fields;
  // Category 2 carries no real count: it is stored as 1 and stays out of the total.
  fields.count = category == 2 ? 1 : Saturate(count, encoder_->MaxCount());
  fields.modified = modified;
  fields.flag_a = flag_a;
  fields.flag_b = flag_b;
  fields.day = UserDictionaryToday();
  fields.category = category;
  if (!Store(key, value, fields, true)) return false;
  // Only the difference enters the total. Category 1 with count 9 replaced by category 0 with
  // count 2 moves it by -7, and a link coming from category 2 adds its whole new count. A link
  // stored as category 2 can only replace another of category 2, so there is nothing to take off.
  if (category != 2) MoveCount(fields.count - (exists && old.category != 2 ? old.count : 0));
  return true;
}

// Changes an existing link only; a missing one gives false. Without accumulate, delta is the new
// count itself. flag_a is kept from the stored link, while flag_b is overwritten.
bool UserDictionary::UpdateCount(const std::string& key, const std::string& value, int64_t delta,
                                 bool accumulate, bool flag_b, int32_t category) {
  UserEntryFields old;
  if (!LookupEntry(key, value, &old) || category < 0 || category > 2) return false;
  // A call with a weaker category does not touch the link, with one exception: category 1 may
  // still move the count of a category 0 link, which keeps category 0 through the min below.
  if (old.category < category && !(old.category == 0 && category == 1)) return true;
  int64_t count = delta;
  // The 1 stored for category 2 is a marker and not a count, so it is dropped when the link moves
  // to a stronger category: count 1 in category 2 plus 4 in category 1 gives 4, not 5.
  if (accumulate && !(old.category == 2 && category != 2)) count += old.count;
  count = Saturate(count, encoder_->MaxCount());
  if (category == 2 && count > 0) count = 1;
  const int32_t new_category = std::min(old.category, category);
  // Nothing to store, so day and modified stay as they are. This also happens when a count already
  // at MaxCount is raised further.
  if (count == old.count && new_category == old.category) return true;
  UserEntryFields fields = old;
  fields.count = count;
  fields.modified = true;
  fields.flag_b = flag_b;
  fields.day = UserDictionaryToday();
  fields.category = new_category;
  if (!Store(key, value, fields, false)) return false;
  // Through the min, a result in category 2 came from category 2, so neither state was in the
  // total. A link that leaves category 2 adds its full count.
  if (new_category != 2) MoveCount(count - (old.category == 2 ? 0 : old.count));
  return true;
}

// flag_a is used only for a new link; an existing one keeps its own. A link marked as deleted is
// still found, so adding to it goes through UpdateCount and starts from 0.
bool UserDictionary::AddCount(const std::string& key, const std::string& value, int64_t amount,
                              bool flag_a, bool flag_b, int32_t category) {
  if (!loaded_ || amount <= 0) return false;
  UserEntryFields old;
  if (LookupEntry(key, value, &old)) return UpdateCount(key, value, amount, true, flag_b, category);
  return InsertOrUpdate(key, value, amount, true, flag_a, flag_b, category);
}

// The count stops at 0: 3 minus 5 stores 0, which leaves the link in the trie as a deleted one.
bool UserDictionary::DecreaseCount(const std::string& key, const std::string& value,
                                   int64_t amount, bool flag_b, int32_t category) {
  if (!loaded_ || amount <= 0) return false;
  return UpdateCount(key, value, -amount, true, flag_b, category);
}

// With keep_as_deleted the link stays in the trie with count 0, marked modified and dated today,
// so the entry iterator still shows the deletion; asking for this twice gives false. Otherwise the
// link is erased, deleted or not.
bool UserDictionary::RemoveEntry(const std::string& key, const std::string& value,
                                 bool keep_as_deleted) {
  UserEntryFields old;
  if (!LookupEntry(key, value, &old)) return false;
  if (keep_as_deleted) {
    if (old.count == 0) return false;
    UserEntryFields fields = old;
    fields.count = 0;
    fields.modified = true;
    fields.day = UserDictionaryToday();
    if (!Store(key, value, fields, false)) return false;
  } else {
    Editor::Value entry{value.data(), static_cast<int>(value.size()), nullptr, nullptr};
    Edited();
    if (!editor_->Remove(key.data(), key.size(), entry)) return false;
  }
  // old.count is what the link had added to the total; for a link already deleted it is 0 and the
  // total does not move.
  if (old.category != 2) MoveCount(-old.count);
  return true;
}

// Clearing the mark on a deleted link erases it, so such a link lasts only while it counts as
// modified. A live link keeps its stored day.
bool UserDictionary::MarkAsUnmodified(const std::string& key, const std::string& value) {
  UserEntryFields old;
  if (!LookupEntry(key, value, &old)) return false;
  if (old.count == 0) return RemoveEntry(key, value, false);
  if (!old.modified) return true;
  UserEntryFields fields = old;
  fields.modified = false;
  return Store(key, value, fields, false);
}

// Covers a count that moved after the caller read it: the mark is then kept and the result is
// false.
bool UserDictionary::MarkAsUnmodifiedIfCountEquals(const std::string& key,
                                                   const std::string& value, int64_t count) {
  UserEntryFields old;
  if (!LookupEntry(key, value, &old) || old.count != count) return false;
  return MarkAsUnmodified(key, value);
}

// Works only once the dictionary holds at least limit links, and then cuts it to about nine
// tenths: a limit of 1000 keeps some 900. The gap leaves room for new links before the next call
// has work to do. Links past the cut are erased even when still marked modified.
bool UserDictionary::Compact(int32_t limit) {
  if (!loaded_ || limit <= 0) return false;
  if (GetEntryCountLocked() < static_cast<uint32_t>(limit)) return true;
  struct Item {
    std::string key;
    std::string value;
    UserEntryFields fields;
  };
  std::vector<Item> items;
  std::unique_ptr<EntryIterator, void (*)(EntryIterator*)> it(
      CreateEntryIterator(), [](EntryIterator* i) { i->Release(); });
  for (; it != nullptr && !it->IsEnd(); it->Next()) {
    Item item;
    if (it->GetEntry(&item.key, &item.value, &item.fields)) items.push_back(std::move(item));
  }
  // The entry iterator does not follow edits, so it has to be gone before RemoveEntry changes the
  // trie.
  it.reset();
  const size_t keep = static_cast<size_t>(0.9f * static_cast<float>(limit));
  if (items.size() <= keep) return true;
  auto dead = [](const Item& i) { return i.fields.count == 0 && !i.fields.modified; };
  // Best first: links that are not dead, then the newer day, then flag_a, then the larger count.
  // Day outweighs count, so a link of day 20000 with count 1 stays ahead of one of day 19999 with
  // count 50.
  std::sort(items.begin(), items.end(), [&dead](const Item& a, const Item& b) {
    if (dead(a) != dead(b)) return dead(b);
    if (a.fields.day != b.fields.day) return a.fields.day > b.fields.day;
    if (a.fields.flag_a != b.fields.flag_a) return a.fields.flag_a;
    return a.fields.count > b.fields.count;
  });
  for (size_t i = keep; i < items.size(); ++i) RemoveEntry(items[i].key, items[i].value, false);
  return true;
}

namespace {

// Lets unique_ptr give an iterator back through Release instead of delete; one type serves both
// iterator kinds.
struct IteratorReleaser {
  void operator()(DictionaryInterface::Iterator* it) const { it->Release(); }
  void operator()(DictionaryInterface::BFSIterator* it) const { it->Release(); }
};

}  // namespace

// Forwards a depth-first walk to an inner iterator, which it owns, one
// reader-locked call at a time; after an edit the inner iterator is made
// anew (see Restarts in the header). Subclasses skip the inner positions that
// are not answers.
class UserDictionary::DepthFirstIterator : public DictionaryInterface::Iterator {
 public:
  // `value_trie`: the inner iterator walks values, else keys.
  DepthFirstIterator(UserDictionary* dictionary, bool value_trie, int type, Iterator* inner)
      : dictionary_(dictionary),
        inner_(inner),
        value_trie_(value_trie),
        type_(type),
        edits_(dictionary->edit_count_) {}

  // While levels lost to a restart remain, the fresh inner walk is not where the caller believes,
  // so extending it would match the wrong prefix. The caller has to Pop these levels or Reset
  // first.
  bool Extend(const char* bytes, int length) override {
    ReadScope scope(dictionary_);
    if (!Current(scope) || lost_depth_ > 0) return false;
    const bool ok = inner_->Extend(bytes, length);
    if (ok) ++depth_;
    Skip();
    return ok;
  }
  bool Pop() override {
    ReadScope scope(dictionary_);
    // Current runs first because a restart in it moves depth_ into lost_depth_, which the next
    // test reads. After three Extends and an edit, three Pops return true without moving the inner
    // walk, and Extend is allowed again.
    const bool live = Current(scope);
    if (lost_depth_ > 0) {
      --lost_depth_;
      return true;
    }
    if (!live) return false;
    const bool ok = inner_->Pop();
    if (ok && depth_ > 0) --depth_;
    Skip();
    return ok;
  }
  // Lost levels still count, since the caller has yet to pop them.
  int GetDepth() override {
    ReadScope scope(dictionary_);
    return Current(scope) ? lost_depth_ + inner_->GetDepth() : lost_depth_;
  }
  bool GetKey(std::string* key) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetKey(key);
  }
  bool GetValue(std::string* value) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetValue(value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    ReadScope scope(dictionary_);
    return Current(scope) && Payload(payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    ReadScope scope(dictionary_);
    return Current(scope) && ValueData(data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetEntryId(id);
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetFingerprint(fingerprint);
  }
  // A walk without an inner iterator reads as ended, so a caller's loop stops.
  bool IsEnd() override {
    ReadScope scope(dictionary_);
    return !Current(scope) || inner_->IsEnd();
  }
  void Next() override {
    ReadScope scope(dictionary_);
    if (Current(scope)) Step();
  }
  void Reset() override {
    ReadScope scope(dictionary_);
    // Zeroed before Current, or a restart in it would turn the old depth_ into lost levels.
    lost_depth_ = depth_ = 0;
    if (Current(scope)) inner_->Reset();
  }

 protected:
  // After Extend and Pop: moves to the first answer at or after the inner
  // position.
  virtual void Skip() = 0;
  // Next: to the following answer.
  virtual void Step() = 0;
  virtual bool Payload(MemoryChunk* payload) = 0;
  virtual bool ValueData(MemoryChunk* data) = 0;

  UserDictionary* const dictionary_;
  std::unique_ptr<Iterator, IteratorReleaser> inner_;

 private:
  // Whether there is an inner iterator, after restarting a stale one. Only
  // the old iterator's own memory is touched when it is released: the tries'
  // iterators do not reach their trie on destruction, which a clearing or a
  // load may have freed.
  bool Current(const ReadScope& scope) {
    // Checked only when reads are guarded. With read locking off the iterator is not rebuilt, so
    // the caller has to make a new one after an edit.
    if (scope.locked() && edits_ != dictionary_->edit_count_) {
      Iterator* fresh = nullptr;
      if (dictionary_->loaded_) {
        fresh = value_trie_ ? dictionary_->inner_->CreateValueIterator(type_)
                            : dictionary_->inner_->CreateKeyIterator(type_);
      }
      inner_.reset(fresh);
      // Recorded even when fresh is null, so another restart is tried only after the next edit.
      edits_ = dictionary_->edit_count_;
      lost_depth_ += depth_;
      depth_ = 0;
    }
    return inner_ != nullptr;
  }

  const bool value_trie_;
  const int type_;
  // The dictionary's edit count when inner_ was made; a difference means that inner_ may stand in
  // a trie that has changed since.
  uint64_t edits_;
  // Levels of the inner walk since the last restart; levels that a restart
  // dropped, which Pop takes back one by one before the walk is at the root.
  int depth_ = 0;
  int lost_depth_ = 0;
};

// Links of keys (or, `by_value`, the keys of values): deleted links (count 0)
// are skipped and payloads read as score bytes.
class UserDictionary::KeyIterator : public DepthFirstIterator {
 public:
  // `by_value`: the links of values, whose payloads nobody asks for.
  KeyIterator(UserDictionary* dictionary, bool by_value, int type, Iterator* inner)
      : DepthFirstIterator(dictionary, by_value, type, inner), by_value_(by_value) {}

 protected:
  bool Payload(MemoryChunk* payload) override {
    if (by_value_) {
      LOG(ERROR) << "Not implemented, should not be called.";
      return false;
    }
    UserEntryFields f;
    return Fields(&f) && dictionary_->Score(f.count, payload);
  }
  bool ValueData(MemoryChunk* data) override {
    if (by_value_) {
      LOG(ERROR) << "Not implemented, should not be called.";
      return false;
    }
    return inner_->GetValueData(data);
  }
  void Step() override {
    inner_->Next();
    Skip();
  }
  // Ends on a link with a count above zero or at the end of the walk. A link that does not decode
  // is passed over like a deleted one, while a live link of category 2 is an answer here.
  void Skip() override {
    UserEntryFields f;
    while (!inner_->IsEnd() && (!Fields(&f) || f.count == 0)) inner_->Next();
  }

 private:
  bool Fields(UserEntryFields* f) {
    MemoryChunk raw;
    return !inner_->IsEnd() && inner_->GetPayload(&raw) &&
           dictionary_->encoder()->Decode(raw, f, false);
  }

  const bool by_value_;
};

// One stop per value whose links (other than category 2) count more than
// zero; the payload is the score of their sum.
class UserDictionary::ValueIterator : public DepthFirstIterator {
 public:
  ValueIterator(UserDictionary* dictionary, int type, Iterator* inner)
      : DepthFirstIterator(dictionary, true, type, inner) {}

 protected:
  // Sums afresh on each call, over all links of the value; nothing is cached between Skip and
  // here.
  bool Payload(MemoryChunk* payload) override {
    int64_t sum;
    return Sum(&sum) && dictionary_->Score(sum, payload);
  }
  bool ValueData(MemoryChunk* data) override { return inner_->GetValueData(data); }
  // Leaves all links of the current value before looking for the next, since a value must give one
  // stop only.
  void Step() override {
    PastValue();
    Skip();
  }
  void Skip() override {
    int64_t sum;
    while (!inner_->IsEnd() && (!Sum(&sum) || sum == 0)) PastValue();
  }

 private:
  // Reads the links by id without moving inner_. Links of category 2 and unreadable ones are left
  // out: counts 3 and 4 plus a category 2 link give 7.
  bool Sum(int64_t* sum) {
    DictionaryEntryId id;
    if (inner_->IsEnd() || !inner_->GetEntryId(&id)) return false;
    const int32_t links = dictionary_->inner()->GetLinkCount(id);
    *sum = 0;
    for (int32_t i = 0; i < links; ++i) {
      UserEntryFields f;
      MemoryChunk raw;
      if (dictionary_->inner()->GetPayload(MakeEntryId(NodeOf(id), i), &raw) &&
          dictionary_->encoder()->Decode(raw, &f, false) && f.category != 2) {
        *sum += f.count;
      }
    }
    return true;
  }
  // Moves past the current value's links.
  void PastValue() {
    DictionaryEntryId id;
    if (inner_->IsEnd()) return;
    // A position without an id still has to be left, or the loop in Skip would not end.
    if (!inner_->GetEntryId(&id)) {
      inner_->Next();
      return;
    }
    // Links of one value share a node and differ in ordinal, so the walk goes on until the node
    // changes.
    const uint32_t node = NodeOf(id);
    inner_->Next();
    while (!inner_->IsEnd() && inner_->GetEntryId(&id) && NodeOf(id) == node) inner_->Next();
  }
};

// The best-first walk over the inner key trie, one reader-locked call at a
// time; after an edit the inner walk is made anew, empty, with the same
// options, pruner and arbiter (see Restarts in the header).
class UserDictionary::BFSKeyIterator : public BFSIterator {
 public:
  BFSKeyIterator(UserDictionary* dictionary, const BFSIteratorOptions& options,
                 BFSIterator* inner)
      : dictionary_(dictionary),
        options_(options),
        edits_(dictionary->edit_count_),
        inner_(inner) {}

  // The caller has to add its edges again after a restart, as they are not remembered here.
  void AddEdge(const BFSInputEdge& edge) override {
    ReadScope scope(dictionary_);
    if (Current(scope)) inner_->AddEdge(edge);
  }
  void CloseVertex(uint32_t vertex) override {
    ReadScope scope(dictionary_);
    if (Current(scope)) inner_->CloseVertex(vertex);
  }
  // Skip can run through deleted links to the end of the walk, so a vertex that was found still
  // gives false when no live result is left.
  bool Seek(uint32_t vertex) override {
    ReadScope scope(dictionary_);
    if (!Current(scope)) return false;
    const bool found = inner_->Seek(vertex);
    Skip();
    return found && !inner_->IsDone();
  }
  void Truncate(uint32_t vertex_count) override {
    ReadScope scope(dictionary_);
    if (Current(scope)) inner_->Truncate(vertex_count);
  }
  bool GetResultId(uint32_t* id) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetResultId(id);
  }
  bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetPath(result_id, path);
  }
  bool GetOrigin(uint32_t result_id, int32_t out[2]) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetOrigin(result_id, out);
  }
  bool GetScore(uint32_t result_id, float* score) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetScore(result_id, score);
  }
  bool GetKey(std::string* key) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetKey(key);
  }
  bool GetValue(std::string* value) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetValue(value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    ReadScope scope(dictionary_);
    UserEntryFields f;
    return Current(scope) && Fields(&f) && dictionary_->Score(f.count, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetValueData(data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetEntryId(id);
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->GetFingerprint(fingerprint);
  }
  bool IsExactMatch() override {
    ReadScope scope(dictionary_);
    return Current(scope) && inner_->IsExactMatch();
  }
  void Next() override {
    ReadScope scope(dictionary_);
    if (!Current(scope)) return;
    inner_->Next();
    Skip();
  }
  bool IsDone() override {
    ReadScope scope(dictionary_);
    return !Current(scope) || inner_->IsDone();
  }
  void SetPruner(BFSPrunerInterface* pruner) override {
    ReadScope scope(dictionary_);
    // Remembered before Current, so that a restart in it already hands over the new pruner. The
    // pointer is borrowed and must stay valid while this iterator may use it.
    pruner_ = pruner;
    if (Current(scope)) inner_->SetPruner(pruner);
  }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    ReadScope scope(dictionary_);
    arbiter_ = arbiter;
    if (Current(scope)) inner_->SetPrefixArbiter(arbiter);
  }

 private:
  // As DepthFirstIterator::Current.
  bool Current(const ReadScope& scope) {
    if (scope.locked() && edits_ != dictionary_->edit_count_) {
      inner_.reset(dictionary_->loaded_ ? dictionary_->inner_->CreateBFSKeyIterator(options_)
                                        : nullptr);
      edits_ = dictionary_->edit_count_;
      // The new inner walk knows nothing of earlier calls, so the remembered pruner and arbiter
      // are handed over; either may still be null.
      if (inner_ != nullptr) {
        inner_->SetPruner(pruner_);
        inner_->SetPrefixArbiter(arbiter_);
      }
    }
    return inner_ != nullptr;
  }
  bool Fields(UserEntryFields* f) {
    MemoryChunk raw;
    return !inner_->IsDone() && inner_->GetPayload(&raw) &&
           dictionary_->encoder()->Decode(raw, f, false);
  }
  void Skip() {
    UserEntryFields f;
    while (!inner_->IsDone() && (!Fields(&f) || f.count == 0)) inner_->Next();
  }

  UserDictionary* const dictionary_;
  const BFSIteratorOptions options_;
  uint64_t edits_;
  std::unique_ptr<BFSIterator, IteratorReleaser> inner_;
  BFSPrunerInterface* pruner_ = nullptr;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
};

class UserDictionary::EntryIteratorImpl : public EntryIterator {
 public:
  // Takes over inner and releases it in the destructor. No lock is taken and no edit is noticed,
  // so the dictionary must not change while the iterator is in use.
  EntryIteratorImpl(UserDictionary* dictionary, Iterator* inner)
      : dictionary_(dictionary), inner_(inner) {
    inner_->Extend("", 0);
  }
  ~EntryIteratorImpl() override { inner_->Release(); }

  // Gives the raw fields, with deleted links included, where the query iterators hide such links
  // and turn counts into scores.
  bool GetEntry(std::string* key, std::string* value, UserEntryFields* fields) override {
    MemoryChunk raw;
    return !inner_->IsEnd() && inner_->GetKey(key) && inner_->GetValue(value) &&
           inner_->GetPayload(&raw) && dictionary_->encoder()->Decode(raw, fields, true);
  }
  void Next() override { inner_->Next(); }
  bool IsEnd() override { return inner_->IsEnd(); }

 private:
  UserDictionary* dictionary_;
  Iterator* inner_;
};

DictionaryInterface::Iterator* UserDictionary::CreateKeyIterator(int type) {
  ReadScope scope(this);
  Iterator* inner = loaded_ ? inner_->CreateKeyIterator(type) : nullptr;
  // The wrapper copies the edit count while scope is still alive, so under the lock no edit can
  // slip in between it and the making of inner.
  return inner == nullptr ? nullptr : new KeyIterator(this, false, type, inner);
}

DictionaryInterface::Iterator* UserDictionary::CreateValueIterator(int type) {
  ReadScope scope(this);
  Iterator* inner = loaded_ ? inner_->CreateValueIterator(type) : nullptr;
  return inner == nullptr ? nullptr : new ValueIterator(this, type, inner);
}

// Uses the same inner iterator as CreateValueIterator but stops at each live link instead of once
// per value.
DictionaryInterface::Iterator* UserDictionary::CreateTraverseByEntryValueIterator(int type) {
  ReadScope scope(this);
  Iterator* inner = loaded_ ? inner_->CreateValueIterator(type) : nullptr;
  return inner == nullptr ? nullptr : new KeyIterator(this, true, type, inner);
}

DictionaryInterface::BFSIterator* UserDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  ReadScope scope(this);
  BFSIterator* inner = loaded_ ? inner_->CreateBFSKeyIterator(options) : nullptr;
  return inner == nullptr ? nullptr : new BFSKeyIterator(this, options, inner);
}

// Takes no lock, unlike the creators above. Null before a load; otherwise the caller gives the
// iterator back with Release.
UserDictionary::EntryIterator* UserDictionary::CreateEntryIterator() {
  Iterator* inner = loaded_ ? inner_->CreateKeyIterator(1) : nullptr;
  return inner == nullptr ? nullptr : new EntryIteratorImpl(this, inner);
}

// ReadFile calls this and takes ownership. ResetToEmpty picks the kind by
// GetMutableDictionaryTypeName instead, so the two have to stand for the same type.
MutableDictionaryInterface* DoubleTrieUserDictionary::CreateMutableDictionary() {
  return new MutableDictionary();
}

MutableDictionaryInterface* SingleTrieUserDictionary::CreateMutableDictionary() {
  return new SingleTrieMutableDictionary();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
