/*
 * Runs touch data through a keyboard decoding core and turns its scored text candidates into token
 * sequences of one language. The core decoder and its session are built at the first decode.
 * Adding a lexicon or model drops both, while an accepted layout drops only the session. Decode
 * keeps the raw candidates in results_, so that GetFilteredResults can convert them again under a
 * prefix without decoding.
 */
#include "quorra/engine/gesture/internal/gesture_decoder_impl.h"

#include <set>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "quorra/engine/gesture/internal/jamo_syllables.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

// Empty pieces are skipped, so " a  b " from 0 gives "a" and "b", and text made only of spaces
// gives no words.
std::vector<std::string> SplitWords(const std::string& text, size_t begin) {
  std::vector<std::string> words;
  size_t i = begin;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return words;
}

}  // namespace

GestureDecoderImpl::GestureDecoderImpl(const proto::Config_SubDecoderConfig& config)
    : config_(config) {}

GestureDecoderImpl::~GestureDecoderImpl() { DropDecoder(); }

void GestureDecoderImpl::DropDecoder() {
  // The session goes before the decoder that created it.
  session_.reset();
  decoder_.reset();
}

void GestureDecoderImpl::ReloadOnDataOrSettingChanged() {
  LOG(ERROR) << "ReloadOnDataOrSettingChanged is not implemented.";
}

void GestureDecoderImpl::ResetUserId(const std::string& user_id) {
  (void)user_id;
  LOG(ERROR) << "ResetUserId is not implemented.";
}

void GestureDecoderImpl::AddLanguageModel(
    std::unique_ptr<keyboard::decoder::LanguageModelInterface> model) {
  if (model == nullptr) return;
  // A built decoder holds raw pointers to the models known at its creation, so it must be built
  // again to see the new one. The next DecodeCandidates does that.
  DropDecoder();
  language_models_.push_back(std::move(model));
}

void GestureDecoderImpl::AddLexicon(std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon) {
  if (lexicon == nullptr) return;
  DropDecoder();
  lexicons_.push_back(std::move(lexicon));
}

void GestureDecoderImpl::SetKeyboardLayout(int language,
                                           const keyboard::decoder::KeyboardLayout& layout) {
  const int own = config_.language();
  // A layout is refused only when both languages are specific and differ: a sub-decoder of
  // language 9 refuses 3 but takes 9 and 26, and one of language 26 takes them all.
  if (language != own && language != kUnknownLanguage && own != kUnknownLanguage) return;
  layout_.CopyFrom(layout);
  // Candidates of the old layout must not be filtered later. The decoder itself can stay, because
  // the layout enters only through CreateSession.
  results_.clear();
  session_.reset();
}

int GestureDecoderImpl::DecodeCandidates(const keyboard::decoder::TouchData& touch_data,
                                         std::vector<keyboard::decoder::ScoredCandidate>* out,
                                         const std::string& context,
                                         const std::string& second_context) {
  out->clear();
  if (decoder_ == nullptr) {
    std::vector<const keyboard::decoder::LexiconInterface*> lexicons;
    for (const auto& lexicon : lexicons_) lexicons.push_back(lexicon.get());
    std::vector<const keyboard::decoder::LanguageModelInterface*> models;
    for (const auto& model : language_models_) models.push_back(model.get());
    // Only raw pointers are passed; the member lists keep ownership. A null result is not
    // remembered, so the next call tries again.
    decoder_ = keyboard::decoder::DecoderFactory().CreateDecoder(config_.decoder_params(),
                                                                 lexicons, models);
  }
  if (decoder_ != nullptr && session_ == nullptr) session_ = decoder_->CreateSession(layout_);
  if (session_ == nullptr) return 0;
  session_->Decode(touch_data, context, second_context);
  session_->GetResults(out, nullptr);
  return static_cast<int>(out->size());
}

int GestureDecoderImpl::Decode(const keyboard::decoder::TouchData& touch_data,
                               std::vector<ScoredTokenSequence>* out, const std::string& context,
                               const std::string& second_context) {
  results_.clear();
  // Only Decode fills results_. A direct DecodeCandidates call leaves them as they are, and
  // filtering still answers from the last Decode.
  DecodeCandidates(touch_data, &results_, context, second_context);
  Convert(results_, "", out);
  return static_cast<int>(out->size());
}

void GestureDecoderImpl::Reset() { results_.clear(); }

int GestureDecoderImpl::GetFilteredResults(const std::vector<std::string>& words,
                                           std::vector<ScoredTokenSequence>* out) {
  // The words are joined by single spaces to match candidate text: "x" and "y" give "x y". An
  // empty list gives an empty prefix, which lets every candidate through.
  std::string prefix;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) prefix += ' ';
    prefix += words[i];
  }
  Convert(results_, prefix, out);
  return static_cast<int>(out->size());
}

void GestureDecoderImpl::Convert(const std::vector<keyboard::decoder::ScoredCandidate>& candidates,
                                 const std::string& prefix,
                                 std::vector<ScoredTokenSequence>* out) const {
  out->clear();
  // Zero and negative settings both become 0, since a negative value cast to size_t would be a
  // huge limit.
  const size_t limit = config_.int_3() > 0 ? static_cast<size_t>(config_.int_3()) : 0;
  const size_t first_limit = config_.int_4() > 0 ? static_cast<size_t>(config_.int_4()) : 0;
  const int language = config_.language();
  std::set<std::string> first_tokens;
  for (const keyboard::decoder::ScoredCandidate& candidate : candidates) {
    size_t begin = 0;
    if (!prefix.empty()) {
      const std::string& text = candidate.text;
      // The prefix has to end at a word border: "x y" matches "x y z" but not "x yz". The length
      // test comes first and keeps the index after it in range.
      if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
          text[prefix.size()] != ' ') {
        continue;
      }
      begin = prefix.size() + 1;
    }
    std::vector<std::string> words = SplitWords(candidate.text, begin);
    // Nothing to type: not a result, and not counted against the limits.
    if (words.empty()) continue;
    // Below the limit, repeated first words are fine. Past it, a candidate needs a new first word
    // while fewer than first_limit have been seen. With limits 2 and 3, "a b", "a c", "d", "a e",
    // "f", "g" keeps the first two, then "d" and "f", and stops at "g".
    if (out->size() >= limit) {
      if (first_tokens.size() >= first_limit) break;
      if (first_tokens.count(words[0]) != 0) continue;
    }
    // This copy has to be taken before the loop below moves the words away.
    first_tokens.insert(words[0]);
    ScoredTokenSequence sequence;
    for (std::string& word : words) {
      // A word spelled in jamo goes in as its syllables: the Korean token
      // dictionary reads one syllable per token, and a bulk token that is no
      // token of it would give the engine nothing to decode.
      std::vector<std::string> syllables;
      if (SplitJamoSyllables(word, &syllables)) {
        for (std::string& syllable : syllables) {
          sequence.tokens.emplace_back(std::move(syllable), language);
        }
      } else {
        sequence.tokens.emplace_back(std::move(word), language);
      }
    }
    sequence.score = candidate.spatial_score;
    sequence.total_score = candidate.spatial_score + candidate.lm_score;
    out->push_back(std::move(sequence));
  }
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
