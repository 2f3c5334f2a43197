/*
 * Turns a word list and a text into model images, all held in memory as strings. Sequences cut
 * from the text are counted, and one estimator turns the counts into a bigram model over words and
 * a trigram model over syllables. The word model's unigram scores go into the word dictionaries,
 * the syllable model's into the syllable dictionary and the gesture lexicon, so both models come
 * first. An id is a position in the vocabulary given to the estimator, and the same ids are used
 * in counting, lookup and value data. Several writers signal failure by an empty string, which the
 * last loop turns into an error.
 */
#include "tools/databundle/bundle_blobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "tools/databundle/jamo_recomposer.h"
#include "tools/ngram/arpa_model.h"
#include "tools/ngram/ngram_model_writer.h"
#include "tools/tokens/token_writers.h"

namespace databundle {

// The keys of the blob map. MakeBundleBlobs checks its results against this list, so a blob that
// is not listed here can come out empty without an error.
const char* const kModelStems[] = {"tokens",
                                   "forward_tokens",
                                   "system_word_dictionary",
                                   "system_nano_word_dictionary",
                                   "system_syllable_dictionary",
                                   "reconversion_expansion",
                                   "bigram",
                                   "char_ngram",
                                   "korean_gesture_lexicon"};
// Computed here because the header declares the array without a bound. The header's extern
// declarations also give both constants external linkage, which a namespace-scope const lacks by
// default.
const int kModelStemCount = sizeof(kModelStems) / sizeof(kModelStems[0]);

namespace {

using quorra::engine::MemoryChunk;
using quorra::engine::StoragePersisterInterface;
namespace hmm = quorra::engine::hmm;

// Taken off the count of each n-gram of order two and up. It must stay below 1, the smallest count
// CountNgrams can store, or the logarithm in Estimate gets a zero or negative argument.
constexpr double kDiscount = 0.5;
// 19 leading consonants x 21 vowels x 28 trailing slots (one of them empty) = 11172, the block
// from U+AC00 to U+D7A3.
constexpr int kSyllableCount = 11172;
constexpr uint32_t kFirstSyllable = 0xAC00;

// Collects what a dictionary saves in a string that the caller owns and must keep alive. Write
// appends at once, which leaves Flush and Close nothing to do.
class StringPersister : public StoragePersisterInterface {
 public:
  explicit StringPersister(std::string* out) : out_(out) {}
  bool Write(const void* bytes, int32_t n) override {
    // A negative length would turn into a huge size_t in append.
    if (n < 0) return false;
    out_->append(static_cast<const char*>(bytes), n);
    return true;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  std::string* out_;
};

using Sequence = std::vector<int>;
using Counts = std::vector<std::map<Sequence, double>>;  // [order - 1]

// The all-syllable words of a .dic text (first line: the entry count).
std::set<std::u32string> ReadVocabulary(const std::string& dictionary) {
  std::set<std::u32string> words;
  // Starting at the first newline skips the entry count; a text without a newline gives no words.
  size_t start = dictionary.find('\n');
  while (start != std::string::npos && start < dictionary.size()) {
    // `start` sits on the newline before the current line. For "2\nab\ncd" it goes 1, 4, 7: the
    // lines are "ab" and "cd", and 7, the size, ends the loop, so a last line without a newline is
    // still read.
    size_t end = dictionary.find('\n', start + 1);
    if (end == std::string::npos) end = dictionary.size();
    std::string line = dictionary.substr(start + 1, end - start - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // What follows the slash is affix flags: "word/25" is kept as "word".
    const size_t slash = line.find('/');
    if (slash != std::string::npos) line.resize(slash);
    std::u32string word;
    // The emptiness test matters: an empty word would pass the syllable check below, having no
    // character to fail it, and enter the vocabulary.
    if (!line.empty() && Utf8ToUtf32(line, &word)) {
      word = RecomposeJamo(word);
      // One other character drops the whole word, including a jamo that RecomposeJamo could not
      // join. The set merges duplicates and orders the words by code point.
      bool syllables = true;
      for (char32_t c : word) syllables = syllables && IsHangulSyllable(c);
      if (syllables) words.insert(word);
    }
    start = end;
  }
  return words;
}

// Sentences of syllable runs (eojeol).
std::vector<std::vector<std::u32string>> ReadSentences(const std::string& text) {
  std::u32string chars;
  Utf8ToUtf32(text, &chars);  // a malformed tail leaves what was read
  // Text in conjoining jamo has to become syllables too, or it would match no vocabulary word.
  chars = RecomposeJamo(chars);
  // One sentence is open from the start, so back() is valid even for an empty text.
  std::vector<std::vector<std::u32string>> sentences(1);
  std::u32string run;
  auto end_run = [&]() {
    if (!run.empty()) sentences.back().push_back(run);
    run.clear();
  };
  for (char32_t c : chars) {
    if (IsHangulSyllable(c)) {
      run.push_back(c);
    } else if (c == ' ' || c == '\t' || c == '\n') {
      // White space, a line break included, ends the run but not the sentence.
      end_run();
    } else {
      end_run();
      // A new sentence opens only after one that has runs, so "?!" or a number does not leave
      // empty sentences behind.
      if (!sentences.back().empty()) sentences.emplace_back();
    }
  }
  end_run();
  // Only the last sentence can be empty here, as when the text ends in a full stop.
  if (sentences.back().empty()) sentences.pop_back();
  return sentences;
}

// Counts each stretch of 1 to `order` ids from each position: {1, 5, 2} with order 2 gives 1, 5,
// 2, {1, 5} and {5, 2}. Because shorter stretches are counted along with longer ones, the prefixes
// and suffixes that Estimate looks up are present. `counts` needs at least `order` maps.
void CountNgrams(const Sequence& sequence, int order, Counts* counts) {
  for (size_t i = 0; i < sequence.size(); ++i) {
    for (int k = 1; k <= order && i + k <= sequence.size(); ++k) {
      (*counts)[k - 1][Sequence(sequence.begin() + i, sequence.begin() + i + k)] += 1;
    }
  }
}

// A back-off model by absolute discounting over `counts` (which hold every
// prefix and suffix of their n-grams). Unigrams: every vocabulary word, the
// count floor for unseen ones; "<s>" (id `start`) is never predicted.
ngram_tools::ArpaModel Estimate(const std::vector<std::string>& vocabulary, int start,
                                const Counts& counts) {
  ngram_tools::ArpaModel model;
  model.order = static_cast<int>(counts.size());
  for (const std::string& word : vocabulary) {
    // The id is the position in `vocabulary`, and the callers number their sequences the same way.
    // Changing the order on one side alone would attach scores to the wrong words.
    model.ids[word] = static_cast<int>(model.vocabulary.size());
    model.vocabulary.push_back(word);
  }
  model.ngrams.resize(model.order);
  double total = 0;
  for (const auto& c : counts[0]) total += c.second;
  // The floor is added to each word's count, seen or not, and therefore once per word here. With a
  // total of 9 and 6 words the denominator is 12: a word seen 3 times gets 3.5 / 12, an unseen one
  // 0.5 / 12.
  const double denominator = total + kCountFloor * vocabulary.size();
  for (int w = 0; w < static_cast<int>(vocabulary.size()); ++w) {
    auto found = counts[0].find({w});
    const double c = found == counts[0].end() ? kCountFloor : found->second + kCountFloor;
    ngram_tools::ArpaEntry entry;
    // The ARPA convention of a log10 of -99 for the start marker, converted to the natural
    // logarithms used throughout this function.
    entry.log_prob = w == start ? static_cast<float>(-99 * std::log(10.0))
                                : static_cast<float>(std::log(c / denominator));
    model.ngrams[0][{w}] = entry;
  }
  // The backed-off probability of the last word of `g` after the rest.
  std::function<double(const Sequence&)> prob = [&](const Sequence& g) -> double {
    // A known n-gram gives its own probability; otherwise the first word is dropped and the
    // history's back-off weight applied, 1 for an unknown history. The recursion stops at the
    // unigrams, as each vocabulary id has an entry there, so the ids in `counts` must be below the
    // vocabulary size.
    auto found = model.ngrams[g.size() - 1].find(g);
    if (found != model.ngrams[g.size() - 1].end()) return std::exp(found->second.log_prob);
    const Sequence history(g.begin(), g.end() - 1);
    auto h = model.ngrams[history.size() - 1].find(history);
    const double backoff = h == model.ngrams[history.size() - 1].end() ? 1.0
                                                                      : std::exp(h->second.backoff);
    return backoff * prob(Sequence(g.begin() + 1, g.end()));
  };
  // Orders must rise: each pass reads the probabilities of the order below and writes the back-off
  // weights into those same entries.
  for (int k = 2; k <= model.order; ++k) {
    // Continuation counts and types of each history.
    std::map<Sequence, std::pair<double, int>> histories;
    for (const auto& g : counts[k - 1]) {
      // The total is summed over continuations and not taken from the history's own count, which
      // also covers places where the sequence ended. An n-gram that is never continued, such as
      // the end marker, gets no history and no weight.
      auto& h = histories[Sequence(g.first.begin(), g.first.end() - 1)];
      h.first += g.second;
      h.second += 1;
    }
    for (const auto& g : counts[k - 1]) {
      const auto& h = histories[Sequence(g.first.begin(), g.first.end() - 1)];
      ngram_tools::ArpaEntry entry;
      // Continuations counted 3 and 1 times give (3 - 0.5) / 4 = 0.625 and (1 - 0.5) / 4 = 0.125.
      // The missing 0.25 is the mass `left` below.
      entry.log_prob = static_cast<float>(std::log((g.second - kDiscount) / h.first));
      model.ngrams[k - 1][g.first] = entry;
    }
    for (const auto& h : histories) {
      double lower = 0;
      // A history sorts directly before its own extensions, so its continuations are one
      // contiguous stretch of the map. std::equal compares only the history's ids and ends the
      // loop at the first n-gram with another history.
      for (auto it = counts[k - 1].lower_bound(h.first);
           it != counts[k - 1].end() && std::equal(h.first.begin(), h.first.end(), it->first.begin());
           ++it) {
        lower += prob(Sequence(it->first.begin() + 1, it->first.end()));
      }
      const double left = kDiscount * h.second.second / h.second.first;
      auto& entry = model.ngrams[k - 2][h.first];
      // The freed mass is spread over the words not seen after this history, whose lower-order
      // share is 1 - lower: 0.25 left and lower = 0.6 give a weight of 0.625. The 1e-6 bound keeps
      // the quotient finite and positive when the seen words cover nearly the whole lower order or
      // rounding takes `lower` past 1.
      entry.backoff = static_cast<float>(std::log(left / std::max(1e-6, 1.0 - lower)));
    }
  }
  return model;
}

// Returns an empty string when building or saving fails. The two sizes in the options have to
// agree with the 1 byte of ByteChunk and the 8 bytes of ValueData.
std::string SaveDictionary(std::vector<hmm::DictionaryBuilderEntry>* entries) {
  hmm::DictionaryBuildOptions options;
  options.payload_size = 1;
  options.value_data_size = 8;
  std::unique_ptr<hmm::DictionaryInterface> dictionary(
      hmm::StaticDictionaryBuilder().Build(options, entries));
  std::string out;
  StringPersister persister(&out);
  if (dictionary == nullptr || !dictionary->Save(&persister)) return std::string();
  return out;
}

MemoryChunk ByteChunk(uint8_t b) {
  MemoryChunk chunk;
  chunk.Resize(1);
  chunk.mutable_data()[0] = static_cast<char>(b);
  return chunk;
}

// Value data: score byte, word id (uint24), flags 0, second id 0.
MemoryChunk ValueData(uint8_t score, uint32_t word_id) {
  MemoryChunk chunk;
  chunk.Resize(8);
  char* p = chunk.mutable_data();
  p[0] = static_cast<char>(score);
  // Lowest byte first: id 0x012345 is stored as 45 23 01. Vocabulary ids stay far below the 24-bit
  // limit, as kMaxWords plus three markers is 60003.
  for (int i = 0; i < 3; ++i) p[1 + i] = static_cast<char>(word_id >> (8 * i) & 0xFF);
  for (int i = 4; i < 8; ++i) p[i] = 0;
  return chunk;
}

// One score index per trie node of a forward token dictionary image: the
// best unigram score of the tokens at or below the node (255, the worst,
// where there is none). The gesture decoder weighs a part-typed syllable by
// it against one that has ended with its model score.
std::string GesturePrefixScores(const std::string& image) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(image.size()));
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  hmm::ForwardTokenDictionary dictionary;
  if (!dictionary.LoadFromMemoryChunk(chunk, "").ok()) return std::string();
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      dictionary.CreateTraversableLexicon());
  if (lexicon == nullptr) return std::string();
  std::vector<uint8_t> best;
  std::vector<uint32_t> path;
  // Walks the trie depth first, with `path` holding the nodes from the root to the current one. A
  // std::function is used because the lambda has to call itself.
  std::function<void(const keyboard::decoder::LexiconNode&)> visit =
      [&](const keyboard::decoder::LexiconNode& node) {
        const uint32_t trie_node = static_cast<uint32_t>(static_cast<uint64_t>(node.id));
        // The result is indexed by trie node number, the low 32 bits of the node id, and not by
        // visiting order. Numbers that are skipped while growing keep 255.
        if (trie_node >= best.size()) best.resize(trie_node + 1, 255);
        path.push_back(trie_node);
        float value = 0.0f;
        if (lexicon->GetTerminalValue(node, &value)) {
          const uint8_t code = ngram_tools::ScoreCode(value);
          // A lower code is a better score, so each terminal lowers its own entry and those of its
          // ancestors. A node above tokens with codes 40 and 90 ends up with 40.
          for (uint32_t n : path) best[n] = std::min(best[n], code);
        }
        std::vector<keyboard::decoder::LexiconNode> children;
        lexicon->GetChildren(node, &children);
        for (const auto& child : children) visit(child);
        path.pop_back();
      };
  visit(lexicon->GetRoot());
  return std::string(best.begin(), best.end());
}

}  // namespace

// Only the first failure leaves *blobs empty; after a later one it still holds the blobs made so
// far, so callers must go by the return value.
bool MakeBundleBlobs(const std::string& dictionary, const std::string& text,
                     std::map<std::string, std::string>* blobs, std::string* error) {
  blobs->clear();
  const std::set<std::u32string> all_words = ReadVocabulary(dictionary);
  if (all_words.empty()) {
    *error = "the word list has no all-syllable word";
    return false;
  }
  size_t longest = 0;
  for (const auto& w : all_words) longest = std::max(longest, w.size());
  const std::vector<std::vector<std::u32string>> sentences = ReadSentences(text);

  // Word sequences by greedy longest match, counted first by word text.
  std::vector<std::vector<std::u32string>> word_sentences;
  std::map<std::u32string, double> seen;
  for (const auto& sentence : sentences) {
    std::vector<std::u32string> words;
    for (const std::u32string& run : sentence) {
      for (size_t i = 0; i < run.size();) {
        // Starts from the longest possible piece and shortens it until it is a word. With the
        // words 한국, 국어 and 어, the run 한국어 becomes 한국 + 어; 국어 is not tried, as its first syllable
        // is already used. The lookup uses the whole word list, before the cut to kMaxWords.
        size_t n = std::min(longest, run.size() - i);
        while (n > 0 && all_words.count(run.substr(i, n)) == 0) --n;
        if (n == 0) {
          ++i;
          continue;
        }
        words.push_back(run.substr(i, n));
        seen[words.back()] += 1;
        i += n;
      }
    }
    if (!words.empty()) word_sentences.push_back(words);
  }
  std::vector<std::u32string> ranked(all_words.begin(), all_words.end());
  auto count_of = [&seen](const std::u32string& w) {
    auto found = seen.find(w);
    return found == seen.end() ? 0.0 : found->second;
  };
  // The input is in code point order and the sort is stable, so words of equal count and length
  // keep that order and the ids are the same in each run.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&count_of](const std::u32string& a, const std::u32string& b) {
                     const double ca = count_of(a), cb = count_of(b);
                     if (ca != cb) return ca > cb;
                     return a.size() < b.size();
                   });
  if (ranked.size() > static_cast<size_t>(kMaxWords)) ranked.resize(kMaxWords);

  // Word model: ids 0 <unk>, 1 <s>, 2 </s>, then the ranked words.
  std::vector<std::string> vocabulary = {"<unk>", "<s>", "</s>"};
  std::map<std::u32string, int> word_ids;
  for (const auto& w : ranked) {
    word_ids[w] = static_cast<int>(vocabulary.size());
    vocabulary.push_back(Utf32ToUtf8(w));
  }
  Counts word_counts(2);
  for (const auto& words : word_sentences) {
    Sequence sequence = {1};
    for (const auto& w : words) {
      auto found = word_ids.find(w);
      // A word that matched but was cut from the ranking counts as <unk>. Two kept words with ids
      // 3 and 4 give the sequence 1 3 4 2.
      sequence.push_back(found == word_ids.end() ? 0 : found->second);
    }
    sequence.push_back(2);
    CountNgrams(sequence, 2, &word_counts);
  }
  const ngram_tools::ArpaModel word_model = Estimate(vocabulary, 1, word_counts);
  std::string main_image, bigram;
  // The writers report their own message in *error, so this returns at once instead of leaving an
  // empty blob for the final check.
  if (!ngram_tools::WriteBigramModel(word_model, ngram_tools::BigramOptions(), &main_image,
                                     error) ||
      !ngram_tools::WriteComposedModel(ngram_tools::WithHead("BigramModelReader", main_image), {},
                                       &bigram, error)) {
    return false;
  }
  (*blobs)["bigram"] = bigram;

  // Syllable model: ids 0 <unk>, 1 <s>, 2 </s>, then every syllable in
  // code order; trigrams within each run.
  std::vector<std::string> syllables = {"<unk>", "<s>", "</s>"};
  for (int s = 0; s < kSyllableCount; ++s) {
    syllables.push_back(Utf32ToUtf8(std::u32string(1, kFirstSyllable + s)));
  }
  Counts char_counts(3);
  for (const auto& sentence : sentences) {
    for (const std::u32string& run : sentence) {
      Sequence sequence = {1};
      // Id 3 is U+AC00 and id 11174 is U+D7A3. The same offset of 3 is used to look up syllable
      // scores further down. Each run has its own markers, so no trigram spans a space.
      for (char32_t c : run) sequence.push_back(3 + static_cast<int>(c - kFirstSyllable));
      sequence.push_back(2);
      CountNgrams(sequence, 3, &char_counts);
    }
  }
  const ngram_tools::ArpaModel char_model = Estimate(syllables, 1, char_counts);
  std::string char_ngram;
  if (!ngram_tools::WriteLoudsModel(char_model, 16, true, &char_ngram, error)) return false;
  (*blobs)["char_ngram"] = char_ngram;

  // Tokens: the syllables come first, in code order.
  const std::vector<hmm::TokenKey> keys = hmm::StandardKoreanTokenKeys();
  const std::string token_image = hmm::WriteTrieTokenDictionary(keys, 0, 9, 0);
  // An empty image is passed on without a head, so that the check at the end can see the failure.
  // The other blobs with a head do the same.
  const std::string tokens =
      token_image.empty() ? std::string()
                          : hmm::WithDataFileHead("KoreanTokenDictionary", token_image);
  (*blobs)["tokens"] = tokens;
  (*blobs)["forward_tokens"] = tokens;

  // Each single character with a token: its token, score index 0.
  std::map<uint32_t, uint32_t> single;
  for (const hmm::TokenKey& key : keys) {
    std::u32string chars;
    if (Utf8ToUtf32(key.key, &chars) && chars.size() == 1) single[chars[0]] = key.id;
  }
  // Syllable keys are jamo spellings of more than one character, which the loop above passes over;
  // they are entered here by their position in `keys`.
  for (int s = 0; s < kSyllableCount; ++s) single[kFirstSyllable + s] = keys[s].id;
  std::vector<hmm::ExpansionRun> runs;
  for (const auto& entry : single) {
    // A run covers consecutive code points, one target list each. Sources 0x41, 0x42 and 0x44 make
    // a run of two at 0x41 and a run of one at 0x44. This relies on the ascending order of the
    // map.
    if (runs.empty() || runs.back().first_source + runs.back().targets.size() != entry.first) {
      runs.emplace_back();
      runs.back().first_source = entry.first;
    }
    runs.back().targets.push_back({{entry.second, 0}});
  }
  const std::string expander = hmm::WriteDirectMappingTokenExpander(3, 0, 9, true, runs);
  (*blobs)["reconversion_expansion"] =
      expander.empty() ? std::string()
                       : hmm::WithDataFileHead("DirectMappingTokenExpander", expander);

  // Dictionaries: key = the syllables' token texts in input order, as the
  // Korean token dictionary renders them (a space, then the jamo spelling)
  // and the decoders extend a dictionary with them.
  auto key_of = [&keys](const std::u32string& word) {
    std::string key;
    for (char32_t c : word) key.append(1, ' ').append(keys[c - kFirstSyllable].key);
    return key;
  };
  auto word_dictionary = [&](size_t count) {
    std::vector<std::string> key_bytes, value_bytes;
    // The entries point into these strings. Without the reserve, a growing vector would move them
    // and leave the earlier pointers dangling; the loop never adds more than `count`. For the same
    // reason the dictionary is saved before the lambda returns.
    key_bytes.reserve(count);
    value_bytes.reserve(count);
    std::vector<hmm::DictionaryBuilderEntry> entries;
    // The second bound covers a vocabulary smaller than kNanoWords. As `ranked` begins with the
    // commonest words, the nano dictionary holds the first part of the full one.
    for (size_t i = 0; i < count && i < ranked.size(); ++i) {
      key_bytes.push_back(key_of(ranked[i]));
      value_bytes.push_back(Utf32ToUtf8(ranked[i]));
      const int id = word_ids[ranked[i]];
      const uint8_t score = ngram_tools::ScoreCode(word_model.ngrams[0].at({id}).log_prob);
      hmm::DictionaryBuilderEntry entry;
      entry.key = key_bytes.back().data();
      entry.key_length = static_cast<int32_t>(key_bytes.back().size());
      entry.value = value_bytes.back().data();
      entry.value_length = static_cast<int32_t>(value_bytes.back().size());
      entry.payload = ByteChunk(score);
      entry.value_data = ValueData(score, static_cast<uint32_t>(id));
      entries.push_back(entry);
    }
    return SaveDictionary(&entries);
  };
  (*blobs)["system_word_dictionary"] = word_dictionary(ranked.size());
  (*blobs)["system_nano_word_dictionary"] = word_dictionary(kNanoWords);
  {
    std::vector<std::string> key_bytes, value_bytes;
    // Reserved for the same reason as in word_dictionary: entries keep raw pointers into both
    // vectors.
    key_bytes.reserve(kSyllableCount);
    value_bytes.reserve(kSyllableCount);
    std::vector<hmm::DictionaryBuilderEntry> entries;
    for (int s = 0; s < kSyllableCount; ++s) {
      const std::u32string syllable(1, kFirstSyllable + s);
      key_bytes.push_back(key_of(syllable));
      value_bytes.push_back(Utf32ToUtf8(syllable));
      // The score comes from the syllable model, while the id below comes from the word model: it
      // is the word id if the syllable is itself a ranked word, otherwise 0, the id of <unk>.
      const uint8_t score = ngram_tools::ScoreCode(char_model.ngrams[0].at({3 + s}).log_prob);
      auto found = word_ids.find(syllable);
      hmm::DictionaryBuilderEntry entry;
      entry.key = key_bytes.back().data();
      entry.key_length = static_cast<int32_t>(key_bytes.back().size());
      entry.value = value_bytes.back().data();
      entry.value_length = static_cast<int32_t>(value_bytes.back().size());
      entry.payload = ByteChunk(score);
      entry.value_data =
          ValueData(score, found == word_ids.end() ? 0 : static_cast<uint32_t>(found->second));
      entries.push_back(entry);
    }
    (*blobs)["system_syllable_dictionary"] = SaveDictionary(&entries);
  }
  // The gesture lexicon: every syllable spelled in the compatibility jamo
  // its keys type, with its unigram score byte in the syllable model; meta =
  // the spelling's length in characters. A gesture decodes a run of
  // syllables, which the syllable model scores as it scores typing.
  {
    std::vector<hmm::ForwardToken> lexicon;
    const auto& unigrams = char_model.ngrams[0];
    for (int s = 0; s < kSyllableCount; ++s) {
      hmm::ForwardToken token;
      token.key = keys[s].key;
      const auto found = unigrams.find({3 + s});
      token.score = found == unigrams.end() ? 255 : ngram_tools::ScoreCode(found->second.log_prob);
      std::u32string spelled;
      Utf8ToUtf32(token.key, &spelled);
      // Counts characters, not bytes: two compatibility jamo give 2, although they take 6 bytes in
      // UTF-8.
      token.meta = static_cast<uint32_t>(spelled.size());
      lexicon.push_back(token);
    }
    hmm::proto::ForwardTokenDictionaryMetaData metadata;
    metadata.set_int_1(0);
    metadata.set_string_2("*");
    metadata.add_string_3("");
    metadata.set_int_4(9);
    metadata.set_flag_5(true);
    metadata.set_encode_type(hmm::proto::ForwardTokenDictionaryMetaData::VARINT_CODE);
    metadata.set_flag_7(true);
    metadata.set_flag_8(false);
    metadata.set_flag_9(true);
    metadata.set_flag_11(false);
    // Prefix scores are indexed by trie node, and the nodes exist only once an image has been
    // written. So the lexicon is written without them, loaded and walked, then written again with
    // them. Both passes must get the same tokens and metadata, or the scores would land on other
    // nodes.
    const std::string unscored =
        hmm::WriteForwardTokenDictionary(lexicon, metadata.SerializeAsString(), std::string());
    const std::string prefix_scores =
        unscored.empty() ? std::string() : GesturePrefixScores(unscored);
    const std::string image =
        prefix_scores.empty() ? std::string()
                              : hmm::WriteForwardTokenDictionary(
                                    lexicon, metadata.SerializeAsString(), prefix_scores);
    (*blobs)["korean_gesture_lexicon"] =
        image.empty() ? std::string() : hmm::WithDataFileHead("ForwardTokenDictionary", image);
  }
  for (int i = 0; i < kModelStemCount; ++i) {
    // operator[] adds an empty entry for a stem that was never set, so a missing blob is reported
    // just like a failed one.
    if ((*blobs)[kModelStems[i]].empty()) {
      *error = std::string("cannot write ") + kModelStems[i];
      return false;
    }
  }
  return true;
}

}  // namespace databundle
