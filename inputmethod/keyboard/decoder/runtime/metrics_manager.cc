/*
 * Collects metric events from any thread into one message. Both record methods take the lock, ask
 * whether there is room, append an event and raise a shared count. Readers get a copy, and
 * clearing resets the message and the count together.
 */
#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"

#include "base/call_once.h"

namespace keyboard {
namespace decoder {
namespace metrics {

namespace {

OnceType g_once;
MetricsManager* g_instance = nullptr;

}  // namespace

MetricsManager* MetricsManager::GetInstance() {
  // CallOnce publishes the pointer: every caller returns after the manager
  // is fully built.
  CallOnce(&g_once, [] { g_instance = new MetricsManager(); });
  return g_instance;
}

MetricsManager::~MetricsManager() = default;

// Reads both fields without locking, so the caller must hold mu_ through the append that follows;
// otherwise two threads could both take the last place.
bool MetricsManager::Accepting() const { return enabled_ && pending_ < kMaxPendingEvents; }

void MetricsManager::RecordIntegerHistogram(MetricId metric, int32_t value) {
  MutexLock lock(&mu_);
  if (!Accepting()) return;
  IntegerHistogramEvent* event = info_.add_integer_histogram_events();
  event->set_metric_id(metric);
  event->set_value(value);
  ++pending_;
  cv_.SignalAll();
}

void MetricsManager::RecordLongHistogram(MetricId metric, int64_t value) {
  MutexLock lock(&mu_);
  if (!Accepting()) return;
  LongHistogramEvent* event = info_.add_long_histogram_events();
  event->set_metric_id(metric);
  event->set_value(value);
  ++pending_;
  cv_.SignalAll();
}

void MetricsManager::SetEnabled(bool enabled) {
  MutexLock lock(&mu_);
  // Disabling stops new events only; those already collected stay until Clear().
  enabled_ = enabled;
}

MetricsInfo MetricsManager::GetMetricsInfo() const {
  ReaderMutexLock lock(&mu_);
  return info_;
}

void MetricsManager::Clear() {
  MutexLock lock(&mu_);
  info_.Clear();
  // Without this reset, a manager that had reached the limit would go on refusing events after
  // being emptied.
  pending_ = 0;
}

}  // namespace metrics
}  // namespace decoder
}  // namespace keyboard
