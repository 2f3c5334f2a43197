// Model files written on one architecture read the same on another.
//
//   crossarch_fixture write DIR   writes every fixture model into DIR
//   crossarch_fixture check DIR   reads the fixtures in DIR (written by this
//                                 tool built for any architecture) and
//                                 compares them with its own
//   crossarch_fixture show DIR    prints what it reads from them
//
// A fixture is a small model file made by the system's own writer: the
// static LOUDS model, the prefix-search table, the personal model and the
// tries of the HMM data images. `check`
// writes each again on the architecture it runs on, reads both files with
// that architecture's reader and requires the same readings (every word,
// value, n-gram and search result, floats exactly), and where the format is
// fixed byte for byte the same bytes. The tests run it on the files of its
// own build, and a cross-build's tests on the host build's files and the
// host build on theirs.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "tools/louds/louds_model_builder.h"
#include "tools/louds/prefix_table_builder.h"
#include "tools/ngram/ngram_model_writer.h"
#include "tools/tokens/token_writers.h"

namespace {

struct Fixture {
  const char* name;
  // Why the bytes may differ between architectures; null when the format
  // is fixed and they must not.
  const char* bytes_may_differ;
  std::function<bool(const std::string& path)> write;
  // Reads the file and describes all that was read; false when it does not
  // load.
  std::function<bool(const std::string& path, std::string* reading)> read;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Floats in hexadecimal: exact.
std::string Float(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%a", static_cast<double>(value));
  return text;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char byte[4];
  for (unsigned char c : bytes) {
    std::snprintf(byte, sizeof(byte), "%02x", c);
    out += byte;
  }
  return out;
}

// ---- The static LOUDS model.

constexpr char kArpa[] = R"(\data\
ngram 1=8
ngram 2=4
ngram 3=2

\1-grams:
-1.0 <s> -0.5
-3.0 </s>
-2.0 a -0.3
-2.5 b -0.2
-3.0 c
-1.5 été
-2.25 cat -0.4
-2.75 ça

\2-grams:
-0.7 a b -0.1
-1.2 b c
-0.9 a cat
-1.1 été ça

\3-grams:
-0.4 a b c
-0.6 <s> a cat
\end\
)";

bool WriteLouds(const std::string& path) {
  std::vector<louds_tools::NgramEntry> ngrams;
  std::string bytes, error;
  louds_tools::ModelOptions options;
  options.prefix_log_probs = true;
  options.lexicon_only_words = {{"cats", -4.0f}, {"caté", -5.5f}};
  if (!louds_tools::ParseArpa(kArpa, 10.0, &ngrams, &error) ||
      !louds_tools::BuildLoudsModel(ngrams, options, &bytes, &error)) {
    std::fprintf(stderr, "cannot build the LOUDS model: %s\n", error.c_str());
    return false;
  }
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool ReadLouds(const std::string& path, std::string* reading) {
  const std::string bytes = ReadAll(path);
  keyboard::lm::louds::LoudsLm model;
  if (!model.Map(bytes.data(), static_cast<uint32_t>(bytes.size()))) return false;
  std::ostringstream out;
  out << "params " << Hex(model.params().SerializeAsString()) << "\norder " << model.order()
      << "\n";
  const auto& lexicon = model.lexicon();
  const auto& words = lexicon.trie();
  out << "lexicon nodes " << words.num_nodes() << " terminals " << words.num_terminals()
      << " term-id limit " << lexicon.termid_limit() << "\n";
  for (int32_t node = 0; node < words.num_nodes(); ++node) {
    const std::string text = lexicon.NodeString(node);
    out << "node " << node << " '" << text << "' parent " << words.Parent(node) << " id "
        << lexicon.TermId(text);
    float value;
    if (lexicon.TerminalValue(node, &value)) out << " word " << Float(value);
    if (lexicon.PrefixLogProb(node, &value)) out << " prefix " << Float(value);
    out << "\n";
  }
  const auto& trie = model.trie();
  out << "n-gram nodes " << trie.num_nodes() << "\n";
  for (uint32_t id = 0; id < 16; ++id) {
    float value;
    out << "term " << id << " '" << lexicon.Word(id) << "'";
    if (model.UnigramLogProb(id, &value)) out << " unigram " << Float(value);
    const uint16_t context = static_cast<uint16_t>(id);
    out << " backoff " << Float(model.Backoff(&context, 1)) << "\n";
  }
  for (int32_t node = 0; node < trie.num_nodes(); ++node) {
    out << "n-gram " << node << " label " << trie.label(node) << " parent " << trie.Parent(node);
    float value;
    if (model.NgramLogProb(node, &value)) out << " log-prob " << Float(value);
    out << "\n";
  }
  for (const auto& [id, value] : model.unigram_cache()) {
    out << "cached " << id << " " << Float(value) << "\n";
  }
  *reading = out.str();
  return true;
}

// ---- The prefix-search table.

const std::vector<louds_tools::PrefixTableEntry>& PrefixEntries() {
  static const auto* entries = new std::vector<louds_tools::PrefixTableEntry>{
      {"brb", "be right back"}, {"btw", "by the way"},
      {"bt", "by the way"},     {"omw", "on my way"},
      {"omg", "oh my god"},     {"om", "ॐ"},
      {"ty", "thank you"},      {"tyvm", "thank you very much"},
      {"tyvm", "thank you"},    {"ça", "ça va"},
  };
  return *entries;
}

bool WritePrefixTable(const std::string& path) {
  std::string bytes, error;
  if (!louds_tools::BuildPrefixSearchTable(PrefixEntries(), &bytes, &error)) {
    std::fprintf(stderr, "cannot build the prefix table: %s\n", error.c_str());
    return false;
  }
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool ReadPrefixTable(const std::string& path, std::string* reading) {
  std::unique_ptr<keyboard::decoder::PrefixSearchTable> table =
      keyboard::decoder::PrefixSearchTable::Read(path);
  if (table == nullptr) return false;
  std::ostringstream out;
  out << "keys " << table->num_keys() << " entries " << table->num_entries() << "\n";
  std::vector<std::string> prefixes = {"", "x", "\xC3"};
  for (const auto& entry : PrefixEntries()) {
    for (size_t n = 1; n <= entry.key.size(); ++n) prefixes.push_back(entry.key.substr(0, n));
  }
  for (const std::string& prefix : prefixes) {
    std::vector<std::string> found;
    table->Search(prefix, &found);
    out << "'" << prefix << "':";
    for (const std::string& f : found) out << " '" << f << "'";
    out << "\n";
  }
  *reading = out.str();
  return true;
}

// ---- The personal model.

keyboard::decoder::LanguageModelDescriptor Descriptor(const std::string& path) {
  keyboard::decoder::LanguageModelDescriptor descriptor;
  descriptor.set_file_path(path);
  return descriptor;
}

bool WritePersonal(const std::string& path) {
  keyboard::decoder::lm::DynamicLm model(Descriptor(path), /*max_ngram_order=*/3,
                                         /*prefix_logp=*/-10.0f, /*max_vocabulary=*/1000);
  struct Learnt {
    const char* term;
    const char* context;
    int32_t delta;
    uint32_t timestamp;
  };
  const Learnt learnt[] = {
      {"hello", "", 3, 0x12345678}, {"world", "hello", 2, 0x12345679}, {"été", "", 1, 0x7FFFFFFF},
      {"ça", "été", 4, 0x80000001}, {"va", "été ça", 1, 0xFFFFFFF0},   {"naïve", "", 5, 1},
      {"hello", "", 1, 0x23456789},
  };
  for (const Learnt& l : learnt) model.IncrementNgram(l.term, l.context, l.delta, 0, l.timestamp);
  model.SetNgram("zebra", "", 7, 0xABCDEF01);
  return model.Save(path, /*compact=*/false);
}

bool ReadPersonal(const std::string& path, std::string* reading) {
  keyboard::decoder::lm::DynamicLm model(Descriptor(path), 3, -10.0f, 1000);
  if (!model.LoadFromFile(path)) return false;
  std::ostringstream out;
  out << "terms " << model.GetNumTerms() << " unigram count " << model.GetTotalUnigramCount()
      << " n-grams " << model.GetNumNgrams() << "\n";
  for (std::string word = model.NextTermAfter("", 0); !word.empty();
       word = model.NextTermAfter(word, 0)) {
    std::vector<keyboard::decoder::lm::NgramEntry> entries;
    model.GetNgramsStartingWith(word, 0, &entries);
    for (const auto& e : entries) {
      out << "'" << e.text << "' count " << e.count << " time " << e.timestamp << "\n";
    }
  }
  out << "count 'ça' after 'été' " << model.GetNgramCount("ça", "été") << "\n";
  *reading = out.str();
  return true;
}

// ---- The tries of the HMM data images, by type name.

using quorra::engine::MemoryChunk;
using quorra::engine::hmm::TrieBuilderEntry;
using quorra::engine::hmm::TrieBuildOptions;
using quorra::engine::hmm::TrieInterface;

const std::vector<std::string>& TrieKeys() {
  static const auto* keys = new std::vector<std::string>{
      "a", "ab", "abc", "b", "ba", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "zzz"};
  return *keys;
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// `values_per_key` values of `value_size` bytes for each key.
std::function<bool(const std::string&)> TrieWriter(const std::string& type,
                                                   TrieBuildOptions options, int values_per_key,
                                                   int value_size) {
  return [=](const std::string& path) mutable {
    std::vector<TrieBuilderEntry> entries;
    for (size_t k = 0; k < TrieKeys().size(); ++k) {
      TrieBuilderEntry entry;
      entry.key = TrieKeys()[k].data();
      entry.key_length = static_cast<int32_t>(TrieKeys()[k].size());
      for (int v = 0; v < values_per_key; ++v) {
        std::string value;
        for (int b = 0; b < value_size; ++b)
          value.push_back(static_cast<char>(k * 37 + v * 11 + b));
        entry.values.push_back(ChunkOf(value));
      }
      entries.push_back(entry);
    }
    std::unique_ptr<quorra::engine::hmm::TrieBuilderInterface> builder(
        quorra::engine::hmm::CreateTrieBuilder(type));
    if (builder == nullptr) return false;
    std::unique_ptr<TrieInterface> trie(builder->Build(options, &entries));
    if (trie == nullptr) return false;
    MemoryChunk image;
    quorra::engine::MemoryChunkStoragePersister persister(&image);
    if (!trie->Write(&persister) || image.data() == nullptr) return false;
    return WriteFileAtomically(path, image.data(), image.size());
  };
}

// Reads up to `max_values` values of each key (single-value tries answer
// every index with their one value).
std::function<bool(const std::string&, std::string*)> TrieReader(const std::string& type,
                                                                 int max_values = 1) {
  return [=](const std::string& path, std::string* reading) {
    const std::string bytes = ReadAll(path);
    const MemoryChunk chunk = ChunkOf(bytes);
    std::unique_ptr<TrieInterface> trie(quorra::engine::hmm::CreateTrie(type));
    if (trie == nullptr || bytes.empty() || trie->Load(chunk) != bytes.size()) return false;
    std::ostringstream out;
    out << "type " << trie->GetTypeName() << " keys " << trie->GetKeyCount() << " size "
        << trie->GetSerializedSize() << "\n";
    std::vector<std::string> probes = TrieKeys();
    for (const std::string extra : {"", "abcd", "c", "caf", "zz"}) probes.push_back(extra);
    for (const std::string& key : probes) {
      int node = -1;
      out << "'" << key << "'";
      if (trie->Find(key.data(), static_cast<int>(key.size()), &node)) {
        std::string back;
        out << " node " << node << " key '" << (trie->GetKey(node, &back) ? back : "?") << "'";
        MemoryChunk value;
        for (int index = 0; index < max_values && trie->GetValue(node, index, &value); ++index) {
          out << " value " << Hex(std::string(value.data(), value.size()));
        }
      } else {
        out << " not found";
      }
      out << "\n";
    }
    *reading = out.str();
    return true;
  };
}

TrieBuildOptions InnerTrie(const std::string& type, int value_size = -1) {
  TrieBuildOptions options;
  options.inner_trie_type = type;
  options.value_size = value_size;
  return options;
}

// The KoreanSM dictionary's tables, read back by composing jamo input.
bool WriteKoreanSM(const std::string& path) {
  quorra::engine::hmm::HangulCombinationTable tables[3];
  quorra::engine::hmm::StandardHangulTables(true, tables);
  const std::string image = quorra::engine::hmm::WriteKoreanSMTokenDictionary(tables, 0, 9, 1);
  return WriteFileAtomically(path, image.data(), image.size());
}

bool ReadKoreanSM(const std::string& path, std::string* reading) {
  using quorra::engine::hmm::CodepointToUtf8;
  const std::string bytes = ReadAll(path);
  quorra::engine::hmm::KoreanSMTokenDictionary dict;
  auto loaded = dict.LoadFromMemoryChunk(ChunkOf(bytes), "");
  if (!loaded.ok() || loaded.value() != bytes.size()) return false;
  std::ostringstream out;
  out << "category " << dict.GetCategory() << " language " << dict.GetLanguageId() << " mode "
      << dict.mode() << "\n";
  std::vector<std::string> texts;
  for (int c : {0x3131, 0x3131, 0x1169, 0x1161, 0x3139, 0x3131, 0x1175, 0x1161, 0x3145, 0x3145})
    texts.push_back(CodepointToUtf8(c));
  std::unique_ptr<quorra::engine::hmm::TokenDictionaryBFSIterator> it(dict.CreateBFSIterator());
  for (size_t i = 0; i < texts.size(); ++i) {
    quorra::engine::hmm::TokenBFSInputEdge edge;
    edge.start = static_cast<uint32_t>(i);
    edge.end = static_cast<uint32_t>(i + 1);
    edge.text = texts[i].data();
    edge.text_length = static_cast<int32_t>(texts[i].size());
    it->Extend(edge);
    it->Start(static_cast<int>(i + 1));
    quorra::engine::hmm::TokenInfo token;
    std::string display;
    if (!it->GetToken(&token) || !dict.GetTokenString(token, &display)) return false;
    out << std::hex << token.id << std::dec << " " << Hex(display) << "\n";
  }
  *reading = out.str();
  return true;
}

// A direct-mapping expander, read back by expanding a range of sources.
bool WriteExpander(const std::string& path) {
  const std::string image = quorra::engine::hmm::WriteDirectMappingTokenExpander(
      3, 0, 9, true,
      {{0x30, {{{0x800001, 0}}, {{0x800010, 255}, {0x800011, 7}}}}, {0x41, {{{0x800005, 51}}}}});
  return !image.empty() && WriteFileAtomically(path, image.data(), image.size());
}

bool ReadExpander(const std::string& path, std::string* reading) {
  const std::string bytes = ReadAll(path);
  quorra::engine::hmm::DirectMappingTokenExpander expander;
  auto loaded = expander.LoadFromMemoryChunk(ChunkOf(bytes), "");
  if (!loaded.ok() || loaded.value() != bytes.size()) return false;
  std::unique_ptr<quorra::engine::hmm::TokenExpanderInterface::Iterator> it(
      expander.CreateIterator());
  std::ostringstream out;
  for (uint32_t source = 0x2E; source <= 0x43; ++source) {
    quorra::engine::hmm::TokenInfo token;
    token.id = source;
    token.language = 9;
    it->Reset(token);
    out << std::hex << source << ":";
    for (; !it->IsDone(); it->Next()) {
      float score = 0.0f;
      it->Get(&token, &score);
      out << " " << token.id << "@" << Float(score);
    }
    out << std::dec << "\n";
  }
  *reading = out.str();
  return true;
}

// N-gram models from a small ARPA list, read back by scoring every word
// and every n-gram over the vocabulary.
constexpr char kFixtureArpa[] = R"(
\data\
ngram 1=6
ngram 2=5
ngram 3=2

\1-grams:
-1.0	<s>	-0.5
-0.7	the	-0.3
-0.9	cat	-0.2
-1.1	sat	-0.25
-0.8	</s>
-2.0	<unk>

\2-grams:
-0.3	<s> the	-0.1
-0.4	the cat	-0.15
-0.5	cat sat	-0.2
-0.6	sat </s>
-0.9	the sat

\3-grams:
-0.1	<s> the cat
-0.2	the cat sat

\end\
)";

std::function<bool(const std::string&)> NgramWriter(bool louds) {
  return [louds](const std::string& path) {
    ngram_tools::ArpaModel model;
    std::string error, image;
    if (!ngram_tools::ParseArpa(kFixtureArpa, &model, &error)) return false;
    if (louds) {
      if (!ngram_tools::WriteLoudsModel(model, 16, true, &image, &error)) return false;
    } else {
      std::string bigram;
      if (!ngram_tools::WriteBigramModel(model, {}, &bigram, &error) ||
          !ngram_tools::WriteComposedModel(ngram_tools::WithHead("BigramModelReader", bigram), {},
                                           &image, &error)) {
        return false;
      }
    }
    return WriteFileAtomically(path, image.data(), image.size());
  };
}

std::function<bool(const std::string&, std::string*)> NgramReader(bool louds) {
  return [louds](const std::string& path, std::string* reading) {
    const std::string bytes = ReadAll(path);
    std::unique_ptr<quorra::engine::hmm::LanguageModelReaderBase> lm;
    if (louds) {
      lm.reset(new quorra::engine::hmm::Louds16NgramModelReader);
    } else {
      lm.reset(new quorra::engine::hmm::ComposedNGramModelReader);
    }
    auto loaded = lm->LoadFromMemoryChunk(ChunkOf(bytes), "");
    if (bytes.empty() || !loaded.ok() || loaded.value() != bytes.size()) return false;
    std::ostringstream out;
    out << lm->GetName() << " order " << lm->GetMaxOrder() << " words "
        << lm->GetVocabularySize() << "\n";
    const int n = lm->GetVocabularySize() + 1;
    for (int a = -1; a < n; ++a) {
      out << a << " '" << lm->IdToWord(a) << "' " << lm->WordToId(lm->IdToWord(a)) << ":";
      for (int b = -1; b < n; ++b) {
        for (int c = -1; c < n; ++c) {
          const int words[] = {a, b, c};
          const int order = lm->GetMaxOrder() < 3 ? lm->GetMaxOrder() : 3;
          out << " " << Float(lm->LookupNGram(words + 3 - order, order, nullptr, nullptr));
        }
      }
      out << "\n";
    }
    *reading = out.str();
    return true;
  };
}

const std::vector<Fixture>& Fixtures() {
  static const auto* fixtures = new std::vector<Fixture>{
      {"louds.lm", nullptr, WriteLouds, ReadLouds},
      // marisa 0.2.6 leaves one 32-bit word of its trie uninitialised when
      // it writes on a 32-bit target.
      {"prefix.table", "marisa's trie has an uninitialised word when written on 32-bit",
       WritePrefixTable, ReadPrefixTable},
      {"personal.lm", nullptr, WritePersonal, ReadPersonal},
      {"hmm-datrie.img", nullptr, TrieWriter("DATrie", TrieBuildOptions(), 1, 4),
       TrieReader("DATrie")},
      {"hmm-marisa.img", "marisa's trie has an uninitialised word when written on 32-bit",
       TrieWriter("MarisaTrie", TrieBuildOptions(), 1, 4), TrieReader("MarisaTrie")},
      {"hmm-multivalue.img", nullptr, TrieWriter("MultiValueTrie", InnerTrie("DATrie"), 3, 4),
       TrieReader("MultiValueTrie", 4)},
      {"hmm-varlength.img", nullptr,
       TrieWriter("VariableValueLengthTrie", InnerTrie("DATrie", 3), 1, 3),
       TrieReader("VariableValueLengthTrie")},
      {"hmm-koreansm.img", nullptr, WriteKoreanSM, ReadKoreanSM},
      {"hmm-expander.img", nullptr, WriteExpander, ReadExpander},
      {"hmm-bigram.img", "marisa's trie has an uninitialised word when written on 32-bit",
       NgramWriter(false), NgramReader(false)},
      {"hmm-louds16.img", "marisa's trie has an uninitialised word when written on 32-bit",
       NgramWriter(true), NgramReader(true)},
  };
  return *fixtures;
}

int Write(const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  for (const Fixture& f : Fixtures()) {
    if (!f.write(dir + "/" + f.name)) {
      std::fprintf(stderr, "%s: cannot write\n", f.name);
      return 1;
    }
  }
  std::printf("wrote %zu fixtures in %s\n", Fixtures().size(), dir.c_str());
  return 0;
}

// The first line where two readings differ.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string line_a, line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b) return "";
    if (line_a != line_b || more_a != more_b) {
      return "line " + std::to_string(line) + ": '" + (more_a ? line_a : "(end)") + "' here '" +
             (more_b ? line_b : "(end)") + "'";
    }
  }
}

int Check(const std::string& dir) {
  char pattern[] = "/tmp/crossarch_fixture.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string own_dir = pattern;
  int passed = 0, failed = 0;
  for (const Fixture& f : Fixtures()) {
    const std::string theirs = dir + "/" + f.name;
    const std::string own = own_dir + "/" + f.name;
    std::string their_reading, own_reading;
    bool ok = true;
    if (!f.write(own) || !f.read(own, &own_reading)) {
      std::printf("%s: FAILED: this build cannot write and read its own file\n", f.name);
      ok = false;
    } else if (!f.read(theirs, &their_reading)) {
      std::printf("%s: FAILED: %s does not load\n", f.name, theirs.c_str());
      ok = false;
    } else if (their_reading != own_reading) {
      std::printf("%s: FAILED: reads differently: %s\n", f.name,
                  FirstDifference(their_reading, own_reading).c_str());
      ok = false;
    } else if (f.bytes_may_differ == nullptr && ReadAll(theirs) != ReadAll(own)) {
      std::printf("%s: FAILED: the bytes differ from this build's\n", f.name);
      ok = false;
    } else {
      std::printf("%s: reads the same (%zu lines read), %s\n", f.name,
                  static_cast<size_t>(std::count(own_reading.begin(), own_reading.end(), '\n')),
                  f.bytes_may_differ == nullptr ? "byte for byte the same" : "bytes not compared");
    }
    unlink(own.c_str());
    (ok ? passed : failed)++;
  }
  rmdir(own_dir.c_str());
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

// Prints what this build reads from each fixture in `dir`.
int Show(const std::string& dir) {
  int status = 0;
  for (const Fixture& f : Fixtures()) {
    std::string reading;
    if (f.read(dir + "/" + f.name, &reading)) {
      std::printf("== %s\n%s", f.name, reading.c_str());
    } else {
      std::printf("== %s does not load\n", f.name);
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "write") return Write(argv[2]);
  if (mode == "check") return Check(argv[2]);
  if (mode == "show") return Show(argv[2]);
  std::fprintf(stderr, "usage: %s write|check|show DIR\n", argv[0]);
  return 2;
}
