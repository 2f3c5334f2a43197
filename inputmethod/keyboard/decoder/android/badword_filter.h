// The set of offensive words and phrases that the Android decoder keeps out
// of its results.
//
//   BadwordFilter filter;
//   filter.Add({"Darn", "heck no"});
//   filter.Check("darn", "oh");          // 1: inside the candidate
//   filter.Check("no", "what the heck");  // 2: the phrase starts in the context
//
// Words are compared in lower case (Unicode simple mappings). Not
// thread-safe for writers: the owner serialises Add against Check.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_ANDROID_BADWORD_FILTER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_ANDROID_BADWORD_FILTER_H_

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace keyboard {
namespace decoder {
namespace android {

class BadwordFilter {
 public:
  // Results of Check.
  static constexpr int kClean = 0;
  static constexpr int kInCandidate = 1;
  static constexpr int kSpansContext = 2;

  // Adds the lower case of each entry (a word, or words joined by spaces).
  void Add(const std::vector<std::string>& badwords);

  // Looks for a badword of one to three words that ends inside `candidate`,
  // among the last two words of `context` followed by the candidate's
  // words. kInCandidate when the first match lies wholly in the candidate,
  // kSpansContext when it starts in the context, kClean otherwise (also for
  // an empty set or a candidate without words).
  int Check(std::string_view candidate, std::string_view context) const;

  bool empty() const { return badwords_.empty(); }

 private:
  std::unordered_set<std::string> badwords_;
};

// The pieces of `text` between single spaces, without the empty ones.
std::vector<std::string_view> SplitTerms(std::string_view text);

}  // namespace android
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_ANDROID_BADWORD_FILTER_H_
