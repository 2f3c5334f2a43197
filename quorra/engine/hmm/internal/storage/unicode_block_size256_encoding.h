// A token encoding for a 256-code block (Arabic, U+0600..U+06FF): characters
// in groups of up to eight, each group led by a flag byte whose bit i marks
// member i as ASCII (written as itself); other members are the byte c - base.
// A terminator byte 255, flagged ASCII, ends each encoded text.
//
// Image (after the head "UnicodeBlock256Encoding"): u32 language, u8
// terminator, each padded to 8 (16 bytes).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class UnicodeBlock256Encoding : public TokenEncodingInterface {
 public:
  bool Init(int language) override;
  // Refuses characters outside the block and invalid UTF-8.
  bool Encode(const char* data, int length, std::string* out) override;
  // Concatenated encodings decode as one text; a text whose last group is
  // cut off before its terminator is refused.
  bool Decode(const char* data, int length, std::string* out) override;
  bool DecodeList(const char* data, int length, std::vector<std::string>* out) override;
  std::string GetClassName() override { return "UnicodeBlock256Encoding"; }
  size_t Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* persister) override;
  size_t GetSerializedSize() override { return 16; }

 private:
  // Walks the groups; each finished text goes to `texts`.
  bool Walk(const char* data, int length, std::vector<std::string>* texts) const;

  int32_t language_ = 26;
  int32_t base_ = 0;
  uint8_t terminator_ = 255;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_SIZE256_ENCODING_H_
