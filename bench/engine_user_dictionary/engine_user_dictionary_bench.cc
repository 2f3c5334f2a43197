// One jamo key appended and the candidate list filled, through the HMM
// engine of the built-in Korean scheme whose conversion model also holds a
// user dictionary of 1,000 words (filled through a dictionary accessor, as
// the application fills it). The user dictionary's read locking is turned
// off and on word by word within the one run, so that both figures share
// the machine's state: off_*/on_* per key in microseconds, and slowdown_pct,
// the locking's cost on the mean (aim: at most 5).
#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kLast = 0x7fff;  // the largest input vertex, in a range
constexpr char kScheme[] = "ko-t-i0-und";
constexpr char kAccessorScheme[] = "ko-t-i0-und-android-mutable-dictionary-accessor";
constexpr char kUserDictionary[] = "ko_user_dictionary";
constexpr char kTokenDictionary[] = "ko_t_i0_und_android_token_dictionary";
constexpr int kUserWords = 1000;

// Words spelled as a 2-set keyboard sends them (compatibility jamo), and
// the words they make; the user dictionary holds these too.
const char* const kWords[][12] = {
    {"ㅅ", "ㅏ", "ㄹ", "ㅏ", "ㅁ"},                      // 사람
    {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㄱ"},                // 한국
    {"ㄷ", "ㅐ", "ㅎ", "ㅏ", "ㄱ", "ㄱ", "ㅛ"},          // 대학교
    {"ㅅ", "ㅣ", "ㄱ", "ㅏ", "ㄴ"},                      // 시간
    {"ㅁ", "ㅜ", "ㄴ", "ㅈ", "ㅔ"},                      // 문제
    {"ㅇ", "ㅡ", "ㅣ", "ㅅ", "ㅏ"},                      // 의사
    {"ㅅ", "ㅓ", "ㄴ", "ㅅ", "ㅐ", "ㅇ", "ㄴ", "ㅣ", "ㅁ"},  // 선생님
};
const char* const kTypedWords[] = {"사람", "한국", "대학교", "시간", "문제", "의사", "선생님"};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  }
  out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// The typed words, then two-syllable words of open syllables (initial and
// vowel, no final).
std::vector<std::string> UserWords() {
  std::vector<std::string> words(std::begin(kTypedWords), std::end(kTypedWords));
  constexpr int kOpenSyllables = 19 * 21;
  for (int i = 0; words.size() < static_cast<size_t>(kUserWords); ++i) {
    std::string word;
    for (int s : {i % kOpenSyllables, (i / kOpenSyllables * 100 + i * 13 + 5) % kOpenSyllables}) {
      AppendUtf8(static_cast<char32_t>(0xAC00 + s * 28), &word);
    }
    words.push_back(word);
  }
  return words;
}

// A word's tokens: its syllables (three bytes each).
std::vector<std::string> Syllables(const std::string& word) {
  std::vector<std::string> syllables;
  for (size_t i = 0; i + 3 <= word.size(); i += 3) syllables.push_back(word.substr(i, 3));
  return syllables;
}

// The managers with the built-in schemes enrolled, a user dictionary in the
// conversion model, filled through an accessor, and an engine over them.
struct KoreanEngineWithUserDictionary {
  DataManager data;
  SettingManager settings;
  std::unique_ptr<MutableDictionaryAccessor> accessor;
  std::unique_ptr<HmmEngine> engine;
  RefCountedDataModel* holder = nullptr;
  UserDictionary* user = nullptr;
  std::string error;

  KoreanEngineWithUserDictionary() {
    std::string setting_scheme, accessor_scheme, data_scheme;
    const std::string dir = KE_SCHEME_DIR;
    if (!ReadFileToString(dir + "/setting_scheme", &setting_scheme) ||
        !ReadFileToString(dir + "/mutable_dictionary_accessor_setting_scheme",
                          &accessor_scheme) ||
        !ReadFileToString(dir + "/data_scheme", &data_scheme) ||
        !settings.LoadSettingScheme(kScheme, kDefaultUserId, setting_scheme) ||
        !settings.LoadSettingScheme(kAccessorScheme, kDefaultUserId, accessor_scheme) ||
        !data.LoadDataScheme(data_scheme)) {
      error = "no built-in bundle or schemes";
      return;
    }
    // The user dictionary takes the token dictionary's category, as the
    // application enrols it.
    const int category = GetTokenCategoryFromDataId(kTokenDictionary, &data);
    DataInfo info(2, MemoryChunk());
    proto::LoadOption option;
    option.set_token_category(category < 0 ? 0 : category);
    info.params = option.SerializeAsString();
    proto::DictionaryDataSetting conversion;
    SettingEntry* entry =
        settings.Get(kScheme, kDefaultUserId, GenerationModel::kConversionSettingType);
    const bool parsed = entry != nullptr && conversion.ParseFromString(entry->value());
    if (entry != nullptr) entry->Unref();
    auto* item = conversion.add_item();
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
    item->set_data_id(kUserDictionary);
    if (!parsed || !data.AddData(kUserDictionary, info) ||
        !settings.Set(kScheme, kDefaultUserId, GenerationModel::kConversionSettingType,
                      conversion.SerializeAsString())) {
      error = "cannot add the user dictionary";
      return;
    }
    accessor = std::make_unique<MutableDictionaryAccessor>(kAccessorScheme, kDefaultUserId,
                                                           kUserDictionary, &data, &settings);
    for (const std::string& word : UserWords()) {
      accessor->InsertOrUpdate(Syllables(word), word, 3, true);
    }
    holder = data.GetModel(kUserDictionary);
    user = holder == nullptr ? nullptr : holder->model_as<UserDictionary>();
    if (user == nullptr || user->GetEntryCount() < kUserWords) {
      error = "the user dictionary is not filled";
      return;
    }
    engine = std::make_unique<HmmEngine>(kScheme, kDefaultUserId, &data, &settings);
    engine->RefreshData();
    if (engine->GetDataSourceIndex(kUserDictionary) < 0) error = "the engine holds no user dictionary";
  }
  ~KoreanEngineWithUserDictionary() {
    engine.reset();
    RefCountedDataModel::Unref(holder);
  }
};

double Mean(const std::vector<double>& samples) {
  return samples.empty() ? 0
                         : std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

void BM_AppendAndFillWithUserDictionary(benchmark::State& state) {
  KoreanEngineWithUserDictionary korean;
  if (!korean.error.empty()) {
    state.SkipWithError(korean.error.c_str());
    return;
  }
  HmmEngineInterface* engine = korean.engine.get();
  std::vector<double> micros[2];  // locking off, on
  size_t word = 0, key = 0, round = 0;
  int candidates = 0;
  bool locking = false;
  korean.user->set_read_locking_for_benchmark(locking);
  for (auto _ : state) {
    if (kWords[word][key] == nullptr) {  // the word is typed: the next one afresh
      engine->Reset();
      word = (word + 1) % kWordCount;
      key = 0;
      // Both modes type every word: the mode flips with each word, and the
      // odd word count shifts the pairing each round.
      locking = (++round % 2) == 1;
      korean.user->set_read_locking_for_benchmark(locking);
    }
    const auto start = std::chrono::steady_clock::now();
    const int vertex = engine->Append({ScoredInput{kWords[word][key], 0.0f, 0.0f}}, 0);
    const bool filled = engine->FillCandidateList(VertexRange{0, kLast});
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (vertex < 0) {
      state.SkipWithError("a key is refused");
      break;
    }
    if (filled) candidates += engine->GetCandidateCount();
    state.SetIterationTime(spent.count());
    micros[locking].push_back(spent.count() * 1e6);
    ++key;
  }
  korean.user->set_read_locking_for_benchmark(true);
  state.counters["off_mean_us"] = Mean(micros[0]);
  state.counters["on_mean_us"] = Mean(micros[1]);
  state.counters["off_p50_us"] = Median(micros[0]);
  state.counters["on_p50_us"] = Median(micros[1]);
  const double off = Mean(micros[0]);
  state.counters["slowdown_pct"] = off > 0 ? (Mean(micros[1]) / off - 1) * 100 : 0;
  state.counters["user_entries"] = korean.user->GetEntryCount();
  state.counters["candidates"] =
      benchmark::Counter(candidates, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AppendAndFillWithUserDictionary)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
