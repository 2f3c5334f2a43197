#include "inputmethod/keyboard/decoder/runtime/blacklist.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/file_util.h"
#include "base/logging.h"
#include "inputmethod/keyboard/decoder/base/file_checksum.h"
#include "inputmethod/keyboard/decoder/base/whole_file_reader.h"
#include "inputmethod/keyboard/decoder/proto/blacklist.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

namespace {

// Moves `stamp` forward to `now`, never back.
void RefreshForward(std::atomic<uint32_t>* stamp, uint32_t now) {
  uint32_t old = stamp->load(std::memory_order_relaxed);
  while (now > old && !stamp->compare_exchange_weak(old, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

Blacklist::Blacklist() : crc_(CRC::Default(32, 0)) {}

Blacklist::~Blacklist() = default;

uint32_t Blacklist::Now() { return static_cast<uint32_t>(time(nullptr)); }

bool Blacklist::Add(const std::string& word) {
  if (word.size() > kMaxWordBytes) return false;
  const uint32_t now = Now();
  {
    ReaderMutexLock lock(&mu_);
    const auto it = table_.find(word);
    if (it != table_.end()) {
      RefreshForward(&it->second, now);
      return false;
    }
  }
  MutexLock lock(&mu_);
  // Another thread may have added the word in between.
  if (!table_.try_emplace(word, now).second) return false;
  EvictOldestLocked();
  return true;
}

bool Blacklist::Remove(const std::string& word) {
  {
    ReaderMutexLock lock(&mu_);
    if (table_.find(word) == table_.end()) return false;
  }
  MutexLock lock(&mu_);
  return table_.erase(word) > 0;
}

bool Blacklist::Contains(const std::string& word) {
  ReaderMutexLock lock(&mu_);
  const auto it = table_.find(word);
  if (it == table_.end()) return false;
  it->second.store(Now(), std::memory_order_relaxed);
  return true;
}

std::set<std::string> Blacklist::GetWords() {
  std::set<std::string> words;
  ReaderMutexLock lock(&mu_);
  for (const auto& entry : table_) words.insert(entry.first);
  return words;
}

void Blacklist::EvictOldestLocked() {
  if (table_.size() <= kCapacity) return;
  // One linear pass whatever the surplus (a file may bring many more words
  // than the capacity): find the stamp of the kCapacity-th newest word, drop
  // every older word and, among words of exactly that stamp, those met after
  // the quota is filled.
  std::vector<uint32_t> stamps;
  stamps.reserve(table_.size());
  for (const auto& entry : table_) stamps.push_back(entry.second.load(std::memory_order_relaxed));
  std::nth_element(stamps.begin(), stamps.begin() + (kCapacity - 1), stamps.end(),
                   std::greater<uint32_t>());
  const uint32_t threshold = stamps[kCapacity - 1];
  size_t newer = 0;
  for (const uint32_t stamp : stamps) newer += stamp > threshold;
  size_t equal_kept = kCapacity - newer;
  for (auto it = table_.begin(); it != table_.end();) {
    const uint32_t stamp = it->second.load(std::memory_order_relaxed);
    bool keep = stamp > threshold;
    if (stamp == threshold && equal_kept > 0) {
      keep = true;
      --equal_kept;
    }
    it = keep ? std::next(it) : table_.erase(it);
  }
}

uint32_t Blacklist::ComputeChecksum(const BlacklistData& data) const {
  FileChecksum checksum(crc_);
  checksum.UpdateInt64LE(data.records_size());
  for (const BlacklistRecord& record : data.records()) {
    checksum.Update(record.word().data(), record.word().size());
    checksum.UpdateInt64LE(record.timestamp());
  }
  return checksum.Finish();
}

bool Blacklist::Load(const std::string& path) {
  std::string bytes;
  int open_error = 0;
  switch (ReadWholeFile(path, kMaxDataFileSize, &bytes, &open_error)) {
    case WholeFileRead::kOk:
      break;
    case WholeFileRead::kNotFound:
      LOG(INFO) << "No blacklist file for a language. "
                   "(This is OK if the language is loaded for the first time.) "
                << path;
      return false;
    case WholeFileRead::kOpenFailed:
      LOG(ERROR) << "Cannot open fd for " << path << " (" << open_error << ")";
      return false;
    case WholeFileRead::kReadFailed:
      LOG(ERROR) << "Failed to read data from " << path;
      return false;
  }
  return LoadFromBytes(path, bytes);
}

bool Blacklist::LoadFromBytes(const std::string& path, std::string_view bytes) {
  BlacklistData data;
  if (bytes.size() > static_cast<size_t>(INT_MAX) ||
      !data.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    LOG(ERROR) << "Failed to parse data from " << path;
    return false;
  }
  const uint32_t computed = ComputeChecksum(data);
  if (computed != data.checksum()) {
    LOG(ERROR) << "Invalid check sum " << path << " (" << data.checksum() << " != " << computed
               << ")";
    return false;
  }
  // A word's stamp is that of its last record. Only the kCapacity newest
  // words can be kept, so at most that many records are merged into the
  // table (in one linear pass, whatever the number of records).
  struct Entry {
    uint32_t stamp;
    int index;
  };
  std::vector<Entry> last_records;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(data.records_size()));
    for (int i = data.records_size() - 1; i >= 0; --i) {
      if (seen.insert(data.records(i).word()).second) {
        last_records.push_back({static_cast<uint32_t>(data.records(i).timestamp()), i});
      }
    }
  }
  std::vector<int> dropped;
  if (last_records.size() > kCapacity) {
    std::nth_element(last_records.begin(), last_records.begin() + kCapacity, last_records.end(),
                     [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });
    for (size_t i = kCapacity; i < last_records.size(); ++i) {
      dropped.push_back(last_records[i].index);
    }
    last_records.resize(kCapacity);
  }
  MutexLock lock(&mu_);
  // A word whose last record is too old to be kept loses its older entry
  // too: the file's record wins.
  if (!table_.empty()) {
    for (const int index : dropped) table_.erase(data.records(index).word());
  }
  for (const Entry& entry : last_records) {
    const auto result = table_.try_emplace(data.records(entry.index).word(), entry.stamp);
    if (!result.second) result.first->second.store(entry.stamp, std::memory_order_relaxed);
  }
  EvictOldestLocked();
  return true;
}

bool Blacklist::Save(const std::string& path) {
  // Held from the snapshot to the rename: a snapshot taken later is never
  // overwritten by an earlier one.
  MutexLock save_lock(&save_mu_);
  BlacklistData data;
  {
    ReaderMutexLock lock(&mu_);
    data.mutable_records()->Reserve(static_cast<int>(table_.size()));
    for (const auto& entry : table_) {
      BlacklistRecord* record = data.add_records();
      record->set_word(entry.first);
      // Sign-extended, as the format has always stored it.
      record->set_timestamp(
          static_cast<int32_t>(entry.second.load(std::memory_order_relaxed)));
    }
  }
  data.set_checksum(ComputeChecksum(data));
  const size_t size = data.ByteSizeLong();
  std::string buffer(size, '\0');
  if (size > static_cast<size_t>(INT_MAX) ||
      !data.SerializeToArray(&buffer[0], static_cast<int>(size))) {
    LOG(ERROR) << "Serializing message failed. " << size;
    return false;
  }
  if (!WriteFileAtomically(path, buffer.data(), buffer.size())) {
    LOG(ERROR) << "Cannot write data to " << path;
    return false;
  }
  return true;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
