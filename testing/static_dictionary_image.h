// The image of a small static dictionary, for tests that enrol one as data:
//
//   const std::string image = testing_util::StaticDictionaryImage({{"tac", "cat"}});
//
// Each (key, value) word gets the stored score byte 0 as its payload and an
// 8-byte value-data record: records[i] when given, else one holding the
// word id i + 1 (in byte 1). The dictionary keeps fingerprints. Empty (with
// a test failure) when the builder refuses the words.
#ifndef TESTING_STATIC_DICTIONARY_IMAGE_H_
#define TESTING_STATIC_DICTIONARY_IMAGE_H_

#include <string>
#include <utility>
#include <vector>

namespace testing_util {

std::string StaticDictionaryImage(const std::vector<std::pair<std::string, std::string>>& words);
std::string StaticDictionaryImage(const std::vector<std::pair<std::string, std::string>>& words,
                                  const std::vector<std::string>& records);

}  // namespace testing_util

#endif  // TESTING_STATIC_DICTIONARY_IMAGE_H_
