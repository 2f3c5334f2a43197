/*
 * Classifies code points, and texts decoded from UTF-8, as emoji by range checks and binary
 * searches in constant tables. The tests build on one another: table lookups decide what a code
 * point is, element tests combine up to three of them, and the text tests decode first and then
 * apply both. IsEmoji looks at the first two code points at most, while IsEmojiSequence must
 * account for the whole text. The searches give right answers only while the tables stay sorted.
 */
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"

#include <algorithm>
#include <cstring>

#include "i18n/utf8/utf8.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace emoji_tables {

// Must be strictly ascending for the binary search, and the first entry must be the smallest, as
// IsEmojiCodepoint uses it as a cutoff. U+20E0, U+20E3 and U+FE0F are members, so they count as
// emoji code points, but IsEmojiBase rules them out again as components.
const int32_t kEmojiCodepoints[] = {
    0xA9, 0xAE, 0x203C, 0x2049, 0x20E0, 0x20E3, 0x2122, 0x2139, 0x2194, 0x2195,
    0x2196, 0x2197, 0x2198, 0x2199, 0x21A9, 0x21AA, 0x231A, 0x231B, 0x2328, 0x23CF,
    0x23E9, 0x23EA, 0x23EB, 0x23EC, 0x23ED, 0x23EE, 0x23EF, 0x23F0, 0x23F1, 0x23F2,
    0x23F3, 0x23F8, 0x23F9, 0x23FA, 0x24C2, 0x25AA, 0x25AB, 0x25B6, 0x25C0, 0x25FB,
    0x25FC, 0x25FD, 0x25FE, 0x2600, 0x2601, 0x2602, 0x2603, 0x2604, 0x260E, 0x2611,
    0x2614, 0x2615, 0x2618, 0x261D, 0x2620, 0x2622, 0x2623, 0x2626, 0x262A, 0x262E,
    0x262F, 0x2638, 0x2639, 0x263A, 0x2648, 0x2649, 0x264A, 0x264B, 0x264C, 0x264D,
    0x264E, 0x264F, 0x2650, 0x2651, 0x2652, 0x2653, 0x2660, 0x2663, 0x2665, 0x2666,
    0x2668, 0x267B, 0x267F, 0x2692, 0x2693, 0x2694, 0x2696, 0x2697, 0x2699, 0x269B,
    0x269C, 0x26A0, 0x26A1, 0x26AA, 0x26AB, 0x26B0, 0x26B1, 0x26BD, 0x26BE, 0x26C4,
    0x26C5, 0x26C8, 0x26CE, 0x26CF, 0x26D1, 0x26D3, 0x26D4, 0x26E9, 0x26EA, 0x26F0,
    0x26F1, 0x26F2, 0x26F3, 0x26F4, 0x26F5, 0x26F7, 0x26F8, 0x26F9, 0x26FA, 0x26FD,
    0x2702, 0x2705, 0x2708, 0x2709, 0x270A, 0x270B, 0x270C, 0x270D, 0x270F, 0x2712,
    0x2714, 0x2716, 0x271D, 0x2721, 0x2728, 0x2733, 0x2734, 0x2744, 0x2747, 0x274C,
    0x274E, 0x2753, 0x2754, 0x2755, 0x2757, 0x2763, 0x2764, 0x2795, 0x2796, 0x2797,
    0x27A1, 0x27B0, 0x27BF, 0x2934, 0x2935, 0x2B05, 0x2B06, 0x2B07, 0x2B1B, 0x2B1C,
    0x2B50, 0x2B55, 0x3030, 0x303D, 0x3297, 0x3299, 0xFE0F,
};
const int kNumEmojiCodepoints = sizeof(kEmojiCodepoints) / sizeof(kEmojiCodepoints[0]);

// Ascending as well. Unlike the table above it also lists code points from U+1F000 up, because the
// range alone does not tell which of them take a skin tone.
const int32_t kModifierBases[] = {
    0x261D, 0x26F9, 0x270A, 0x270B, 0x270C, 0x270D, 0x1F385, 0x1F3C3, 0x1F3C4, 0x1F3CA,
    0x1F3CB, 0x1F442, 0x1F443, 0x1F446, 0x1F447, 0x1F448, 0x1F449, 0x1F44A, 0x1F44B, 0x1F44C,
    0x1F44D, 0x1F44E, 0x1F44F, 0x1F450, 0x1F466, 0x1F467, 0x1F468, 0x1F469, 0x1F46E, 0x1F470,
    0x1F471, 0x1F472, 0x1F473, 0x1F474, 0x1F475, 0x1F476, 0x1F477, 0x1F478, 0x1F47C, 0x1F481,
    0x1F482, 0x1F483, 0x1F485, 0x1F486, 0x1F487, 0x1F4AA, 0x1F575, 0x1F57A, 0x1F590, 0x1F595,
    0x1F596, 0x1F645, 0x1F646, 0x1F647, 0x1F64B, 0x1F64C, 0x1F64D, 0x1F64E, 0x1F64F, 0x1F6A3,
    0x1F6B4, 0x1F6B5, 0x1F6B6, 0x1F6C0, 0x1F918, 0x1F919, 0x1F91A, 0x1F91B, 0x1F91C, 0x1F91D,
    0x1F91E, 0x1F926, 0x1F930, 0x1F933, 0x1F934, 0x1F935, 0x1F936, 0x1F937, 0x1F938, 0x1F939,
    0x1F93C, 0x1F93D, 0x1F93E,
};
const int kNumModifierBases = sizeof(kModifierBases) / sizeof(kModifierBases[0]);

// The adjacent literals join into one string without separators, so pair i starts at byte 2 * i.
// The pairs must stay in byte order for the search in IsEmojiFlagPair.
const char kFlagLetterPairs[] =
    "AC" "AD" "AE" "AF" "AG" "AI" "AL" "AM" "AO" "AQ" "AR" "AS" "AT" "AU" "AW" "AX"
    "AZ" "BA" "BB" "BD" "BE" "BF" "BG" "BH" "BI" "BJ" "BL" "BM" "BN" "BO" "BQ" "BR"
    "BS" "BT" "BV" "BW" "BY" "BZ" "CA" "CC" "CD" "CF" "CG" "CH" "CI" "CK" "CL" "CM"
    "CN" "CO" "CP" "CR" "CU" "CV" "CW" "CX" "CY" "CZ" "DE" "DG" "DJ" "DK" "DM" "DO"
    "DZ" "EA" "EC" "EE" "EG" "EH" "ER" "ES" "ET" "EU" "FI" "FJ" "FK" "FM" "FO" "FR"
    "GA" "GB" "GD" "GE" "GF" "GG" "GH" "GI" "GL" "GM" "GN" "GP" "GQ" "GR" "GS" "GT"
    "GU" "GW" "GY" "HK" "HM" "HN" "HR" "HT" "HU" "IC" "ID" "IE" "IL" "IM" "IN" "IO"
    "IQ" "IR" "IS" "IT" "JE" "JM" "JO" "JP" "KE" "KG" "KH" "KI" "KM" "KN" "KP" "KR"
    "KW" "KY" "KZ" "LA" "LB" "LC" "LI" "LK" "LR" "LS" "LT" "LU" "LV" "LY" "MA" "MC"
    "MD" "ME" "MF" "MG" "MH" "MK" "ML" "MM" "MN" "MO" "MP" "MQ" "MR" "MS" "MT" "MU"
    "MV" "MW" "MX" "MY" "MZ" "NA" "NC" "NE" "NF" "NG" "NI" "NL" "NO" "NP" "NR" "NU"
    "NZ" "OM" "PA" "PE" "PF" "PG" "PH" "PK" "PL" "PM" "PN" "PR" "PS" "PT" "PW" "PY"
    "QA" "RE" "RO" "RS" "RU" "RW" "SA" "SB" "SC" "SD" "SE" "SG" "SH" "SI" "SJ" "SK"
    "SL" "SM" "SN" "SO" "SR" "SS" "ST" "SV" "SX" "SY" "SZ" "TA" "TC" "TD" "TF" "TG"
    "TH" "TJ" "TK" "TL" "TM" "TN" "TO" "TR" "TT" "TV" "TW" "TZ" "UA" "UG" "UM" "US"
    "UY" "UZ" "VA" "VC" "VE" "VG" "VI" "VN" "VU" "WF" "WS" "XK" "YE" "YT" "ZA" "ZM"
    "ZW";
// The 1 taken off is the string's terminating NUL: 515 bytes hold 514 letters, or 257 pairs.
const int kNumFlagPairs = (sizeof(kFlagLetterPairs) - 1) / 2;

}  // namespace emoji_tables

namespace {

constexpr int32_t kRegionalIndicatorA = 0x1F1E6;
constexpr int32_t kRegionalIndicatorZ = 0x1F1FF;

bool InSortedTable(const int32_t* table, int size, int32_t c) {
  const int32_t* end = table + size;
  const int32_t* it = std::lower_bound(table, end, c);
  // lower_bound returns end when c is above all entries, so that test must come before the read.
  return it != end && *it == c;
}

bool IsSkinTone(int32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool IsRegionalIndicator(int32_t c) {
  return c >= kRegionalIndicatorA && c <= kRegionalIndicatorZ;
}

std::vector<int32_t> Decode(std::string_view text) {
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(text, &codepoints);
  return codepoints;
}

}  // namespace

bool IsEmojiCodepoint(int32_t c) {
  // Most text lies below the table's first entry: no search for it.
  if (c < emoji_tables::kEmojiCodepoints[0]) return false;
  // The whole block counts without a search, so table entries are needed only for code points
  // outside it.
  return (c >= 0x1F000 && c <= 0x1FFFF) ||
         InSortedTable(emoji_tables::kEmojiCodepoints, emoji_tables::kNumEmojiCodepoints, c);
}

bool IsEmojiModifierBase(int32_t c) {
  return InSortedTable(emoji_tables::kModifierBases, emoji_tables::kNumModifierBases, c);
}

bool IsEmojiFlagPair(int32_t a, int32_t b) {
  // Must come before the conversion below: only for indicators does the offset stay within 0 to 25
  // and give a letter from A to Z.
  if (!IsRegionalIndicator(a) || !IsRegionalIndicator(b)) return false;
  // For example, U+1F1FA and U+1F1F8 have offsets 20 and 18 and give the key "US".
  const char key[2] = {static_cast<char>('A' + (a - kRegionalIndicatorA)),
                       static_cast<char>('A' + (b - kRegionalIndicatorA))};
  int lo = 0;
  int hi = emoji_tables::kNumFlagPairs;
  // Narrows [lo, hi) until lo is the first pair not below the key. For "ZZ", which sorts after the
  // last pair "ZW", lo ends at 257, so the return checks the bound before it reads the table.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (std::memcmp(emoji_tables::kFlagLetterPairs + 2 * mid, key, 2) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < emoji_tables::kNumFlagPairs &&
         std::memcmp(emoji_tables::kFlagLetterPairs + 2 * lo, key, 2) == 0;
}

bool IsEmojiComponent(int32_t c) {
  return c == 0x20E0 || c == kCombiningEnclosingKeycap || c == kVariationSelector15 ||
         c == kVariationSelector16 || IsSkinTone(c);
}

bool IsEmojiBase(int32_t c) {
  // Skin tones and regional indicators lie within U+1F000..U+1FFFF and would pass the first test;
  // the other two keep them from counting as an emoji on their own.
  return IsEmojiCodepoint(c) && !IsEmojiComponent(c) && !IsRegionalIndicator(c);
}

bool StartsWithEmoji(const std::vector<int32_t>& codepoints) {
  if (codepoints.empty()) return false;
  // The second code point is tested because a keycap begins with a plain digit, # or *: in [1,
  // U+20E3] only the second is in the table. It also means a letter followed by an emoji passes.
  return IsEmojiCodepoint(codepoints[0]) ||
         (codepoints.size() >= 2 && IsEmojiCodepoint(codepoints[1]));
}

bool IsKeycapSequence(const std::vector<int32_t>& codepoints) {
  const size_t n = codepoints.size();
  if (n != 2 && n != 3) return false;
  const int32_t k = codepoints[0];
  if (!((k >= '0' && k <= '9') || k == '#' || k == '*')) return false;
  if (n == 3 && codepoints[1] != kVariationSelector16) return false;
  // The last position is 1 in the short form and 2 in the form with U+FE0F, so one test serves
  // both.
  return codepoints[n - 1] == kCombiningEnclosingKeycap;
}

bool IsEmojiElement(const std::vector<int32_t>& codepoints, int from, int to) {
  // Guards the pointer below. An empty range passes here and is turned down by the switch's
  // default.
  if (from < 0 || to > static_cast<int>(codepoints.size()) || from > to) return false;
  const int32_t* c = codepoints.data() + from;
  switch (to - from) {
    case 1:
      return IsEmojiBase(c[0]);
    case 2:
      // U+FE0E is not accepted after a base here, so a joined sequence cannot contain it;
      // IsEmojiSequence allows it only after a single base that is the whole text.
      return (IsEmojiBase(c[0]) && c[1] == kVariationSelector16) ||
             (IsEmojiModifierBase(c[0]) && IsSkinTone(c[1]));
    case 3:
      return IsEmojiModifierBase(c[0]) && c[1] == kVariationSelector16 && IsSkinTone(c[2]);
    default:
      return false;
  }
}

bool IsEmoji(std::string_view text) { return StartsWithEmoji(Decode(text)); }

bool IsEmojiSequence(std::string_view text) {
  const std::vector<int32_t> c = Decode(text);
  // Keycaps survive this early exit, since their second code point, U+20E3 or U+FE0F, is in the
  // emoji table.
  if (!StartsWithEmoji(c)) return false;
  if (IsKeycapSequence(c)) return true;
  const int n = static_cast<int>(c.size());
  if (n == 2) {
    // Flags need their own test: a regional indicator is not a base, so the element loop would
    // reject the pair.
    if (IsEmojiFlagPair(c[0], c[1])) return true;
    if (IsEmojiBase(c[0]) && c[1] == kVariationSelector15) return true;
  }
  if (n == 1) return IsEmojiBase(c[0]);
  // Elements joined by zero-width joiners; an empty element (a leading,
  // doubled or trailing joiner) fails.
  int from = 0;
  // i runs up to n so that the last element, which no joiner follows, is checked too. With [man,
  // joiner, woman] the ranges are [0, 1) and [2, 3). With [man, joiner] the second range is [2,
  // 2), which is empty and fails.
  for (int i = 0; i <= n; ++i) {
    if (i == n || c[i] == kZeroWidthJoiner) {
      if (!IsEmojiElement(c, from, i)) return false;
      from = i + 1;
    }
  }
  return true;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
