// Loads the input as a token encoding (class-name head and image), then
// decodes and re-encodes the rest of the input with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace qe = quorra::engine;
namespace hmm = quorra::engine::hmm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qe::MemoryChunk chunk;
  if (size == 0 || !chunk.Resize(static_cast<uint32_t>(size))) return 0;
  std::memcpy(chunk.mutable_data(), data, size);
  size_t cursor = 0;
  std::unique_ptr<hmm::TokenEncodingInterface> e(hmm::LoadTokenEncoding(chunk, 8, &cursor));
  if (e == nullptr) return 0;
  if (cursor > size) abort();
  const char* rest = reinterpret_cast<const char*>(data) + cursor;
  const int n = static_cast<int>(size - cursor);
  std::string text;
  std::vector<std::string> list;
  e->DecodeList(rest, n, &list);
  if (e->Decode(rest, n, &text)) {
    std::string encoded, decoded;
    // What encodes must decode back to the same text.
    if (e->Encode(text.data(), text.size(), &encoded) &&
        (!e->Decode(encoded.data(), encoded.size(), &decoded) || decoded != text)) {
      abort();
    }
  }
  std::string out;
  e->Encode(rest, n, &out);
  return 0;
}
