/*
 * Works out the text each dynamic key shows, given the text before the cursor.
 * BuildDynamicKeyIndex compiles a layout's rules and files their numbers under the last two
 * characters of the pattern, or under the key texts the pattern could end with.
 * MaybeUpdateKeyboardDynamicKeys then joins the text before the cursor with each key text and
 * takes the output of the first listed rule that matches. Rule numbers are positions in the
 * layout, so index and layout must belong together, and the index must be rebuilt when the layout
 * changes.
 */
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr char kZwnjTriple[] = "\xE2\x80\x8C\xE2\x80\x8C\xE2\x80\x8C";  // 3 x U+200C
// Three times three bytes; sizeof would also count the terminating NUL and give 10.
constexpr size_t kZwnjTripleBytes = 9;

// Byte offset of character n, counted by lead bytes as span lengths are.
size_t ByteOffsetOfCharacter(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) pos += utf8::LeadByteLength(text[pos]);
  // A cut-off last character can announce more bytes than remain: for "a\xE0" and n = 2, pos
  // reaches 4 and is brought back to 2.
  return std::min(pos, text.size());
}

// Accepts characters that stand for themselves in a pattern; ASCII punctuation is left out because
// it may be regex syntax.
bool IsSuffixCodepoint(int32_t c) {
  return c >= 128 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::vector<int32_t> Codepoints(const std::string& text) {
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(text, &codepoints);
  return codepoints;
}

// Removes each run of three U+200C that ends at or before the cursor from
// span span_index, moving the selection positions after it back. Returns
// whether any was removed.
bool RemoveZwnjTriplesBeforeCursor(InputContext* input_context, int span_index, int cursor) {
  std::string* text = input_context->mutable_spans(span_index)->mutable_text();
  bool removed = false;
  size_t pos = 0;
  int character = 0;
  while (pos < text->size()) {
    // With "a", three U+200C and cursor 4, the run at character 1 ends at 4 and goes; the cursor
    // and a selection start at 4 become 1.
    if (character + 3 <= cursor && text->compare(pos, kZwnjTripleBytes, kZwnjTriple) == 0) {
      text->erase(pos, kZwnjTripleBytes);
      cursor -= 3;
      removed = true;
      if (input_context->start_of_selection_span_index() == span_index &&
          input_context->start_of_selection_character_index() >= character + 3) {
        input_context->set_start_of_selection_character_index(
            input_context->start_of_selection_character_index() - 3);
      }
      if (input_context->end_of_selection_span_index() == span_index &&
          input_context->end_of_selection_character_index() >= character + 3) {
        input_context->set_end_of_selection_character_index(
            input_context->end_of_selection_character_index() - 3);
      }
      // pos stays put, since the text after the run has moved there: six in a row all go, four
      // leave one.
      continue;
    }
    pos += utf8::LeadByteLength((*text)[pos]);
    ++character;
  }
  return removed;
}

// The first rule of `candidates` that matches `text` extracts the output.
bool ExtractWithFirstMatch(const DynamicKeyIndex& index, const std::vector<int>& candidates,
                           const std::string& text, std::string* output) {
  for (const int i : candidates) {
    const CompiledDynamicRule& rule = index.rules[i];
    if (rule.regex == nullptr || !rule.rewrite_ok) continue;
    // Extract yields only the rewritten match, without the text around it. A match with an empty
    // result still ends the search.
    if (re2::RE2::Extract(text, *rule.regex, rule.rule.rewrite(), output)) return true;
  }
  return false;
}

// The last two characters of `text` as the suffix index keys them (their
// UTF-8); empty when the text has fewer. Read from the end, without decoding
// the whole text.
std::string_view LastTwoCharacters(std::string_view text, std::string* scratch) {
  // The returned view points into text or into scratch, so both must outlive it.
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* second = utf8::PrevCharStart(begin, end);
  if (second == end) return {};
  const char* first = utf8::PrevCharStart(begin, second);
  if (first == second) return {};
  int32_t c;
  int length;
  // Both characters must decode to exactly their own bytes; only then do the raw bytes equal an
  // index key, which is built from decoded code points.
  if (utf8::DecodeIfValid(first, static_cast<int>(second - first), &c, &length) &&
      length == second - first &&
      utf8::DecodeIfValid(second, static_cast<int>(end - second), &c, &length) &&
      length == end - second) {
    return std::string_view(first, static_cast<size_t>(end - first));
  }
  // Bad bytes: keyed as their replacement characters.
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(std::string_view(first, static_cast<size_t>(end - first)),
                           &codepoints);
  if (codepoints.size() < 2) return {};
  *scratch = utf8::CodepointsToString(&codepoints[codepoints.size() - 2], 2);
  return *scratch;
}

// Rules filed by suffix win over those filed by key text, whatever their order in the layout. An
// empty result means the key shows nothing.
std::string KeyOutput(const DynamicKeyIndex& index, const std::string& before,
                      const std::string& key_text) {
  const std::string text = before + key_text;
  std::string output;
  std::string scratch;
  const std::string_view suffix = LastTwoCharacters(text, &scratch);
  if (!suffix.empty()) {
    const auto it = index.by_suffix.find(suffix);
    if (it != index.by_suffix.end() && ExtractWithFirstMatch(index, it->second, text, &output)) {
      return output;
    }
  }
  const auto it = index.by_key_text.find(key_text);
  if (it != index.by_key_text.end() && ExtractWithFirstMatch(index, it->second, text, &output)) {
    return output;
  }
  return "";
}

}  // namespace

// Returns one entry for each rule at the rule's own position, even for a bad one, because the
// index lists refer to rules by number.
std::vector<CompiledDynamicRule> CompileDynamicRules(const KeyboardLayout& layout) {
  std::vector<CompiledDynamicRule> rules(layout.dynamic_rules_size());
  re2::RE2::Options options;
  // RE2's own logging is off, since errors are logged below with the rule number.
  options.set_log_errors(false);
  for (int i = 0; i < layout.dynamic_rules_size(); ++i) {
    CompiledDynamicRule& compiled = rules[i];
    compiled.rule = layout.dynamic_rules(i);
    // The added $ ties the match to the end of the text, where the key text stands.
    auto regex = std::make_unique<re2::RE2>(compiled.rule.pattern() + "$", options);
    if (!regex->ok()) {
      LOG(ERROR) << "Dynamic rule " << i << " never applies: bad pattern: " << regex->error();
      continue;
    }
    std::string error;
    // Rewrite and replacement are checked separately: a rule can show key text without being able
    // to replace, or the reverse.
    compiled.rewrite_ok = regex->CheckRewriteString(compiled.rule.rewrite(), &error);
    LOG_IF(ERROR, !compiled.rewrite_ok)
        << "Dynamic rule " << i << " shows no key text: bad rewrite: " << error;
    compiled.replacement_ok = regex->CheckRewriteString(compiled.rule.replacement(), &error);
    LOG_IF(ERROR, !compiled.replacement_ok)
        << "Dynamic rule " << i << " replaces nothing: bad replacement: " << error;
    compiled.regex = std::move(regex);
  }
  return rules;
}

void BuildDynamicKeyIndex(const KeyboardLayout& layout, DynamicKeyIndex* index) {
  index->rules = CompileDynamicRules(layout);
  index->by_suffix.clear();
  index->by_key_text.clear();
  std::set<std::string> suffix_patterns;
  for (int i = 0; i < layout.dynamic_rules_size(); ++i) {
    const std::string& pattern = layout.dynamic_rules(i).pattern();
    const std::vector<int32_t> cps = Codepoints(pattern);
    const size_t n = cps.size();
    // Only two plain characters at the end can serve as a key. In \da the d belongs to an escape,
    // so the backslash before it rules the pattern out.
    if (n < 2 || !IsSuffixCodepoint(cps[n - 2]) || !IsSuffixCodepoint(cps[n - 1]) ||
        (n > 2 && cps[n - 3] == '\\')) {
      continue;
    }
    // Numbers are added in layout order, so the earliest matching rule wins.
    index->by_suffix[utf8::CodepointsToString(&cps[n - 2], 2)].push_back(i);
    suffix_patterns.insert(pattern);
  }
  for (const DynamicKey& key : layout.dynamic_keys()) {
    for (const auto* texts : {&key.texts(), &key.alternate_texts()}) {
      for (const std::string& key_text : *texts) {
        if (index->by_key_text.count(key_text) > 0) continue;
        // Creates the entry even if no rule fits, so a text shown by several keys is worked out
        // once.
        std::vector<int>& rules = index->by_key_text[key_text];
        const std::vector<int32_t> key_cps = Codepoints(key_text);
        if (key_cps.empty()) continue;
        const int32_t last = key_cps.back();
        for (int i = 0; i < layout.dynamic_rules_size(); ++i) {
          const std::string& pattern = layout.dynamic_rules(i).pattern();
          if (suffix_patterns.count(pattern) > 0) continue;
          const std::vector<int32_t> cps = Codepoints(pattern);
          const size_t n = cps.size();
          if (n == 0) continue;
          // Takes patterns the suffix index could not: (k|t)a ends in the key's last character,
          // and (ka) has it just inside the closing bracket.
          if (cps[n - 1] == last || (cps[n - 1] == ')' && n >= 2 && cps[n - 2] == last)) {
            rules.push_back(i);
          }
        }
      }
    }
  }
}

void MaybeUpdateKeyboardDynamicKeys(const KeyboardLayout& layout, const DynamicKeyIndex& index,
                                    InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  // Cleared before the checks, so each early return leaves no mappings rather than stale ones.
  input_context->clear_dynamic_key_mappings();
  // The start of the selection serves as the cursor, as a key press replaces the selected text.
  const int span_index = input_context->start_of_selection_span_index();
  const int cursor = input_context->start_of_selection_character_index();
  if (span_index < 0 || span_index >= input_context->spans_size()) return;
  const std::string& text = input_context->spans(span_index).text();
  const int length = span_utils::LengthInCodepoints(text);
  if (cursor < 0 || cursor > length) {
    LOG(ERROR) << "MaybeUpdateKeyboardDynamicKeys: invalid codepoint_index=" << cursor
               << " length=" << length;
    return;
  }
  // A copy, because text refers to the string that the next step may shorten.
  std::string before = text.substr(0, ByteOffsetOfCharacter(text, cursor));
  // After a removal the keys are worked out as if nothing stood before the cursor.
  if (RemoveZwnjTriplesBeforeCursor(input_context, span_index, cursor)) before.clear();

  for (const DynamicKey& key : layout.dynamic_keys()) {
    for (const bool alternate : {false, true}) {
      // Each key gets two mappings, plain then alternate, even without texts; outputs keep the
      // order of the key's texts.
      DynamicKeyMapping* mapping = input_context->add_dynamic_key_mappings();
      mapping->set_key_id(key.key_id());
      mapping->set_alternate(alternate);
      for (const std::string& key_text : alternate ? key.alternate_texts() : key.texts()) {
        *mapping->add_texts() = KeyOutput(index, before, key_text);
      }
    }
  }
}

// Keeps the mappings and their number of texts and empties only the strings, unlike the full clear
// in MaybeUpdateKeyboardDynamicKeys.
void ClearDynamicKeyOutputs(InputContext* input_context) {
  for (DynamicKeyMapping& mapping : *input_context->mutable_dynamic_key_mappings()) {
    for (std::string& text : *mapping.mutable_texts()) text.clear();
  }
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
