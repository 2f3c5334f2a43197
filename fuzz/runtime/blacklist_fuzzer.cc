// Parses fuzzer input as a blacklist file, then uses and saves what loads.
// A damaged file must fail to load, never crash or hang (a file may bring
// far more records than a blacklist keeps). The checksum is seldom right by
// chance, so an input whose first byte is odd has the rest parsed and its
// checksum set before the load.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./blacklist_fuzzer -max_len=65536 -timeout=5 corpus/
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inputmethod/keyboard/decoder/proto/blacklist.pb.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"

using keyboard::decoder::runtime::Blacklist;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string* path = [] {
    char pattern[] = "/tmp/blacklist_fuzzer.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    return new std::string(std::string(pattern) + "/blacklist");
  }();
  Blacklist blacklist;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0) {
    keyboard::decoder::BlacklistData parsed;
    if (!parsed.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;
    parsed.set_checksum(blacklist.ComputeChecksum(parsed));
    bytes = parsed.SerializeAsString();
  }
  if (!blacklist.LoadFromBytes("fuzz", bytes)) return 0;
  const auto words = blacklist.GetWords();
  if (words.size() > Blacklist::kCapacity) abort();
  for (const std::string& word : words) {
    if (!blacklist.Contains(word)) abort();
  }
  blacklist.Add("fuzz");
  if (!blacklist.Save(*path)) abort();
  Blacklist reloaded;
  if (!reloaded.Load(*path) || reloaded.GetWords() != blacklist.GetWords()) abort();
  unlink(path->c_str());
  return 0;
}
