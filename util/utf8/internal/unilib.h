// UTF-8 validity, repair, case mapping and character properties, with the
// Unicode 9.0 character data.
//
// Two validity levels:
//  - structurally valid: well-formed UTF-8 of Unicode scalar values (no
//    overlong form, no surrogate, nothing above U+10FFFF, no truncated
//    sequence);
//  - interchange-valid: structurally valid and none of U+0000-0008, U+000B,
//    U+000E-001F, U+007F-009F, U+FDD0-FDEF and the last two code points of
//    every plane (TAB, LF, FF, CR and private-use characters are fine).
//
// Case mapping uses the simple (one-to-one, context-free) mappings. All
// functions are reentrant; the tables are constant data.
#ifndef UTIL_UTF8_INTERNAL_UNILIB_H_
#define UTIL_UTF8_INTERNAL_UNILIB_H_

#include <cstdint>
#include <string>
#include <string_view>

class UnicodeProperty;

namespace UniLib {

// ---- Validity and repair ----

bool IsStructurallyValid(const char* s, int length);
bool IsStructurallyValid(std::string_view s);
// The same test as IsStructurallyValid.
bool IsValidUtf8String(const char* s, int length);
bool IsValidUtf8String(std::string_view s);
// Bytes of the longest structurally valid prefix.
int SpanStructurallyValid(const char* s, int length);

bool IsInterchangeValid(const char* s, int length);
bool IsInterchangeValid(std::string_view s);
// Bytes of the longest interchange-valid prefix.
int SpanInterchangeValid(const char* s, int length);

// Copies src to dst, replacing each byte at which a structurally valid prefix
// ends by replace_char (one byte for one byte) and going on after it, so the
// copy has the same length. Fatal unless dst_bytes >= src_bytes and
// replace_char is printable ASCII (0x20..0x7E).
void CoerceToStructurallyValid(const char* src, int src_bytes, char replace_char, char* dst,
                               int dst_bytes);
std::string CoerceToStructurallyValid(std::string_view src, char replace_char);

// Keeps interchange-valid runs; every other character that DecodeIfValid
// accepts (controls, noncharacters, surrogates) becomes one ' ' as a whole,
// and every other byte one ' '. Returns the new length (never longer).
int RepairInPlace(char* s, int length);

// ---- Case mapping ----

// New strings with every character replaced by its Unicode 9.0 simple
// lowercase, uppercase or titlecase mapping (U+0130 -> U+0069; U+00DF keeps
// its case; U+01C6 -> U+01C5 in title case; no final-sigma rule). Input that
// is not structurally valid is logged at ERROR (its length and the offset of
// the first bad byte, never its text), coerced with ' ' and then mapped.
std::string ToLower(const char* s, int length);
std::string ToLower(const std::string& s);
std::string ToUpper(const char* s, int length);
std::string ToUpper(const std::string& s);
std::string ToTitle(const char* s, int length);
std::string ToTitle(const std::string& s);

// The simple mappings of one code point (the identity where there is none,
// also for values that are not code points).
int32_t ToLowerCodepoint(int32_t c);
int32_t ToUpperCodepoint(int32_t c);
int32_t ToTitleCodepoint(int32_t c);

// ---- Character properties ----

// General category Ll, Lu, Lt.
bool IsLower(int32_t c);
bool IsUpper(int32_t c);
bool IsTitle(int32_t c);
// The same for the first character of the bytes (false when it is not a
// whole, valid character).
bool IsLowerUtf8(const char* s, int length);
bool IsUpperUtf8(const char* s, int length);

// U+0009, 0020, 00A0, 1680, 2000-200A, 202F, 205F, 3000.
bool IsHorizWhitespace(int32_t c);
// The first character of the bytes is ' ' or has White_Space (U+0009-000D,
// 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029, 202F, 205F, 3000). The
// bytes must hold that character or be NUL-terminated.
bool IsWhitespaceUtf8(const char* s);
// Bytes of the longest prefix of white-space characters.
int SpanWhitespace(const char* s, int length);

// Hangul, kana, bopomofo, CJK ideographs and a few CJK symbols; false below
// U+0080.
bool IsCjkChar(int32_t c);
// General categories L, M and N, plus '+', '_', U+200C, U+200D, U+309B,
// U+309C, U+30A0, U+FF06, U+FF0B, U+FF3F.
bool IsWordChar(int32_t c);

// The property objects (static, never freed).
const UnicodeProperty* GetLowerProperty();
const UnicodeProperty* GetUpperProperty();
const UnicodeProperty* GetTitleProperty();
const UnicodeProperty* GetWhitespaceProperty();
const UnicodeProperty* GetHorizWhitespaceProperty();
const UnicodeProperty* GetThaiLetterProperty();
const UnicodeProperty* GetJapaneseLetterProperty();
const UnicodeProperty* GetChineseLetterProperty();

}  // namespace UniLib

#endif  // UTIL_UTF8_INTERNAL_UNILIB_H_
