// The dictionaries of what the user types and adds (user words, contacts,
// shortcuts): a mutable dictionary whose every link carries a 6-byte payload
// {count, flags, category, day of last use}, saved in a checksummed file.
//
// File (little-endian):
//   u64 checksum: CRC-32 of bytes 8-15, zero-extended
//   u32 major version (3), u32 minor version (1)
//   major 3: u32 length + UserDictionaryMetaData, padded to 8
//   major 0-2: i64 dictionary_count, i64 last_sync_time and, when major and
//     minor are both non-zero, u64 length + property bytes padded to 8
//   the inner dictionary's image in format version = major, padded to 8
// A file that cannot be read never fails the load: the dictionary starts
// empty, the reason is logged at ERROR and LoadFellBack() tells so, so that
// the caller can keep the damaged file aside before saving over it.
//
// Categories: 2 records presence only (count 1, or 0 once deleted) and
// counts towards no total; on an update a category can only go down.
//
// Locking. The dictionary is shared: engines read it while a dictionary
// accessor edits it on another thread.
// - The reads an engine makes take the reader lock of mutex() themselves, for
//   that one call: GetEntryCount, GetTokenCategory, GetKey, GetValue,
//   GetPayload, GetValueData, GetFingerprint, GetDictionaryCount, the
//   Create*Iterator calls of the interface, and every call on the key, value
//   and best-first iterators they make (and on the traverse-by-value
//   iterator). SetExtraTotalCount takes the writer lock. A thread must not
//   hold mutex() when it makes one of these calls, except through a
//   ReadSession: inside one, they take no lock of their own.
// - Everything else (loading, saving, the edits, LookupEntry, the entry
//   iterator, the metadata and the *Locked reads) takes no lock: its callers
//   hold mutex(), as writer for changes and as reader for reads. Lock order:
//   a caller's own lock (the accessor's) before mutex(), never the reverse.
//
// Restarts. Every change (an insert, update or removal of a link, hence also
// compaction; clearing; loading; an extra total count that changes) counts as
// an edit, and iterators made before an edit do not follow their old
// positions, which the edit may have moved or freed. The first call on such
// an iterator after the edit restarts it over the current contents, and that
// call then acts on the restarted walk:
// - a key, value or traverse iterator loses its position but keeps its depth,
//   so that a caller counting its own extensions stays in step: IsEnd is
//   true, the getters fail, Next does nothing, GetDepth is unchanged, Extend
//   fails while the depth is above 0, and each Pop takes off one level
//   (true). Back at depth 0 (by Pop or Reset) the walk stands at the root of
//   the current contents, and Extend walks from there;
// - a best-first iterator forgets its lattice: it holds no edges and no
//   results (Seek finds nothing; IsDone is true; GetPath, GetScore and
//   GetOrigin refuse the result ids it gave before), keeps its options,
//   pruner and prefix arbiter, and walks the edges added from then on as a new
//   walk does: a caller re-feeds it (Truncate, then AddEdge from vertex 0) to
//   see the new contents.
// So every answer comes from the contents before an edit or after it, never
// from a trie in the middle of one. Entry ids are not restarted: an id kept
// across an edit names whatever link holds its node now, or nothing.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "quorra/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"

namespace quorra {
namespace engine {
namespace hmm {

// The fields of one entry's payload.
struct UserEntryFields {
  int64_t count = 0;
  bool modified = false;
  bool flag_a = false;
  bool flag_b = false;
  int32_t day = 0;
  int32_t category = 0;
};

class UserDictionary : public DictionaryInterface {
 public:
  class PayloadEncoderInterface {
   public:
    virtual ~PayloadEncoderInterface() = default;
    virtual int GetPayloadSize() const = 0;
    // The largest count the payload holds; larger counts are stored as it.
    virtual int64_t MaxCount() const = 0;
    virtual bool Encode(const UserEntryFields& fields, MemoryChunk* out) const = 0;
    // False when fewer than 4 bytes, or fewer than 6 with `with_day`.
    virtual bool Decode(const MemoryChunk& payload, UserEntryFields* fields,
                        bool with_day) const = 0;
  };

  class EntryIterator {
   public:
    virtual bool GetEntry(std::string* key, std::string* value, UserEntryFields* fields) = 0;
    virtual void Next() = 0;
    virtual bool IsEnd() = 0;
    void Release() { delete this; }
    virtual ~EntryIterator() = default;
  };

  UserDictionary();
  UserDictionary(const UserDictionary&) = delete;
  UserDictionary& operator=(const UserDictionary&) = delete;
  ~UserDictionary() override;

  // Always succeeds unless even the empty dictionary cannot be made; the
  // size is that of the file read, or of the empty dictionary.
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  bool Save(StoragePersisterInterface* persister) override;
  // Saves atomically: the file is replaced only when every byte was written
  // and committed, so a failed save keeps the old file (and any map of it).
  bool SaveToFile(const std::string& path);
  size_t GetSerializedSize() override;
  uint32_t GetEntryCount() override;
  int32_t GetTokenCategory() override;
  bool GetOptionFlag() override { return true; }
  Iterator* CreateKeyIterator(int type) override;
  Iterator* CreateValueIterator(int type) override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& /*options*/) override {
    return nullptr;
  }
  bool GetKey(DictionaryEntryId id, std::string* key) override;
  bool GetValue(DictionaryEntryId id, std::string* value) override;
  // The score byte of the link's count.
  bool GetPayload(DictionaryEntryId id, MemoryChunk* payload) override;
  // For a value id: the score byte of its links' counts together.
  bool GetValueData(DictionaryEntryId id, MemoryChunk* data) override;
  bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) override;
  bool GetProperty(MemoryChunk* property) override;

  virtual MutableDictionaryInterface* CreateMutableDictionary() = 0;
  virtual std::string GetMutableDictionaryTypeName() = 0;
  virtual std::string GetUserDictionaryTypeName() = 0;

  bool LookupEntry(const std::string& key, const std::string& value, UserEntryFields* fields);
  bool InsertOrUpdate(const std::string& key, const std::string& value, int64_t count,
                      bool modified, bool flag_a, bool flag_b, int32_t category);
  bool UpdateCount(const std::string& key, const std::string& value, int64_t delta,
                   bool accumulate, bool flag_b, int32_t category);
  bool AddCount(const std::string& key, const std::string& value, int64_t amount, bool flag_a,
                bool flag_b, int32_t category);
  bool DecreaseCount(const std::string& key, const std::string& value, int64_t amount,
                     bool flag_b, int32_t category);
  bool RemoveEntry(const std::string& key, const std::string& value, bool keep_as_deleted);
  bool Remove(const std::string& key, const std::string& value) {
    return RemoveEntry(key, value, true);
  }
  bool MarkAsUnmodified(const std::string& key, const std::string& value);
  bool MarkAsUnmodifiedIfCountEquals(const std::string& key, const std::string& value,
                                     int64_t count);
  int64_t GetDictionaryCount();
  int64_t GetLastSyncTime() const { return loaded_ ? meta_.last_sync_time() : 0; }
  bool SetLastSyncTime(int64_t time);
  bool SetProperty(const MemoryChunk& property);
  void SetExtraTotalCount(int32_t count);
  EntryIterator* CreateEntryIterator();
  // Values with links of a non-zero count; no payloads.
  Iterator* CreateTraverseByEntryValueIterator(int type);
  // An empty dictionary of the category; the property stays.
  bool ResetToEmpty(int32_t token_category);
  bool Clear() { return ResetToEmpty(TokenCategoryLocked()); }
  // Keeps the best 90% of `limit` entries once there are `limit` or more.
  // A limit of 0 or less is refused.
  bool Compact(int32_t limit);

  // The number of edits so far (see Restarts): a caller that keeps answers
  // by entry id across calls drops them when it changes. Takes the reader
  // lock.
  uint64_t GetEditCount();
  // Whether the last load read no file and started empty instead.
  bool LoadFellBack() const { return load_fell_back_; }
  Mutex* mutex() { return &mutex_; }

  // Holds the reader lock for a run of engine reads on this thread, so that
  // no edit comes between them: the self-locking reads made inside take no
  // lock of their own. Sessions nest; the thread must not edit the
  // dictionary (nor call SetExtraTotalCount) while it holds one.
  class ReadSession {
   public:
    explicit ReadSession(UserDictionary* dictionary);
    ~ReadSession();
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

   private:
    // Null when reads are unlocked.
    UserDictionary* const dictionary_;
  };

  // The counts for a caller that holds mutex().
  uint32_t GetEntryCountLocked() { return loaded_ ? inner_->GetEntryCount() : 0; }
  int64_t GetDictionaryCountLocked() const { return loaded_ ? meta_.dictionary_count() : 0; }
  // Off: reads neither lock nor restart, as a dictionary no one edits would
  // read. Only for comparing the two in single-threaded benchmarks.
  void set_read_locking_for_benchmark(bool on) { read_locking_ = on; }

  // For the iterators: the score byte of a count.
  bool Score(int64_t count, MemoryChunk* out) const;
  const PayloadEncoderInterface* encoder() const { return encoder_.get(); }
  MutableDictionaryInterface* inner() { return inner_.get(); }

 private:
  class ReadScope;
  class DepthFirstIterator;
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class EntryIteratorImpl;

  int32_t TokenCategoryLocked() { return loaded_ ? inner_->GetTokenCategory() : 0; }
  // Called under the writer lock before every change of what reads see.
  void Edited() { ++edit_count_; }

  bool Store(const std::string& key, const std::string& value, const UserEntryFields& fields,
             bool insert);
  void MoveCount(int64_t delta);
  // The sum of the counts of a value's links; false when one has category 2.
  bool ValueCount(uint32_t value_node, int64_t* sum);
  util::Status ReadFile(const MemoryChunk& chunk);

  Mutex mutex_;
  bool loaded_ = false;
  bool load_fell_back_ = false;
  proto::UserDictionaryMetaData meta_;
  std::unique_ptr<MutableDictionaryInterface> inner_;
  std::unique_ptr<Editor, void (*)(Editor*)> editor_;
  std::unique_ptr<PayloadEncoderInterface> encoder_;
  UniformQuantizer quantizer_;
  int32_t extra_total_count_ = 0;
  uint64_t edit_count_ = 0;
  bool read_locking_ = true;
};

// Payloads of files of major version 2 and 3 and of every new dictionary:
// bits 0-26 count, 27 flag_b, 28-29 category, 30 flag_a, 31 modified, then
// a u16 day.
class PayloadEncoderV21 : public UserDictionary::PayloadEncoderInterface {
 public:
  int GetPayloadSize() const override { return 6; }
  int64_t MaxCount() const override { return 0x7FFFFFF; }
  bool Encode(const UserEntryFields& fields, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& payload, UserEntryFields* fields, bool with_day) const override;
};

// Payloads of files of major version 0 and 1: bits 0-29 count, 30 flag_a,
// 31 modified, then a u16 day; the category reads 0 with flag_a, else 2.
class PayloadEncoderV10 : public UserDictionary::PayloadEncoderInterface {
 public:
  int GetPayloadSize() const override { return 6; }
  int64_t MaxCount() const override { return 0x3FFFFFFF; }
  bool Encode(const UserEntryFields& fields, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& payload, UserEntryFields* fields, bool with_day) const override;
};

class DoubleTrieUserDictionary : public UserDictionary {
 public:
  MutableDictionaryInterface* CreateMutableDictionary() override;
  std::string GetMutableDictionaryTypeName() override { return "MutableDictionary"; }
  std::string GetUserDictionaryTypeName() override { return "DoubleTrieUserDictionary"; }
};

class SingleTrieUserDictionary : public UserDictionary {
 public:
  MutableDictionaryInterface* CreateMutableDictionary() override;
  std::string GetMutableDictionaryTypeName() override { return "SingleTrieMutableDictionary"; }
  std::string GetUserDictionaryTypeName() override { return "SingleTrieUserDictionary"; }
};

// Today as days since 1970-01-01 UTC, in 16 bits.
int32_t UserDictionaryToday();

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_USER_DICTIONARY_H_
