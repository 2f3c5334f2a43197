#include "util/utf8/internal/unicode_property.h"

#include "i18n/utf8/utf8.h"
#include "util/utf8/internal/unicode_data.h"
#include "util/utf8/internal/utf8_scan.h"

namespace {

// The scans, shared by the generic and the table-driven properties; `has`
// tests one code point. Characters are decoded strictly: bytes that do not
// form a valid character never have the property.

template <typename Has>
bool HasUtf8(const char* s, int length, Has has) {
  if (length <= 0) return false;
  int32_t c;
  return utf8_scan::DecodeValidChar(s, length, &c) > 0 && has(c);
}

template <typename Has>
int SpanOf(const char* s, int length, Has has) {
  int i = 0;
  while (i < length) {
    int32_t c;
    const int n = utf8_scan::DecodeValidChar(s + i, length - i, &c);
    if (n == 0 || !has(c)) break;
    i += n;
  }
  return i;
}

template <typename Has>
int SpanNotOf(const char* s, int length, Has has) {
  int i = 0;
  while (i < length) {
    int32_t c;
    const int n = utf8_scan::DecodeValidChar(s + i, length - i, &c);
    if (n > 0 && has(c)) break;
    i += n > 0 ? n : 1;
  }
  return i;
}

template <typename Has>
int SpanBackwardOf(const char* s, int length, Has has) {
  int end = length;
  while (end > 0) {
    // The last character must fill [start, end) exactly; the scan stops at
    // the start of the text, also when that is inside a character.
    const int start = static_cast<int>(utf8::PrevCharStart(s, s + end) - s);
    int32_t c;
    if (utf8_scan::DecodeValidChar(s + start, end - start, &c) != end - start || !has(c)) break;
    end = start;
  }
  return length > 0 ? length - end : 0;
}

inline int Distance(UnicodeText::ConstIterator begin, UnicodeText::ConstIterator end) {
  return end > begin ? static_cast<int>(end.utf8_data() - begin.utf8_data()) : 0;
}

inline UnicodeText::ConstIterator Offset(UnicodeText::ConstIterator it, int n) {
  return UnicodeText::ConstIterator(it.utf8_data() + n);
}

}  // namespace

// ---- UnicodeProperty: everything from HasProperty(code point) ----

bool UnicodeProperty::HasProperty(UnicodeText::ConstIterator it) const { return HasProperty(*it); }

bool UnicodeProperty::HasPropertyUtf8(const char* s, int length) const {
  return HasUtf8(s, length, [this](int32_t c) { return HasProperty(c); });
}

bool UnicodeProperty::HasPropertyAt(const char* s) const {
  return HasPropertyUtf8(s, utf8::LeadByteLength(*s));
}

int UnicodeProperty::Span(const char* s, int length) const {
  return SpanOf(s, length, [this](int32_t c) { return HasProperty(c); });
}

UnicodeText::ConstIterator UnicodeProperty::Span(UnicodeText::ConstIterator begin,
                                                 UnicodeText::ConstIterator end) const {
  return Offset(begin, Span(begin.utf8_data(), Distance(begin, end)));
}

int UnicodeProperty::SpanBackward(const char* s, int length) const {
  return SpanBackwardOf(s, length, [this](int32_t c) { return HasProperty(c); });
}

int UnicodeProperty::SpanNot(const char* s, int length) const {
  return SpanNotOf(s, length, [this](int32_t c) { return HasProperty(c); });
}

UnicodeText::ConstIterator UnicodeProperty::SpanNot(UnicodeText::ConstIterator begin,
                                                    UnicodeText::ConstIterator end) const {
  return Offset(begin, SpanNot(begin.utf8_data(), Distance(begin, end)));
}

// ---- UnicodeTableProperty: the same scans without virtual calls ----

bool UnicodeTableProperty::HasProperty(int32_t c) const { return unicode_data::Has(c, bit_); }

bool UnicodeTableProperty::HasProperty(UnicodeText::ConstIterator it) const {
  return unicode_data::Has(*it, bit_);
}

bool UnicodeTableProperty::HasPropertyUtf8(const char* s, int length) const {
  const uint16_t bit = bit_;
  return HasUtf8(s, length, [bit](int32_t c) { return unicode_data::Has(c, bit); });
}

bool UnicodeTableProperty::HasPropertyAt(const char* s) const {
  return HasPropertyUtf8(s, utf8::LeadByteLength(*s));
}

int UnicodeTableProperty::Span(const char* s, int length) const {
  const uint16_t bit = bit_;
  return SpanOf(s, length, [bit](int32_t c) { return unicode_data::Has(c, bit); });
}

UnicodeText::ConstIterator UnicodeTableProperty::Span(UnicodeText::ConstIterator begin,
                                                      UnicodeText::ConstIterator end) const {
  return Offset(begin, Span(begin.utf8_data(), Distance(begin, end)));
}

int UnicodeTableProperty::SpanBackward(const char* s, int length) const {
  const uint16_t bit = bit_;
  return SpanBackwardOf(s, length, [bit](int32_t c) { return unicode_data::Has(c, bit); });
}

int UnicodeTableProperty::SpanNot(const char* s, int length) const {
  const uint16_t bit = bit_;
  return SpanNotOf(s, length, [bit](int32_t c) { return unicode_data::Has(c, bit); });
}

UnicodeText::ConstIterator UnicodeTableProperty::SpanNot(UnicodeText::ConstIterator begin,
                                                         UnicodeText::ConstIterator end) const {
  return Offset(begin, SpanNot(begin.utf8_data(), Distance(begin, end)));
}

// ---- The named properties: constant objects, no run-time initialisation ----

#define KE_DEFINE_UNICODE_TABLE_PROPERTY(Name, bit)                   \
  constexpr Name::Name() : UnicodeTableProperty(unicode_data::bit) {} \
  const Name Name::kInstance;

KE_DEFINE_UNICODE_TABLE_PROPERTY(LowerProperty, kLowerBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(UpperProperty, kUpperBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(TitleProperty, kTitleBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(WhitespaceProperty, kWhitespaceBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(HorizWhitespaceProperty, kHorizWhitespaceBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(ThaiLetterProperty, kThaiLetterBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(JapaneseLetterProperty, kJapaneseLetterBit)
KE_DEFINE_UNICODE_TABLE_PROPERTY(ChineseLetterProperty, kChineseLetterBit)

#undef KE_DEFINE_UNICODE_TABLE_PROPERTY
