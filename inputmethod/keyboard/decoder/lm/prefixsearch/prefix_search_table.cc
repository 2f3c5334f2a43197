#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/byte_reader.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "inputmethod/keyboard/decoder/lm/prefixsearch/marisa_trie_check.h"
#include "marisa/agent.h"

namespace keyboard {
namespace decoder {
namespace {

constexpr const char kBadIdMap[] = "Read failed: unable to decompress metadata_id_to_entry_id_map.";
constexpr const char kBadEntries[] = "Read failed: unable to decompress entries map.";

size_t PaddingTo8(uint64_t n) { return static_cast<size_t>((8 - (n % 8)) % 8); }

// Reads a vector piece's byte count and points *elements at its bytes;
// false when the region ends inside the piece.
bool ReadVectorPiece(ByteReader* reader, size_t element_size, const uint8_t** elements,
                     size_t* bytes) {
  uint64_t count = 0;
  if (!reader->ReadU64LE(&count) || count > reader->remaining() || count % element_size != 0) {
    return false;
  }
  *bytes = static_cast<size_t>(count);
  return reader->ReadBytes(*bytes, elements) && reader->Skip(PaddingTo8(count));
}

bool ReadPaddedU32(ByteReader* reader, uint32_t* value) {
  return reader->ReadU32LE(value) && reader->Skip(4);
}

}  // namespace

PrefixSearchTable::PrefixSearchTable() = default;
PrefixSearchTable::~PrefixSearchTable() = default;

std::unique_ptr<PrefixSearchTable> PrefixSearchTable::Read(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A missing table is left behind as an empty file (which then fails to
    // read), created through the file helper and so private to the user.
    if (WriteFileAtomically(path, "", 0)) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    LOG(ERROR) << "Cannot open fd for " << path;
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    LOG(ERROR) << "Cannot fdopen " << path;
    close(fd);
    return nullptr;
  }
  std::string bytes;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
  const bool read_error = ferror(file) != 0;
  fclose(file);
  if (read_error) {
    LOG(ERROR) << "Read failed: cannot read " << path;
    return nullptr;
  }
  return FromBytes(bytes);
}

std::unique_ptr<PrefixSearchTable> PrefixSearchTable::FromBytes(std::string_view bytes) {
  std::unique_ptr<PrefixSearchTable> table(new PrefixSearchTable());
  if (!table->Parse(bytes)) return nullptr;
  return table;
}

bool PrefixSearchTable::Parse(std::string_view bytes) {
  // The trie is mapped in place, so the bytes get aligned storage of their
  // own that lives as long as the table.
  storage_.reset(new uint64_t[bytes.size() / 8 + 1]);
  std::memcpy(storage_.get(), bytes.data(), bytes.size());
  const uint8_t* data = reinterpret_cast<const uint8_t*>(storage_.get());
  ByteReader reader(data, bytes.size());

  uint32_t magic = 0;
  uint32_t version = 0;
  if (!ReadPaddedU32(&reader, &magic)) {
    LOG(ERROR) << "Read failed: file too short to hold the magic number";
    return false;
  }
  if (magic != kPrefixSearchTableMagic) {
    LOG(ERROR) << "Read failed: invalid magic number " << magic;
    return false;
  }
  if (!ReadPaddedU32(&reader, &version)) {
    LOG(ERROR) << "Read failed: file too short to hold the version number";
    return false;
  }
  if (version != kPrefixSearchTableVersion) {
    LOG(ERROR) << "Read failed: non-current version number " << version;
    return false;
  }

  // marisa takes a mapped trie's tables on trust, so they are checked first:
  // only a trie on which every search stays inside its bytes is mapped.
  size_t trie_size = 0;
  std::string error;
  if (!CheckMarisaTrie(data + reader.position(), reader.remaining(), &trie_size, &error)) {
    LOG(ERROR) << "Read failed: invalid trie: " << error;
    return false;
  }
  try {
    trie_.map(data + reader.position(), trie_size);
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << "Read failed: invalid trie: " << e.what();
    return false;
  }
  if (trie_.io_size() != trie_size || !reader.Skip(trie_size)) {
    LOG(ERROR) << "Read failed: invalid trie: " << trie_.io_size() << " bytes mapped, "
               << trie_size << " checked";
    return false;
  }

  const uint8_t* ids = nullptr;
  size_t id_bytes = 0;
  if (!ReadVectorPiece(&reader, 4, &ids, &id_bytes)) {
    LOG(ERROR) << "Read failed: file ends inside metadata_id_to_entry_id_map";
    return false;
  }
  const size_t num_ids = id_bytes / 4;
  auto id_at = [&](size_t i) {
    uint32_t v = 0;
    LoadU32LE(ids, id_bytes, i * 4, &v);
    return v;
  };
  if (num_ids == 0) {
    LOG(ERROR) << kBadIdMap;
    return false;
  }
  const size_t num_keys = id_at(0);
  if (num_keys != trie_.num_keys()) {
    LOG(ERROR) << "Read failed: metadata_id_to_entry_id_map lists " << num_keys
               << " keys, the trie holds " << trie_.num_keys();
    return false;
  }
  entry_ids_.resize(num_keys);
  size_t next = 1;
  for (size_t key = 0; key < num_keys; ++key) {
    if (next >= num_ids) {
      next = num_ids + 1;  // the key's count is missing
      break;
    }
    const size_t count = id_at(next++);
    if (count > num_ids - next) {
      next = num_ids + 1;  // more ids claimed than there are
      break;
    }
    entry_ids_[key].reserve(count);
    for (size_t i = 0; i < count; ++i) {
      entry_ids_[key].push_back(static_cast<int32_t>(id_at(next++)));
    }
  }
  if (next != num_ids) {
    LOG(ERROR) << kBadIdMap;
    return false;
  }

  uint32_t num_entries = 0;
  const uint8_t* entry_bytes = nullptr;
  size_t entries_size = 0;
  if (!ReadPaddedU32(&reader, &num_entries) ||
      !ReadVectorPiece(&reader, 1, &entry_bytes, &entries_size)) {
    LOG(ERROR) << "Read failed: file ends inside the entries";
    return false;
  }
  // Every entry takes at least one byte, so the count cannot exceed them.
  entries_.reserve(std::min<size_t>(num_entries, entries_size));
  size_t at = 0;
  for (uint32_t i = 0; i < num_entries; ++i) {
    if (at >= entries_size) break;
    const int8_t length = static_cast<int8_t>(entry_bytes[at]);
    if (length < 0 || static_cast<size_t>(length) > entries_size - at - 1) {
      at = entries_size + 1;
      break;
    }
    entries_.emplace_back(reinterpret_cast<const char*>(entry_bytes + at + 1),
                          static_cast<size_t>(length));
    at += 1 + static_cast<size_t>(length);
  }
  if (entries_.size() != num_entries || at != entries_size) {
    LOG(ERROR) << kBadEntries;
    return false;
  }
  for (const std::vector<int32_t>& list : entry_ids_) {
    for (int32_t id : list) {
      if (id < 0 || static_cast<uint32_t>(id) >= num_entries) {
        LOG(ERROR) << "Read failed: entry id " << static_cast<uint32_t>(id) << " names no entry ("
                   << num_entries << " entries)";
        return false;
      }
    }
  }
  return true;
}

void PrefixSearchTable::Search(std::string_view prefix, std::vector<std::string>* out) const {
  std::vector<int32_t> found;
  try {
    marisa::Agent agent;
    agent.set_query(prefix.data(), prefix.size());
    while (trie_.predictive_search(agent)) {
      // The trie was checked when the table was read; an id past the key
      // count would still never index the id map.
      const size_t key_id = agent.key().id();
      if (key_id >= entry_ids_.size()) {
        LOG(ERROR) << "Prefix search failed: key id " << key_id << " beyond the "
                   << entry_ids_.size() << " keys";
        return;
      }
      const std::vector<int32_t>& ids = entry_ids_[key_id];
      found.insert(found.end(), ids.begin(), ids.end());
    }
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << "Prefix search failed: " << e.what();
    return;
  }
  std::unordered_set<int32_t> seen;
  for (int32_t id : found) {
    if (seen.insert(id).second) out->push_back(entries_[static_cast<size_t>(id)]);
  }
}

}  // namespace decoder
}  // namespace keyboard
