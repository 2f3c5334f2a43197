/*
 * Counts events in a fixed array and exports those that occurred; a number out of range is counted
 * under 0 by Increment but reads as 0 from Get.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/stats_counter.h"

#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

void StatsCounter::Increment(int counter) {
  // The cast makes a negative number very large, so one comparison checks both ends: -1 becomes
  // 4294967295 and lands in counter 0.
  const unsigned index = static_cast<unsigned>(counter);
  ++counts_[index < kNumCounters ? index : 0];
}

int32_t StatsCounter::Get(int counter) const {
  const unsigned index = static_cast<unsigned>(counter);
  return index < kNumCounters ? counts_[index] : 0;
}

void StatsCounter::ExportTo(AdaptationStats* stats) const {
  for (int i = 0; i < kNumCounters; ++i) {
    if (counts_[i] == 0) continue;
    AdaptationStatsCounter* entry = stats->add_counters();
    entry->set_counter(static_cast<AdaptationStatsCounter::Counter>(i));
    entry->set_count(counts_[i]);
  }
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
