// A set of code points that can be tested on code points and scanned over
// UTF-8 text without a separate decoding pass.
//
// UnicodeProperty gives every operation from HasProperty(code point) alone;
// UnicodeTableProperty answers them from the per-code-point Unicode tables.
// The named properties (LowerProperty, ..., ChineseLetterProperty) are
// constant objects: Get() needs no initialisation and the objects are never
// freed, so any thread may use them at any time.
//
// Bytes that do not form a valid character never have a property.
#ifndef UTIL_UTF8_INTERNAL_UNICODE_PROPERTY_H_
#define UTIL_UTF8_INTERNAL_UNICODE_PROPERTY_H_

#include <cstdint>

#include "util/utf8/unicodetext.h"

class UnicodeProperty {
 public:
  UnicodeProperty(const UnicodeProperty&) = delete;
  UnicodeProperty& operator=(const UnicodeProperty&) = delete;

  virtual bool HasProperty(int32_t c) const = 0;
  // The character at a valid iterator position.
  virtual bool HasProperty(UnicodeText::ConstIterator it) const;
  // The first character of the bytes; false unless they hold it whole.
  virtual bool HasPropertyUtf8(const char* s, int length) const;
  // HasPropertyUtf8 with the length that the lead byte gives; the bytes must
  // hold that character or be NUL-terminated.
  virtual bool HasPropertyAt(const char* s) const;

  // Bytes of the longest prefix whose characters all have the property.
  virtual int Span(const char* s, int length) const;
  // The position after that prefix of [begin, end).
  virtual UnicodeText::ConstIterator Span(UnicodeText::ConstIterator begin,
                                          UnicodeText::ConstIterator end) const;
  // Bytes of the longest suffix whose characters all have the property.
  virtual int SpanBackward(const char* s, int length) const;
  // Bytes before the first character that has the property (bad bytes are
  // stepped over one at a time).
  virtual int SpanNot(const char* s, int length) const;
  virtual UnicodeText::ConstIterator SpanNot(UnicodeText::ConstIterator begin,
                                             UnicodeText::ConstIterator end) const;

 protected:
  constexpr UnicodeProperty() = default;
  // Property objects are static and never deleted through this class.
  ~UnicodeProperty() = default;
};

// Membership given by one property bit of the Unicode tables.
class UnicodeTableProperty : public UnicodeProperty {
 public:
  bool HasProperty(int32_t c) const override;
  bool HasProperty(UnicodeText::ConstIterator it) const override;
  bool HasPropertyUtf8(const char* s, int length) const override;
  bool HasPropertyAt(const char* s) const override;
  int Span(const char* s, int length) const override;
  UnicodeText::ConstIterator Span(UnicodeText::ConstIterator begin,
                                  UnicodeText::ConstIterator end) const override;
  int SpanBackward(const char* s, int length) const override;
  int SpanNot(const char* s, int length) const override;
  UnicodeText::ConstIterator SpanNot(UnicodeText::ConstIterator begin,
                                     UnicodeText::ConstIterator end) const override;

 protected:
  constexpr explicit UnicodeTableProperty(uint16_t bit) : bit_(bit) {}
  ~UnicodeTableProperty() = default;

 private:
  uint16_t bit_;
};

#define KE_DECLARE_UNICODE_TABLE_PROPERTY(Name)     \
  class Name final : public UnicodeTableProperty {  \
   public:                                          \
    static const Name* Get() { return &kInstance; } \
                                                    \
   private:                                         \
    constexpr Name();                               \
    static const Name kInstance;                    \
  };

KE_DECLARE_UNICODE_TABLE_PROPERTY(LowerProperty)            // Ll
KE_DECLARE_UNICODE_TABLE_PROPERTY(UpperProperty)            // Lu
KE_DECLARE_UNICODE_TABLE_PROPERTY(TitleProperty)            // Lt
KE_DECLARE_UNICODE_TABLE_PROPERTY(WhitespaceProperty)       // White_Space
KE_DECLARE_UNICODE_TABLE_PROPERTY(HorizWhitespaceProperty)  // see UniLib::IsHorizWhitespace
KE_DECLARE_UNICODE_TABLE_PROPERTY(ThaiLetterProperty)       // U+0E01-0E3A, 0E40-0E4E
KE_DECLARE_UNICODE_TABLE_PROPERTY(JapaneseLetterProperty)   // kana and Japanese marks
KE_DECLARE_UNICODE_TABLE_PROPERTY(ChineseLetterProperty)    // Han, bopomofo, CJK marks

#undef KE_DECLARE_UNICODE_TABLE_PROPERTY

#endif  // UTIL_UTF8_INTERNAL_UNICODE_PROPERTY_H_
