// Throughput of the CRC engines and the hashes, in bytes per second.
#include <cstdint>
#include <vector>

#include "benchmark/benchmark.h"
#include "util/hash/crc.h"
#include "util/hash/hash.h"
#include "util/hash/murmur.h"

namespace {

// Measures CRC and hash functions over pseudo-random buffers that are the same on every run. Bytes
// returns one byte more than asked, so that a benchmark may start at offset 1 and still read n
// bytes inside the buffer. The CRC wrappers fix a degree and an offset and share BM_CrcExtend,
// while the hash benchmarks each run their own loop over the same three sizes.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> out(n + 1);
  uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

// Not registered itself, as it takes more than the state. A misalign above 1 would read past the
// end of the buffer.
void BM_CrcExtend(benchmark::State& state, int degree, size_t misalign) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> data = Bytes(n);
  const CRC* crc = CRC::Default(degree, 0);
  for (auto _ : state) {
    uint64_t lo, hi;
    // Starting over from the empty CRC makes every iteration do the same work instead of extending
    // the last result.
    crc->Empty(&lo, &hi);
    crc->Extend(&lo, &hi, data.data() + misalign, n);
    benchmark::DoNotOptimize(lo);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Crc16(benchmark::State& state) { BM_CrcExtend(state, 16, 0); }
void BM_Crc32(benchmark::State& state) { BM_CrcExtend(state, 32, 0); }
void BM_Crc32Unaligned(benchmark::State& state) { BM_CrcExtend(state, 32, 1); }
void BM_Crc64(benchmark::State& state) { BM_CrcExtend(state, 64, 0); }
void BM_Crc128(benchmark::State& state) { BM_CrcExtend(state, 128, 0); }
BENCHMARK(BM_Crc16)->Arg(16)->Arg(4096);
BENCHMARK(BM_Crc32)->Arg(8)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32Unaligned)->Arg(4096);
BENCHMARK(BM_Crc64)->Arg(8)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc128)->Arg(4096);

void BM_CrcExtendByZeroes(benchmark::State& state) {
  const CRC* crc = CRC::Default(64, 0);
  for (auto _ : state) {
    uint64_t lo, hi;
    crc->Empty(&lo, &hi);
    // Only a length is passed and no buffer is made, so 1 << 30 costs no memory here. With no byte
    // rate set, the two lengths compare by time per call.
    crc->ExtendByZeroes(&lo, &hi, static_cast<uint64_t>(state.range(0)));
    benchmark::DoNotOptimize(lo);
  }
}
BENCHMARK(BM_CrcExtendByZeroes)->Arg(1 << 20)->Arg(1 << 30);

void BM_Hash32(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> data = Bytes(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Hash32(reinterpret_cast<const char*>(data.data()), n));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Hash32)->Arg(8)->Arg(24)->Arg(4096);

void BM_HashStringSeeded(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> data = Bytes(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        HashStringSeeded(reinterpret_cast<const char*>(data.data()), n, kStringHashSeed));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_HashStringSeeded)->Arg(8)->Arg(24)->Arg(4096);

void BM_MurmurHash64A(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> data = Bytes(n);
  for (auto _ : state) benchmark::DoNotOptimize(MurmurHash64A(data.data(), n, 0x1234));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
// All three sizes are multiples of 8, the block size of this hash, so its handling of leftover
// tail bytes is not timed.
BENCHMARK(BM_MurmurHash64A)->Arg(8)->Arg(24)->Arg(4096);

}  // namespace
