/*
 * Stores one protobuf message between a four-byte magic and a four-byte checksum, and loads it
 * back only when both fields match. Reading takes the whole file into memory, then checks size,
 * magic and checksum in that order before the protobuf parser sees the payload. Writing builds the
 * complete frame in one buffer and hands it over in a single call. Both directions use the same
 * checksum routine, so what one writes the other accepts.
 */
#include "inputmethod/keyboard/decoder/base/proto_store.h"

#include <google/protobuf/message_lite.h>

#include <climits>
#include <cstring>
#include <ios>
#include <string>

#include "base/byte_reader.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "inputmethod/keyboard/decoder/base/file_checksum.h"
#include "inputmethod/keyboard/decoder/base/whole_file_reader.h"

namespace keyboard {
namespace decoder {

namespace {
// Four bytes of magic plus four of checksum, which is also the size of a file whose message is
// empty.
constexpr size_t kFrameSize = 8;
}  // namespace

ProtoStore::ProtoStore(const CRC* crc, uint32_t magic) : crc_(crc), magic_(magic) {}

uint32_t ProtoStore::Checksum(const void* payload, size_t size) const {
  FileChecksum checksum(crc_);
  checksum.Update(payload, size);
  return checksum.Finish();
}

bool ProtoStore::Read(const std::string& path, google::protobuf::MessageLite* message) {
  // Cleared before the file is touched: the early returns below do not reach Parse and must still
  // leave the message empty.
  message->Clear();
  std::string bytes;
  int open_error = 0;
  switch (ReadWholeFile(path, kMaxDataFileSize, &bytes, &open_error)) {
    case WholeFileRead::kOk:
      break;
    case WholeFileRead::kNotFound:
      LOG(INFO) << "File not found: '" << path << "'.\n"
                << "(This might be OK for example when a language is being"
                   " loaded for the first time.)";
      return false;
    case WholeFileRead::kOpenFailed:
      LOG(ERROR) << "Cannot open fd for " << path << " (" << open_error << ")";
      return false;
    case WholeFileRead::kReadFailed:
      LOG(ERROR) << "Failed to read data from '" << path << "'";
      return false;
  }
  return Parse(path, bytes, message);
}

bool ProtoStore::Parse(const std::string& path, std::string_view bytes,
                       google::protobuf::MessageLite* message) const {
  message->Clear();
  if (bytes.size() < kFrameSize) {
    LOG(ERROR) << "The storage file is too small: " << bytes.size();
    return false;
  }
  // Cannot wrap after the size check above. A 20-byte file has 12 payload bytes at offsets 4 to 15
  // and its checksum at 16.
  const size_t payload_size = bytes.size() - kFrameSize;
  uint32_t magic = 0;
  uint32_t stored = 0;
  LoadU32BE(bytes.data(), bytes.size(), 0, &magic);
  LoadU32LE(bytes.data(), bytes.size(), bytes.size() - 4, &stored);
  if (magic != magic_) {
    LOG(ERROR) << "Magic value differs " << path << " (" << std::hex << "got: " << magic << ", "
               << "wanted: " << magic_ << ")";
    return false;
  }
  const char* payload = bytes.data() + 4;
  const uint32_t computed = Checksum(payload, payload_size);
  if (computed != stored) {
    LOG(ERROR) << "Checksum value differs " << path << " (" << std::hex << "got: " << computed
               << ", " << "wanted: " << stored << ")";
    return false;
  }
  // The reader caps files far below INT_MAX, but Parse also takes bytes
  // from elsewhere.
  if (payload_size > static_cast<size_t>(INT_MAX) ||
      !message->ParseFromArray(payload, static_cast<int>(payload_size))) {
    LOG(ERROR) << "Failed to parse data from " << path;
    // A failed parse can leave the fields decoded so far, so the message is emptied again.
    message->Clear();
    return false;
  }
  LOG(INFO) << "Loaded successfully: '" << path << "'";
  return true;
}

bool ProtoStore::Write(const std::string& path, const google::protobuf::MessageLite& message) {
  const size_t size = message.ByteSizeLong();
  // SerializeToArray takes an int. The frame is subtracted from the limit, not added to the size,
  // so the comparison itself cannot overflow.
  if (size > static_cast<size_t>(INT_MAX) - kFrameSize) {
    LOG(ERROR) << "Serializing message failed. " << size;
    return false;
  }
  std::string buffer(size + kFrameSize, '\0');
  uint8_t* out = reinterpret_cast<uint8_t*>(&buffer[0]);
  // Serialized straight into its final place, with room left on both sides for the magic and the
  // checksum.
  if (!message.SerializeToArray(out + 4, static_cast<int>(size))) {
    LOG(ERROR) << "Serializing message failed. " << size;
    return false;
  }
  EncodeBigEndian<uint32_t>(magic_, out);
  // Has to follow the serialization, because it runs over the bytes now in the buffer.
  const uint32_t checksum = Checksum(out + 4, size);
  // Low byte first, whatever the host's byte order: 0x12ab is stored as ab 12 00 00.
  for (int i = 0; i < 4; ++i) out[size + 4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
  // A unique temporary file, synced and renamed: a failed or concurrent
  // write never leaves a cut file under `path`.
  if (!WriteFileAtomically(path, buffer.data(), buffer.size())) {
    LOG(ERROR) << "Cannot write data to " << path;
    return false;
  }
  LOG(INFO) << "Saved successfully: '" << path << "'";
  return true;
}

}  // namespace decoder
}  // namespace keyboard
