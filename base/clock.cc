/*
 * Reads wall-clock time as nanoseconds, from gettimeofday or clock_gettime.
 */
#include "base/clock.h"

#include <sys/time.h>
#include <time.h>

#include "base/raw_logging.h"

int64_t ClockNowNanos() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Widened before multiplying, so a 32-bit tv_sec cannot overflow; 1 s and 5 us give 1000005000.
  return (static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec) * 1000;
}

double CycleClockFrequency() { return kCycleClockFrequency; }

int64_t GetCurrentTimeNanos() {
  struct timespec ts;
  RAW_CHECK(clock_gettime(CLOCK_REALTIME, &ts) == 0, "Failed to read real-time clock.");
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
