#include "inputmethod/keyboard/decoder/runtime/caser.h"

#include <algorithm>
#include <bitset>

#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/caser_tables.h"
#include "util/utf8/internal/unicode_data.h"

namespace keyboard {
namespace decoder {

// Output of a case mapping, gathered on the stack: most texts are words.
class CaseWriter {
 public:
  // Flushes as soon as the longest encoding might not fit, even for ASCII, so the branches below
  // need no check of their own. In the two-byte branch U+0130 gives 0xC0 | 4 = 0xC4 and 0x80 |
  // 0x30 = 0xB0.
  void Put(int32_t c) {
    if (size_ + utf8::kMaxBytesPerChar > kCapacity) Flush();
    if (c >= 0 && c < 0x80) {
      buffer_[size_++] = static_cast<char>(c);
    } else if (c >= 0x80 && c < 0x800) {
      buffer_[size_++] = static_cast<char>(0xC0 | (c >> 6));
      buffer_[size_++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      size_ += utf8::EncodeValidCodepoint(c, buffer_ + size_);
    }
  }
  // An empty out_ means nothing was flushed, so a short result is built straight from the buffer.
  // Otherwise the tail must be flushed before out_ is moved away, so a writer can be finished only
  // once.
  std::string Finish() {
    if (out_.empty()) return std::string(buffer_, size_);
    Flush();
    return std::move(out_);
  }

 private:
  static constexpr size_t kCapacity = 128;
  void Flush() {
    out_.append(buffer_, size_);
    size_ = 0;
  }

  char buffer_[kCapacity];
  size_t size_ = 0;
  std::string out_;
};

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

void Append(int32_t codepoint, CaseWriter* out) { out->Put(codepoint); }

void AppendSequence(const int32_t (&sequence)[3], CaseWriter* out) {
  for (int32_t c : sequence) {
    // Zero ends a sequence shorter than three; a full one, like the "FFI" of U+FB03, ends at the
    // array bound.
    if (c == 0) break;
    Append(c, out);
  }
}

// Which code points below U+2000 have an entry (all others lie in
// U+FB00..U+FB17): one bit test instead of a search for most letters.
const std::bitset<0x2000>& LowSpecials() {
  // Built on the first call, which C++ makes thread-safe, and never deleted, so it stays usable
  // during program exit.
  static const std::bitset<0x2000>* bits = [] {
    auto* b = new std::bitset<0x2000>;
    for (int i = 0; i < caser_tables::kSpecialCasingSize; ++i) {
      const int32_t c = caser_tables::kSpecialCasing[i].codepoint;
      if (c < 0x2000) b->set(c);
    }
    return b;
  }();
  return *bits;
}

const SpecialCasing* FindSpecial(int32_t codepoint) {
  if (codepoint < 0x2000) {
    // The sign is tested first because bitset::test throws on an index out of range.
    if (codepoint < 0 || !LowSpecials().test(codepoint)) return nullptr;
  } else if (codepoint < 0xFB00 || codepoint > 0xFB17) {
    return nullptr;
  }
  const SpecialCasing* end = caser_tables::kSpecialCasing + caser_tables::kSpecialCasingSize;
  // The search relies on the table being in ascending code point order.
  const SpecialCasing* it =
      std::lower_bound(caser_tables::kSpecialCasing, end, codepoint,
                       [](const SpecialCasing& entry, int32_t c) { return entry.codepoint < c; });
  return it != end && it->codepoint == codepoint ? it : nullptr;
}

bool InSortedSet(const int32_t* set, int size, int32_t codepoint) {
  return std::binary_search(set, set + size, codepoint);
}

// Decodes one character at text[offset] (one U+FFFD per bad byte) and
// returns its length.
int DecodeAt(std::string_view text, size_t offset, int32_t* c) {
  // The caller must keep offset below text.size(). The returned length is at least 1, so loops
  // that add it always advance.
  const unsigned char lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  // Two-byte characters (Latin, Greek, Cyrillic, ...) without the general
  // decoder.
  if (lead >= 0xC2 && lead <= 0xDF && offset + 1 < text.size()) {
    // 0xCE 0xA3 gives (0x0E << 6) | 0x23 = 0x3A3. Leads 0xC0 and 0xC1 could only begin overlong
    // forms and go to the general decoder.
    const unsigned char next = static_cast<unsigned char>(text[offset + 1]);
    if ((next & 0xC0) == 0x80) {
      *c = ((lead & 0x1F) << 6) | (next & 0x3F);
      return 2;
    }
  }
  const int length =
      utf8::DecodeRuneN(c, text.data() + offset, static_cast<int>(text.size() - offset));
  return length > 0 ? length : 1;
}

// Whether `target` follows the code point that ends at `offset`, with only
// code points of the other non-zero combining classes between.
bool FollowedBy(std::string_view text, size_t offset, bool (*target)(int32_t)) {
  while (offset < text.size()) {
    int32_t c;
    offset += DecodeAt(text, offset, &c);
    // The target is tested before the class, since it may be a combining mark itself.
    if (target(c)) return true;
    if (!BaseCaser::IsOtherCombining(c)) return false;
  }
  return false;
}

// Whether a capital I comes before the code point at `offset`, with only
// code points of the other non-zero combining classes between.
bool PrecededByCapitalI(std::string_view text, size_t offset) {
  const char* begin = text.data();
  const char* end = begin + offset;
  while (end > begin) {
    const char* start = utf8::PrevCharStart(begin, end);
    int32_t c;
    // A sequence that does not end exactly here is a bad byte.
    if (DecodeAt(text, start - begin, &c) != end - start) return false;
    if (c == 0x49) return true;
    if (!BaseCaser::IsOtherCombining(c)) return false;
    end = start;
  }
  return false;
}

bool IsDotAbove(int32_t c) { return c == kCombiningDotAbove; }

}  // namespace

bool BaseCaser::IsCased(int32_t c) {
  if (c >= 0 && c < 0x80) {
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), while '@' and '[' become 0x60 and 0x7B,
    // just outside the range. Digits count as cased, so a digit after a sigma prevents the final
    // form.
    const int32_t folded = c | 0x20;
    return (folded >= 'a' && folded <= 'z') || (c >= '0' && c <= '9');
  }
  constexpr uint16_t kCasedBits =
      unicode_data::kLowerBit | unicode_data::kUpperBit | unicode_data::kTitleBit;
  if (unicode_data::Has(c, kCasedBits)) return true;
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
  // Only a capital sigma asks for its cased neighbours: the first and the
  // last cased code point answer for every position.
  size_t first_cased = std::string_view::npos;
  size_t last_cased = 0;
  // The two bytes are U+03A3. Without them the scan is skipped and both flags stay false, which
  // works because only the sigma branch of AppendLower reads them.
  if (text.find("\xCE\xA3") != std::string_view::npos) {
    for (size_t offset = 0; offset < text.size();) {
      int32_t c;
      const int length = DecodeAt(text, offset, &c);
      if (IsCased(c)) {
        if (first_cased == std::string_view::npos) first_cased = offset;
        last_cased = offset;
      }
      offset += length;
    }
  }
  CaseWriter out;
  Position at{text, 0, 0, 0, false, false};
  for (size_t offset = 0; offset < text.size(); offset += at.length) {
    at.offset = offset;
    at.length = DecodeAt(text, offset, &at.codepoint);
    // If nothing is cased, first_cased is npos and never below an offset. In "ΑΣ Β" the letters
    // start at 0, 2 and 5, so the sigma at 2 has cased letters on both sides and becomes σ despite
    // the space.
    at.cased_before = first_cased < offset;
    at.cased_after = first_cased != std::string_view::npos && last_cased > offset;
    AppendLower(at, &out);
  }
  return out.Finish();
}

std::string BaseCaser::ToUpper(std::string_view text) const {
  CaseWriter out;
  for (size_t offset = 0; offset < text.size();) {
    int32_t c;
    offset += DecodeAt(text, offset, &c);
    AppendUpper(c, &out);
  }
  return out.Finish();
}

// Only one code point goes through the writer. The bytes around it are copied from the source, so
// invalid ones survive here, while ToLower and ToUpper turn them into U+FFFD.
std::string BaseCaser::Capitalize(std::string_view text) const {
  for (size_t offset = 0; offset < text.size();) {
    int32_t c;
    const int length = DecodeAt(text, offset, &c);
    if (IsCased(c)) {
      CaseWriter title;
      AppendTitle(c, &title);
      std::string out(text.substr(0, offset));
      out.append(title.Finish());
      out.append(text.substr(offset + length));
      return out;
    }
    offset += length;
  }
  return std::string(text);
}

void BaseCaser::AppendLower(const Position& at, CaseWriter* out) const {
  const int32_t c = at.codepoint;
  if (c < 0x80) {
    out->Put(c >= 'A' && c <= 'Z' ? c + 32 : c);
  } else if (c == kCapitalSigma) {
    Append(at.cased_before && !at.cased_after ? kFinalSigma : kSmallSigma, out);
  } else if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->lower, out);
  } else {
    Append((c + unicode_data::Lookup(c).lower_delta), out);
  }
}

void BaseCaser::AppendUpper(int32_t c, CaseWriter* out) const {
  if (c < 0x80) {
    out->Put(c >= 'a' && c <= 'z' ? c - 32 : c);
  } else if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->upper, out);
  } else {
    Append((c + unicode_data::Lookup(c).upper_delta), out);
  }
}

// Title case is a mapping of its own: U+01C6 becomes U+01C5, not the upper-case U+01C4, and U+00DF
// becomes "Ss".
void BaseCaser::AppendTitle(int32_t c, CaseWriter* out) const {
  if (const SpecialCasing* special = FindSpecial(c)) {
    AppendSequence(special->title, out);
  } else {
    Append((c + unicode_data::Lookup(c).title_delta), out);
  }
}

void TurkishAzeriCaser::AppendLower(const Position& at, CaseWriter* out) const {
  const int32_t c = at.codepoint;
  // Caught before the base method, which would write i followed by U+0307.
  if (c == kCapitalIWithDot) {
    Append(kSmallI, out);
    return;
  }
  // The dot of an I written with a combining dot goes into the small i.
  if (c == kCombiningDotAbove && PrecededByCapitalI(at.text, at.offset)) return;
  if (c == kCapitalI) {
    Append(FollowedBy(at.text, at.offset + at.length, IsDotAbove) ? kSmallI : kDotlessI, out);
    return;
  }
  BaseCaser::AppendLower(at, out);
}

void TurkishAzeriCaser::AppendUpper(int32_t c, CaseWriter* out) const {
  if (c == kSmallI) {
    Append(kCapitalIWithDot, out);
  } else {
    BaseCaser::AppendUpper(c, out);
  }
}

void TurkishAzeriCaser::AppendTitle(int32_t c, CaseWriter* out) const {
  if (c == kSmallI) {
    Append(kCapitalIWithDot, out);
  } else {
    BaseCaser::AppendTitle(c, out);
  }
}

void LithuanianCaser::AppendLower(const Position& at, CaseWriter* out) const {
  const int32_t c = at.codepoint;
  switch (c) {
    case 0x49:
    case 0x4A:
    case 0x12E:
      // Keeps the dot of i and j when an accent above follows.
      Append((c + unicode_data::Lookup(c).lower_delta), out);
      // The dot goes right after the letter, ahead of the skipped marks: J, U+0316, U+0300 becomes
      // j, U+0307, U+0316, U+0300.
      if (FollowedBy(at.text, at.offset + at.length, IsCombiningAbove)) {
        Append(kCombiningDotAbove, out);
      }
      return;
    case 0xCC:
    case 0xCD:
    case 0x128:
      // These letters already contain their accent, so they are written out as i, dot and accent
      // without a look at what follows.
      Append(kSmallI, out);
      Append(kCombiningDotAbove, out);
      Append(c == 0xCC ? 0x300 : c == 0xCD ? 0x301 : 0x303, out);
      return;
    default:
      BaseCaser::AppendLower(at, out);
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
