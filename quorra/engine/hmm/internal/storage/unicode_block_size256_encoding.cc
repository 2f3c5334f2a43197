/*
 * Encodes UTF-8 text over ASCII and one 256-code block as groups of a flag byte and up to eight
 * member bytes, and decodes it again. Init sets the block base, without which encoding and
 * decoding refuse to run; Load goes through the same Init. Both decoders share one walk that
 * yields a list of texts, which Decode joins and DecodeList hands out.
 */
#include "quorra/engine/hmm/internal/storage/unicode_block_size256_encoding.h"

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kGroupSize = 8;

const auto kRegistration = TokenEncodingRegisterer::Register(
    "UnicodeBlock256Encoding", "quorra/engine/hmm/internal/storage/unicode_block_size256_encoding",
    &TokenEncodingRegisterer::Construct<UnicodeBlock256Encoding>);

}  // namespace

bool UnicodeBlock256Encoding::Init(int language) {
  if (language != 50) {
    LOG(ERROR) << "Unsupported language : " << language;
    return false;
  }
  language_ = language;
  base_ = 0x0600;
  return true;
}

// The letter a and U+0628 encode as 05 61 28 FF: bits 0 and 2 of the flag mark the letter and the
// terminator. On a bad character the result is false and out holds a partial encoding.
bool UnicodeBlock256Encoding::Encode(const char* data, int length, std::string* out) {
  if (base_ == 0 || data == nullptr || length <= 0 || out == nullptr) return false;
  out->clear();
  // An index rather than a pointer, since push_back may move the string's buffer.
  size_t flag_at = 0;
  int members = kGroupSize;  // no group open yet
  auto add = [&](uint8_t byte, bool ascii) {
    // Opens a group only when a byte is waiting for it, so no empty group is written. After
    // exactly eight characters the terminator starts a new one: 01 FF.
    if (members == kGroupSize) {
      flag_at = out->size();
      out->push_back('\0');
      members = 0;
    }
    if (ascii) (*out)[flag_at] = static_cast<char>((*out)[flag_at] | (1 << members));
    out->push_back(static_cast<char>(byte));
    ++members;
  };
  int i = 0;
  while (i < length) {
    int32_t c;
    int n;
    if (!utf8::DecodeIfValid(data + i, length - i, &c, &n)) return false;
    i += n;
    if (c < 0x80) {
      add(static_cast<uint8_t>(c), true);
    } else if (c - base_ >= 0 && c - base_ <= 255) {
      add(static_cast<uint8_t>(c - base_), false);
    } else {
      // The text itself stays out of the log.
      LOG(ERROR) << "Unicode is out of range: " << c;
      return false;
    }
  }
  add(terminator_, true);
  return true;
}

bool UnicodeBlock256Encoding::Walk(const char* data, int length,
                                   std::vector<std::string>* texts) const {
  if (base_ == 0 || length < 0 || (data == nullptr && length > 0)) return false;
  std::string text;
  int i = 0;
  while (i < length) {
    const uint8_t flag = static_cast<uint8_t>(data[i++]);
    bool ended = false;
    for (int m = 0; m < kGroupSize && !ended; ++m) {
      if (i >= length) {
        LOG(ERROR) << "Wrong encoding string: truncated group of " << length << " bytes";
        return false;
      }
      const uint8_t byte = static_cast<uint8_t>(data[i++]);
      // The flag is tested before the value, because an unflagged 255 is U+06FF and not the
      // terminator.
      if ((flag & (1 << m)) == 0) {
        char buffer[4];
        text.append(buffer, utf8::EncodeRune(buffer, base_ + byte));
      } else if (byte < 0x80) {
        text.push_back(static_cast<char>(byte));
      } else if (byte == terminator_) {
        texts->push_back(std::move(text));
        // A moved-from string has no defined content, so it is cleared for the next text.
        text.clear();
        // Leaves the group early; the next byte, if any, is the flag of another text.
        ended = true;
      } else {
        LOG(ERROR) << "Wrong encoding string: byte " << static_cast<int>(byte) << " at "
                   << (i - 1);
        return false;
      }
    }
    if (!ended) {
      // A full group without the terminator: the text goes on, unless the
      // bytes end here.
      if (i >= length) {
        LOG(ERROR) << "Wrong encoding string: no terminator in " << length << " bytes";
        return false;
      }
    }
  }
  return true;
}

bool UnicodeBlock256Encoding::Decode(const char* data, int length, std::string* out) {
  if (out == nullptr) return false;
  // Decoded into a local list first, so out keeps its content when the walk fails.
  std::vector<std::string> texts;
  if (!Walk(data, length, &texts)) return false;
  out->clear();
  for (const std::string& t : texts) out->append(t);
  return true;
}

bool UnicodeBlock256Encoding::DecodeList(const char* data, int length,
                                         std::vector<std::string>* out) {
  if (out == nullptr) return false;
  std::vector<std::string> texts;
  if (!Walk(data, length, &texts)) return false;
  *out = std::move(texts);
  return true;
}

size_t UnicodeBlock256Encoding::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  int32_t language = 0;
  uint8_t terminator = 0;
  if (!ReadFromBufferAligned(chunk, 4, 8, &cursor, &language) ||
      !ReadFromBufferAligned(chunk, 1, 8, &cursor, &terminator) || cursor > chunk.size()) {
    LOG(ERROR) << "Failed to load UnicodeBlock256Encoding.";
    return 0;
  }
  // The terminator must read as a flagged non-ASCII byte.
  if (terminator < 0x80 || !Init(language)) return 0;
  // Set only after Init accepted the language, so a refused image leaves the encoder unchanged.
  terminator_ = terminator;
  return cursor;
}

bool UnicodeBlock256Encoding::Save(StoragePersisterInterface* persister) {
  if (persister == nullptr) return false;
  return WriteAligned(&language_, 4, 8, persister) && WriteAligned(&terminator_, 1, 8, persister);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
