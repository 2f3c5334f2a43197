/*
 * Adds a single sample to one integer histogram through the metrics singleton; the code's numeric
 * value is the sample recorded.
 */
#include "inputmethod/keyboard/lm/triemap/error_codes.h"

#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"

namespace keyboard {
namespace lm {
namespace triemap {

void RecordDynamicLmError(DynamicLmErrorCode code) {
  decoder::metrics::MetricsManager::GetInstance()->RecordIntegerHistogram(
      decoder::metrics::DYNAMIC_LM_ERROR_CODE, code);
}

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard
