/*
 * Translates between input contexts and a one-line notation, so that tests can state a whole
 * context as a string. ParseContext reads the string once from left to right, adding a span at
 * each "[" and taking composing and selection indexes from the span count and the text read so
 * far; bad notation stops at a fatal check. ContextNotation writes the same form back in one fixed
 * order. Touch data, candidates, original spans and last_span_id are not printed.
 */
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Byte offset of character n of text, by lead bytes.
size_t ByteOffset(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // A lead byte below 0xE0 starts two bytes, below 0xF0 three, otherwise four. In "aé" character
    // 2 is at byte 3: 0, then 1, then 1 + 2.
    pos += c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  // A sequence cut off at the end could carry pos past the text, and string::insert throws on such
  // an offset.
  return std::min(pos, text.size());
}

}  // namespace

InputContext ParseContext(std::string_view notation) {
  InputContext context;
  // Index 0 would name the first span, so "none" has to be -1.
  context.set_revertible_span_index(-1);
  int32_t last_id = 0;
  bool cursor_seen = false;
  size_t i = 0;
  while (i < notation.size()) {
    const char c = notation[i];
    if (c == ' ') {
      ++i;
    } else if (c == '{') {
      // "{" stores the index of the span to come and "}" one past the last span, so "[a] {[b]
      // [c|]}" gives 1 and 3.
      context.set_start_of_composing_span_index(context.spans_size());
      ++i;
    } else if (c == '}') {
      context.set_end_of_composing_span_index(context.spans_size());
      ++i;
    } else if (c == '[') {
      const int index = context.spans_size();
      TextSpan* span = context.add_spans();
      std::string text;
      for (++i; i < notation.size() && notation[i] != ']'; ++i) {
        const char t = notation[i];
        // Counts the characters collected so far, without markers: "[a<bc>d]" gives start 1 and
        // end 3. A "|" sets both ends to the same place.
        const int at = span_utils::LengthInCodepoints(text);
        if (t == '|' || t == '<') {
          context.set_start_of_selection_span_index(index);
          context.set_start_of_selection_character_index(at);
        }
        if (t == '|' || t == '>') {
          context.set_end_of_selection_span_index(index);
          context.set_end_of_selection_character_index(at);
          cursor_seen = true;
        }
        if (t != '|' && t != '<' && t != '>') text += t;
      }
      CHECK(i < notation.size()) << "unterminated span";
      ++i;
      span->set_text(text);
      // A space or a brace has to end the suffix; in "[a]1[b]" the second "[" would stop at the
      // flag check.
      while (i < notation.size() && notation[i] != ' ' && notation[i] != '}' &&
             notation[i] != '{') {
        const char a = notation[i];
        if (std::isdigit(static_cast<unsigned char>(a))) {
          // Takes the whole run of digits, so "14" is one type and not a 1 followed by a 4.
          size_t end = i;
          while (end < notation.size() && std::isdigit(static_cast<unsigned char>(notation[end]))) {
            ++end;
          }
          span->set_span_type(static_cast<TextSpan::SpanType>(
              std::atoi(std::string(notation.substr(i, end - i)).c_str())));
          i = end;
        } else if (a == '#') {
          size_t end = i + 1;
          if (end < notation.size() && notation[end] == '-') ++end;
          while (end < notation.size() && std::isdigit(static_cast<unsigned char>(notation[end]))) {
            ++end;
          }
          span->set_span_id(std::atoi(std::string(notation.substr(i + 1, end - i - 1)).c_str()));
          // Starts from 0, so an id of -1 never lowers last_span_id.
          last_id = std::max(last_id, span->span_id());
          i = end;
        } else {
          if (a == 's') span->set_is_separator(true);
          if (a == 'S') span->set_is_sentence_start(true);
          if (a == 'n') span->set_is_non_word(true);
          if (a == '!') context.set_revertible_span_index(index);
          CHECK(a == 's' || a == 'S' || a == 'n' || a == '!') << "unknown flag " << a;
          ++i;
        }
      }
    } else {
      CHECK(false) << "unexpected '" << c << "' in context notation";
    }
  }
  CHECK(cursor_seen) << "no cursor in context notation";
  context.set_last_span_id(last_id);
  return context;
}

std::string ContextNotation(const InputContext& context) {
  std::string out;
  const bool selection = span_utils::HasSelection(context);
  for (int i = 0; i < context.spans_size(); ++i) {
    const TextSpan& span = context.spans(i);
    if (!out.empty()) out += ' ';
    if (i == context.start_of_composing_span_index()) out += '{';
    // Markers from the back, so that earlier offsets stay right.
    std::string text = span.text();
    if (context.end_of_selection_span_index() == i) {
      text.insert(ByteOffset(text, context.end_of_selection_character_index()),
                  selection ? ">" : "|");
    }
    // With "abcd" and a selection from 1 to 3, ">" goes in first and gives "abc>d", then "<" gives
    // "a<bc>d". The other way round, offset 3 would already be one character off.
    if (selection && context.start_of_selection_span_index() == i) {
      text.insert(ByteOffset(text, context.start_of_selection_character_index()), "<");
    }
    out += '[' + text + ']';
    // Type 0 and id 0 are left out. Tests compare whole strings, so expectations must keep this
    // order of type, id and flags, although the parser takes them in any order.
    if (span.span_type() != 0) out += std::to_string(span.span_type());
    if (span.span_id() != 0) out += '#' + std::to_string(span.span_id());
    if (span.is_separator()) out += 's';
    if (span.is_sentence_start()) out += 'S';
    if (span.is_non_word()) out += 'n';
    if (context.revertible_span_index() == i) out += '!';
    if (i + 1 == context.end_of_composing_span_index()) out += '}';
  }
  return out;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
