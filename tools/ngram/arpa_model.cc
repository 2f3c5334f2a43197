/*
 * Reads an ARPA text into a vocabulary, word ids and one n-gram map per order, turning log10
 * scores into natural logarithms. ParseArpa makes a single pass in which the current section
 * decides how a line is read: as a count or as an n-gram. The 1-grams hand out word ids in order
 * of appearance and longer n-grams only look them up, so the 1-grams have to come first. The
 * declared counts are compared with the maps at the end.
 */
#include "tools/ngram/arpa_model.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ngram_tools {
namespace {

constexpr double kLn10 = 2.302585092994046;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// Accepts a field only if strtod consumes all of it, so "-1.5x" fails; infinities pass, NaN does
// not. A score of -2 becomes about -4.605.
bool ParseFloat(const std::string& text, float* value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || std::isnan(v)) return false;
  *value = static_cast<float>(v * kLn10);
  return true;
}

}  // namespace

int ArpaModel::IdOf(const std::string& word) const {
  auto it = ids.find(word);
  return it == ids.end() ? -1 : it->second;
}

// A known word keeps its score. A new one takes the vocabulary size before the push as its id,
// which keeps vocabulary and ids in step; its backoff stays 0.
int ArpaModel::AddWord(const std::string& word, float log_prob) {
  const int known = IdOf(word);
  if (known >= 0) return known;
  const int id = static_cast<int>(vocabulary.size());
  vocabulary.push_back(word);
  ids[word] = id;
  if (ngrams.empty()) ngrams.resize(1);
  ngrams[0][{id}].log_prob = log_prob;
  return id;
}

bool ParseArpa(const std::string& text, ArpaModel* model, std::string* error) {
  *model = ArpaModel();
  std::istringstream in(text);
  std::string line;
  std::vector<size_t> counts;
  int section = -1;  // 0: \data\, k >= 1: k-grams
  bool ended = false;
  size_t line_number = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = Split(line);
    if (fields.empty()) continue;
    if (fields[0] == "\\data\\") {
      section = 0;
      continue;
    }
    if (fields[0] == "\\end\\") {
      ended = true;
      break;
    }
    // The shortest match, "\1-grams:", has 9 characters. The atoi below starts after the backslash
    // and stops at the hyphen.
    if (fields[0].size() > 8 && fields[0][0] == '\\' &&
        fields[0].compare(fields[0].size() - 7, 7, "-grams:") == 0) {
      const int k = std::atoi(fields[0].c_str() + 1);
      // Only orders with a declared count pass, so ngrams[k - 1] exists when the section's lines
      // are stored.
      if (k < 1 || static_cast<size_t>(k) > counts.size()) return fail("unexpected section");
      section = k;
      continue;
    }
    if (section == 0) {
      if (fields[0] != "ngram") return fail("expected an ngram count");
      // "ngram k=count", maybe with blanks around '='.
      std::string joined;
      for (size_t i = 1; i < fields.size(); ++i) joined += fields[i];
      const size_t eq = joined.find('=');
      if (eq == std::string::npos) return fail("malformed count");
      const int k = std::atoi(joined.substr(0, eq).c_str());
      // Orders must run 1, 2, 3 without gaps, so that counts[k - 1] belongs to the k-grams.
      if (k != static_cast<int>(counts.size()) + 1) return fail("counts out of order");
      counts.push_back(std::strtoul(joined.c_str() + eq + 1, nullptr, 10));
      model->ngrams.resize(counts.size());
      continue;
    }
    if (section < 1) return fail("text outside a section");
    const size_t k = static_cast<size_t>(section);
    // A score, k words and an optional backoff: a 2-gram line has 3 or 4 fields.
    if (fields.size() != k + 1 && fields.size() != k + 2) return fail("malformed n-gram");
    ArpaEntry entry;
    if (!ParseFloat(fields[0], &entry.log_prob) ||
        (fields.size() == k + 2 && !ParseFloat(fields[k + 1], &entry.backoff))) {
      return fail("malformed score");
    }
    std::vector<int> ids;
    for (size_t i = 1; i <= k; ++i) {
      int id = model->IdOf(fields[i]);
      if (id < 0) {
        if (k != 1) return fail("n-gram over a word without a 1-gram: " + fields[i]);
        id = static_cast<int>(model->vocabulary.size());
        model->vocabulary.push_back(fields[i]);
        model->ids[fields[i]] = id;
      }
      ids.push_back(id);
    }
    // A repeated n-gram overwrites the earlier one, so it counts once in the size check after the
    // loop.
    model->ngrams[k - 1][ids] = entry;
  }
  // Catches a text that was cut short; whatever follows the end marker is not read.
  if (!ended) return fail("no \\end\\");
  if (counts.empty()) return fail("no counts");
  for (size_t k = 0; k < counts.size(); ++k) {
    if (model->ngrams[k].size() != counts[k]) {
      return fail("the " + std::to_string(k + 1) + "-grams do not match their count");
    }
  }
  // Set last: after a failed parse order is still 0, though the maps may be partly filled.
  model->order = static_cast<int>(counts.size());
  return true;
}

}  // namespace ngram_tools
