#include "inputmethod/keyboard/decoder/runtime/caser.h"

#include <algorithm>

#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/caser_tables.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace {

using caser_tables::SpecialCasing;

constexpr int32_t kCapitalI = 0x49;
constexpr int32_t kSmallI = 0x69;
constexpr int32_t kCapitalIWithDot = 0x130;
constexpr int32_t kDotlessI = 0x131;
constexpr int32_t kCombiningDotAbove = 0x307;
constexpr int32_t kCapitalSigma = 0x3A3;
constexpr int32_t kSmallSigma = 0x3C3;
constexpr int32_t kFinalSigma = 0x3C2;

void Append(int32_t codepoint, std::string* out) {
  char buffer[utf8::kMaxBytesPerChar];
  out->append(buffer, utf8::EncodeValidCodepoint(codepoint, buffer));
}

void AppendSequence(const int32_t (&sequence)[3], std::string* out) {
  for (int32_t c : sequence) {
    if (c == 0) break;
    Append(c, out);
  }
}

const SpecialCasing* FindSpecial(int32_t codepoint) {
  const SpecialCasing* end = caser_tables::kSpecialCasing + caser_tables::kSpecialCasingSize;
  const SpecialCasing* it =
      std::lower_bound(caser_tables::kSpecialCasing, end, codepoint,
                       [](const SpecialCasing& entry, int32_t c) { return entry.codepoint < c; });
  return it != end && it->codepoint == codepoint ? it : nullptr;
}

bool InSortedSet(const int32_t* set, int size, int32_t codepoint) {
  return std::binary_search(set, set + size, codepoint);
}

// One decoded character: its code point and where its bytes lie.
struct Char {
  int32_t codepoint;
  size_t offset;
  size_t length;
};

std::vector<Char> Decode(std::string_view text) {
  std::vector<Char> chars;
  chars.reserve(text.size());
  size_t offset = 0;
  while (offset < text.size()) {
    int32_t c;
    int length = utf8::DecodeRuneN(&c, text.data() + offset, static_cast<int>(text.size() - offset));
    if (length <= 0) length = 1;  // a cut-off sequence: one U+FFFD per byte
    chars.push_back({c, offset, static_cast<size_t>(length)});
    offset += length;
  }
  return chars;
}

std::vector<int32_t> Codepoints(std::string_view text) {
  std::vector<int32_t> cps;
  utf8::DecodeToCodepoints(text, &cps);
  return cps;
}

// Whether `target` follows cps[i] with only code points of the other
// non-zero combining classes between.
bool FollowedBy(const std::vector<int32_t>& cps, size_t i, bool (*target)(int32_t)) {
  for (size_t j = i + 1; j < cps.size(); ++j) {
    if (target(cps[j])) return true;
    if (!BaseCaser::IsOtherCombining(cps[j])) return false;
  }
  return false;
}

bool IsDotAbove(int32_t c) { return c == kCombiningDotAbove; }

}  // namespace

bool BaseCaser::IsCased(int32_t c) {
  if (UniLib::IsLower(c) || UniLib::IsUpper(c) || UniLib::IsTitle(c)) return true;
  return (c >= 0x02B0 && c <= 0x02B8) || (c >= 0x02C0 && c <= 0x02C1) ||
         (c >= 0x02E0 && c <= 0x02E4) || c == 0x0345 || c == 0x037A ||
         (c >= 0x1D2C && c <= 0x1D61) || (c >= 0x2160 && c <= 0x217F) ||
         (c >= 0x24B6 && c <= 0x24E9) || (c >= '0' && c <= '9');
}

bool BaseCaser::IsCombiningAbove(int32_t c) {
  return InSortedSet(caser_tables::kCombiningAbove, caser_tables::kCombiningAboveSize, c);
}

bool BaseCaser::IsOtherCombining(int32_t c) {
  return InSortedSet(caser_tables::kCombiningOther, caser_tables::kCombiningOtherSize, c);
}

std::string BaseCaser::ToLower(std::string_view text) const {
  const std::vector<int32_t> cps = Codepoints(text);
  // The last cased code point decides "a cased one follows" in O(1).
  size_t last_cased = cps.size();
  for (size_t i = cps.size(); i-- > 0;) {
    if (IsCased(cps[i])) {
      last_cased = i;
      break;
    }
  }
  std::string out;
  out.reserve(text.size());
  bool cased_before = false;
  for (size_t i = 0; i < cps.size(); ++i) {
    const bool cased_after = last_cased != cps.size() && last_cased > i;
    AppendLower(cps, i, cased_before, cased_after, &out);
    if (IsCased(cps[i])) cased_before = true;
  }
  return out;
}

std::string BaseCaser::ToUpper(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (int32_t c : Codepoints(text)) AppendUpper(c, &out);
  return out;
}

std::string BaseCaser::Capitalize(std::string_view text) const {
  for (const Char& ch : Decode(text)) {
    if (!IsCased(ch.codepoint)) continue;
    std::string out(text.substr(0, ch.offset));
    AppendTitle(ch.codepoint, &out);
    out.append(text.substr(ch.offset + ch.length));
    return out;
  }
  return std::string(text);
}

void BaseCaser::AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                            bool cased_after, std::string* out) const {
  const int32_t c = cps[i];
  if (c == kCapitalSigma) {
    Append(cased_before && !cased_after ? kFinalSigma : kSmallSigma, out);
  } else if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->lower, out);
  } else {
    Append(UniLib::ToLowerCodepoint(c), out);
  }
}

void BaseCaser::AppendUpper(int32_t c, std::string* out) const {
  if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->upper, out);
  } else {
    Append(UniLib::ToUpperCodepoint(c), out);
  }
}

void BaseCaser::AppendTitle(int32_t c, std::string* out) const {
  if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->title, out);
  } else {
    Append(UniLib::ToTitleCodepoint(c), out);
  }
}

void TurkishAzeriCaser::AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                                    bool cased_after, std::string* out) const {
  const int32_t c = cps[i];
  if (c == kCapitalIWithDot) {
    Append(kSmallI, out);
    return;
  }
  if (c == kCombiningDotAbove) {
    // The dot of an I written with a combining dot goes into the small i.
    for (size_t j = i; j-- > 0;) {
      if (cps[j] == kCapitalI) return;
      if (!IsOtherCombining(cps[j])) break;
    }
  } else if (c == kCapitalI) {
    Append(FollowedBy(cps, i, IsDotAbove) ? kSmallI : kDotlessI, out);
    return;
  }
  BaseCaser::AppendLower(cps, i, cased_before, cased_after, out);
}

void TurkishAzeriCaser::AppendUpper(int32_t c, std::string* out) const {
  if (c == kSmallI) {
    Append(kCapitalIWithDot, out);
  } else {
    BaseCaser::AppendUpper(c, out);
  }
}

void TurkishAzeriCaser::AppendTitle(int32_t c, std::string* out) const {
  if (c == kSmallI) {
    Append(kCapitalIWithDot, out);
  } else {
    BaseCaser::AppendTitle(c, out);
  }
}

void LithuanianCaser::AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                                  bool cased_after, std::string* out) const {
  const int32_t c = cps[i];
  switch (c) {
    case 0x49:
    case 0x4A:
    case 0x12E:
      // Keeps the dot of i and j when an accent above follows.
      Append(UniLib::ToLowerCodepoint(c), out);
      if (FollowedBy(cps, i, IsCombiningAbove)) Append(kCombiningDotAbove, out);
      return;
    case 0xCC:
    case 0xCD:
    case 0x128:
      Append(kSmallI, out);
      Append(kCombiningDotAbove, out);
      Append(c == 0xCC ? 0x300 : c == 0xCD ? 0x301 : 0x303, out);
      return;
    default:
      BaseCaser::AppendLower(cps, i, cased_before, cased_after, out);
  }
}

std::unique_ptr<CaserInterface> NewCaserForLanguage(std::string_view language_code) {
  if (language_code == "tr" || language_code == "az") {
    return std::make_unique<TurkishAzeriCaser>();
  }
  if (language_code == "lt") return std::make_unique<LithuanianCaser>();
  return std::make_unique<BaseCaser>();
}

}  // namespace decoder
}  // namespace keyboard
