/*
 * Stores text as UTF-8 bytes in a Repr whose owned flag says whether the buffer is its own new[]
 * block or the caller's memory. Assigning validates the input first and builds any copy in a local
 * Repr, which is then swapped in. Appending goes through Repr::Append and Reserve, which turn
 * borrowed bytes into an owned block before anything is written. Repr has no destructor, so
 * whoever drops a buffer must call Clear.
 */
#include "util/utf8/unicodetext.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "i18n/utf8/utf8.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/internal/utf8_scan.h"

// ---- Repr ----

void UnicodeText::Repr::Reserve(int n) {
  // Borrowed bytes fail this test whatever their capacity, so the first append copies them.
  if (owned && capacity >= n) return;
  // Grow by half again (plus a little) so that appends stay amortised O(1).
  const int64_t grown = static_cast<int64_t>(capacity) * 3 / 2 + 20;
  // The 64-bit arithmetic avoids overflow near INT_MAX. A capacity of 20 grows to 50, unless n
  // asks for more.
  const int new_capacity =
      static_cast<int>(std::min<int64_t>(std::max<int64_t>(n, grown), INT_MAX));
  char* buffer = new char[new_capacity];
  if (size > 0) std::memcpy(buffer, data, size);
  // Freed only after its bytes are copied; a borrowed buffer is left to the caller.
  if (owned) delete[] data;
  data = buffer;
  capacity = new_capacity;
  owned = true;
}

void UnicodeText::Repr::Append(const char* bytes, int n) {
  if (n <= 0) return;
  // Subtracting keeps the check itself from overflowing, as size + n could.
  CHECK_LE(n, INT_MAX - size);
  // The bytes may lie in this very buffer, which Reserve may replace.
  if (data != nullptr && bytes >= data && bytes < data + capacity) {
    const std::ptrdiff_t offset = bytes - data;
    Reserve(size + n);
    bytes = data + offset;
  } else {
    Reserve(size + n);
  }
  std::memmove(data + size, bytes, n);
  size += n;
}

void UnicodeText::Repr::Clear() {
  if (owned) delete[] data;
  data = nullptr;
  size = 0;
  capacity = 0;
  owned = true;
}

void UnicodeText::Repr::Swap(Repr* other) {
  std::swap(data, other->data);
  std::swap(size, other->size);
  std::swap(capacity, other->capacity);
  std::swap(owned, other->owned);
}

// ---- UnicodeText ----

UnicodeText::UnicodeText(const UnicodeText& other) {
  repr_.Append(other.repr_.data, other.repr_.size);
}

// The source receives this text's fresh Repr, so it ends up empty and owned.
UnicodeText::UnicodeText(UnicodeText&& other) noexcept { repr_.Swap(&other.repr_); }

UnicodeText& UnicodeText::operator=(const UnicodeText& other) {
  if (this != &other) {
    // Copying before the swap leaves the old contents intact if the allocation throws.
    Repr copy;
    copy.Append(other.repr_.data, other.repr_.size);
    repr_.Swap(&copy);
    copy.Clear();
  }
  return *this;
}

UnicodeText& UnicodeText::operator=(UnicodeText&& other) noexcept {
  if (this != &other) {
    // Clearing first means the swap hands the source an empty Repr, not the old buffer.
    repr_.Clear();
    repr_.Swap(&other.repr_);
  }
  return *this;
}

UnicodeText::~UnicodeText() { repr_.Clear(); }

void UnicodeText::CopyAndRepair(const char* utf8, int length, bool valid) {
  if (!valid) LOG(WARNING) << "UTF-8 buffer is not interchange-valid.";
  Repr copy;
  if (length > 0) {
    copy.Reserve(length);
    std::memcpy(copy.data, utf8, length);
    copy.size = length;
  }
  // Repair can shorten the text, so its result becomes the size.
  if (!valid) copy.size = UniLib::RepairInPlace(copy.data, copy.size);
  // Built aside, so the source may be this text's own bytes.
  repr_.Swap(&copy);
  copy.Clear();
}

UnicodeText& UnicodeText::AssignUtf8(const char* utf8, int length) {
  CHECK_GE(length, 0);
  CopyAndRepair(utf8, length, UniLib::IsInterchangeValid(utf8, length));
  return *this;
}

UnicodeText& UnicodeText::AliasUtf8(const char* utf8, int length) {
  CHECK_GE(length, 0);
  if (!UniLib::IsInterchangeValid(utf8, length)) {
    CopyAndRepair(utf8, length, false);
    return *this;
  }
  repr_.Clear();
  repr_.data = const_cast<char*>(utf8);  // never written while not owned
  repr_.size = length;
  // Setting this to the length lets Append recognise a source inside the borrowed bytes.
  repr_.capacity = length;
  repr_.owned = false;
  return *this;
}

UnicodeText& UnicodeText::Append(const UnicodeText& other) {
  repr_.Append(other.repr_.data, other.repr_.size);
  return *this;
}

UnicodeText& UnicodeText::AppendCodepoint(int32_t codepoint) {
  // Negative values become large unsigned ones, so a single upper bound rejects them too.
  const uint32_t c = static_cast<uint32_t>(codepoint);
  if (c < 0xD800 || (c >= 0xE000 && c <= static_cast<uint32_t>(utf8::kMaxCodepoint))) {
    char buf[utf8::kMaxBytesPerChar];
    const int n = utf8::EncodeRune(buf, codepoint);
    if (utf8_scan::IsInterchangeChar(reinterpret_cast<const unsigned char*>(buf), n)) {
      repr_.Append(buf, n);
      return *this;
    }
    LOG(WARNING) << StringPrintf("Unicode value 0x%x is not valid for interchange", c);
  } else {
    LOG(WARNING) << StringPrintf("Illegal Unicode value: 0x%x", c);
  }
  // Both rejections end here, so each call adds exactly one character.
  repr_.Append(" ", 1);
  return *this;
}

void UnicodeText::Clear() { repr_.Clear(); }

int UnicodeText::CodepointCount() const { return utf8::CountChars(repr_.data, repr_.size); }

int UnicodeText::CodepointCount(ConstIterator first, ConstIterator last) {
  int count = 0;
  // Comparing with < rather than != ends the loop even when a step jumps over last.
  for (const char* p = first.utf8_data(); p < last.utf8_data(); p = utf8::NextCharStart(p)) {
    ++count;
  }
  return count;
}

bool operator==(const UnicodeText& a, const UnicodeText& b) {
  // The size test keeps the null data of an empty text out of memcmp. Ownership plays no part in
  // equality.
  return a.repr_.size == b.repr_.size &&
         (a.repr_.size == 0 || std::memcmp(a.repr_.data, b.repr_.data, a.repr_.size) == 0);
}

// ---- ConstIterator ----

int UnicodeText::ConstIterator::Utf8Length() const {
  // Only the lead byte is read, so the iterator must stand on a character, not at the end.
  const unsigned char b0 = static_cast<unsigned char>(*it_);
  if (b0 < 0x80) return 1;
  if (b0 < 0xE0) return 2;
  if (b0 < 0xF0) return 3;
  return 4;
}

int UnicodeText::ConstIterator::GetUtf8(char* buf) const {
  const int n = Utf8Length();
  // No terminator is written; callers must use the returned count.
  std::memcpy(buf, it_, n);
  return n;
}
