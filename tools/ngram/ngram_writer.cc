// ngram-writer: writes the HMM engine's n-gram model images, mostly from
// ARPA n-gram lists (log10 scores, as irstlm and other toolkits print them).
//
//   ngram-writer [--head] KIND ARGUMENTS... OUT
//
// --head puts the data-file head (the reader's class name) before the
// payload, for data read as self-describing and for the sub-images of a
// composed model; without it the file is the bare payload, which data
// types that name their reader take. KINDs:
//
//   word-ids WORDS                  WordIDTable; WORDS has one word a line,
//                                   word i gets id i (special ids unset)
//   bigram ARPA                     BigramModelReader (1- and 2-grams)
//   louds8 | louds16 | compact [--unknown-penalty] ARPA
//                                   Louds8/Louds16/CompactLoudsNgramModelReader
//                                   of every order of the list
//   array-bigram ARPA               ArrayBigramModelReader
//   class-ngram ARPA MEMBERS        ClassNGramModelReader: ARPA is the class
//                                   bigram over words and the class tokens
//                                   "!!!CLSTR_-0-<k>"; MEMBERS has lines
//                                   "word<TAB>k<TAB>log10 score in class"
//   composed MAIN [IMAGE FIRST LAST TOKEN]...
//                                   ComposedNGramModelReader over image files
//   double-level HIGH_CLASS HIGH LOW_CLASS LOW [--bits=H] [--start-history]
//                                   DoubleLevelLanguageModelReader over two
//                                   payload files (H high history bits of 64)
//
// The data bundle's models:
//   ngram-writer --head bigram words.arpa main.img
//   ngram-writer composed main.img bigram            (composed over bigram)
//   ngram-writer louds16 --unknown-penalty chars.arpa char_ngram   (no head)
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "tools/ngram/ngram_model_writer.h"

namespace {

using ngram_tools::ArpaModel;

int Usage() {
  std::fprintf(stderr,
               "usage: ngram-writer [--head] KIND ARGUMENTS... OUT\n"
               "  word-ids WORDS | bigram ARPA | louds8|louds16|compact [--unknown-penalty] "
               "ARPA\n"
               "  array-bigram ARPA | class-ngram ARPA MEMBERS\n"
               "  composed MAIN [IMAGE FIRST LAST TOKEN]...\n"
               "  double-level HIGH_CLASS HIGH LOW_CLASS LOW [--bits=H] [--start-history]\n");
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "ngram-writer: %s\n", what.c_str());
  return 1;
}

bool ReadArpa(const std::string& path, ArpaModel* model, std::string* error) {
  std::string text;
  if (!ReadFileToString(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!ngram_tools::ParseArpa(text, model, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool head = false;
  bool penalty = false;
  bool start_history = false;
  int high_bits = 32;
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    if (arg == "--head") {
      head = true;
    } else if (arg == "--unknown-penalty") {
      penalty = true;
    } else if (arg == "--start-history") {
      start_history = true;
    } else if (arg.compare(0, 7, "--bits=") == 0) {
      high_bits = std::atoi(arg.c_str() + 7);
    } else if (arg.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 3) return Usage();
  const std::string kind = positional[0];
  const std::string out_path = positional.back();
  const std::vector<std::string> in(positional.begin() + 1, positional.end() - 1);
  std::string image, error, class_name;
  ArpaModel model;
  if (kind == "word-ids" && in.size() == 1) {
    std::string text;
    if (!ReadFileToString(in[0], &text)) return Fail("cannot read " + in[0]);
    if (!ngram_tools::WriteWordIdTable(Lines(text), ngram_tools::WordIdTableOptions(), &image,
                                       nullptr, &error)) {
      return Fail(error);
    }
    class_name = "WordIDTable";
  } else if (kind == "bigram" && in.size() == 1) {
    if (!ReadArpa(in[0], &model, &error) ||
        !ngram_tools::WriteBigramModel(model, ngram_tools::BigramOptions(), &image, &error)) {
      return Fail(error);
    }
    class_name = "BigramModelReader";
  } else if ((kind == "louds8" || kind == "louds16" || kind == "compact") && in.size() == 1) {
    const int bits = kind == "louds8" ? 8 : kind == "louds16" ? 16 : 32;
    if (!ReadArpa(in[0], &model, &error) ||
        !ngram_tools::WriteLoudsModel(model, bits, penalty, &image, &error)) {
      return Fail(error);
    }
    class_name = kind == "louds8"    ? "Louds8NgramModelReader"
                 : kind == "louds16" ? "Louds16NgramModelReader"
                                     : "CompactLoudsNgramModelReader";
  } else if (kind == "array-bigram" && in.size() == 1) {
    if (!ReadArpa(in[0], &model, &error) ||
        !ngram_tools::WriteArrayBigramModel(model, &image, &error)) {
      return Fail(error);
    }
    class_name = "ArrayBigramModelReader";
  } else if (kind == "class-ngram" && in.size() == 2) {
    std::string text;
    if (!ReadArpa(in[0], &model, &error)) return Fail(error);
    if (!ReadFileToString(in[1], &text)) return Fail("cannot read " + in[1]);
    std::vector<ngram_tools::ClassMember> members;
    for (const std::string& line : Lines(text)) {
      std::istringstream fields(line);
      ngram_tools::ClassMember member;
      double log10_score = 0.0;
      if (!(fields >> member.word >> member.class_index >> log10_score)) {
        return Fail("malformed member line: " + line);
      }
      member.log_prob = static_cast<float>(log10_score * 2.302585092994046);
      members.push_back(member);
    }
    if (!ngram_tools::WriteClassNGramModel(model, members, &image, &error)) return Fail(error);
    class_name = "ClassNGramModelReader";
  } else if (kind == "composed" && !in.empty() && (in.size() - 1) % 4 == 0) {
    std::string main_image;
    if (!ReadFileToString(in[0], &main_image)) return Fail("cannot read " + in[0]);
    std::vector<ngram_tools::AncillaryModel> models;
    for (size_t i = 1; i < in.size(); i += 4) {
      ngram_tools::AncillaryModel ancillary;
      if (!ReadFileToString(in[i], &ancillary.image)) return Fail("cannot read " + in[i]);
      ancillary.first = std::atoi(in[i + 1].c_str());
      ancillary.last = std::atoi(in[i + 2].c_str());
      ancillary.class_token = std::atoi(in[i + 3].c_str());
      models.push_back(ancillary);
    }
    if (!ngram_tools::WriteComposedModel(main_image, models, &image, &error)) return Fail(error);
    class_name = "ComposedNGramModelReader";
  } else if (kind == "double-level" && in.size() == 4) {
    ngram_tools::DoubleLevelOptions options;
    options.high_class = in[0];
    options.low_class = in[2];
    options.high_bits = high_bits;
    options.low_bits = 64 - high_bits;
    options.sentence_start_history = start_history;
    std::string high, low;
    if (!ReadFileToString(in[1], &high)) return Fail("cannot read " + in[1]);
    if (!ReadFileToString(in[3], &low)) return Fail("cannot read " + in[3]);
    if (!ngram_tools::WriteDoubleLevelModel(options, high, low, &image, &error)) {
      return Fail(error);
    }
    class_name = "DoubleLevelLanguageModelReader";
  } else {
    return Usage();
  }
  if (head) image = ngram_tools::WithHead(class_name, image);
  if (!WriteFileAtomically(out_path, image.data(), image.size())) {
    return Fail("cannot write " + out_path);
  }
  return 0;
}
