// The counters of one learning step: numbers 0 to 19 of
// AdaptationStatsCounter.Counter (1 evaluation runs, 2 span evaluations, 3
// first evaluations of a span, 4 parameter changes, 5 spans qualifying for
// the literal-penalty adaptation, 6 penalty adjustments). An increment of a
// number outside 0 to 19 counts as 0.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATS_COUNTER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATS_COUNTER_H_

#include <cstdint>

namespace keyboard {
namespace decoder {

class AdaptationStats;

namespace runtime {
namespace adaptation {

class StatsCounter {
 public:
  static constexpr int kNumCounters = 20;

  StatsCounter() = default;
  virtual ~StatsCounter() = default;
  StatsCounter(const StatsCounter&) = default;
  StatsCounter& operator=(const StatsCounter&) = default;

  void Increment(int counter);
  int32_t Get(int counter) const;
  // Appends {counter, count} for every non-zero counter, in number order.
  void ExportTo(AdaptationStats* stats) const;

 private:
  int32_t counts_[kNumCounters] = {};
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_STATS_COUNTER_H_
