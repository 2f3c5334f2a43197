// Error codes of the personal language model, reported as samples of the
// DYNAMIC_LM_ERROR_CODE integer histogram.
#ifndef INPUTMETHOD_KEYBOARD_LM_TRIEMAP_ERROR_CODES_H_
#define INPUTMETHOD_KEYBOARD_LM_TRIEMAP_ERROR_CODES_H_

namespace keyboard {
namespace lm {
namespace triemap {

enum DynamicLmErrorCode {
  kErrorCorruptionRecovery = 2,
  kErrorChecksumMismatch = 3,
  kErrorWordTooLong = 4,
  kErrorRemovedNonWord = 5,
  kErrorLexiconValueOutOfRange = 6,
  kErrorLexiconTooDeep = 7,
  kErrorLexiconTooManyEntries = 8,
  kErrorWordTableValueOutOfRange = 9,
  kErrorWordTableWordTooLong = 10,
  kErrorRemovalTooDeep = 11,
  kErrorStoreTooDeep = 12,
  kErrorRemovalTooManyEntries = 13,
  kErrorStoreTooManyEntries = 14,
  kErrorStoreInvalidTermId = 15,
  kErrorStoreInvalidCount = 16,
};

// Records one error code with the process's metrics manager.
void RecordDynamicLmError(DynamicLmErrorCode code);

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_TRIEMAP_ERROR_CODES_H_
