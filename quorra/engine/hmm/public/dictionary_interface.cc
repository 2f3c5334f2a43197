#include "quorra/engine/hmm/public/dictionary_interface.h"

#include "base/logging.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {

namespace dictionary_utils {

uint16_t Fingerprint(const char* bytes, size_t length) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, bytes, length);
  return static_cast<uint16_t>(lo);
}

}  // namespace dictionary_utils

size_t DictionaryInterface::GetSerializedSizeByVersion(uint32_t /*version*/) {
  LOG(ERROR) << "Get size by version is not supported by the dictionary.";
  return 0;
}

TrieInterface::BFSIteratorOptions DictionaryInterface::ToTrieOptions(
    const BFSIteratorOptions& options) {
  TrieInterface::BFSIteratorOptions out;
  out.pass_empty_edges = options.pass_empty_edges;
  out.pass_repeated_edges = options.pass_repeated_edges;
  out.min_weight = options.min_weight;
  out.type = options.type;
  if (options.type != 0 && options.type != 1) {
    LOG(ERROR) << "Unknown BFSIterator Type : " << options.type;
    out.type = 0;
  }
  return out;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
