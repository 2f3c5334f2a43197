/*
 * Builds one Hangul syllable at a time from single jamo, compatibility letters or precomposed
 * syllables, and gives the result as a packed token id or as text. Add classifies each input and
 * passes it to a Try method, which fills or combines a slot or refuses; on refusal the state is
 * cleared and the input starts a new syllable. A consonant typed as a final is also kept as
 * pending, so a following vowel can take it over as its leading consonant. Ids and texts are
 * derived from the same l, v, t and literal values.
 */
#include "quorra/engine/hmm/internal/storage/hangul_composer.h"

#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"

namespace quorra {
namespace engine {
namespace hmm {

// A plain int that Add reads on each call; a final above it is turned into an archaic literal.
int kHangulMaxTrailingIndex = 27;

namespace {

// Indices start at 1 and 0 means an empty slot. The code point is the index plus 0x10FF for
// leading consonants, 0x1160 for vowels and 0x11A7 for finals.
constexpr int kMaxLeading = 19;
constexpr int kMaxVowel = 21;
constexpr int kMaxTrailing = 27;
constexpr int kSilentLeading = 12;  // U+110B
constexpr int kDefaultVowel = 19;   // U+1173

// Compatibility consonants U+3131..U+314E as leading and trailing indices.
constexpr uint8_t kCompatLeading[30] = {1, 2,  0,  3,  0,  0,  4,  5,  6,  0,
                                        0, 0,  0,  0,  0,  0,  7,  8,  9,  0,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// A 0 in either table means the letter cannot stand in that position: U+3133 is a final only (0
// and 3), U+3138 a leading consonant only (5 and 0). No letter has 0 in both.
constexpr uint8_t kCompatTrailing[30] = {1,  2,  3,  4,  5,  6,  7,  0,  8,  9,
                                         10, 11, 12, 13, 14, 15, 16, 17, 0,  18,
                                         19, 20, 21, 22, 0,  23, 24, 25, 26, 27};
// Compatibility jamo of the display rendering.
constexpr uint16_t kLeadingCompat[kMaxLeading] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// The reverse of kCompatTrailing, indexed by the final minus 1.
constexpr uint16_t kTrailingCompat[kMaxTrailing] = {
    0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
    0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144,
    0x3145, 0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// Archaic literals with a display form.
struct ArchaicForm {
  uint16_t from;
  uint16_t to;
};
// Entries with equal sides are shown as the jamo itself. A literal missing from this list has an
// empty display text.
constexpr ArchaicForm kArchaicDisplay[] = {
    {0x111A, 0x3140}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x317F}, {0x114C, 0x3181},
    {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1154}, {0x1155, 0x1155}, {0x1159, 0x3186},
    {0x115D, 0x3136}, {0x1183, 0x1183}, {0x1194, 0x318C}, {0x119E, 0x318D}, {0x11EB, 0x317F},
    {0x11F0, 0x3181}, {0x11F9, 0x3186}, {0x11CE, 0x316A}};

void Append(std::string* out, int codepoint) { *out += CodepointToUtf8(codepoint); }

void AppendLeadingDecomposed(int l, std::string* out) {
  // Decoded ids have 5-bit fields, so values up to 31 can arrive here; those without a letter
  // write nothing.
  if (l < 1 || l > kMaxLeading) return;
  switch (l) {
    // Doubled consonants are written as two basic ones, so index 2 gives U+1100 twice and not
    // U+1101.
    case 2: Append(out, 0x1100); Append(out, 0x1100); return;
    case 5: Append(out, 0x1103); Append(out, 0x1103); return;
    case 9: Append(out, 0x1107); Append(out, 0x1107); return;
    case 11: Append(out, 0x1109); Append(out, 0x1109); return;
    case 14: Append(out, 0x110C); Append(out, 0x110C); return;
    default: Append(out, 0x10FF + l);
  }
}

void AppendVowelDecomposed(int v, std::string* out) {
  if (v < 1 || v > kMaxVowel) return;
  switch (v) {
    case 10: Append(out, 0x1169); Append(out, 0x1161); return;
    case 11: Append(out, 0x1169); Append(out, 0x1162); return;
    case 12: Append(out, 0x1169); Append(out, 0x1175); return;
    case 15: Append(out, 0x116E); Append(out, 0x1165); return;
    case 16: Append(out, 0x116E); Append(out, 0x1166); return;
    case 17: Append(out, 0x116E); Append(out, 0x1175); return;
    case 20: Append(out, 0x1173); Append(out, 0x1175); return;
    default: Append(out, 0x1160 + v);
  }
}

// Trailing compounds as two basic finals (second of each pair; 0 = single).
int TrailingSecond(int t, int* first) {
  switch (t) {
    case 2: *first = 0x11A8; return 0x11A8;
    case 3: *first = 0x11A8; return 0x11BA;
    case 5: *first = 0x11AB; return 0x11BD;
    case 6: *first = 0x11AB; return 0x11C2;
    case 9: *first = 0x11AF; return 0x11A8;
    case 10: *first = 0x11AF; return 0x11B7;
    case 11: *first = 0x11AF; return 0x11B8;
    case 12: *first = 0x11AF; return 0x11BA;
    case 13: *first = 0x11AF; return 0x11C0;
    case 14: *first = 0x11AF; return 0x11C1;
    case 15: *first = 0x11AF; return 0x11C2;
    case 18: *first = 0x11B8; return 0x11BA;
    case 20: *first = 0x11BA; return 0x11BA;
    default: return 0;
  }
}

// Archaic finals above 27 name code points up to U+11FF.
constexpr int kMaxCombinedTrailing = 0x11FF - 0x11A7;

bool ValidTrailing(int t) { return t >= 1 && t <= kMaxCombinedTrailing; }

void AppendTrailingDecomposed(int t, std::string* out) {
  if (!ValidTrailing(t)) return;
  int first = 0;
  const int second = TrailingSecond(t, &first);
  if (second != 0) {
    Append(out, first);
    Append(out, second);
  } else {
    Append(out, 0x11A7 + t);
  }
}

bool TrailingIsCompound(int t) {
  int first = 0;
  return TrailingSecond(t, &first) != 0;
}

bool IsPrecomposed(int32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

}  // namespace

// The tables are kept by pointer and must outlive the composer. Combine indexes them as 0 for
// leading consonants, 1 for vowels and 2 for finals; with a null pointer nothing combines.
HangulComposer::HangulComposer(const HangulCombinationTable* tables, int category, int mode)
    : tables_(tables), category_(category), mode_(mode) {}

// Drops the syllable together with its edges, so callers that still need a value must copy it
// first, as AddVowel does.
void HangulComposer::Clear() {
  l_ = v_ = t_ = 0;
  pending_ = 0;
  literal_ = 0;
  literal_final_ = false;
  last_kind_ = kNone;
  edges_.clear();
  pending_edges_.clear();
}

int HangulComposer::Classify(absl::string_view text, int32_t* codepoint) {
  *codepoint = 0;
  if (text.empty()) return kNone;
  int32_t c = 0;
  const int n = utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()));
  // The text must be exactly one code point; a longer string has no class, even if it begins with
  // a jamo.
  if (n <= 0 || static_cast<size_t>(n) != text.size()) return kNone;
  if (c == utf8::kReplacementChar) return kNone;
  *codepoint = c;
  if (c >= 0x3131 && c <= 0x314E) return kCompatConsonant;
  if (c >= 0x314F && c <= 0x3163) return kCompatVowel;
  if ((c >= 0x1100 && c <= 0x1112) || c == 0x115F) return kLeading;
  if ((c >= 0x1161 && c <= 0x1175) || c == 0x1160) return kVowel;
  if (c >= 0x11A8 && c <= 0x11C2) return kTrailing;
  // Must come after the narrower ranges: it takes what they leave of the jamo block, which is the
  // archaic letters.
  if (c >= 0x1100 && c <= 0x11FF) return kLiteral;
  return kNone;
}

bool HangulComposer::Combine(int table, int first, int second, int* out) const {
  if (tables_ == nullptr) return false;
  const auto& map = tables_[table];
  auto it = map.find({static_cast<uint16_t>(first), static_cast<uint16_t>(second)});
  if (it == map.end()) return false;
  // Indices live in 5-bit fields; a final above 27 becomes an archaic
  // literal, which must still be a jamo.
  const int limit = table == 2 ? kMaxCombinedTrailing : 31;
  if (it->second < 1 || it->second > limit) return false;
  *out = it->second;
  return true;
}

// A false result leaves the state unchanged, so the caller can clear and try again. An empty slot
// is filled even when a vowel is already there; a filled one combines only directly after another
// leading consonant.
bool HangulComposer::TryLeading(int i) {
  if (literal_ != 0) return false;
  if (i == 0) return true;  // the filler U+115F
  if (l_ == 0) {
    l_ = i;
    last_kind_ = kLeading;
    return true;
  }
  int combined = 0;
  if (last_kind_ == kLeading && Combine(0, l_, i, &combined)) {
    l_ = combined;
    return true;
  }
  return false;
}

bool HangulComposer::TryVowel(int i) {
  if (literal_ != 0) return false;
  if (i == 0) return true;  // the filler U+1160
  if (v_ == 0) {
    v_ = i;
    last_kind_ = kVowel;
    return true;
  }
  int combined = 0;
  if (last_kind_ == kVowel && Combine(1, v_, i, &combined)) {
    v_ = combined;
    return true;
  }
  return false;
}

bool HangulComposer::TryTrailing(int i) {
  if (literal_ != 0) return false;
  // Unlike the other two slots, finals have no filler, so 0 is refused.
  if (i == 0) return false;
  if (t_ == 0) {
    t_ = i;
    last_kind_ = kTrailing;
    return true;
  }
  int combined = 0;
  // kLiteral is accepted because JoinLiteral has just moved an archaic final into t_ and left that
  // kind behind.
  if ((last_kind_ == kTrailing || last_kind_ == kLiteral) && Combine(2, t_, i, &combined)) {
    t_ = combined;
    last_kind_ = kTrailing;
    return true;
  }
  return false;
}

// Returns true when the consonant became pending. After l = 1 and v = 1, U+3131 sets t_ = 1 and
// pending_ = 1. If U+3145 follows and the table joins 1 and 19 into 3, then t_ is the compound 3
// and pending_ becomes 10, so a vowel would take just the second consonant along.
bool HangulComposer::AddCompatConsonant(int32_t c, const HangulEdge& edge) {
  const int lead = kCompatLeading[c - 0x3131];
  const int trail = kCompatTrailing[c - 0x3131];
  if (l_ != 0 && v_ != 0) {
    const bool was_empty = t_ == 0;
    if (trail != 0 && TryTrailing(trail)) {
      if ((was_empty || TrailingIsCompound(t_)) && lead != 0) {
        // A new pending consonant starts its own edge list.
        pending_ = lead;
        pending_edges_.clear();
        return true;
      }
      return false;
    }
  } else if (l_ != 0) {
    if (t_ == 0 && lead != 0 && TryLeading(lead)) return false;
  } else {
    if (lead != 0 && TryLeading(lead)) return false;
  }
  Clear();
  // The leading position is preferred for a fresh start. A letter such as U+3133, which has no
  // leading index, becomes a lone final.
  if (lead == 0 || !TryLeading(lead)) TryTrailing(trail);
  return false;
}

void HangulComposer::AddVowel(int i) {
  // The pending consonant leaves the old syllable and opens a new one. With l = 1, v = 1, t = 1
  // and pending 1, vowel 5 gives l = 1, v = 5 and no final.
  if (pending_ != 0) {
    const int pending = pending_;
    // Copied before Clear empties the list. Add appends the vowel's edge later, so the new
    // syllable holds the consonant's edge and then the vowel's.
    const HangulEdge first = pending_edges_.empty() ? HangulEdge() : pending_edges_.front();
    const bool has_edge = !pending_edges_.empty();
    Clear();
    l_ = pending;
    last_kind_ = kLeading;
    if (has_edge) edges_.push_back(first);
    TryVowel(i);
    return;
  }
  if (!TryVowel(i)) {
    Clear();
    TryVowel(i);
  }
  // In mode 1 a vowel without a consonant gets the silent one: U+1161 alone gives l = 12, v = 1,
  // the syllable U+C544. The filler leaves v_ at 0 and gets none.
  if (mode_ == 1 && l_ == 0 && v_ != 0) l_ = kSilentLeading;
}

// Turns a literal back into a final so that it can combine again: U+11EB becomes t = 0x44.
// Literals below U+11A8 are refused with the state unchanged. l_ and v_ are still there if the
// literal arose from a final.
bool HangulComposer::JoinLiteral() {
  const int codepoint = literal_ + 0x10FF;
  const int t = codepoint - 0x11A7;
  if (!ValidTrailing(t)) return false;
  t_ = t;
  literal_ = 0;
  literal_final_ = false;
  last_kind_ = kLiteral;
  return true;
}

void HangulComposer::AddTrailingInput(int i) {
  if (literal_ != 0) {
    if (JoinLiteral() && TryTrailing(i)) return;
    // Also discards a final that was joined but did not combine with the new one.
    Clear();
  }
  if (!TryTrailing(i)) {
    Clear();
    TryTrailing(i);
  }
}

void HangulComposer::SetLiteral(int32_t codepoint, bool final_literal) {
  // A literal that grew out of a final keeps l_ and v_, which JoinLiteral relies on; one typed
  // directly replaces everything.
  if (!final_literal) Clear();
  literal_ = codepoint - 0x10FF;
  literal_final_ = final_literal;
  last_kind_ = kLiteral;
}

void HangulComposer::Add(absl::string_view text, const HangulEdge& edge) {
  int32_t c = 0;
  bool recorded = false;
  int32_t syllable = 0;
  if (!text.empty()) {
    int n = utf8::DecodeRuneN(&syllable, text.data(), static_cast<int>(text.size()));
    if (static_cast<size_t>(n) != text.size() || !IsPrecomposed(syllable)) syllable = 0;
  }
  if (syllable != 0) {
    Clear();
    // Each leading consonant covers 21 * 28 = 588 syllables and each vowel 28. U+D55C gives s =
    // 10588, so l = 18 + 1 = 19, v = 4 / 28 + 1 = 1 and t = 4.
    const int s = syllable - 0xAC00;
    l_ = s / 588 + 1;
    v_ = (s % 588) / 28 + 1;
    t_ = s % 28;
    last_kind_ = t_ != 0 ? kTrailing : kVowel;
  } else {
    switch (Classify(text, &c)) {
      case kCompatConsonant:
        recorded = AddCompatConsonant(c, edge);
        break;
      case kLeading: {
        const int i = c == 0x115F ? 0 : c - 0x10FF;
        if (!TryLeading(i)) {
          Clear();
          TryLeading(i);
        }
        break;
      }
      case kTrailing:
        AddTrailingInput(c - 0x11A7);
        break;
      case kVowel:
        AddVowel(c == 0x1160 ? 0 : c - 0x1160);
        break;
      case kLiteral:
        SetLiteral(c, false);
        break;
      default:
        return;  // compatibility vowels and anything else change nothing
    }
  }
  // Input that did not set a new pending consonant ends the old one, so the final of a precomposed
  // syllable does not move to a following vowel.
  if (!recorded) {
    pending_ = 0;
    pending_edges_.clear();
  }
  // Only a table combination gets this far. The value moves from t_ to literal_ because an id has
  // 5 bits for a final; index 0x44 becomes the literal U+11EB.
  if (t_ > kHangulMaxTrailingIndex) {
    const int codepoint = 0x11A7 + t_;
    t_ = 0;
    int32_t unused;
    if (Classify(CodepointToUtf8(codepoint), &unused) == kLiteral) SetLiteral(codepoint, true);
  }
  // Comes after the slots are updated, since a Clear on the way would have removed this edge too.
  edges_.push_back(edge);
  if (pending_ != 0) pending_edges_.push_back(edge);
}

// Bit 0 marks a literal, stored from bit 1 up; otherwise t starts at bit 1, v at bit 6 and l at
// bit 11. l = 19, v = 1, t = 4 gives 38912 + 64 + 8 = 38984. A nonzero literal wins, and l, v and
// t are then left out.
uint32_t HangulComposer::EncodeValue(const HangulJamo& jamo) {
  if (jamo.literal != 0) return (1u | (static_cast<uint32_t>(jamo.literal & 0xFFFF) << 1));
  return (static_cast<uint32_t>(jamo.t & 0x1F) << 1) | (static_cast<uint32_t>(jamo.v & 0x1F) << 6) |
         (static_cast<uint32_t>(jamo.l & 0x1F) << 11);
}

HangulJamo HangulComposer::Decode(uint32_t id) {
  HangulJamo jamo;
  if (id & 1u) {
    jamo.literal = (id >> 1) & 0xFFFF;
  } else {
    jamo.t = (id >> 1) & 0x1F;
    jamo.v = (id >> 6) & 0x1F;
    jamo.l = (id >> 11) & 0x1F;
  }
  return jamo;
}

uint32_t HangulComposer::PendingConsonantToken(int pending, int category) {
  // Puts the consonant at the same bits as EncodeValue does for l, so Decode reads it back as a
  // syllable with just a leading consonant.
  return (static_cast<uint32_t>(pending & 0x1F) << 11) | kInitialTokenBit | CategoryBits(category);
}

uint32_t HangulComposer::GetTokenId() const {
  HangulJamo jamo;
  jamo.l = l_;
  jamo.v = v_;
  jamo.t = t_;
  jamo.literal = literal_;
  // A final is not required for a complete token, but a literal rules it out even when l_ and v_
  // are still set.
  const bool complete = literal_ == 0 && l_ != 0 && v_ != 0;
  return EncodeValue(jamo) | (complete ? kCompleteTokenBit : kInitialTokenBit) |
         CategoryBits(category_);
}

std::string HangulComposer::ConjoiningText(const HangulJamo& jamo) {
  std::string out;
  if (jamo.literal != 0) {
    const int c = jamo.literal + 0x10FF;
    if (c >= 0x1100 && c <= 0x11FF) Append(&out, c);
    return out;
  }
  const bool l = jamo.l != 0;
  const bool v = jamo.v != 0;
  const bool t = jamo.t != 0;
  // Covers L, V or T alone, LV, LVT and the empty jamo. The other two branches put a filler in the
  // missing slot so that the final still belongs to one syllable, and they write compounds
  // unsplit.
  if ((l && (v || !t)) || (!l && (!v || !t))) {
    AppendLeadingDecomposed(jamo.l, &out);
    AppendVowelDecomposed(jamo.v, &out);
    AppendTrailingDecomposed(jamo.t, &out);
  } else if (l) {  // L and T without V
    if (jamo.l <= kMaxLeading) Append(&out, 0x10FF + jamo.l);
    Append(&out, 0x1160);
    if (ValidTrailing(jamo.t)) Append(&out, 0x11A7 + jamo.t);
  } else {  // V and T without L
    Append(&out, 0x115F);
    if (jamo.v <= kMaxVowel) Append(&out, 0x1160 + jamo.v);
    if (ValidTrailing(jamo.t)) Append(&out, 0x11A7 + jamo.t);
  }
  return out;
}

std::string HangulComposer::DisplayText(const HangulJamo& jamo) {
  std::string out;
  if (jamo.literal != 0) {
    const int c = jamo.literal + 0x10FF;
    for (const ArchaicForm& form : kArchaicDisplay) {
      if (form.from == c) Append(&out, form.to);
    }
    return out;
  }
  const bool l_ok = jamo.l >= 1 && jamo.l <= kMaxLeading;
  const bool v_ok = jamo.v >= 1 && jamo.v <= kMaxVowel;
  if (l_ok && v_ok && jamo.t >= 0 && jamo.t <= kMaxTrailing) {
    // The reverse of the split in Add: l = 19, v = 1, t = 4 gives 18 * 588 + 0 + 4 = 10588, which
    // is U+D55C.
    Append(&out, 0xAC00 + (jamo.l - 1) * 588 + (jamo.v - 1) * 28 + jamo.t);
    return out;
  }
  // L with T or V with T has no precomposed form, so it is shown with fillers.
  if (((jamo.l != 0) != (jamo.v != 0)) && jamo.t != 0) return ConjoiningText(jamo);
  if (l_ok) Append(&out, kLeadingCompat[jamo.l - 1]);
  // Compatibility vowels run in index order, so 1 to 21 map straight to U+314F to U+3163.
  if (v_ok) Append(&out, 0x314F + jamo.v - 1);
  if (jamo.t >= 1 && jamo.t <= kMaxTrailing) Append(&out, kTrailingCompat[jamo.t - 1]);
  return out;
}

std::string HangulComposer::GetTokenText() const {
  HangulJamo jamo;
  jamo.l = l_;
  jamo.v = v_;
  jamo.t = t_;
  jamo.literal = literal_;
  return " " + ConjoiningText(jamo);
}

void AddDefaultVowelToToken(TokenInfo* token) {
  if (token == nullptr) return;
  HangulJamo jamo = HangulComposer::Decode(token->id);
  // The literal has to be cleared, as EncodeValue would otherwise ignore the vowel. A vowel
  // already in the token is replaced.
  jamo.literal = 0;
  jamo.v = kDefaultVowel;
  // Bits outside kTokenValueMask are carried over unchanged.
  token->id = (token->id & ~kTokenValueMask) | HangulComposer::EncodeValue(jamo);
  token->text = " " + HangulComposer::ConjoiningText(jamo);
}

void RemoveDefaultVowelFromToken(const std::string& original_text, TokenInfo* token) {
  if (token == nullptr) return;
  // `original_text` needs the leading space that token texts carry. A token with a final after the
  // vowel does not match and stays as it is.
  if (token->text != original_text + CodepointToUtf8(0x1173)) return;
  HangulJamo jamo = HangulComposer::Decode(token->id);
  jamo.literal = 0;
  jamo.v = 0;
  token->id = (token->id & ~kTokenValueMask) | HangulComposer::EncodeValue(jamo);
  token->text = " " + HangulComposer::ConjoiningText(jamo);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
