// Clocks. The "cycle" clock of the lock layer and of cache time-stamps is the
// wall clock in nanoseconds, so one cycle is one nanosecond.
#ifndef BASE_CLOCK_H_
#define BASE_CLOCK_H_

#include <cstdint>

// The frequency of ClockNowNanos in ticks per second.
constexpr double kCycleClockFrequency = 1.0e9;

// Wall-clock time in nanoseconds, from gettimeofday (microsecond steps).
int64_t ClockNowNanos();

// Ticks per second of ClockNowNanos: kCycleClockFrequency.
double CycleClockFrequency();

// Real time in nanoseconds since the epoch, from clock_gettime. A failure of
// the clock ends the process.
int64_t GetCurrentTimeNanos();

#endif  // BASE_CLOCK_H_
