/*
 * Caches two facts about the machine in globals. Both public getters go through CallOnce on the
 * same flag, so whichever is called first fills both values and later calls only return them. The
 * frequency comes from small text files, tried in order until one parses.
 */
#include "base/sysinfo.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/call_once.h"

namespace base_internal {

bool ReadLongFromFile(const char* path, long* value) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  bool ok = false;
  char line[1024];
  std::memset(line, 0, sizeof(line));
  ssize_t length;
  do {
    // Reading one byte less than the zeroed buffer holds keeps a final NUL for strtol.
    length = read(fd, line, sizeof(line) - 1);
  } while (length < 0 && errno == EINTR);
  if (length > 0) {
    char* end = nullptr;
    const long parsed = std::strtol(line, &end, 10);
    // strtol stops at the first character it cannot use, so "2400000 kHz" ends at the space and
    // fails.
    if (line[0] != '\0' && (*end == '\n' || *end == '\0')) {
      *value = parsed;
      ok = true;
    }
  }
  close(fd);
  return ok;
}

double ReadNominalCPUFrequency(const char* cpu0_dir) {
  // Fixed buffers: this runs inside the lock layer's start-up, which should
  // not depend on the heap.
  static const char* const kFiles[] = {"tsc_freq_khz", "cpufreq/cpuinfo_max_freq"};
  for (const char* file : kFiles) {
    char path[1024];
    const int n = std::snprintf(path, sizeof(path), "%s%s", cpu0_dir, file);
    long khz = 0;
    // snprintf returns the length it wanted, so 1024 or more means a cut path, which is skipped.
    if (n > 0 && static_cast<size_t>(n) < sizeof(path) && ReadLongFromFile(path, &khz)) {
      return static_cast<double>(khz) * 1e3;
    }
  }
  return 1.0;
}

}  // namespace base_internal

namespace {

OnceType g_init_system_info_once;
int g_num_cpus = 0;
double g_nominal_cpu_frequency = 1.0;

void InitializeSystemInfo() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on error, which also becomes 0.
  g_num_cpus = online < 1 ? 0 : static_cast<int>(online);
  g_nominal_cpu_frequency = base_internal::ReadNominalCPUFrequency(base_internal::kCpu0Directory);
}

}  // namespace

int NumCPUs() {
  CallOnce(&g_init_system_info_once, &InitializeSystemInfo);
  return g_num_cpus;
}

double NominalCPUFrequency() {
  CallOnce(&g_init_system_info_once, &InitializeSystemInfo);
  return g_nominal_cpu_frequency;
}
