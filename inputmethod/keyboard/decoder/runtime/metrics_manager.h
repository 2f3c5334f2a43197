// The process-wide collector of metric events.
//
//   MetricsManager::GetInstance()->RecordIntegerHistogram(
//       metrics::DYNAMIC_LM_ERROR_CODE, code);
//
// Events are kept in one MetricsInfo message while the manager is enabled,
// at most kMaxPendingEvents of them; a disabled manager (the state at
// creation) drops every event after taking its lock. Safe from any thread.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_METRICS_MANAGER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_METRICS_MANAGER_H_

#include <cstdint>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/proto/metrics.pb.h"

namespace keyboard {
namespace decoder {
namespace metrics {

class MetricsManager {
 public:
  static constexpr int32_t kMaxPendingEvents = 1000;

  // The one manager of the process, created on first use and never
  // destroyed.
  static MetricsManager* GetInstance();

  virtual ~MetricsManager();

  void RecordIntegerHistogram(MetricId metric, int32_t value);
  void RecordLongHistogram(MetricId metric, int64_t value);

  // Collection control. Nothing in the engine enables the manager; these are
  // for whoever drains the events (and for tests).
  void SetEnabled(bool enabled);
  // A copy of the events collected so far.
  MetricsInfo GetMetricsInfo() const;
  // Drops the collected events.
  void Clear();

 private:
  MetricsManager() = default;
  MetricsManager(const MetricsManager&) = delete;
  MetricsManager& operator=(const MetricsManager&) = delete;

  // True when one more event may be collected. Requires mu_.
  bool Accepting() const;

  mutable Mutex mu_;
  CondVar cv_;
  bool enabled_ = false;
  MetricsInfo info_;
  int32_t pending_ = 0;
};

}  // namespace metrics
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_METRICS_MANAGER_H_
