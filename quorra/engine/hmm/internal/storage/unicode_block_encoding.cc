/*
 * Packs UTF-8 text into one byte per character for languages whose script fits a block of 128 code
 * points. ASCII keeps its value, block characters take the bytes from 0x80 up, and for some
 * languages two joiner characters take bytes 1 and 2. Init(), directly or through Load(), must
 * succeed before anything can be encoded or decoded; a zero base marks the object as not ready. In
 * separator mode an extra byte links the characters of one text, which lets a plain concatenation
 * of encoded texts be split again.
 */
#include "quorra/engine/hmm/internal/storage/unicode_block_encoding.h"

#include <cstring>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The block base of a language: a character c with 128 <= c - base <= 255
// is the byte c - base. 0 for a language without a block.
int32_t BlockBase(int language) {
  // Each base lies 0x80 below the first character it covers: 0x0900 maps U+0980..U+09FF to the
  // bytes 0x80..0xFF.
  switch (language) {
    case 9: return 0x30B0;
    case 35: case 43: case 64: case 150: return 0x0880;
    case 37: case 111: return 0x0900;
    case 60: return 0x0980;
    case 52: return 0x0A00;
    case 110: return 0x0A81;
    case 46: return 0x0B00;
    case 44: return 0x0B80;
    case 59: return 0x0C00;
    case 41: return 0x0C80;
    case 69: return 0x3085;
    default: return 0;
  }
}

bool HasJoiners(int language) {
  return language == 37 || language == 41 || language == 44 || language == 59 ||
         language == 111;
}

void AppendCodepoint(int32_t c, std::string* out) {
  char buffer[4];
  out->append(buffer, utf8::EncodeRune(buffer, c));
}

const auto kRegistration = TokenEncodingRegisterer::Register(
    "UnicodeBlockEncoding", "quorra/engine/hmm/internal/storage/unicode_block_encoding",
    &TokenEncodingRegisterer::Construct<UnicodeBlockEncoding>);

}  // namespace

UnicodeBlockEncoding::UnicodeBlockEncoding(bool separator_mode)
    : separator_mode_(separator_mode), table_(128) {}

bool UnicodeBlockEncoding::Init(int language) {
  const int32_t base = BlockBase(language);
  // Tested before any member changes, so an unsupported language leaves the earlier setup working.
  if (base == 0) {
    LOG(ERROR) << "Unsupported language : " << language;
    return false;
  }
  language_ = language;
  special_.clear();
  table_.assign(128, std::string());
  if (HasJoiners(language)) {
    // The two maps must stay inverse: special_ takes the character to its byte for encoding,
    // table_ takes the byte back to its UTF-8 text for decoding.
    for (int32_t c : {0x200C, 0x200D}) {
      const uint8_t byte = c == 0x200C ? 1 : 2;
      AppendCodepoint(c, &table_[byte]);
      special_[c] = byte;
    }
  }
  base_ = base;
  return true;
}

// On failure *out keeps the characters encoded so far, so callers must look at the result before
// using it.
bool UnicodeBlockEncoding::Encode(const char* data, int length, std::string* out) {
  if (base_ == 0 || out == nullptr || length < 0 || (data == nullptr && length > 0)) return false;
  out->clear();
  int i = 0;
  while (i < length) {
    int32_t c;
    int n;
    if (!utf8::DecodeIfValid(data + i, length - i, &c, &n)) return false;
    // Goes between characters and not before the first, so "abc" becomes a, separator, b,
    // separator, c.
    if (separator_mode_ && i > 0) out->push_back(static_cast<char>(separator_));
    i += n;
    if (c >= 0x80) {
      // With base 0x0900, U+0995 gives 0x95.
      if (c - base_ >= 128 && c - base_ <= 255) {
        out->push_back(static_cast<char>(c - base_));
        continue;
      }
      auto special = special_.find(c);
      if (special == special_.end()) return false;
      out->push_back(static_cast<char>(special->second));
      continue;
    }
    // An ASCII byte that would read back as something else.
    if ((separator_mode_ && c == separator_) || !table_[c].empty()) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

// The high-byte branch has to come first, since table_ has entries only for bytes below 0x80.
void UnicodeBlockEncoding::DecodeByte(uint8_t byte, std::string* out) const {
  if (byte >= 0x80) {
    AppendCodepoint(base_ + byte, out);
  } else if (!table_[byte].empty()) {
    out->append(table_[byte]);
  } else {
    out->push_back(static_cast<char>(byte));
  }
}

bool UnicodeBlockEncoding::Decode(const char* data, int length, std::string* out) {
  if (base_ == 0 || out == nullptr || length < 0 || (data == nullptr && length > 0)) return false;
  out->clear();
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(data[i]);
    // Only separator mode writes separators; elsewhere the byte is text.
    if (separator_mode_ && byte == separator_) continue;
    DecodeByte(byte, out);
  }
  return true;
}

// Bytes that follow each other without a separator belong to different texts: a, separator, b, c
// gives "ab" and "c". A separator at the start, at the end or next to another one is an error, and
// *out then holds the texts read so far.
bool UnicodeBlockEncoding::DecodeList(const char* data, int length,
                                      std::vector<std::string>* out) {
  if (base_ == 0 || !separator_mode_ || out == nullptr || length < 0 ||
      (data == nullptr && length > 0)) {
    return false;
  }
  out->clear();
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(data[i]);
    if (byte != separator_) {
      out->emplace_back();
      DecodeByte(byte, &out->back());
      continue;
    }
    // A separator joins the next byte to the current text.
    if (out->empty() || i + 1 >= length || static_cast<uint8_t>(data[i + 1]) == separator_) {
      return false;
    }
    ++i;
    DecodeByte(static_cast<uint8_t>(data[i]), &out->back());
  }
  return true;
}

size_t UnicodeBlockEncoding::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  int32_t language = 0;
  uint8_t separator = 0;
  uint8_t mode = 0;
  // The order matches Save(). The last test also refuses a chunk in which alignment carried the
  // cursor past the end.
  if (!ReadFromBufferAligned(chunk, 4, 8, &cursor, &language) ||
      !ReadFromBufferAligned(chunk, 1, 8, &cursor, &separator) ||
      !ReadFromBufferAligned(chunk, 1, 8, &cursor, &mode) || cursor > chunk.size()) {
    LOG(ERROR) << "Failed to load UnicodeBlockEncoding.";
    return 0;
  }
  const uint8_t old_separator = separator_;
  const bool old_mode = separator_mode_;
  separator_ = separator;
  separator_mode_ = mode != 0;
  // The language is checked last, so the separator settings are put back when it is refused.
  if (!Init(language)) {
    separator_ = old_separator;
    separator_mode_ = old_mode;
    return 0;
  }
  return cursor;
}

bool UnicodeBlockEncoding::Save(StoragePersisterInterface* persister) {
  if (persister == nullptr) return false;
  const uint8_t mode = separator_mode_ ? 1 : 0;
  // The base and both maps are not stored, because Init() rebuilds them from the language.
  return WriteAligned(&language_, 4, 8, persister) && WriteAligned(&separator_, 1, 8, persister) &&
         WriteAligned(&mode, 1, 8, persister);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
