/*
 * Keeps a marisa bit-vector image together with a reader mapped over its bytes. Load takes the
 * image from a larger chunk and Build makes one with marisa, and both finish in MapImage, so built
 * and loaded images pass the same checks. Write stores the kept image as it is.
 */
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"

#include <cstring>
#include <sstream>
#include <string>

#include "marisa/grimoire/io/writer.h"
#include "marisa/grimoire/vector/bit-vector.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

MappedBitVector::MappedBitVector() = default;
MappedBitVector::~MappedBitVector() = default;

bool MappedBitVector::MapImage(MemoryChunk image) {
  // marisa reads its 64-bit units in place: unaligned bytes are copied.
  if (image.data() != nullptr && reinterpret_cast<uintptr_t>(image.data()) % 8 != 0 &&
      image.mutable_data() == nullptr) {
    return false;
  }
  // Parsed into a local first, so a rejected image leaves the current vector in place.
  std::unique_ptr<keyboard::lm::louds::MappedBitVector> bits(
      new keyboard::lm::louds::MappedBitVector);
  keyboard::lm::louds::PieceReader reader(reinterpret_cast<const uint8_t*>(image.data()),
                                          image.size());
  if (!reader.ReadBitVector("bit vector", keyboard::lm::louds::kNeedsNoSelect, bits.get()) ||
      reader.remaining() != 0) {
    return false;
  }
  // The mapped bits refer to the image's bytes, so the two members are replaced together.
  image_ = std::move(image);
  bits_ = std::move(bits);
  return true;
}

uint32_t MappedBitVector::Load(const MemoryChunk& chunk, uint32_t* cursor) {
  if (cursor == nullptr) return 0;
  // Cursor 13 becomes 16. The sum is 64-bit so that a cursor near UINT32_MAX cannot wrap to a
  // small offset.
  const uint64_t start = (uint64_t{*cursor} + 7) / 8 * 8;
  if (start > chunk.size()) return 0;
  uint32_t at = static_cast<uint32_t>(start);
  MemoryChunk image;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &at, &image)) return 0;
  if (!MapImage(std::move(image))) return 0;
  // Excludes the bytes skipped by rounding: from cursor 13, a 20-byte image consumes 8 + 20 + 4 =
  // 32 and leaves the cursor at 48.
  const uint32_t consumed = at - static_cast<uint32_t>(start);
  *cursor = at;
  return consumed;
}

bool MappedBitVector::Build(const std::vector<bool>& bits) {
  if (bits.size() >= UINT32_MAX) return false;
  std::string bytes;
  try {
    marisa::grimoire::vector::BitVector vector;
    for (bool bit : bits) vector.push_back(bit);
    vector.build(true, true);
    std::ostringstream stream;
    marisa::grimoire::io::Writer writer;
    writer.open(stream);
    vector.write(writer);
    bytes = stream.str();
  } catch (const marisa::Exception&) {
    return false;
  }
  // Leaves room for the 8-byte length and up to 7 bytes of padding, so GetSerializedSize fits in
  // 32 bits.
  if (bytes.size() > UINT32_MAX - 16) return false;
  MemoryChunk image;
  if (!bytes.empty()) {
    if (!image.Resize(static_cast<uint32_t>(bytes.size()))) return false;
    char* out = image.mutable_data();
    if (out == nullptr) return false;
    std::memcpy(out, bytes.data(), bytes.size());
  }
  return MapImage(std::move(image));
}

bool MappedBitVector::Write(StoragePersisterInterface* persister) const {
  if (persister == nullptr || bits_ == nullptr) return false;
  return WriteSizedMemoryChunk(image_, 8, persister);
}

uint32_t MappedBitVector::GetSerializedSize() const {
  // Zero means nothing is mapped; a mapped vector takes at least the 8 length bytes.
  if (bits_ == nullptr) return 0;
  return static_cast<uint32_t>(8 + image_.size() + PaddingOf(image_.size(), 8));
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
