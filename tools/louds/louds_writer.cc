// louds-writer: writes the read-only model formats of the keyboard decoder.
//
//   louds-writer lm --arpa=FILE --out=FILE [options]
//     A static LOUDS language model from an ARPA-style n-gram list.
//       --log-base=10|e            base of the list's logarithms (default 10)
//       --params=FILE              a serialized LoudsLmParams to start from
//       --quantizer-max=X          maximum of the n-gram values (default 25)
//       --lexicon-quantizer-max=X  maximum of the lexicon values (default 25)
//       --default-backoff=X        per missing order, for models without backoffs
//       --content-version=N        LoudsLmParams.content_version
//       --use-unigram-cache        LoudsLmParams.use_unigram_cache
//       --no-backoffs              leave the backoffs out
//       --explicit-terminals       mark n-gram terminals explicitly
//       --implicit-lexicon-terminals  every prefix of a word is a word
//       --prefix-log-probs         store prefix log-probabilities
//       --order=N                  the model's order (default: longest n-gram)
//       --lexicon-words=FILE       "word<TAB>log-prob" lines of words that only
//                                  the lexicon knows (same log base)
//       --offset=N                 write N zero bytes before the model
//       --trailing=N               and N zero bytes after it
//     Prints "offset=N length=L" of the model region.
//
//   louds-writer prefix --entries=FILE --out=FILE
//     A prefix-search table from "key<TAB>entry" lines.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "tools/louds/louds_model_builder.h"
#include "tools/louds/prefix_table_builder.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: louds-writer lm --arpa=FILE --out=FILE [options]\n"
               "       louds-writer prefix --entries=FILE --out=FILE\n"
               "(see the head of tools/louds/louds_writer.cc for the options)\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "louds-writer: %s\n", message.c_str());
  return 1;
}

bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(*value);
}

int WriteModel(std::map<std::string, std::string>& flags) {
  std::string arpa;
  if (flags.count("arpa") == 0 || flags.count("out") == 0) return Usage();
  if (!ReadFileToString(flags["arpa"], &arpa)) return Fail("cannot read " + flags["arpa"]);
  double log_base = 10;
  if (flags.count("log-base")) {
    if (flags["log-base"] == "e") {
      log_base = std::exp(1.0);
    } else if (!ParseNumber(flags["log-base"], &log_base) || log_base <= 1) {
      return Fail("bad --log-base");
    }
  }
  const double scale = std::log(log_base);
  louds_tools::ModelOptions options;
  if (flags.count("params")) {
    std::string bytes;
    if (!ReadFileToString(flags["params"], &bytes) || !options.params.ParseFromString(bytes)) {
      return Fail("cannot read the parameters in " + flags["params"]);
    }
  }
  double number = 0;
  struct NumberFlag {
    const char* name;
    void (*set)(louds_tools::ModelOptions*, double);
  };
  const NumberFlag number_flags[] = {
      {"quantizer-max", [](louds_tools::ModelOptions* o,
                           double v) { o->params.set_quantizer_max(static_cast<float>(v)); }},
      {"lexicon-quantizer-max", [](louds_tools::ModelOptions* o,
                                   double v) { o->lexicon_quantizer_max = static_cast<float>(v); }},
      {"default-backoff", [](louds_tools::ModelOptions* o,
                             double v) { o->params.set_default_backoff(static_cast<float>(v)); }},
      {"content-version", [](louds_tools::ModelOptions* o,
                             double v) { o->params.set_content_version(static_cast<int>(v)); }},
      {"order",
       [](louds_tools::ModelOptions* o, double v) { o->order = static_cast<unsigned>(v); }},
  };
  for (const NumberFlag& f : number_flags) {
    if (flags.count(f.name) == 0) continue;
    if (!ParseNumber(flags[f.name], &number)) return Fail(std::string("bad --") + f.name);
    f.set(&options, number);
  }
  if (flags.count("use-unigram-cache")) options.params.set_use_unigram_cache(true);
  options.write_backoffs = flags.count("no-backoffs") == 0;
  options.explicit_ngram_terminals = flags.count("explicit-terminals") != 0;
  options.implicit_lexicon_terminals = flags.count("implicit-lexicon-terminals") != 0;
  options.prefix_log_probs = flags.count("prefix-log-probs") != 0;
  if (flags.count("lexicon-words")) {
    std::string text;
    if (!ReadFileToString(flags["lexicon-words"], &text)) {
      return Fail("cannot read " + flags["lexicon-words"]);
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || !ParseNumber(line.substr(tab + 1), &number)) {
        return Fail("bad lexicon word line: " + line);
      }
      options.lexicon_only_words.push_back(
          louds_tools::LexiconOnlyWord{line.substr(0, tab), static_cast<float>(number * scale)});
    }
  }
  std::vector<louds_tools::NgramEntry> ngrams;
  std::string error;
  if (!louds_tools::ParseArpa(arpa, log_base, &ngrams, &error)) return Fail(error);
  std::string model;
  if (!louds_tools::BuildLoudsModel(ngrams, options, &model, &error)) return Fail(error);

  double offset = 0, trailing = 0;
  if ((flags.count("offset") && (!ParseNumber(flags["offset"], &offset) || offset < 0)) ||
      (flags.count("trailing") && (!ParseNumber(flags["trailing"], &trailing) || trailing < 0))) {
    return Fail("bad --offset or --trailing");
  }
  std::string file(static_cast<size_t>(offset), '\0');
  file += model;
  file.append(static_cast<size_t>(trailing), '\0');
  if (!WriteFileAtomically(flags["out"], file.data(), file.size())) {
    return Fail("cannot write " + flags["out"]);
  }
  std::printf("offset=%zu length=%zu\n", static_cast<size_t>(offset), model.size());
  return 0;
}

int WritePrefixTable(std::map<std::string, std::string>& flags) {
  if (flags.count("entries") == 0 || flags.count("out") == 0) return Usage();
  std::string text, error, table;
  if (!ReadFileToString(flags["entries"], &text)) return Fail("cannot read " + flags["entries"]);
  std::vector<louds_tools::PrefixTableEntry> entries;
  if (!louds_tools::ParsePrefixTableEntries(text, &entries, &error) ||
      !louds_tools::BuildPrefixSearchTable(entries, &table, &error)) {
    return Fail(error);
  }
  if (!WriteFileAtomically(flags["out"], table.data(), table.size())) {
    return Fail("cannot write " + flags["out"]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::map<std::string, std::string> flags;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) return Usage();
    const size_t eq = arg.find('=');
    flags[arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
        eq == std::string::npos ? "" : arg.substr(eq + 1);
  }
  if (command == "lm") return WriteModel(flags);
  if (command == "prefix") return WritePrefixTable(flags);
  return Usage();
}
