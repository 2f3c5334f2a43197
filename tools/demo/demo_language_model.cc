/*
 * Assigns made-up log10 probabilities to words from text files and writes them out as ARPA text
 * plus a list of lexicon-only words. Common words are entered first, then the word list, then the
 * pairs, because the later stages check against the words already in the unigram map. Words come
 * out in the sorted order of the maps, whatever their order in the input.
 */
#include "tools/demo/demo_language_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "base/file_util.h"
#include "util/utf8/internal/unilib.h"

namespace demo {
namespace {

// Term ids of the n-gram model are 16-bit, four of them reserved.
constexpr size_t kMaxUnigrams = 65000;

// Appends to `lines`, dropping blank lines and those that begin with '#', so a word starting with
// '#' cannot be listed.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::string text;
  if (!ReadFileToString(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines->push_back(line);
  }
  return true;
}

std::string Format(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.4f", value);
  return buffer;
}

double LowerCaseWordLogProb(const std::string& word) {
  const int length = static_cast<int>(word.size());
  if (length == 1 && word != "a") return -7.0;
  // Length is in bytes: 7 gives -4.9, while 4 and 10 both give -5.2.
  return -4.9 - 0.1 * std::abs(length - 7);
}

}  // namespace

bool MakeDemoLmSource(const std::string& word_list_path, const std::string& common_words_path,
                      const std::string& bigrams_path, DemoLmSource* source, std::string* error) {
  std::vector<std::string> words, common, bigram_lines;
  if (!ReadLines(word_list_path, &words, error) ||
      !ReadLines(common_words_path, &common, error) ||
      !ReadLines(bigrams_path, &bigram_lines, error)) {
    return false;
  }
  *source = DemoLmSource();

  std::map<std::string, double> unigrams;  // word -> log10 p
  std::map<std::string, double> lexicon_only;
  for (size_t rank = 1; rank <= common.size(); ++rank) {
    // Rank 2 gives log10(0.03), about -1.5229. emplace keeps the first entry, so a repeated word
    // holds its better rank.
    unigrams.emplace(common[rank - 1], std::log10(0.06 / static_cast<double>(rank)));
  }
  for (const std::string& word : words) {
    if (!UniLib::IsStructurallyValid(word) || word.find(' ') != std::string::npos) {
      ++source->skipped_words;
      continue;
    }
    if (unigrams.count(word) != 0) continue;
    // The length test keeps a bare "'s" from counting as a possessive.
    const bool possessive = word.size() > 2 && word.compare(word.size() - 2, 2, "'s") == 0;
    if (possessive) {
      lexicon_only.emplace(word, -6.8);
    } else if (UniLib::ToLower(word) == word) {
      unigrams.emplace(word, LowerCaseWordLogProb(word));
    } else {
      lexicon_only.emplace(word, -6.0);
    }
  }
  if (unigrams.size() > kMaxUnigrams) {
    *error = "too many lower-case words for the n-gram model";
    return false;
  }

  std::map<std::string, std::vector<std::pair<std::string, double>>> bigrams;
  for (const std::string& line : bigram_lines) {
    std::istringstream fields(line);
    std::string previous, next;
    double log_prob = 0;
    if (!(fields >> previous >> next >> log_prob)) {
      *error = "bad bigram line: " + line;
      return false;
    }
    // "<S>" may start a pair though it is not in the unigram map; its own 1-gram line is added
    // below.
    if ((previous != "<S>" && unigrams.count(previous) == 0) || unigrams.count(next) == 0) {
      continue;  // a word the unigrams do not have
    }
    bigrams[previous].emplace_back(next, log_prob);
    // Counted after the filter, so the "ngram 2=" header matches the lines written.
    ++source->bigrams;
  }

  std::string& arpa = source->arpa;
  // The extra unigram is "<S>", written separately from the map.
  arpa = "\\data\\\nngram 1=" + std::to_string(unigrams.size() + 1) +
         "\nngram 2=" + std::to_string(source->bigrams) + "\n\n\\1-grams:\n";
  arpa += "-7.0000 <S> 0.0000\n";
  for (const auto& unigram : unigrams) {
    arpa += Format(unigram.second) + " " + unigram.first;
    // Only a word that begins some pair gets a backoff column.
    if (bigrams.count(unigram.first) != 0) arpa += " -0.5000";
    arpa += '\n';
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& entry : bigrams) {
    for (const auto& next : entry.second) {
      arpa += Format(next.second) + " " + entry.first + " " + next.first + "\n";
    }
  }
  arpa += "\n\\end\\\n";
  for (const auto& word : lexicon_only) {
    source->lexicon_words += word.first + "\t" + Format(word.second) + "\n";
  }
  source->unigrams = static_cast<int>(unigrams.size());
  source->lexicon_only_words = static_cast<int>(lexicon_only.size());
  return true;
}

}  // namespace demo
