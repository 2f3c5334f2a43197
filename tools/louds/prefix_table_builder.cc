/*
 * Turns tab-separated key and entry lines into a binary table from keys to entry strings.
 * ParsePrefixTableEntries fills the vector that BuildPrefixSearchTable takes; there entries become
 * numeric ids, the keys go into a marisa trie, and the trie's key ids index the lists of entry
 * ids. The output is a 16-byte header, the trie, the id lists and the length-prefixed strings,
 * with the integers appended here in little-endian order.
 */
#include "tools/louds/prefix_table_builder.h"

#include <cstdint>
#include <map>
#include <sstream>

#include "marisa/iostream.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"

namespace louds_tools {
namespace {

constexpr uint32_t kMagic = 0x9BC13AFE;
constexpr uint32_t kVersion = 123456;
// An entry's length is written as one byte; up to 127 it reads the same as signed or unsigned
// char.
constexpr size_t kMaxEntryBytes = 127;

void AppendU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AppendU64(std::string* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Works from the piece's own size: 20 bytes get 4 zeros, and 24 get none thanks to the outer % 8.
void PadTo8(std::string* out, size_t piece_bytes) { out->append((8 - piece_bytes % 8) % 8, '\0'); }

}  // namespace

bool BuildPrefixSearchTable(const std::vector<PrefixTableEntry>& entries, std::string* out,
                            std::string* error) {
  std::map<std::string, uint32_t> entry_ids;
  // Points at the keys inside entry_ids; std::map does not move its nodes, so later inserts leave
  // the pointers valid.
  std::vector<const std::string*> entry_strings;
  std::map<std::string, std::vector<uint32_t>> ids_of_key;
  for (const PrefixTableEntry& e : entries) {
    if (e.entry.size() > kMaxEntryBytes) {
      *error = "entry \"" + e.entry + "\" is longer than 127 bytes";
      return false;
    }
    // The next free index is only a proposal: emplace ignores it for a known string, which keeps
    // its first id.
    auto inserted = entry_ids.emplace(e.entry, static_cast<uint32_t>(entry_strings.size()));
    if (inserted.second) entry_strings.push_back(&inserted.first->first);
    std::vector<uint32_t>& ids = ids_of_key[e.key];
    const uint32_t id = inserted.first->second;
    bool present = false;
    for (uint32_t existing : ids) present = present || existing == id;
    if (!present) ids.push_back(id);
  }

  marisa::Keyset keyset;
  for (const auto& key : ids_of_key) keyset.push_back(key.first.data(), key.first.size());
  marisa::Trie trie;
  std::ostringstream trie_bytes;
  std::vector<uint32_t> flat;
  try {
    trie.build(keyset);
    marisa::write(trie_bytes, trie);
    // The keyset now holds each key's id.
    std::vector<const std::vector<uint32_t>*> by_id(trie.num_keys(), nullptr);
    // The keys are distinct, so their ids fill all of by_id and no null pointer reaches the loop
    // below.
    for (size_t i = 0; i < keyset.size(); ++i) {
      const std::string key(keyset[i].ptr(), keyset[i].length());
      by_id[keyset[i].id()] = &ids_of_key[key];
    }
    // Key count, then a length and the ids per key: lists {0, 2} and {1} give 2, 2, 0, 2, 1, 1.
    flat.push_back(static_cast<uint32_t>(by_id.size()));
    for (const std::vector<uint32_t>* ids : by_id) {
      flat.push_back(static_cast<uint32_t>(ids->size()));
      flat.insert(flat.end(), ids->begin(), ids->end());
    }
  } catch (const marisa::Exception& e) {
    *error = e.what();
    return false;
  }

  // Touched only once the checks and the trie build have succeeded, so a failure leaves *out as it
  // was.
  out->clear();
  AppendU32(out, kMagic);
  AppendU32(out, 0);
  AppendU32(out, kVersion);
  AppendU32(out, 0);
  out->append(trie_bytes.str());
  AppendU64(out, flat.size() * 4);
  for (uint32_t v : flat) AppendU32(out, v);
  PadTo8(out, flat.size() * 4);
  AppendU32(out, static_cast<uint32_t>(entry_strings.size()));
  AppendU32(out, 0);
  std::string packed;
  for (const std::string* s : entry_strings) {
    packed.push_back(static_cast<char>(s->size()));
    packed.append(*s);
  }
  AppendU64(out, packed.size());
  out->append(packed);
  PadTo8(out, packed.size());
  return true;
}

bool ParsePrefixTableEntries(const std::string& text, std::vector<PrefixTableEntry>* entries,
                             std::string* error) {
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      *error = "line " + std::to_string(line_number) + ": expected key<TAB>entry";
      return false;
    }
    // Splits at the first tab, so later tabs stay in the entry. Pairs are appended to *entries,
    // and those read before a bad line remain there.
    entries->push_back(PrefixTableEntry{line.substr(0, tab), line.substr(tab + 1)});
  }
  return true;
}

}  // namespace louds_tools
