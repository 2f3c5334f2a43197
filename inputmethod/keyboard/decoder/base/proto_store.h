// One protocol-buffer message kept as a checksummed file.
//
// File format (N bytes, N >= 8):
//   offset 0      4 bytes   the store's magic, big-endian
//   offset 4      N - 8     the serialized message (may be empty)
//   offset N - 4  4 bytes   checksum of the message bytes, little-endian
// The checksum is FileChecksum (file_checksum.h) over the message bytes; the
// magic and the checksum field are not covered. A file is replaced whole
// through AtomicFileWriter, never written in place.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_BASE_PROTO_STORE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_BASE_PROTO_STORE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "util/hash/crc.h"

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

namespace keyboard {
namespace decoder {

class ProtoStoreInterface {
 public:
  virtual ~ProtoStoreInterface() = default;

  // Fills `message` from the file at `path`. On false (with a log line) the
  // message is empty.
  virtual bool Read(const std::string& path, google::protobuf::MessageLite* message) = 0;
  // Replaces the file at `path` by `message`. On false (with a log line) the
  // file is as it was.
  virtual bool Write(const std::string& path, const google::protobuf::MessageLite& message) = 0;
};

class ProtoStore : public ProtoStoreInterface {
 public:
  // The magic of the adaptation state files.
  static constexpr uint32_t kAdaptationStateMagic = 0xD77ECD89;

  // `crc` (borrowed) is the 32-bit engine, CRC::Default(32, 0).
  ProtoStore(const CRC* crc, uint32_t magic);

  bool Read(const std::string& path, google::protobuf::MessageLite* message) override;
  bool Write(const std::string& path, const google::protobuf::MessageLite& message) override;

  // Checks the bytes of a file read from `path` (named in the log lines) and
  // parses its message: what Read does once the file is in memory.
  bool Parse(const std::string& path, std::string_view bytes,
             google::protobuf::MessageLite* message) const;

 private:
  uint32_t Checksum(const void* payload, size_t size) const;

  const CRC* const crc_;
  const uint32_t magic_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_BASE_PROTO_STORE_H_
