// The four terms that every language model reserves, with their ids.
// Ordinary terms have ids from kFirstOrdinaryTermId on.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESERVED_TERMS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESERVED_TERMS_H_

#include <string>
#include <string_view>

namespace keyboard {
namespace lm {

inline constexpr int kSentenceStartTermId = 0;  // "<S>"
inline constexpr int kSentenceEndTermId = 1;    // "</S>"
inline constexpr int kUnknownTermId = 2;        // "<UNK>"
inline constexpr int kNoTermId = 3;             // "<NONE>"
inline constexpr int kFirstOrdinaryTermId = 4;

inline constexpr std::string_view kSentenceStartTerm = "<S>";
inline constexpr std::string_view kSentenceEndTerm = "</S>";
inline constexpr std::string_view kUnknownTerm = "<UNK>";
inline constexpr std::string_view kNoTerm = "<NONE>";

// True when `term` is exactly one of the reserved strings.
bool IsReservedTerm(std::string_view term);

// The id of a reserved string, kFirstOrdinaryTermId for any other string.
int ReservedTermId(std::string_view term);

// The string of a reserved id; any other id logs an error and gives "".
std::string ReservedTermString(int id);

}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESERVED_TERMS_H_
