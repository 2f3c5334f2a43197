// Drives an HMM engine over a tiny fixture (tokens a-z, a conversion
// dictionary, a bigram model, a word id table and a scripted LSTM runner)
// whose settings 28, 24, 26, 29, 34 and 35 come from the fuzzer, each either
// a message built from fuzzed fields or raw bytes; then a fixed script of
// appends, separators, the three fills with a walk of every segment, token,
// unit and candidate, selections and their undoing, deletions (after which
// the old handles are read as stale ones), resets and a user change. No
// prediction read back may have a NaN score.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./hmm_engine_fuzzer -max_len=512 -timeout=5 corpus/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/lstm_runner_interface.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/storage_persister.h"
#include "tools/ngram/ngram_model_writer.h"
#include "tools/tokens/token_writers.h"

namespace {

namespace hmm = quorra::engine::hmm;
using quorra::engine::MemoryChunk;

// Predicts ids 0 to 7 with scores that include a NaN and an infinity.
class ScriptedRunner : public hmm::DataModelInterface, public hmm::LstmRunnerInterface {
 public:
  ::util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                     const std::string&) override {
    // Succeeds for any chunk without reading its bytes and reports the chunk's size as the result,
    // so the seven bytes of "weights" do for a model.
    return static_cast<size_t>(chunk.size());
  }
  // The words passed in are ignored, so each call predicts the same. The two lists differ in
  // length on purpose of the test data: ids 0 to 5 have a score, with NaN at id 1 and minus
  // infinity at id 3, while ids 6 and 7 have none. A caller has to bound its reads by the shorter
  // list.
  bool Run(const std::vector<int>&, std::vector<int>* ids, std::vector<float>* scores) override {
    *ids = {0, 1, 2, 3, 4, 5, 6, 7};
    *scores = {-1.0f, NAN, -2.0f, -INFINITY, -3.0f, -4.0f};
    return true;
  }
};
// Runs during static initialization, so the factory is registered before the first input arrives;
// the constant itself is not read again.
const auto kRunner = hmm::DataModelRegisterer::Register(
    "QuivelLstmModel", "fuzz/hmm_engine/hmm_engine_fuzzer",
    &hmm::DataModelRegisterer::Construct<ScriptedRunner>);

// Copies the bytes into a chunk of its own, so the string may go away afterwards. Empty input
// skips the copy, because memcpy must not be given a null pointer even for zero bytes.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Serialized fixture data, kept as plain strings so that each run can copy them into fresh chunks.
struct Images {
  std::string bigram;
  std::string table;
  std::string tokens;
  std::string words;
};

// Words keyed by their token texts, last first.
std::string Words() {
  // Each pair is the key and then the value: the word "abcd" is stored under "dcba". The
  // one-letter "b" reads the same both ways.
  const std::vector<std::pair<std::string, std::string>> words = {
      {"ba", "ab"}, {"dc", "cd"}, {"b", "b"}, {"dcba", "abcd"}};
  std::vector<hmm::DictionaryBuilderEntry> entries(words.size());
  std::vector<std::string> records(words.size(), std::string(8, '\0'));
  for (size_t i = 0; i < words.size(); ++i) {
    // Only the first two bytes of a record vary, which keeps the four records distinct: 0 and 3,
    // 10 and 4, 20 and 5, 30 and 6. The other six stay zero.
    records[i][0] = static_cast<char>(10 * i);
    records[i][1] = static_cast<char>(3 + i);
    // Key and value are borrowed pointers into the strings of the words vector, which therefore
    // has to stay alive and unchanged until Build has returned. The payload and the record are
    // copied into chunks instead.
    entries[i].key = words[i].first.data();
    entries[i].key_length = static_cast<int32_t>(words[i].first.size());
    entries[i].value = words[i].second.data();
    entries[i].value_length = static_cast<int32_t>(words[i].second.size());
    entries[i].payload = ChunkOf(std::string(1, '\0'));
    entries[i].value_data = ChunkOf(records[i]);
  }
  hmm::DictionaryBuildOptions options;
  // Must equal the length of the records filled in above.
  options.value_data_size = 8;
  options.with_fingerprint = true;
  std::unique_ptr<hmm::DictionaryInterface> d(
      hmm::StaticDictionaryBuilder().Build(options, &entries));
  // A fixture that cannot be built stops the run at once; otherwise the fuzzer would go on without
  // any words and exercise little of the conversion.
  if (d == nullptr) std::abort();
  MemoryChunk out;
  // The persister writes through the pointer into the local chunk, so the bytes are copied into
  // the returned string before that chunk is destroyed.
  quorra::engine::MemoryChunkStoragePersister persister(&out);
  if (!d->Save(&persister)) std::abort();
  return std::string(out.data(), out.size());
}

// Builds the images on the first call and keeps them for the life of the process, so the reference
// stays valid and later inputs skip the cost. Nothing may modify them, as every run shares them.
const Images& Fixture() {
  static const Images* const images = [] {
    auto* out = new Images;
    ngram_tools::ArpaModel arpa;
    arpa.order = 2;
    // One table for each order: index 0 for the single words, index 1 for the pairs.
    arpa.ngrams.resize(2);
    for (const char* w : {"<s>", "</s>", "<unk>", "ab", "cd", "{ab}", "{cd}"}) {
      arpa.AddWord(w, -1.0f);
    }
    // The keys are positions in the word list above, counted from 0: 3, 4 is "ab" then "cd", and
    // 5, 6 is "{ab}" then "{cd}". Inserting a word earlier in that list would shift them.
    arpa.ngrams[1][{3, 4}] = {-0.5f, 0};
    arpa.ngrams[1][{5, 6}] = {-0.7f, 0};
    std::string error;
    ngram_tools::WordIdTableOptions options;
    const int ids[6] = {4, 0, 1, 2, -1, -1};
    // Copies all six ints as one block, so the target needs the same element type and room for
    // six.
    std::memcpy(options.special_ids, ids, sizeof(ids));
    if (!ngram_tools::WriteBigramModel(arpa, {}, &out->bigram, &error) ||
        !ngram_tools::WriteWordIdTable({"<s>", "</s>", "<unk>", "ab", "cd"}, options, &out->table,
                                       nullptr, &error)) {
      std::abort();
    }
    // The single pair stands for a run of 26 letters from 'a', which ends at 'z'. The head put in
    // front names the dictionary type.
    out->tokens = hmm::WithDataFileHead(
        "DirectTokenDictionary", hmm::WriteDirectTokenDictionary(0, 0, true, false, {{'a', 26}}));
    out->words = Words();
    return out;
  }();
  return *images;
}

// "bigram", "table" and "lstm" are added to the data manager for each run, while "missing" never
// is, so settings can also point at data that does not exist.
const char* const kDataIds[] = {"bigram", "table", "lstm", "missing", ""};

// The range includes both ends, hence the minus one: five entries give indexes 0 to 4.
std::string PickId(FuzzedDataProvider* in) {
  return kDataIds[in->ConsumeIntegralInRange<size_t>(0, sizeof(kDataIds) / sizeof(*kDataIds) - 1)];
}

// One bool picks between up to 64 raw bytes, which need not parse, and a well-formed message. The
// order of the Consume calls decides which input bytes reach which field, so a call added in the
// middle changes what saved corpus inputs mean.
std::string DecoderSetting(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(64);
  hmm::proto::DecoderSetting s;
  // The ranges of the limits reach below zero, so negative, zero and very small values are tried
  // along with ordinary ones.
  s.set_input_capacity(in->ConsumeIntegralInRange<int>(-2, 12));
  s.set_viterbi_num_best_paths(in->ConsumeIntegralInRange<int>(0, 3));
  s.set_flag_43(in->ConsumeBool());
  s.set_flag_60(in->ConsumeBool());
  s.set_flag_69(in->ConsumeBool());
  // Can be any finite float, so weighting a score with it may overflow to infinity, and arithmetic
  // on infinities can make a NaN that CheckPredictions would catch.
  s.set_prediction_lm_weight(in->ConsumeFloatingPoint<float>());
  s.set_token_lattice_max_edges_per_vertex(in->ConsumeIntegralInRange<int>(-2, 8));
  s.set_state_lattice_max_edges_per_vertex(in->ConsumeIntegralInRange<int>(-2, 8));
  // The last name is there to try a decoder that cannot be found.
  const char* const names[] = {"TokenDecoder", "BFSTokenDecoder", "NoSuchDecoder"};
  s.mutable_token_decoder()->set_token_decoder_name(names[in->ConsumeIntegralInRange(0, 2)]);
  s.set_input_lattice_max_edges_per_vertex(in->ConsumeIntegralInRange<int>(-2, 4));
  s.set_state_best_count(in->ConsumeIntegralInRange<int>(0, 4));
  s.set_flag_12(in->ConsumeBool());
  s.set_flag_26(in->ConsumeBool());
  s.set_flag_47(in->ConsumeBool());
  const hmm::proto::SubStateDecoderSetting::StateDecoderType types[] = {
      hmm::proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER,
      hmm::proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER};
  // Adds no, one or two entries; with two, both may be of the same type.
  const int subs = in->ConsumeIntegralInRange(0, 2);
  for (int i = 0; i < subs; ++i) {
    s.add_sub_state_decoder()->set_decoder_type(types[in->ConsumeIntegralInRange(0, 1)]);
  }
  return s.SerializeAsString();
}

std::string IdList(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(32);
  hmm::proto::DataIdList list;
  const int n = in->ConsumeIntegralInRange(0, 2);
  // Ids are drawn independently, so a list can repeat one or name absent data.
  for (int i = 0; i < n; ++i) list.add_data_id(PickId(in));
  return list.SerializeAsString();
}

std::string LstmSetting(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(32);
  hmm::proto::PredictionLstmModelDataSetting s;
  // Both ids come from the same pool, so the vocabulary may name the "lstm" data and the model the
  // "table" data.
  s.set_vocabulary_data_id(PickId(in));
  s.set_model_data_id(PickId(in));
  return s.SerializeAsString();
}

// Walks every segment, token and unit, and the candidates' tokens; returns
// one handle of each kind (possibly null) for later, stale use.
std::vector<const void*> ReadOut(hmm::HmmEngine* engine, FuzzedDataProvider* in) {
  std::vector<const void*> handles;
  const hmm::VertexRange range = {in->ConsumeIntegralInRange(-1, 9), 0x7fff};
  engine->FillCandidateList(range);
  engine->FillTokenCandidateList(range);
  // Runs from one before the first index to one past the last, so even an empty list is asked for
  // -1 and 0.
  for (int i = -1; i <= engine->GetTokenCandidateCount(); ++i) {
    engine->GetTokenCandidateString(i);
    engine->GetTokenCandidateRange(i);
  }
  for (int s = -1; s <= engine->GetSegmentCount(); ++s) {
    // The out-of-range indexes go through the same calls, so whatever comes back for them, null
    // included, is also handed to the readers below.
    const void* segment = engine->GetSegment(s);
    handles.push_back(segment);
    engine->GetSegmentConvertedString(segment);
    engine->IsSegmentTokenFullyMatched(segment);
    for (int t = 0; t < engine->GetSegmentTokenCount(segment); ++t) {
      const void* token = engine->GetSegmentToken(segment, t);
      handles.push_back(token);
      engine->GetTokenString(token);
      engine->GetTokenConfidentString(token);
      engine->GetTokenNormalizedString(token);
      engine->GetTokenCategory(token);
      for (int u = 0; u < engine->GetTokenInputUnitCount(token); ++u) {
        const void* unit = engine->GetTokenInputUnit(token, u);
        handles.push_back(unit);
        engine->GetInputUnitString(unit);
        engine->GetInputUnitRange(unit);
      }
    }
  }
  for (int c = -1; c <= engine->GetCandidateCount(); ++c) {
    engine->GetCandidateString(c);
    engine->GetCandidateRange(c);
    for (int t = 0; t < engine->GetCandidateTokenCount(c); ++t) {
      engine->GetTokenString(engine->GetCandidateToken(c, t));
    }
    for (int s = 0; s < engine->GetCandidateSegmentCount(c); ++s) {
      engine->GetSegmentConvertedString(engine->GetCandidateSegment(c, s));
    }
  }
  return handles;
}

void CheckPredictions(hmm::HmmEngine* engine) {
  engine->FillPredictionCandidateList();
  // Looks at the stored predictions rather than the strings, since only these carry the score.
  // Infinite scores pass; only NaN aborts.
  for (const auto& p : engine->predictions().predictions()) {
    if (std::isnan(p.score)) std::abort();
  }
  for (int i = -1; i <= engine->GetPredictionCandidateCount(); ++i) {
    engine->GetPredictionCandidateString(i);
  }
}

// Up to four bulk results of up to four tokens over the fixture's letters,
// with arbitrary scores and languages.
std::vector<hmm::ScoredTokenSequence> Sequences(FuzzedDataProvider* in) {
  static const char* const kTokens[] = {"a", "b", "c", "x", "{", "}", ""};
  std::vector<hmm::ScoredTokenSequence> out(in->ConsumeIntegralInRange(0, 4));
  for (hmm::ScoredTokenSequence& s : out) {
    const int n = in->ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < n; ++i) {
      // Half the entries take 26 as the second member, the rest any int, negative ones included.
      s.tokens.push_back({kTokens[in->ConsumeIntegralInRange(0, 6)],
                          in->ConsumeBool() ? 26 : in->ConsumeIntegral<int>()});
    }
    s.score = in->ConsumeFloatingPoint<float>();
    s.total_score = in->ConsumeFloatingPoint<float>();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Manager and settings are declared before the engine that holds their addresses, so they are
  // destroyed after it. Both are new in each run; only the fixture images carry over.
  hmm::DataManager manager;
  hmm::SettingManager settings;
  manager.AddData("bigram", hmm::DataInfo(29, ChunkOf(Fixture().bigram)));
  // The number in a DataInfo and the type passed to Set are separate: 28 marks the word id table
  // here and the decoder setting below.
  manager.AddData("table", hmm::DataInfo(28, ChunkOf(Fixture().table)));
  manager.AddData("lstm", hmm::DataInfo(33, ChunkOf("weights")));
  manager.AddData("tokens", hmm::DataInfo(4, ChunkOf(Fixture().tokens)));
  manager.AddData("words", hmm::DataInfo(1, ChunkOf(Fixture().words)));
  const std::string scheme = "s";
  // The token and word dictionaries are set without fuzzed values, so these settings stay valid
  // whatever the input holds.
  hmm::proto::TokenDictionaryDataSetting tokens;
  tokens.add_data_id("tokens");
  settings.Set(scheme, hmm::kDefaultUserId, 20, tokens.SerializeAsString());
  hmm::proto::DictionaryDataSetting dictionaries;
  auto* item = dictionaries.add_item();
  item->set_data_id("words");
  item->set_dictionary_type(hmm::proto::DictionaryDataSetting::Item::DictionaryType(1));
  for (int type : {22, 23}) {
    settings.Set(scheme, hmm::kDefaultUserId, type, dictionaries.SerializeAsString());
  }
  settings.Set(scheme, hmm::kDefaultUserId, 28, DecoderSetting(&in));
  for (int type : {24, 26, 29, 34}) settings.Set(scheme, hmm::kDefaultUserId, type, IdList(&in));
  settings.Set(scheme, hmm::kDefaultUserId, 35, LstmSetting(&in));

  hmm::HmmEngine engine(scheme, "u", &manager, &settings);
  engine.RefreshData();
  const char* const keys[] = {"a", "b", "{", "c", "d", "}"};
  // Each round adds six keys here and more below, while a capacity built from fields is at most
  // 12, so input also arrives when the lattice is full.
  for (int round = 0; round < 2; ++round) {
    for (const char* key : keys) {
      engine.Append({{key, -0.1f, -0.2f}}, in.ConsumeIntegralInRange(0, 4));
      engine.SetSeparator(0x7fff, in.ConsumeIntegralInRange(-1, 3));
      CheckPredictions(&engine);
    }
    // The ends are drawn separately, so the edge may be empty, point backwards or lie outside the
    // lattice.
    engine.AddInputEdge(in.ConsumeIntegralInRange(-1, 8), in.ConsumeIntegralInRange(-1, 9),
                        {"ab", -0.3f, 0.0f}, in.ConsumeIntegralInRange(0, 4));
    CheckPredictions(&engine);
    // Two bulk results at one start, then a key that prunes what the first
    // left behind.
    const int bulk_start = in.ConsumeBool() ? 0x7fff : in.ConsumeIntegralInRange(-1, 12);
    for (int bulk = 0; bulk < 2; ++bulk) {
      engine.BulkInput(Sequences(&in), {bulk_start, 0x7fff});
      CheckPredictions(&engine);
    }
    engine.Append({{"a", -0.1f, 0.0f}}, 0);
    // The batch is closed before anything is read back.
    engine.BeginBatchInput();
    engine.Append({{"x", -0.1f, 0.0f}, {"y", -0.4f, 0.0f}}, 0);
    engine.EndBatchInput();
    engine.GetSeparator(in.ConsumeIntegralInRange(-3, 20));
    const std::vector<const void*> handles = ReadOut(&engine, &in);
    engine.HighlightCandidate(in.ConsumeIntegralInRange(-1, 3));
    engine.SelectCandidate(in.ConsumeIntegralInRange(-1, 3));
    ReadOut(&engine, &in);
    engine.UnconvertSegments({in.ConsumeIntegralInRange(-1, 8), 0x7fff});
    engine.SelectRange({in.ConsumeIntegralInRange(-1, 8), 0x7fff});
    // The guard keeps size() - 1 from wrapping around to a huge index.
    if (!handles.empty()) {
      // The handle may be a segment, a token, a unit or null, so it need not be of the kind the
      // call expects.
      engine.SelectTokens({handles[in.ConsumeIntegralInRange<size_t>(0, handles.size() - 1)]});
    }
    engine.FillTokenCandidateList({0, 0x7fff});
    engine.SelectTokenCandidate(in.ConsumeIntegralInRange(-1, 3));
    engine.UnselectTokens({in.ConsumeIntegralInRange(-1, 8), 0x7fff});
    engine.FillCandidateList({0, 0x7fff});
    engine.DeleteCandidate(in.ConsumeIntegralInRange(-1, 3));
    engine.Delete({in.ConsumeIntegralInRange(-1, 8), 0x7fff});
    CheckPredictions(&engine);
    // The handles of before the deletion are stale now.
    for (const void* handle : handles) {
      // Every handle goes to all three readers whatever its kind.
      engine.GetSegmentConvertedString(handle);
      engine.GetTokenString(handle);
      engine.GetInputUnitString(handle);
    }
    // A changed setting arrives between the two rounds.
    settings.Set(scheme, hmm::kDefaultUserId, 28, DecoderSetting(&in));
    engine.RefreshData();
  }
  // The user changes while input from the rounds may remain, and predictions are then read for the
  // new one.
  engine.ResetUserId("v");
  CheckPredictions(&engine);
  engine.Reset();
  return 0;
}
