/*
 * Builds a LOUDS language model as a byte string from n-grams, and parses ARPA text into such
 * n-grams. ParseArpa's entries can feed BuildLoudsModel, which first makes a character trie of the
 * words and then a trie of term ids for the n-grams. Term ids come from the level-order positions
 * of words in the first trie, so it has to be finished before the second can start. Values are
 * quantized to 8 bits and collected in the same level order as the terminal bits, and at the end
 * everything is written in one fixed sequence.
 */
#include "tools/louds/louds_model_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <type_traits>
#include <unordered_map>

#include "marisa/grimoire/io/writer.h"
#include "marisa/grimoire/vector/bit-vector.h"
#include "marisa/grimoire/vector/vector.h"
#include "nlp/common/internal/quantizer.h"

namespace louds_tools {
namespace {

using marisa::grimoire::io::Writer;

constexpr uint32_t kMagic = 0xEFA31CB9;
constexpr int kValueBits = 8;
// A term's position here is its id, and ReservedId loops up to kFirstOrdinaryTermId, so the list
// and that constant must change together.
constexpr const char* kReservedTerms[] = {"<S>", "</S>", "<UNK>", "<NONE>"};
constexpr int kFirstOrdinaryTermId = 4;

int ReservedId(const std::string& word) {
  for (int i = 0; i < kFirstOrdinaryTermId; ++i) {
    if (word == kReservedTerms[i]) return i;
  }
  return -1;
}

// A trie under construction; nodes get their level-order numbers from
// Finish().
template <typename Label>
class TrieBuilder {
 public:
  // Children are ordered by unsigned label, as the reader's search expects.
  using Key = std::make_unsigned_t<Label>;

  TrieBuilder() : nodes_(1) {}

  // The node at the end of `path`, created as needed.
  size_t Insert(const std::vector<Label>& path) {
    size_t node = 0;
    for (Label label : path) {
      auto it = nodes_[node].children.find(static_cast<Key>(label));
      if (it == nodes_[node].children.end()) {
        // The index is taken before push_back; nodes are held as indices because growing nodes_
        // may move them.
        const size_t child = nodes_.size();
        nodes_[node].children.emplace(static_cast<Key>(label), child);
        nodes_.push_back(Node());
        nodes_.back().label = label;
        node = child;
      } else {
        node = it->second;
      }
    }
    return node;
  }

  // Numbers the nodes in level order, children in ascending label order.
  void Finish() {
    // Must run after the last Insert: number(), node_at(), label_at() and LoudsBits() read what it
    // fills.
    order_.clear();
    number_.assign(nodes_.size(), 0);
    std::deque<size_t> queue = {0};
    while (!queue.empty()) {
      const size_t node = queue.front();
      queue.pop_front();
      // The queue hands out nodes level by level, so a child's number is greater than its
      // parent's.
      number_[node] = order_.size();
      order_.push_back(node);
      for (const auto& child : nodes_[node].children) queue.push_back(child.second);
    }
  }

  size_t size() const { return nodes_.size(); }
  // Level-order number of a node, and the node of a level-order number.
  size_t number(size_t node) const { return number_[node]; }
  size_t node_at(size_t number) const { return order_[number]; }
  Label label_at(size_t number) const { return nodes_[order_[number]].label; }

  // The louds bits: "10", then per node one 1-bit per child and a 0-bit.
  std::vector<bool> LoudsBits() const {
    // A root with children a and b, where a has child c, gives 10 110 10 0 0: two bits per node
    // plus one.
    std::vector<bool> bits = {true, false};
    for (size_t number = 0; number < order_.size(); ++number) {
      const size_t children = nodes_[order_[number]].children.size();
      bits.insert(bits.end(), children, true);
      bits.push_back(false);
    }
    return bits;
  }

  // Children of a node, in label order.
  const std::map<Key, size_t>& children(size_t node) const { return nodes_[node].children; }

 private:
  struct Node {
    std::map<Key, size_t> children;
    Label label = 0;
  };
  // In order of creation; the index is the `node` that Insert returns.
  std::vector<Node> nodes_;
  std::vector<size_t> order_;
  std::vector<size_t> number_;
};

// The sign is flipped: a log-probability of -3 is encoded as 3.
uint8_t Quantize(const EqualSizeBinQuantizer& quantizer, float log_prob) {
  return static_cast<uint8_t>(quantizer.Encode(-log_prob));
}

// Four bytes of value and four of padding, so the stream advances by eight.
void WritePaddedU32(Writer* writer, uint32_t value) {
  writer->write(value);
  writer->seek(4);
}

void WritePaddedU8(Writer* writer, uint8_t value) {
  writer->write(value);
  writer->seek(7);
}

void WritePaddedF32(Writer* writer, float value) {
  uint32_t bits = 0;
  // Copies the bit pattern; a conversion to uint32_t would drop the fraction.
  std::memcpy(&bits, &value, sizeof(bits));
  WritePaddedU32(writer, bits);
}

// The two flags choose which select indexes marisa builds along with the bits. An empty vector is
// written too, which keeps later sections in place.
void WriteBits(Writer* writer, const std::vector<bool>& bits, bool select0, bool select1) {
  marisa::grimoire::vector::BitVector vector;
  for (bool bit : bits) vector.push_back(bit);
  vector.build(select0, select1);
  vector.write(*writer);
}

template <typename T>
void WriteVector(Writer* writer, const std::vector<T>& elements) {
  marisa::grimoire::vector::Vector<T> vector;
  for (const T& e : elements) vector.push_back(e);
  vector.write(*writer);
}

// Writes a trie's louds bits, labels, terminal bits, values and the
// explicit-terminals flag. `terminal` and `values` are in level order; with
// implicit terminals every node but the root must be terminal.
template <typename Label>
void WriteTrie(Writer* writer, const TrieBuilder<Label>& trie, const std::vector<bool>& terminal,
               const std::vector<uint8_t>& values, bool explicit_terminals) {
  WriteBits(writer, trie.LoudsBits(), true, true);
  std::vector<Label> labels(trie.size());
  // The root has no incoming edge, so its label is written as 0.
  for (size_t n = 0; n < trie.size(); ++n) labels[n] = n == 0 ? Label(0) : trie.label_at(n);
  WriteVector(writer, labels);
  // Implicit terminals leave an empty bit vector here rather than no section at all.
  WriteBits(writer, explicit_terminals ? terminal : std::vector<bool>(), false, true);
  WriteVector(writer, values);
  WritePaddedU8(writer, explicit_terminals ? 1 : 0);
}

}  // namespace

bool BuildLoudsModel(const std::vector<NgramEntry>& ngrams, const ModelOptions& options,
                     std::string* out, std::string* error) {
  // A copy, because has_backoffs is set or cleared on it further down.
  keyboard::lm::LoudsLmParams params = options.params;
  // A maximum that no reader accepts is still written as given (files that
  // readers must refuse are made this way); the values are then quantized
  // with the default maximum.
  const float max = params.quantizer_max();
  const EqualSizeBinQuantizer quantizer(std::isfinite(max) && max >= 0 ? max : 25.0f, kValueBits);
  const float lexicon_max = options.lexicon_quantizer_max;
  const EqualSizeBinQuantizer lexicon_quantizer(
      std::isfinite(lexicon_max) && lexicon_max >= 0 ? lexicon_max : 25.0f, kValueBits);

  // The vocabulary: every ordinary word with a unigram.
  std::map<std::string, float> vocabulary;
  unsigned longest = 0;
  for (const NgramEntry& e : ngrams) {
    if (e.words.empty()) {
      *error = "an n-gram without words";
      return false;
    }
    longest = std::max<unsigned>(longest, static_cast<unsigned>(e.words.size()));
    if (e.words.size() != 1) continue;
    // Reserved terms already have ids 0 to 3 and stay out of the lexicon.
    if (ReservedId(e.words[0]) >= 0) continue;
    if (e.words[0].empty()) {
      *error = "an empty word";
      return false;
    } else {
      // A repeated unigram overwrites the earlier value; entry_at_node below also keeps the last.
      vocabulary[e.words[0]] = e.log_prob;
    }
  }

  // The lexicon: the vocabulary and the lexicon-only words.
  std::map<std::string, float> lexicon_words = vocabulary;
  for (const LexiconOnlyWord& w : options.lexicon_only_words) {
    // Overlap is refused, as the assignment below would replace the vocabulary word's value.
    if (w.word.empty() || ReservedId(w.word) >= 0 || vocabulary.count(w.word) != 0) {
      *error = "lexicon-only word \"" + w.word + "\" is empty, reserved or in the vocabulary";
      return false;
    }
    lexicon_words[w.word] = w.log_prob;
  }
  TrieBuilder<char> lexicon;
  std::unordered_map<size_t, std::string> word_at_node;  // builder node -> word
  for (const auto& w : lexicon_words) {
    const size_t node = lexicon.Insert(std::vector<char>(w.first.begin(), w.first.end()));
    word_at_node[node] = w.first;
  }
  lexicon.Finish();
  const size_t lexicon_nodes = lexicon.size();
  std::vector<bool> lexicon_terminal(lexicon_nodes, false);
  std::vector<uint8_t> lexicon_values;
  // -INFINITY marks nodes that are not words themselves, so std::max passes over them.
  std::vector<float> best_below(lexicon_nodes, -INFINITY);
  std::vector<bool> termid_flags;
  std::unordered_map<std::string, int> term_ids;
  const bool with_termid_flags = !options.lexicon_only_words.empty();
  int next_term_id = kFirstOrdinaryTermId;
  // Walking in level order makes the k-th value belong to the k-th terminal bit. It also sets the
  // ids: for "a", "at" and "b" the nodes are a, b, at, so the ids are 4, 5 and 6.
  for (size_t n = 1; n < lexicon_nodes; ++n) {
    auto it = word_at_node.find(lexicon.node_at(n));
    if (it == word_at_node.end()) {
      if (options.implicit_lexicon_terminals) {
        *error = "implicit lexicon terminals need every prefix to be a word";
        return false;
      }
      continue;
    }
    lexicon_terminal[n] = true;
    const float log_prob = lexicon_words[it->second];
    lexicon_values.push_back(Quantize(lexicon_quantizer, log_prob));
    best_below[n] = log_prob;
    const bool in_vocabulary = vocabulary.count(it->second) != 0;
    // One flag per word, not per node. With the flags, an ordinary term id is 4 plus the number of
    // set flags before the word's own.
    if (with_termid_flags) termid_flags.push_back(in_vocabulary);
    if (in_vocabulary || !with_termid_flags) term_ids[it->second] = next_term_id++;
  }
  // next_term_id is one past the last id, so 65536 itself still fits: the last id is 65535.
  if (next_term_id > 65536) {
    *error = "too many words for 16-bit term ids";
    return false;
  }

  // Prefix log-probabilities: the best word value at or below each node.
  std::vector<bool> prefix_flags;
  std::vector<uint8_t> prefix_values;
  if (options.prefix_log_probs) {
    // Going backwards reaches children before their parents, so one pass carries the best value
    // up. With "at" at -3 and "a" at -5, node a ends at -3.
    for (size_t n = lexicon_nodes; n-- > 1;) {
      const size_t node = lexicon.node_at(n);
      for (const auto& child : lexicon.children(node)) {
        best_below[n] = std::max(best_below[n], best_below[lexicon.number(child.second)]);
      }
    }
    prefix_flags.assign(lexicon_nodes, false);
    // The root has neither a set flag nor a value, so node n's value is at index n - 1.
    for (size_t n = 1; n < lexicon_nodes; ++n) {
      prefix_flags[n] = true;
      prefix_values.push_back(Quantize(lexicon_quantizer, best_below[n]));
    }
  }

  // The n-gram trie over term ids; unigram t is node t + 1.
  auto id_of = [&](const std::string& word, int* id) {
    // Reserved terms are tried first, as term_ids holds only ordinary words. A false result means
    // the word has no unigram, which includes lexicon-only words.
    const int reserved = ReservedId(word);
    if (reserved >= 0) {
      *id = reserved;
      return true;
    }
    auto it = term_ids.find(word);
    if (it == term_ids.end()) return false;
    *id = it->second;
    return true;
  };
  TrieBuilder<unsigned short> trie;
  // Entering all ids leaves no gaps among the root's children, even when the list lacks a reserved
  // term; that is what makes unigram t node t + 1.
  for (int id = 0; id < next_term_id; ++id) {
    trie.Insert(std::vector<unsigned short>{static_cast<unsigned short>(id)});
  }
  std::unordered_map<size_t, const NgramEntry*> entry_at_node;
  for (const NgramEntry& e : ngrams) {
    std::vector<unsigned short> path;
    for (const std::string& w : e.words) {
      int id = 0;
      if (!id_of(w, &id)) {
        *error = "word \"" + w + "\" of an n-gram has no unigram";
        return false;
      }
      path.push_back(static_cast<unsigned short>(id));
    }
    entry_at_node[trie.Insert(path)] = &e;
  }
  trie.Finish();
  const size_t trie_nodes = trie.size();
  bool explicit_ngram_terminals = options.explicit_ngram_terminals;
  // These are the nodes below the unigrams. One without an entry, such as "a b" when only "a b c"
  // is listed, cannot be implied as terminal, so the explicit bits are forced on.
  for (size_t n = static_cast<size_t>(next_term_id) + 1; n < trie_nodes; ++n) {
    if (entry_at_node.count(trie.node_at(n)) == 0) explicit_ngram_terminals = true;
  }
  std::vector<bool> ngram_terminal(trie_nodes, false);
  std::vector<uint8_t> ngram_values;
  std::vector<bool> backoff_flags;
  std::vector<uint8_t> backoff_values;
  bool any_backoff = false;
  for (const NgramEntry& e : ngrams) any_backoff = any_backoff || e.has_backoff;
  const bool write_backoffs = options.write_backoffs && any_backoff;
  for (size_t n = 1; n < trie_nodes; ++n) {
    auto it = entry_at_node.find(trie.node_at(n));
    const bool unigram = n <= static_cast<size_t>(next_term_id);
    // Unigram nodes are terminal even without an entry, so ids and values stay aligned.
    if (it == entry_at_node.end() && !unigram) continue;
    ngram_terminal[n] = true;
    // Reserved terms missing from the list get the lowest value.
    const float log_prob = it != entry_at_node.end() ? it->second->log_prob : -quantizer.max();
    ngram_values.push_back(Quantize(quantizer, log_prob));
    if (write_backoffs) {
      const bool has = it != entry_at_node.end() && it->second->has_backoff;
      // One flag per terminal, but a value only where the flag is set.
      backoff_flags.push_back(has);
      if (has) backoff_values.push_back(Quantize(quantizer, it->second->backoff));
    }
  }

  // Left out when false, so that default parameters serialize to nothing.
  if (write_backoffs) {
    params.set_has_backoffs(true);
  } else {
    params.clear_has_backoffs();
  }
  std::string params_bytes;
  params.SerializeToString(&params_bytes);

  // The model is collected in memory and handed to `out` at the end, so a failed call leaves `out`
  // as it was.
  std::ostringstream stream;
  try {
    Writer writer;
    writer.open(stream);
    // The sections carry no names, so their order here is the file format; optional parts before
    // the backoffs are written empty or as 0.
    WritePaddedU32(&writer, kMagic);
    WriteVector(&writer, std::vector<char>(params_bytes.begin(), params_bytes.end()));
    WriteTrie(&writer, lexicon, lexicon_terminal, lexicon_values,
              !options.implicit_lexicon_terminals);
    WriteBits(&writer, termid_flags, false, true);
    WriteBits(&writer, prefix_flags, false, false);
    WriteVector(&writer, prefix_values);
    WritePaddedU8(&writer, options.prefix_log_probs ? 1 : 0);
    WritePaddedF32(&writer, options.lexicon_quantizer_max);
    WritePaddedU32(&writer, with_termid_flags ? static_cast<uint32_t>(next_term_id) : 0);
    WriteTrie(&writer, trie, ngram_terminal, ngram_values, explicit_ngram_terminals);
    WritePaddedU32(&writer, options.order != 0 ? options.order : longest);
    // The only sections left out entirely; has_backoffs in the parameters at the front says
    // whether they follow.
    if (write_backoffs) {
      WriteBits(&writer, backoff_flags, false, false);
      WriteVector(&writer, backoff_values);
    }
  } catch (const marisa::Exception& e) {
    *error = e.what();
    return false;
  }
  *out = stream.str();
  return true;
}

namespace {

std::vector<std::string> SplitWhitespace(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

bool ParseFloat(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The whole field has to be a number: "-1.5x" and an empty string both fail.
  return end != text.c_str() && *end == '\0';
}

}  // namespace

// Appends entries to `ngrams` as it reads, so a false result can leave the earlier ones there. Log
// values are converted from `log_base` to natural logs.
bool ParseArpa(const std::string& text, double log_base, std::vector<NgramEntry>* ngrams,
               std::string* error) {
  // For base 10 the factor is about 2.3026, so -2 in the file becomes about -4.6052.
  const double scale = std::log(log_base);
  std::istringstream in(text);
  std::string line;
  int section = 0;  // n of the current "\n-grams:" section, 0 outside
  int line_number = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitWhitespace(line);
    if (fields.empty()) continue;
    if (fields[0] == "\\data\\") {
      section = 0;
      continue;
    }
    if (fields[0] == "\\end\\") {
      ended = true;
      break;
    }
    if (fields[0][0] == '\\') {
      int n = 0;
      if (std::sscanf(fields[0].c_str(), "\\%d-grams:", &n) != 1 || n < 1) {
        *error = "line " + std::to_string(line_number) + ": unknown section " + fields[0];
        return false;
      }
      section = n;
      continue;
    }
    if (section == 0) continue;  // "ngram N=count" lines of the header
    const size_t n = static_cast<size_t>(section);
    // A bigram line has 3 fields, or 4 with a backoff.
    if (fields.size() != n + 1 && fields.size() != n + 2) {
      *error = "line " + std::to_string(line_number) + ": expected " + std::to_string(n) + " words";
      return false;
    }
    NgramEntry entry;
    double value = 0;
    if (!ParseFloat(fields[0], &value)) {
      *error = "line " + std::to_string(line_number) + ": bad log-probability";
      return false;
    }
    entry.log_prob = static_cast<float>(value * scale);
    for (size_t i = 1; i <= n; ++i) {
      std::string word = fields[i];
      // Maps the lower-case spellings onto those in kReservedTerms, which ReservedId compares
      // exactly.
      if (word == "<s>") word = "<S>";
      if (word == "</s>") word = "</S>";
      if (word == "<unk>") word = "<UNK>";
      entry.words.push_back(word);
    }
    if (fields.size() == n + 2) {
      if (!ParseFloat(fields[n + 1], &value)) {
        *error = "line " + std::to_string(line_number) + ": bad backoff";
        return false;
      }
      entry.has_backoff = true;
      entry.backoff = static_cast<float>(value * scale);
    }
    ngrams->push_back(entry);
  }
  // Catches input cut short, which would otherwise pass as a smaller model.
  if (!ended) {
    *error = "missing \\end\\";
    return false;
  }
  return true;
}

}  // namespace louds_tools
