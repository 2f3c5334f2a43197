// ke_demo_wordlist: writes the demo model's ARPA bigram list and its
// lexicon-only words (the inputs of louds-writer) from a word list.
//
//   ke_demo_wordlist --words=/usr/share/dict/american-english
//       --data=tools/demo/data --arpa=OUT.arpa --lexicon-words=OUT.words
//   (one command line)
#include <cstdio>
#include <map>
#include <string>

#include "base/file_util.h"
#include "tools/demo/demo_language_model.h"

// Checks the flags, builds both texts in memory through MakeDemoLmSource and only then writes
// files, so bad input leaves the outputs untouched. Exit status is 2 for a bad command line and 1
// for bad input or a failed write.
int main(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      std::fprintf(stderr, "usage: ke_demo_wordlist --words=F --data=DIR --arpa=F --lexicon-words=F\n");
      return 2;
    }
    // For --arpa=x the '=' is at 6, which gives the 4-character name "arpa"; a repeated flag keeps
    // its last value.
    flags[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  // Without this check, flags[...] below would quietly create an empty path. Names not in the list
  // are accepted and ignored.
  for (const char* name : {"words", "data", "arpa", "lexicon-words"}) {
    if (flags.count(name) == 0) {
      std::fprintf(stderr, "ke_demo_wordlist: --%s is missing\n", name);
      return 2;
    }
  }
  demo::DemoLmSource source;
  std::string error;
  if (!demo::MakeDemoLmSource(flags["words"], flags["data"] + "/common_words.txt",
                              flags["data"] + "/bigrams.txt", &source, &error)) {
    std::fprintf(stderr, "ke_demo_wordlist: %s\n", error.c_str());
    return 1;
  }
  // The second file is tried only if the first was written, so a failure there leaves the new ARPA
  // file behind.
  if (!WriteFileAtomically(flags["arpa"], source.arpa.data(), source.arpa.size()) ||
      !WriteFileAtomically(flags["lexicon-words"], source.lexicon_words.data(),
                           source.lexicon_words.size())) {
    std::fprintf(stderr, "ke_demo_wordlist: cannot write the output files\n");
    return 1;
  }
  std::printf("word list %s: %d n-gram words, %d bigrams, %d lexicon-only words, %d skipped\n",
              flags["words"].c_str(), source.unigrams, source.bigrams, source.lexicon_only_words,
              source.skipped_words);
  return 0;
}
