// Processor information, read once (on the first call of NumCPUs or
// NominalCPUFrequency, which the lock layer makes while the library loads).
#ifndef BASE_SYSINFO_H_
#define BASE_SYSINFO_H_

namespace base_internal {

// The directory of the first processor's description files.
constexpr const char kCpu0Directory[] = "/sys/devices/system/cpu/cpu0/";

// Reads a decimal integer from the start of the file at `path`. Succeeds only
// when the file is not empty and the number is followed by a newline or by
// the end of the text.
bool ReadLongFromFile(const char* path, long* value);

// The nominal frequency in Hz from the files under `cpu0_dir` (a directory
// name ending in '/'): "tsc_freq_khz", else "cpufreq/cpuinfo_max_freq", both
// in kHz; 1.0 when neither can be read.
double ReadNominalCPUFrequency(const char* cpu0_dir);

}  // namespace base_internal

// The number of online processors; 0 when the system reports fewer than one.
int NumCPUs();

// The processor's nominal frequency in Hz (1.0 when unknown).
double NominalCPUFrequency();

#endif  // BASE_SYSINFO_H_
