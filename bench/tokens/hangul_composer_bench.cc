// Jamo input composed per key through the KoreanSM dictionary's cursor
// (Extend, Start, GetToken), beside libhangul's hangul_ic_process in the same
// run when it is installed.
#include <cstring>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "tools/tokens/token_writers.h"
#ifdef KE_HAVE_LIBHANGUL
#include "hangul.h"
#endif

namespace {

using namespace quorra::engine;       // NOLINT
using namespace quorra::engine::hmm;  // NOLINT

// 한국어 입력기: the keys of the 2-set layout and the jamo they stand for.
const char kKeys[] = "gksrnrdj dlqfurl";
// Runs parallel to the keys above, 16 entries in each array, with 0 in the place of the space.
// Consonants are compatibility jamo (U+31xx), vowels conjoining ones (U+11xx).
const int kJamo[] = {0x314E, 0x1161, 0x3134, 0x3131, 0x116E, 0x3131, 0x3147, 0x1165,
                     0,      0x3147, 0x1175, 0x3142, 0x3139, 0x1167, 0x3131, 0x1175};

// Setup writes a dictionary image, loads it and turns the jamo into strings. The loop then sends
// them one at a time through a new iterator, so creating and releasing it is timed as well.
void BM_KoreanSMComposePerKey(benchmark::State& state) {
  HangulCombinationTable tables[3];
  StandardHangulTables(true, tables);
  const std::string image = WriteKoreanSMTokenDictionary(tables, 0, 9, 0);
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(image.size()));
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  KoreanSMTokenDictionary dict;
  dict.LoadFromMemoryChunk(chunk, "");
  std::vector<std::string> texts;
  for (int c : kJamo) {
    // Leaving out the space gives 15 texts, the same number of keys that the libhangul loop
    // processes per pass.
    if (c != 0) texts.push_back(CodepointToUtf8(c));
  }
  int64_t keys = 0;
  for (auto _ : state) {
    TokenDictionaryBFSIterator* it = dict.CreateBFSIterator();
    TokenInfo token;
    for (size_t i = 0; i < texts.size(); ++i) {
      TokenBFSInputEdge edge;
      edge.start = static_cast<uint32_t>(i);
      edge.end = static_cast<uint32_t>(i + 1);
      // The edge points into texts, which must not change while the iterator is in use.
      edge.text = texts[i].data();
      edge.text_length = static_cast<int32_t>(texts[i].size());
      it->Extend(edge);
      // Key i spans vertices i to i + 1, so this passes the vertex just reached: 1 after the first
      // key, 15 after the last.
      it->Start(static_cast<int>(i + 1));
      it->GetToken(&token);
      benchmark::DoNotOptimize(token.id);
    }
    it->Release();
    keys += static_cast<int64_t>(texts.size());
  }
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_KoreanSMComposePerKey);

#ifdef KE_HAVE_LIBHANGUL
void BM_LibhangulProcessPerKey(benchmark::State& state) {
  HangulInputContext* hic = hangul_ic_new("2");
  int64_t keys = 0;
  for (auto _ : state) {
    for (const char* p = kKeys; *p != 0; ++p) {
      if (*p == ' ') continue;
      hangul_ic_process(hic, *p);
      benchmark::DoNotOptimize(hangul_ic_get_preedit_string(hic));
      ++keys;
    }
    // Drops the syllable still being composed, so that the next pass starts empty.
    hangul_ic_reset(hic);
  }
  hangul_ic_delete(hic);
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_LibhangulProcessPerKey);
#endif

}  // namespace
