// UnicodeText: a sequence of Unicode characters held as UTF-8 bytes.
//
// The bytes are either owned by the text or aliased (borrowed from the caller,
// who keeps them alive and unchanged while the text refers to them). A text
// only ever holds interchange-valid UTF-8 (see UniLib::IsInterchangeValid):
// AssignUtf8 and AliasUtf8 repair other input, replacing bad bytes by spaces
// after a WARNING. Iterators step over characters and decode them.
//
//   UnicodeText text;
//   text.AliasUtf8(bytes, length);            // no copy when valid
//   for (int32_t c : text) ...
//   text.AppendCodepoint(0x20AC);              // owned from here on
//
// Not synchronised; distinct texts may be used from distinct threads.
#ifndef UTIL_UTF8_UNICODETEXT_H_
#define UTIL_UTF8_UNICODETEXT_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "i18n/utf8/utf8.h"

class UnicodeText {
 public:
  // A position in the text: a pointer to the first byte of a character.
  class ConstIterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = int32_t;

    ConstIterator() = default;
    explicit ConstIterator(const char* p) : it_(p) {}

    // The code point here; the bytes must be well-formed UTF-8.
    int32_t operator*() const {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(it_);
      const unsigned char b0 = p[0];
      if (b0 < 0x80) return b0;
      if (b0 < 0xE0) return ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
      if (b0 < 0xF0) return ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      return ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }

    // Forward by the length that the lead byte gives.
    ConstIterator& operator++() {
      it_ = utf8::NextCharStart(it_);
      return *this;
    }
    ConstIterator operator++(int) {
      ConstIterator old = *this;
      ++*this;
      return old;
    }
    // Back one byte, then over continuation bytes.
    ConstIterator& operator--() {
      --it_;
      while (utf8::IsContinuationByte(*it_)) --it_;
      return *this;
    }
    ConstIterator operator--(int) {
      ConstIterator old = *this;
      --*this;
      return old;
    }

    // Copies the 1 to 4 bytes of the current character to buf (room for 4)
    // and returns their count.
    int GetUtf8(char* buf) const;
    // The byte length of the current character.
    int Utf8Length() const;

    const char* utf8_data() const { return it_; }

    friend bool operator==(ConstIterator a, ConstIterator b) { return a.it_ == b.it_; }
    friend bool operator!=(ConstIterator a, ConstIterator b) { return a.it_ != b.it_; }
    friend bool operator<(ConstIterator a, ConstIterator b) { return a.it_ < b.it_; }
    friend bool operator<=(ConstIterator a, ConstIterator b) { return a.it_ <= b.it_; }
    friend bool operator>(ConstIterator a, ConstIterator b) { return a.it_ > b.it_; }
    friend bool operator>=(ConstIterator a, ConstIterator b) { return a.it_ >= b.it_; }

   private:
    const char* it_ = nullptr;
  };
  using const_iterator = ConstIterator;

  UnicodeText() = default;                // empty and owned, no buffer
  UnicodeText(const UnicodeText& other);  // the copy is owned
  UnicodeText(UnicodeText&& other) noexcept;
  UnicodeText& operator=(const UnicodeText& other);
  UnicodeText& operator=(UnicodeText&& other) noexcept;
  ~UnicodeText();

  // Copies the bytes; when they are not interchange-valid the copy is
  // repaired (UniLib::RepairInPlace) after a WARNING.
  UnicodeText& AssignUtf8(const char* utf8, int length);
  // Refers to the bytes without copying when they are interchange-valid;
  // otherwise as AssignUtf8.
  UnicodeText& AliasUtf8(const char* utf8, int length);

  // Appends the other text's bytes; the result is owned.
  UnicodeText& Append(const UnicodeText& other);
  // Appends one character. A surrogate, a value outside U+0000..U+10FFFF or a
  // character that is not interchange-valid is logged at WARNING and
  // appended as one ' '.
  UnicodeText& AppendCodepoint(int32_t codepoint);

  // Frees an owned buffer; the text is empty and owned again.
  void Clear();

  // Number of characters (bytes that are not continuation bytes).
  int CodepointCount() const;
  // Number of lead-byte steps from first until it reaches or passes last.
  static int CodepointCount(ConstIterator first, ConstIterator last);

  bool empty() const { return repr_.size == 0; }
  // The UTF-8 bytes and their count.
  const char* utf8_data() const { return repr_.data; }
  int utf8_length() const { return repr_.size; }
  std::string ToUtf8String() const { return std::string(repr_.data, repr_.size); }
  // False when the bytes belong to the caller (AliasUtf8).
  bool is_owned() const { return repr_.owned; }

  ConstIterator begin() const { return ConstIterator(repr_.data); }
  ConstIterator End() const { return ConstIterator(repr_.data + repr_.size); }
  ConstIterator end() const { return End(); }

  friend bool operator==(const UnicodeText& a, const UnicodeText& b);
  friend bool operator!=(const UnicodeText& a, const UnicodeText& b) { return !(a == b); }

 private:
  // The byte buffer: owned (allocated with new[]) or aliased.
  struct Repr {
    char* data = nullptr;
    int size = 0;
    int capacity = 0;
    bool owned = true;

    // Makes room for n bytes in an owned buffer (see the .cc for the growth).
    void Reserve(int n);
    void Append(const char* bytes, int n);
    void Clear();
    void Swap(Repr* other);
  };

  // Copies bytes that are known to be interchange-valid, or repairs the copy.
  void CopyAndRepair(const char* utf8, int length, bool valid);

  Repr repr_;
};

#endif  // UTIL_UTF8_UNICODETEXT_H_
