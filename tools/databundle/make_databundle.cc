// make_databundle: writes the model blobs of the data bundle libmoravel.so,
// one file per stem (named by the stem, no extension) into OUT_DIR.
//
//   make_databundle WORD_LIST TEXT OUT_DIR
//
// WORD_LIST is a hunspell .dic in conjoining jamo (Debian's hunspell-ko
// ko.dic), TEXT a Korean UTF-8 text (Debian's Korean FAQ). Exit status 0 on
// success, 1 when an input cannot be read or a blob cannot be written, 2 for
// a bad command line.
#include <cstdio>
#include <map>
#include <string>

#include "base/file_util.h"
#include "tools/databundle/bundle_blobs.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_databundle WORD_LIST TEXT OUT_DIR\n");
    return 2;
  }
  std::string dictionary, text;
  if (!ReadFileToString(argv[1], &dictionary) || !ReadFileToString(argv[2], &text)) {
    std::fprintf(stderr, "make_databundle: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::map<std::string, std::string> blobs;
  std::string error;
  if (!databundle::MakeBundleBlobs(dictionary, text, &blobs, &error)) {
    std::fprintf(stderr, "make_databundle: %s\n", error.c_str());
    return 1;
  }
  for (const auto& blob : blobs) {
    const std::string path = std::string(argv[3]) + "/" + blob.first;
    if (!WriteFileAtomically(path, blob.second.data(), blob.second.size())) {
      std::fprintf(stderr, "make_databundle: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
