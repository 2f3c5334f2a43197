// Reads a prefix-search table from fuzzer input and searches whatever loads
// with a few prefixes, among them the first bytes of every key the trie
// yields. A damaged table must fail to load, never crash.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./prefix_search_table_fuzzer -max_len=16384 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto table = keyboard::decoder::PrefixSearchTable::FromBytes(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (table == nullptr) return 0;
  std::vector<std::string> found;
  table->Search("", &found);
  for (std::string_view prefix : {"a", "t", "th", "\xc3", "zzzz"}) table->Search(prefix, &found);
  // Prefixes of what the table holds reach its deeper nodes.
  std::vector<std::string> prefixes;
  for (size_t i = 0; i < found.size() && i < 8; ++i) prefixes.push_back(found[i].substr(0, 2));
  for (const std::string& prefix : prefixes) table->Search(prefix, &found);
  return 0;
}
