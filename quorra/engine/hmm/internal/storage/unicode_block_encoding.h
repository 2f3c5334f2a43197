// A token encoding for scripts of a 128-code block: each character of the
// language's block is written as one byte 0x80..0xFF, ASCII as itself, and a
// few special characters (zero-width joiners) as low bytes of their own. In
// separator mode a separator byte stands between characters, so that a byte
// string can carry a list of multi-character tokens.
//
// Image (after the head "UnicodeBlockEncoding"): u32 language, u8 separator
// byte, u8 separator mode, each padded to 8 (24 bytes).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class UnicodeBlockEncoding : public TokenEncodingInterface {
 public:
  UnicodeBlockEncoding() : UnicodeBlockEncoding(true) {}
  explicit UnicodeBlockEncoding(bool separator_mode);

  // An unsupported language is logged and changes nothing.
  bool Init(int language) override;
  bool Encode(const char* data, int length, std::string* out) override;
  bool Decode(const char* data, int length, std::string* out) override;
  // Needs separator mode.
  bool DecodeList(const char* data, int length, std::vector<std::string>* out) override;
  std::string GetClassName() override { return "UnicodeBlockEncoding"; }
  size_t Load(const MemoryChunk& chunk) override;
  bool Save(StoragePersisterInterface* persister) override;
  size_t GetSerializedSize() override { return 24; }

 private:
  void DecodeByte(uint8_t byte, std::string* out) const;

  int32_t language_ = 26;
  int32_t base_ = 0;
  uint8_t separator_ = 9;
  bool separator_mode_;
  std::vector<std::string> table_;
  std::map<int32_t, uint8_t> special_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNICODE_BLOCK_ENCODING_H_
