// Builds prefix-search table files (the format that
// keyboard::decoder::PrefixSearchTable reads).
#ifndef TOOLS_LOUDS_PREFIX_TABLE_BUILDER_H_
#define TOOLS_LOUDS_PREFIX_TABLE_BUILDER_H_

#include <string>
#include <vector>

namespace louds_tools {

// One (key, entry) pair: a search for any prefix of `key` gives `entry`.
struct PrefixTableEntry {
  std::string key;
  std::string entry;
};

// Writes the table to `*out`: the keys in a marisa-trie Trie built with the
// library's default configuration, each distinct entry string stored once
// (ids in order of first appearance), and per key its entries in input
// order. False with a message in `*error` when an entry is longer than 127
// bytes.
bool BuildPrefixSearchTable(const std::vector<PrefixTableEntry>& entries, std::string* out,
                            std::string* error);

// Reads "key<TAB>entry" lines (empty lines are skipped).
bool ParsePrefixTableEntries(const std::string& text, std::vector<PrefixTableEntry>* entries,
                             std::string* error);

}  // namespace louds_tools

#endif  // TOOLS_LOUDS_PREFIX_TABLE_BUILDER_H_
