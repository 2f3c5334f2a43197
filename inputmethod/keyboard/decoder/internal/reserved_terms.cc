/*
 * Keeps the reserved strings in one array whose index is the id, so its order must follow the id
 * constants in the header. The lookup scans the four entries and returns the first ordinary id as
 * its "not found" value.
 */
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"

#include "base/logging.h"

namespace keyboard {
namespace lm {
namespace {

// Indexed by id.
constexpr std::string_view kReservedTerms[] = {
    kSentenceStartTerm, kSentenceEndTerm, kUnknownTerm, kNoTerm};

}  // namespace

bool IsReservedTerm(std::string_view term) {
  return ReservedTermId(term) != kFirstOrdinaryTermId;
}

int ReservedTermId(std::string_view term) {
  for (int id = 0; id < kFirstOrdinaryTermId; ++id) {
    if (term == kReservedTerms[id]) return id;
  }
  return kFirstOrdinaryTermId;
}

std::string ReservedTermString(int id) {
  if (id < 0 || id >= kFirstOrdinaryTermId) {
    LOG(ERROR) << "Not a reserved termid: " << id;
    return std::string();
  }
  return std::string(kReservedTerms[id]);
}

}  // namespace lm
}  // namespace keyboard
