/*
 * Serves the keyboard's requests by driving the decoder, the context transformers, the learners
 * and the input context store. Setters hold mu_ as writers and requests hold it as readers. An
 * editing request typically fetches and validates the old context, changes a copy of it, learns
 * from the difference between the two, updates the shift state and commits the result. Where the
 * context lives is a setting: either the store keeps it and the client gets a diff, or it travels
 * in each request and response. Decoding follows the same path, with the filling of the composing
 * span's candidates in the middle.
 */
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/internal/result_utils.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "inputmethod/keyboard/decoder/runtime/selection.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// U+200B in UTF-8. It is three bytes long, the length that RemoveZeroWidthSpaces compares and
// skips.
constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";
// Tested before a further search and not passed to it, so it is no hard cap: a search begun at 499
// matches may still carry the list beyond it.
constexpr int kMaxPrefixSearchMatches = 500;
// Joined into the type mask of a shortcut's candidate, next to the bits 1 << type that stand for
// models.
constexpr int32_t kShortcutMaskBit = 0x40;
// Compared with >, so a model with exactly this content version leaves the languages as they are.
constexpr int32_t kLanguageUtilsVersionFloor = 20160401;

// Returns the pointer so that the check can sit inside a member initializer, ahead of the member
// that receives the pointer. LOG(FATAL) ends the process, so null is never returned.
template <typename T>
T* CheckComponent(const char* text, T* value) {
  if (value == nullptr) LOG(FATAL) << text;
  return value;
}

// Works on bytes, which is fine in UTF-8: the three bytes cannot match in the middle of another
// character. Near the end compare() sees fewer than three bytes and reports a difference, so the
// tail is copied as it is.
std::string RemoveZeroWidthSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, kZeroWidthSpace) == 0) {
      i += 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

bool ContainsZeroWidthSpace(const std::string& text) {
  return text.find(kZeroWidthSpace) != std::string::npos;
}

// Empty parts are kept: "a  b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers that look words up have to skip the empty ones themselves.
std::vector<std::string> SplitOnSpace(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(' ', start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Surrogates and numbers beyond 0x10FFFF cannot be encoded in UTF-8, so this has to be asked
// before EncodeCodepoint is called.
bool IsScalarValue(int32_t code) {
  return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

std::string EncodeCodepoint(int32_t code) {
  // Four bytes are the longest UTF-8 form of a code point.
  char buffer[4];
  const int length = utf8::EncodeRune(buffer, code);
  return std::string(buffer, length);
}

// The -1 for an empty text lies outside the code points, so a caller can tell it from a character.
int32_t FirstCodepoint(const std::string& text) {
  if (text.empty()) return -1;
  int32_t c = 0;
  utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()));
  return c;
}

// The end of the composing range is exclusive: an end of 3 gives index 2. An end of 0 gives -1,
// which ValidSpanIndex refuses.
int LastComposingSpanIndex(const InputContext& context) {
  return context.end_of_composing_span_index() - 1;
}

bool ValidSpanIndex(const InputContext& context, int index) {
  return index >= 0 && index < context.spans_size();
}

// Counts in a request are signed; a negative one is treated as asking for nothing.
int ClampToZero(int value) { return value < 0 ? 0 : value; }

// The saved shift mode goes together with the index. If it stayed behind, a later revert could
// restore a shift state that belongs to an older edit.
void ClearRevertible(InputContext* context) {
  context->set_revertible_span_index(-1);
  context->clear_revertible_shift_mode();
}

}  // namespace

// The parser and the overlap utils receive raw pointers to the language utils and the decoding
// context, so these two are checked inside the initializer list and the other components in the
// body. Members are initialized in the order of their declaration, so both owners must be declared
// ahead of the members that borrow from them.
AndroidDecoderWrapper::AndroidDecoderWrapper(DecoderComponents components)
    : android_decoder_(std::move(components.android_decoder)),
      language_utils_(std::move(components.language_utils)),
      key_press_transformer_(std::move(components.key_press_transformer)),
      commit_transformer_(std::move(components.commit_transformer)),
      delete_transformer_(std::move(components.delete_transformer)),
      revert_transformer_(std::move(components.revert_transformer)),
      suggestion_transformer_(std::move(components.suggestion_transformer)),
      voice_transformer_(std::move(components.voice_transformer)),
      user_history_learner_(std::move(components.user_history_learner)),
      blacklist_assembly_(std::move(components.blacklist_assembly)),
      input_context_store_(std::move(components.input_context_store)),
      decoding_context_(std::move(components.decoding_context)),
      input_context_parser_(
          CheckComponent("'language_utils' Must be non NULL", language_utils_.get()),
          CheckComponent("'decoding_context' Must be non NULL", decoding_context_.get())),
      key_overlap_utils_(language_utils_.get(), decoding_context_.get()),
      adaptation_learner_(std::move(components.adaptation_learner)),
      prefix_search_table_wrapper_(std::move(components.prefix_search_table_wrapper)) {
  CheckComponent("'android_decoder' Must be non NULL", android_decoder_.get());
  CheckComponent("'key_press_transformer' Must be non NULL", key_press_transformer_.get());
  CheckComponent("'commit_transformer' Must be non NULL", commit_transformer_.get());
  CheckComponent("'delete_transformer' Must be non NULL", delete_transformer_.get());
  CheckComponent("'revert_transformer' Must be non NULL", revert_transformer_.get());
  CheckComponent("'suggestion_transformer' Must be non NULL", suggestion_transformer_.get());
  CheckComponent("'voice_transformer' Must be non NULL", voice_transformer_.get());
  CheckComponent("'user_history_learner' Must be non NULL", user_history_learner_.get());
  CheckComponent("'blacklist_assembly' Must be non NULL", blacklist_assembly_.get());
  CheckComponent("'input_context_store' Must be non NULL", input_context_store_.get());
  CheckComponent("'adaptation_learner' Must be non NULL", adaptation_learner_.get());
  CheckComponent("'prefix_search_table_wrapper' Must be non NULL",
                 prefix_search_table_wrapper_.get());
}

AndroidDecoderWrapper::~AndroidDecoderWrapper() = default;

// ---------------------------------------------------------------------------
// Configuration.

void AndroidDecoderWrapper::SetKeyboardLayout(const KeyboardLayout& layout) {
  RWMutexWriterLock lock(&mu_);
  // The key codes are changed below, so the work is done on a copy, and the decoder, the key press
  // transformer and the overlap utils all get that same lower-cased layout.
  KeyboardLayout copy = layout;
  for (Key& key : *copy.mutable_keys()) {
    // Codes that are no Unicode scalar value have no lower case.
    if (!IsScalarValue(key.code())) continue;
    // A key with the code 65 ('A') becomes 97 ('a'). If the lower case is longer than one code
    // point its first one is used, and if it is empty the code stays.
    const int32_t lower = FirstCodepoint(language_utils_->ToLower(EncodeCodepoint(key.code())));
    if (lower >= 0) key.set_code(lower);
  }
  android_decoder_->SetKeyboardLayout(copy);
  key_press_transformer_->SetKeyboardLayout(copy);
  // The two lines below read the member, so it is replaced first. The key index describes exactly
  // this layout, and UpdateKeyboardDynamicKeys passes both on together.
  keyboard_layout_ = copy;
  key_overlap_utils_.SetKeyboardLayout(keyboard_layout_);
  BuildDynamicKeyIndex(keyboard_layout_, &dynamic_key_index_);
}

void AndroidDecoderWrapper::SetRuntimeParams(const KeyboardRuntimeParams& params) {
  RWMutexWriterLock lock(&mu_);
  // Comes first because the rest of the method reads its values back from the decoding context.
  decoding_context_->SetRuntimeParams(params);
  // Experiment values take precedence over those of a model: they are copied here, and
  // ApplyLoudsLmParams leaves the multi-word settings alone while they exist. The order in which
  // the two methods are called therefore does not matter to them.
  if (decoding_context_->HasExperimentMultiWordSettings()) {
    settings_.multi_word_split = decoding_context_->ExperimentMultiWordSplit();
    settings_.multi_word_step = decoding_context_->ExperimentMultiWordStep();
    settings_.multi_word_capitalize = decoding_context_->ExperimentMultiWordCapitalize();
  }
  android_decoder_->SetFilterTypedBadwords(decoding_context_->FilterTypedBadwords());
  adaptation_learner_->UpdateSettings(decoding_context_->GetAdaptationSettings());
}

void AndroidDecoderWrapper::AddBadwords(const std::vector<std::string>& badwords) {
  RWMutexWriterLock lock(&mu_);
  android_decoder_->AddBadwords(badwords);
}

// Takes over the tuning values that come with a model. They are kept once for the whole wrapper
// and not per model, so with several models the one applied last decides.
void AndroidDecoderWrapper::ApplyLoudsLmParams(const keyboard::lm::louds::LoudsLm& model) {
  RWMutexWriterLock lock(&mu_);
  const keyboard::lm::LoudsLmParams& params = model.params();
  android_decoder_->SetLoudsLmParams(params);
  settings_.literal_preference_gap = params.literal_preference_gap();
  // Both conditions are needed: an older model may carry language parameters and still leaves the
  // first language untouched.
  if (params.has_language_params() && params.content_version() > kLanguageUtilsVersionFloor) {
    // A model's parameters without a language code keep the languages
    // (Create logs the ERROR line).
    std::unique_ptr<LanguageUtils> utils =
        LanguageUtils::Create(params.language_params(), decoding_context_.get());
    if (utils != nullptr) language_utils_->SetFirstLanguage(std::move(utils));
  }
  settings_.confidence_threshold = params.autocorrect_confidence_threshold();
  settings_.second_confidence_threshold = params.autocorrect_mismatch_threshold();
  // The same test as in SetRuntimeParams, so a model loaded later does not overwrite the
  // experiment's values.
  if (!decoding_context_->HasExperimentMultiWordSettings()) {
    settings_.multi_word_split = params.split_multi_words();
    settings_.multi_word_capitalize = params.capitalize_split_words();
    settings_.multi_word_step = params.split_word_score();
  }
}

void AndroidDecoderWrapper::AddLoudsLanguageModel(const LanguageModelDescriptor& descriptor,
                                                  const LexiconInterface* lexicon,
                                                  std::unique_ptr<LanguageModelInterface> model) {
  RWMutexWriterLock lock(&mu_);
  // The file path serves as the model's name in the decoder. LmTypeMask compares the names the
  // decoder returns with the paths in loaded_models_, so both lines have to use the same path.
  android_decoder_->AddLanguageModel(descriptor.file_path(), descriptor.model_name(), lexicon,
                                     std::move(model));
  loaded_models_[descriptor.type()].push_back(descriptor);
}

// Sorts a request by model type. Static models and empty paths are refused first; blacklists and
// prefix search tables go to their own owners and are not entered in loaded_models_, so they add
// no bit to a type mask. What remains is opened as a dynamic model of the decoder.
bool AndroidDecoderWrapper::LoadLanguageModel(const LanguageModelDescriptor& descriptor) {
  RWMutexWriterLock lock(&mu_);
  const int type = descriptor.type();
  if (type == LanguageModelDescriptor::TYPE_STATIC_LOUDS) {
    // Opened as a personal model, a static file would be replaced at the
    // next flush.
    LOG(ERROR) << "Static language models are not loaded as dynamic models: "
               << descriptor.file_path();
    return false;
  }
  if (descriptor.file_path().empty()) {
    LOG(ERROR) << "Cannot load a language model of type " << type << " without a file path.";
    return false;
  }
  if (type == LanguageModelDescriptor::TYPE_BLACKLIST) {
    return blacklist_assembly_->LoadBlacklist(descriptor);
  }
  if (type == LanguageModelDescriptor::TYPE_PREFIX_SEARCH) {
    prefix_search_table_wrapper_->Load(descriptor);
    // Says that the table was asked to load; no result of the loading is passed on.
    return true;
  }
  // On failure nothing has been changed yet: the current user history stays attached and
  // loaded_models_ keeps its entries.
  if (!android_decoder_->OpenDynamicLm(descriptor, /*create_if_missing=*/true)) return false;
  if (type == LanguageModelDescriptor::TYPE_USER_HISTORY) {
    // Every user-history model shares one id: a new one takes the place of
    // the last, whose pending learning is applied and saved first.
    if (!user_history_path_.empty() && user_history_path_ != descriptor.file_path()) {
      user_history_learner_->RemoveUserHistory(android_decoder_.get(), 0);
    }
    // The id is looked up by the model's name, so this has to follow the successful opening above.
    user_history_learner_->SetUserHistoryFilePath(
        descriptor.file_path(), android_decoder_->GetLanguageModelId(descriptor.model_name()));
    user_history_path_ = descriptor.file_path();
  }
  loaded_models_[type].push_back(descriptor);
  return true;
}

// The counterpart of LoadLanguageModel and sorted in the same way. A static model is left loaded,
// and the call then does nothing.
void AndroidDecoderWrapper::UnloadLanguageModel(const LanguageModelDescriptor& descriptor) {
  RWMutexWriterLock lock(&mu_);
  const int type = descriptor.type();
  if (type == LanguageModelDescriptor::TYPE_STATIC_LOUDS) return;
  if (type == LanguageModelDescriptor::TYPE_BLACKLIST) {
    blacklist_assembly_->UnloadBlacklist(descriptor);
    return;
  }
  if (type == LanguageModelDescriptor::TYPE_PREFIX_SEARCH) {
    prefix_search_table_wrapper_->Unload(descriptor);
    return;
  }
  if (type == LanguageModelDescriptor::TYPE_USER_HISTORY &&
      descriptor.file_path() == user_history_path_ && !user_history_path_.empty()) {
    // Has to run while the model is still open; CloseDynamicLm at the end takes it away from the
    // decoder.
    user_history_learner_->RemoveUserHistory(android_decoder_.get(), 0);
    user_history_path_.clear();
  }
  const auto it = loaded_models_.find(type);
  if (it != loaded_models_.end()) {
    std::vector<LanguageModelDescriptor>& list = it->second;
    // Removes every entry with this path, so one call is enough even if the file was listed more
    // than once.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const LanguageModelDescriptor& d) {
                                return d.file_path() == descriptor.file_path();
                              }),
               list.end());
    // An empty list must not stay: OverrideDecodedCandidates takes each key of this map as a
    // loaded type.
    if (list.empty()) loaded_models_.erase(it);
  }
  android_decoder_->CloseDynamicLm(descriptor.file_path());
}

bool AndroidDecoderWrapper::FlushPersonalizedData() {
  RWMutexReaderLock lock(&mu_);
  // Pending learning is applied before the models are written, since it would otherwise be absent
  // from the saved files. The three parts then run one after another and their results are
  // combined at the end, so a failure in one does not keep the others from being saved.
  user_history_learner_->FlushPending(android_decoder_.get(), true);
  const bool user_history_saved = user_history_learner_->FlushModels(android_decoder_.get());
  const bool blacklists_saved = blacklist_assembly_->Flush();
  const bool adaptation_saved = adaptation_learner_->Flush();
  // A part without anything to save does not fail the flush.
  const bool user_history_ok = user_history_path_.empty() || user_history_saved;
  // With no user history attached and no adaptation locale set, the result depends on the
  // blacklists alone.
  const bool adaptation_ok = adaptation_learner_->GetLocale().empty() || adaptation_saved;
  return user_history_ok && blacklists_saved && adaptation_ok;
}

std::vector<std::string> AndroidDecoderWrapper::GetLanguageModelsContainingTerm(
    const std::string& term) {
  RWMutexReaderLock lock(&mu_);
  return android_decoder_->GetLanguageModelsContainingTerm(term);
}

void AndroidDecoderWrapper::LoadShortcutMap(const ShortcutMap& shortcut_map) {
  RWMutexWriterLock lock(&mu_);
  // The new map replaces the old one completely. Shortcuts and expansions are parallel lists:
  // shortcuts {a, b} with the expansions {x} give a -> x and one dropped entry. If a shortcut
  // occurs twice, the later one overwrites both its expansion and its flag.
  shortcuts_.clear();
  int dropped = 0;
  for (int i = 0; i < shortcut_map.shortcuts_size(); ++i) {
    if (i >= shortcut_map.expansions_size()) {
      ++dropped;
      continue;
    }
    Shortcut& entry = shortcuts_[shortcut_map.shortcuts(i)];
    entry.expansion = shortcut_map.expansions(i);
    // The flag list may be shorter than the others; a missing flag counts as false.
    entry.flag = i < shortcut_map.suggest_only_size() && shortcut_map.suggest_only(i);
  }
  if (dropped > 0) LOG(ERROR) << "Dropped " << dropped << " shortcuts without an expansion.";
}

void AndroidDecoderWrapper::GetDebugState(GetDebugStateResponse* response) {
  RWMutexReaderLock lock(&mu_);
  adaptation_learner_->AddDebugState(response);
}

AndroidDecoderWrapper::DecodeSettings AndroidDecoderWrapper::decode_settings() {
  RWMutexReaderLock lock(&mu_);
  // Returned by value, so the caller's copy stays consistent after the lock is released.
  return settings_;
}

std::map<int32_t, std::vector<LanguageModelDescriptor>> AndroidDecoderWrapper::loaded_models() {
  RWMutexReaderLock lock(&mu_);
  // A copy as well: a reference would be read outside the lock while a model is being loaded or
  // unloaded.
  return loaded_models_;
}

// ---------------------------------------------------------------------------
// Shared helpers.

std::string AndroidDecoderWrapper::BuildLmContext(const InputContext& context, int count,
                                                  bool lower_case) const {
  // Joins the first `count` spans into the text the language models see as context. The count is
  // limited to the spans there are, and a count of 0 or less takes none.
  count = std::min(count, context.spans_size());
  std::string out;
  // Words before the end of a sentence do not matter to what follows, so the marker alone is
  // returned.
  if (count >= 1 && language_utils_->IsSentenceEndSpan(context.spans(count - 1))) return "<S>";
  for (int i = 0; i < count; ++i) {
    const TextSpan& span = context.spans(i);
    if (!span.is_sentence_start() && span.text().empty()) continue;
    if (!out.empty() && out.back() != ' ' && span.text() != " ") out.push_back(' ');
    if (span.is_sentence_start()) {
      out += "<S>";
      if (!span.text().empty()) out.push_back(' ');
    }
    out += lower_case ? language_utils_->ToLower(span.text()) : span.text();
  }
  // The first span after the context can open a sentence itself, and the context then ends with
  // the marker. With a count of 0 this gives " <S>", leading space included.
  if (count < context.spans_size() && context.spans(count).is_sentence_start()) {
    if (out.empty() || out.back() != ' ') out.push_back(' ');
    out += "<S>";
  }
  return out;
}

std::string AndroidDecoderWrapper::CaseForContext(const std::string& text,
                                                  const InputContext& context,
                                                  bool at_start) const {
  // Gives a result the letter case that fits what is being typed. The tests run from the strongest
  // signal to the weakest and the first that applies decides: shift state, upper-case typed text,
  // capitalized typed text, start of a sentence, and last the typed first letter.
  const int shift = context.shift_state();
  const int mode = decoding_context_->CapitalizationMode();
  const std::string prefix = span_utils::GetComposingTextJoined(context, false);
  if (shift == 2 || (mode == 3 && shift == 1)) return language_utils_->ToUpper(text);
  // One upper-case letter may be mere capitalization, so at least two are needed: "HE" turns
  // "hello" into "HELLO", while "H" leads to "Hello" further down. Shortcut expansions, which pass
  // at_start, are left out of this rule.
  if (span_utils::LengthInCodepoints(prefix) >= 2 && language_utils_->IsUpperCase(prefix) &&
      !at_start) {
    return language_utils_->ToUpper(text);
  }
  if (prefix.empty() && shift == 1) return language_utils_->CapitalizeFirstWord(text);
  if (language_utils_->IsCapitalized(prefix)) return language_utils_->CapitalizeFirstWord(text);
  if (mode == 1) {
    // At index 0 there is no span before the composing range to ask about the end of a sentence,
    // so the caller's at_start decides there. The bounds in the second half keep the access to
    // span start - 1 inside the list.
    const int start = context.start_of_composing_span_index();
    if ((start == 0 && at_start) ||
        (start > 0 && start <= context.spans_size() &&
         language_utils_->IsSentenceEndSpan(context.spans(start - 1)))) {
      return language_utils_->CapitalizeFirstWord(text);
    }
  }
  if (!prefix.empty()) {
    // Catches typed text that begins with an upper-case letter although IsCapitalized refused it.
    // The length is compared with the text first, so an incomplete UTF-8 sequence is not read past
    // its end.
    const int length = utf8::LeadByteLength(prefix[0]);
    if (length <= static_cast<int>(prefix.size()) && UniLib::IsUpperUtf8(prefix.data(), length)) {
      return language_utils_->CapitalizeFirstWord(text);
    }
  }
  return text;
}

// Collects the types of the loaded models that know at least one word of the text, as bits 1 <<
// type. If one word is known to a model of type 1 and another to a model of type 3, the mask is 2
// | 8 = 10. A 0 means that no listed model knows any of the words.
int32_t AndroidDecoderWrapper::LmTypeMask(const std::string& text) {
  int32_t mask = 0;
  for (const std::string& word : SplitOnSpace(text)) {
    if (word.empty()) continue;
    for (const std::string& name : android_decoder_->GetLanguageModelsContainingTerm(word)) {
      for (const auto& entry : loaded_models_) {
        // The mask has 32 bits, so other types cannot be shown in it. The shift below is done on
        // an unsigned 1 so that type 31 is defined too.
        if (entry.first < 0 || entry.first >= 32) continue;
        for (const LanguageModelDescriptor& d : entry.second) {
          if (d.file_path() == name) {
            mask |= static_cast<int32_t>(1u << entry.first);
            // Further entries of the same type would set the same bit again.
            break;
          }
        }
      }
    }
  }
  return mask;
}

// The lower-case form is a fallback and not an addition: if the text as written is known to some
// model, the lookup ends there and the mask holds just those models.
int32_t AndroidDecoderWrapper::LmTypeMaskWithLowerCase(const std::string& text) {
  const int32_t mask = LmTypeMask(text);
  if (mask != 0) return mask;
  const std::string lower = language_utils_->ToLower(text);
  return lower == text ? 0 : LmTypeMask(lower);
}

// A word that the user history alone knows counts as known only after it was seen more than once.
// A word that any other listed model knows is accepted at once.
bool AndroidDecoderWrapper::IsKnownWord(const std::string& text) {
  const int32_t mask = LmTypeMask(text);
  if (mask == 0) return false;
  if (mask != (1 << LanguageModelDescriptor::TYPE_USER_HISTORY)) return true;
  return user_history_learner_->GetUserHistoryCount(android_decoder_.get(), text) > 1;
}

bool AndroidDecoderWrapper::IsBlacklistedText(const std::string& text) {
  // In a text with spaces all runs of one to three neighbouring words are looked up. For "a b c d"
  // these are "a", "a b", "a b c", "b", "b c", "b c d", "c", "c d" and "d", so a blacklisted
  // phrase is found inside a longer text.
  if (text.find(' ') != std::string::npos) {
    const std::vector<std::string> words = SplitOnSpace(text);
    for (size_t i = 0; i < words.size(); ++i) {
      std::string run;
      for (size_t n = 0; n < 3 && i + n < words.size(); ++n) {
        if (n > 0) run.push_back(' ');
        run += words[i + n];
        if (blacklist_assembly_->Contains(run)) return true;
      }
    }
    return false;
  }
  // Joining marks are removed first, so a word matches its blacklist entry with or without them.
  return blacklist_assembly_->Contains(RemoveZeroWidthSpaces(text));
}

// Adds the joined form of a two-word result, such as "notebook" for "note book", and returns
// whether it did. The two-word results are walked from the best spatial score down, and the first
// whose words already have the wanted case is used. With use_capitalize that is "Note Book", which
// becomes "Notebook".
bool AndroidDecoderWrapper::SplitMultiWordResults(std::vector<ScoredCandidate>* results,
                                                  bool use_capitalize, float step) const {
  // The pointers refer to elements of *results. They stay valid because the vector is not changed
  // until the insertion at the very end, which works on a copy of the element.
  std::vector<const ScoredCandidate*> multi;
  std::vector<const ScoredCandidate*> single;
  for (const ScoredCandidate& r : *results) {
    (r.text.find(' ') != std::string::npos ? multi : single).push_back(&r);
  }
  std::stable_sort(multi.begin(), multi.end(),
                   [](const ScoredCandidate* a, const ScoredCandidate* b) {
                     if (a->spatial_score != b->spatial_score) {
                       return a->spatial_score > b->spatial_score;
                     }
                     return a->lm_score > b->lm_score;
                   });
  // The two words in their wanted case, set by the first result walked. A later result with other
  // words makes the split ambiguous, and nothing is added.
  std::string forms[2];
  for (const ScoredCandidate* r : multi) {
    const std::vector<std::string> words = SplitOnSpace(r->text);
    if (words.size() >= 3) return false;
    bool all_equal = true;
    for (size_t i = 0; i < words.size() && i < 2; ++i) {
      const std::string form = use_capitalize ? language_utils_->CapitalizeWords(words[i])
                                              : language_utils_->ToLower(words[i]);
      if (forms[i].empty()) {
        forms[i] = form;
      } else if (forms[i] != form) {
        return false;
      }
      if (words[i] != forms[i]) all_equal = false;
    }
    // The case is not the wanted one. Without capitalization this ends the attempt; with it a
    // later result may still have the right case.
    if (!all_equal) {
      if (!use_capitalize) return false;
      continue;
    }
    const std::string compound =
        forms[0] + (use_capitalize ? language_utils_->ToLower(forms[1]) : forms[1]);
    // The decoder already offers the compound itself, so a second copy would only be a duplicate.
    for (const ScoredCandidate* s : single) {
      if (s->text == compound) return false;
      if (!use_capitalize && language_utils_->ToLower(s->text) == compound) return false;
    }
    ScoredCandidate added = *r;
    added.text = compound;
    // Just two-word results get this far, so the bonus equals one step. It is added to the
    // normalizing score as well as to the spatial one.
    const float bonus = step * static_cast<float>(words.size() - 1);
    added.spatial_score += bonus;
    added.normalizing_score += bonus;
    // Finds the first result that does not score higher, which keeps the list in descending order
    // and places the compound ahead of results with an equal score.
    auto pos = std::find_if(results->begin(), results->end(), [&](const ScoredCandidate& c) {
      return !(c.total_score() > added.total_score());
    });
    results->insert(pos, added);
    return true;
  }
  return false;
}

// Tells whether the second result should lead because it is the lower-case form of the first and
// nearly as good. With "Will" at -2.0, "will" at -2.3 and a gap of 0.5, the difference of 0.3 is
// small enough. Typed text that is not in lower case rules the change out.
bool AndroidDecoderWrapper::PreferLowerCaseVariant(const std::vector<ScoredCandidate>& results,
                                                   const std::string& typed) const {
  if (results.size() < 2) return false;
  if (language_utils_->ToLower(results[0].text) != language_utils_->ToLower(results[1].text)) {
    return false;
  }
  if (!(results[0].total_score() - results[1].total_score() < settings_.literal_preference_gap)) {
    return false;
  }
  if (!typed.empty() && !language_utils_->IsLowerCase(typed)) return false;
  return language_utils_->IsLowerCase(results[1].text);
}

bool AndroidDecoderWrapper::MayAutoCorrect(const std::string& typed,
                                           const std::string& candidate,
                                           bool sentence_start) const {
  // Decides by letter case alone whether typed text may be replaced. Lower-case text may, and in
  // mode 1 any text. Capitalized text needs mode 0, the start of a sentence or capitalization mode
  // 2. Upper-case text is replaced in mode 0 by an upper-case candidate: "NASS" may become "NASA"
  // but not "nasa". Mixed case stays as typed.
  const int case_mode = decoding_context_->AutoCorrectionCaseMode();
  if (language_utils_->IsLowerCase(typed) || case_mode == 1) return true;
  if (language_utils_->IsCapitalized(typed)) {
    return case_mode == 0 || sentence_start || decoding_context_->CapitalizationMode() == 2;
  }
  if (case_mode != 0) return false;
  if (language_utils_->IsUpperCase(typed)) return language_utils_->IsUpperCase(candidate);
  return false;
}

bool AndroidDecoderWrapper::IsDecodable(const TouchData& touch_data) const {
  // One point inside the layout is enough, and points on its edges count as inside.
  auto inside = [&]() {
    for (const TouchPoint& p : touch_data.touch_points()) {
      if (p.x() >= 0 && p.x() <= keyboard_layout_.layout_width() && p.y() >= 0 &&
          p.y() <= keyboard_layout_.layout_height()) {
        return true;
      }
    }
    return false;
  };
  if (touch_data.is_gesture()) return inside();
  // The remaining tests concern taps. When touches are refused here, Decode falls back to the
  // composing text.
  if (keyboard_layout_.dynamic_keys_size() > 0) return false;
  if (touch_data.touch_points_size() >= 2 && touch_data.touch_points(1).action() == 2) {
    return false;
  }
  return inside();
}

void AndroidDecoderWrapper::UpdateKeyboardDynamicKeys(InputContext* context) const {
  MaybeUpdateKeyboardDynamicKeys(keyboard_layout_, dynamic_key_index_, context);
}

bool AndroidDecoderWrapper::GetOldContext(int operation, const InputContext* request_context,
                                          const DecoderRequestMetadata& metadata,
                                          InputContext* old_context, int32_t* error,
                                          ClientDiff* stale_diff) {
  *error = kInputContextValid;
  // Fetches the context a request starts from and checks it. A false result has two meanings, told
  // apart by *error: still kInputContextValid means that the store did not give out a context, and
  // the diff then carries the sequence number 0; any other code means that the context broke a
  // rule. Callers pass the code on in the second case and drop the diff.
  if (decoding_context_->UseNativeInputContext()) {
    if (!input_context_store_->GetContextForRequest(operation, metadata, old_context)) {
      if (stale_diff != nullptr) stale_diff->set_decoder_sequence_number(0);
      return false;
    }
  } else if (request_context != nullptr) {
    *old_context = *request_context;
  }
  // Done for stored and for received contexts alike, because the callers go on to use its span
  // indices.
  const InputContextValidation validation = ValidateInputContext(*old_context);
  if (validation.code != kInputContextValid) {
    LOG(ERROR) << validation.message;
    *error = validation.code;
    return false;
  }
  return true;
}

// Ends an operation by delivering the new context. With the store in use the client gets a diff
// and, if configured, the changed spans; otherwise the whole context goes into the response.
// Callers that cannot reach the second case pass null for response_context.
void AndroidDecoderWrapper::StoreCommit(int operation, const InputContext& old_context,
                                        const InputContext& new_context,
                                        const DecoderRequestMetadata& metadata, bool flag,
                                        DecoderResponseMetadata* response_metadata,
                                        ClientDiff* client_diff,
                                        InputContext* response_context) {
  if (decoding_context_->UseNativeInputContext()) {
    input_context_store_->Update(operation, old_context, new_context, metadata, flag,
                                 client_diff);
    if (decoding_context_->ReportSpanChanges()) {
      ReportSpanChanges(old_context, new_context, response_metadata);
    }
  } else if (response_context != nullptr) {
    *response_context = new_context;
  }
}

void AndroidDecoderWrapper::ReportSpanChanges(const InputContext& old_context,
                                              const InputContext& new_context,
                                              DecoderResponseMetadata* metadata) const {
  // Relies on span ids that grow: an id above the old context's last one marks a span created by
  // this operation. If the last id is the same in both contexts, there is nothing to report.
  const int32_t last = old_context.last_span_id();
  if (new_context.last_span_id() == last) return;
  for (const TextSpan& span : new_context.spans()) {
    if (span.span_id() > last) *metadata->add_new_spans() = span;
    // A reverted span keeps the text it replaced as its original span, which is listed separately
    // if it is new as well.
    if (span.span_type() == TextSpan::SPAN_TYPE_REVERTED && span.has_original_span() &&
        span.original_span().span_id() > last) {
      *metadata->add_reverted_spans() = span.original_span();
    }
    const TextSpan* deleted = span.has_deleted_span() ? &span.deleted_span() : nullptr;
    // Deleted spans hang on each other in a chain. Each is reported as its own entry without the
    // rest of the chain, as the deeper ones would otherwise appear several times.
    while (deleted != nullptr) {
      if (!deleted->is_separator() && deleted->span_id() > last) {
        TextSpan* copy = metadata->add_deleted_spans();
        *copy = *deleted;
        copy->clear_deleted_span();
      }
      deleted = deleted->has_deleted_span() ? &deleted->deleted_span() : nullptr;
    }
  }
}

// For callers that do not hold the lock. The request handlers already hold mu_ and use the Locked
// form, so that one thread does not take it twice.
void AndroidDecoderWrapper::LearnFromSpans(const InputContext& old_context,
                                           const InputContext& new_context,
                                           DecoderResponseMetadata* metadata) {
  RWMutexReaderLock lock(&mu_);
  LearnFromSpansLocked(old_context, new_context, metadata);
}

void AndroidDecoderWrapper::LearnFromSpansLocked(const InputContext& old_context,
                                                 const InputContext& new_context,
                                                 DecoderResponseMetadata* metadata) {
  // The user history learns when personalization is on and the language puts spaces between words;
  // the adaptation below runs in either case.
  if (decoding_context_->IsPersonalizationEnabled() && language_utils_->IsAutoSpaceEnabled()) {
    user_history_learner_->LearnFromContexts(old_context, new_context);
  }
  // Learn receives a context it can write to. It gets a copy, so its notes do not reach the
  // context that is stored or returned.
  InputContext current = new_context;
  const AdaptationStats stats = adaptation_learner_->Learn(old_context, &current);
  metadata->mutable_adaptation_stats()->MergeFrom(stats);
}

void AndroidDecoderWrapper::AddUserHistoryPredictions(const InputContext& context,
                                                      DecoderResponseMetadata* metadata,
                                                      bool flag) {
  RWMutexReaderLock lock(&mu_);
  AddUserHistoryPredictionsLocked(context, metadata, flag);
}

// Applies pending learning and reports the texts that come out of it, but only between words:
// while the last composing span has text or a gesture is still under way, the learning stays
// pending. Without a composing span there is nothing to wait for.
void AndroidDecoderWrapper::AddUserHistoryPredictionsLocked(const InputContext& context,
                                                            DecoderResponseMetadata* metadata,
                                                            bool flag) {
  if (!decoding_context_->IsPersonalizationEnabled() || !language_utils_->IsAutoSpaceEnabled()) {
    return;
  }
  const int last = LastComposingSpanIndex(context);
  if (ValidSpanIndex(context, last)) {
    const TextSpan& span = context.spans(last);
    if (!span.text().empty()) return;
    if (span.span_type() == TextSpan::SPAN_TYPE_GESTURE && span_utils::IsGestureInProgress(span)) {
      return;
    }
  }
  for (const std::string& text : user_history_learner_->FlushPending(android_decoder_.get(), flag)) {
    metadata->add_user_history_predictions(text);
  }
}

// ---------------------------------------------------------------------------
// Decoding.

void AndroidDecoderWrapper::Decode(const KeyboardDecoderRequest& request,
                                   KeyboardDecoderResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const bool has_touch = request.has_touch_data();
  const bool gesture = has_touch && request.touch_data().is_gesture();
  // The operation tells the store what kind of request this is. A gesture whose last point has the
  // action 1 is finished; without such a point, or without any points, it counts as still running.
  int operation = kFetchSuggestions;
  if (gesture) {
    const auto& points = request.touch_data().touch_points();
    operation = (!points.empty() && points[points.size() - 1].action() == 1) ? kDecodeGestureEnd
                                                                              : kDecodeGesture;
  }
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(operation, request.has_input_context() ? &request.input_context() : nullptr,
                     metadata, &old_context, &error, response->mutable_client_diff())) {
    // Without an error code the context was refused by the store, and the diff stays in the
    // response because it carries the sequence number 0.
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  const bool native = decoding_context_->UseNativeInputContext();
  // The old context is read again only by the store and by gesture learning.
  InputContext context = (native || gesture) ? old_context : std::move(old_context);
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();

  // Nothing to decode, the candidates shown stay.
  if (!has_touch && !request.predict_next_codes() &&
      context.end_of_composing_span_index() - context.start_of_composing_span_index() == 1) {
    const TextSpan& span = context.spans(LastComposingSpanIndex(context));
    // Candidates with a joining mark have to be decoded afresh. Apart from that the caller has to
    // ask for reuse, or the span has to be autocorrected or to have an id.
    bool reusable = span.candidates_size() > 0;
    for (const DecodedCandidate& c : span.candidates()) {
      if (ContainsZeroWidthSpace(c.text())) reusable = false;
    }
    if (reusable && (request.reuse_existing_candidates() ||
                     span.span_type() == TextSpan::SPAN_TYPE_AUTOCORRECTED || span.span_id() > 0)) {
      StoreCommit(operation, old_context, context, metadata, true, response_metadata,
                  response->mutable_client_diff(), response->mutable_input_context());
      // The argument list above created the diff in any case; without the store it says nothing
      // and is taken out again.
      if (!native) response->clear_client_diff();
      return;
    }
  }

  // Valid as long as something is composed. The branch for an empty composing text below sets 3 at
  // the start of a sentence and 2 elsewhere.
  context.set_suggestion_mode(static_cast<SuggestionMode>(1));
  if (gesture) {
    ClearRevertible(&context);
    const int cursor = context.start_of_selection_span_index();
    TextSpan* at_cursor = context.mutable_spans(cursor);
    // A gesture in progress arrives as a growing set of points, so its span is updated in place
    // and the candidates of the shorter gesture are dropped. On any other text the gesture is
    // inserted at the cursor instead.
    if (span_utils::IsEmptySpan(*at_cursor) || span_utils::IsGestureInProgress(*at_cursor)) {
      *at_cursor->mutable_touch_data() = request.touch_data();
      at_cursor->clear_candidates();
    } else {
      span_utils::InsertTouchDataAtCursor(&context, request.touch_data());
      // The insertion can change which spans begin a sentence, so the marks are renewed from the
      // span before the composing range onward.
      language_utils_->UpdateSentenceStartsAfter(&context,
                                                 context.start_of_composing_span_index() - 1);
      const int last = LastComposingSpanIndex(context);
      if (ValidSpanIndex(context, last)) {
        context.mutable_spans(last)->set_span_type(TextSpan::SPAN_TYPE_GESTURE);
      }
    }
    commit_transformer_->Commit(&context);
    // Has to come before the results are cased, since CaseForContext reads the shift state from
    // the context.
    UpdateShiftState(*language_utils_, *decoding_context_, &context);
    context.set_suggestions_dismissed(false);
  }

  // Taken only now, because handling a gesture may have moved the composing range.
  const int decoded = LastComposingSpanIndex(context);
  if (!ValidSpanIndex(context, decoded)) {
    LOG(ERROR) << "The decoded span " << decoded << " lies outside the " << context.spans_size()
               << " spans.";
    return;
  }
  // Covers the spans before the composing range; the composing text itself is what gets decoded.
  const std::string lm_context =
      BuildLmContext(context, context.start_of_composing_span_index(), false);
  const std::string composing = span_utils::GetComposingTextJoined(context, false);
  const bool numeric = language_utils_->StartsWithNumber(composing, false) ||
                       language_utils_->IsHyphenatedNumber(composing);

  std::vector<ScoredCandidate> results;
  float confidence = 0.0f;
  bool fixed = false;
  {
    const TextSpan& span = context.spans(decoded);
    if (span.is_non_word()) {
      // No results.
    } else if (language_utils_->ContainsWordJoining(span.text())) {
      // Such a text is not decoded. Its own lower-case form is the single result, with default
      // scores.
      ScoredCandidate joined;
      joined.text = language_utils_->ToLower(span.text());
      results.push_back(joined);
    } else if (span.has_touch_data() && IsDecodable(span.touch_data())) {
      // Touches are preferred to text, because they keep where the keys were hit. The text is used
      // when there are no usable touches.
      confidence = android_decoder_->Decode(span.touch_data(), lm_context, &results);
    } else if (!composing.empty()) {
      if (decoding_context_->DecodeMode() != 3) {
        confidence = android_decoder_->DecodeText(language_utils_->ToLower(composing), lm_context,
                                                  &results);
      }
    } else {
      // Nothing is composed, so the next word is predicted. The test of index 0 comes first and
      // keeps the last one from reading a span before the list.
      const bool sentence_start =
          decoded == 0 || span.is_sentence_start() ||
          language_utils_->IsSentenceEndCodepoint(
              span_utils::CodepointFromEnd(context.spans(decoded - 1).text(), 0));
      context.set_suggestion_mode(static_cast<SuggestionMode>(sentence_start ? 3 : 2));
      if (context.suggestions_dismissed()) {
        // No results.
      } else if (!decoding_context_->PredictNextWords()) {
        suggestion_transformer_->GetDefaultSuggestions(&results);
        // Marks the results as fixed suggestions. FillDecodedSpanCandidates then gives them the
        // fixed literal type and skips the model and blacklist lookups.
        fixed = true;
      } else {
        confidence = android_decoder_->DecodeText("", lm_context, &results);
        const std::string lower_context = BuildLmContext(
            context, context.start_of_composing_span_index(), /*lower_case=*/true);
        // A context with unusual capitals may be unknown to the models. If it gives fewer than
        // three predictions, those for its lower-case form are added, unless the two contexts are
        // the same. The confidence stays that of the first decoding.
        if (results.size() < 3 && lower_context != lm_context) {
          std::vector<ScoredCandidate> more;
          android_decoder_->DecodeText("", lower_context, &more);
          for (ScoredCandidate& m : more) {
            const bool known = std::any_of(results.begin(), results.end(),
                                           [&](const ScoredCandidate& r) { return r.text == m.text; });
            if (!known) results.push_back(std::move(m));
          }
          // The additions were appended at the end, while the code below expects the best result
          // first. The stable sort keeps the first decoding ahead on equal scores.
          std::stable_sort(results.begin(), results.end(),
                           [](const ScoredCandidate& a, const ScoredCandidate& b) {
                             return a.total_score() > b.total_score();
                           });
        }
        if (!decoding_context_->KeepEmojiPredictions()) {
          results.erase(std::remove_if(results.begin(), results.end(),
                                       [](const ScoredCandidate& r) { return IsEmoji(r.text); }),
                        results.end());
        }
      }
    }
  }

  if (!language_utils_->IsAutoSpaceEnabled()) {
    for (ScoredCandidate& r : results) {
      // Languages without automatic spaces write several words together, so "a b" becomes "ab".
      // This precedes the compound step below, which looks for spaces.
      if (r.text.find(' ') == std::string::npos) continue;
      r.text.erase(std::remove_if(r.text.begin(), r.text.end(), IsAsciiWhitespace), r.text.end());
    }
  }

  if (settings_.multi_word_split && !results.empty()) {
    // The joined form may become the new top result, and the confidence was computed for the old
    // one.
    const float old_top = results[0].total_score();
    if (SplitMultiWordResults(&results, settings_.multi_word_capitalize,
                              settings_.multi_word_step)) {
      const float new_top = results[0].total_score();
      if (new_top != old_top) {
        // Scores are normally negative, and the confidence is scaled by the ratio: 0.6 with an old
        // top of -4 and a new one of -3 gives 0.6 * 4 / 3 = 0.8. A new top of 0 or more would
        // break the division or its sign, so the confidence becomes 1 there, unless it was 0.
        if (new_top >= 0) {
          if (confidence != 0) confidence = 1.0f;
        } else {
          confidence = std::min(1.0f, confidence * old_top / new_top);
        }
      }
    }
  }

  bool literal = false;
  if (decoding_context_->IsAutoCorrectionEnabled()) {
    const TextSpan& span = context.spans(decoded);
    // Autocorrection is considered for text that was typed by touch. Text the user went back to
    // edit is left out.
    literal = span.span_type() != TextSpan::SPAN_TYPE_EDITED && span.touch_data().touch_points_size() > 0;
  }

  const int composing_spans =
      context.end_of_composing_span_index() - context.start_of_composing_span_index();
  // The replaced text may have another length, so the cursor is put behind its last character; the
  // old index could lie outside the new text.
  auto move_cursor_to_end = [&](int index) {
    const int length = span_utils::LengthInCodepoints(context.spans(index));
    context.set_start_of_selection_span_index(index);
    context.set_end_of_selection_span_index(index);
    context.set_start_of_selection_character_index(length);
    context.set_end_of_selection_character_index(length);
  };
  // Some modes write the top result into the span itself. `composing` keeps the text from before
  // this step, and the candidates are compared with that further down.
  switch (decoding_context_->DecodeMode()) {
    case 1:
      if (!composing.empty() && !results.empty() && composing_spans == 1) {
        context.mutable_spans(decoded)->set_text(CaseForContext(results[0].text, context, false));
        move_cursor_to_end(decoded);
      }
      break;
    case 2: {
      const TextSpan& span = context.spans(decoded);
      // Here the top result replaces the text only if the two count as variants of the same
      // overlapping key presses. It is then given the case pattern of the typed text.
      if (!composing.empty() && !results.empty() && composing_spans == 1 &&
          span.has_touch_data() && !KeyOverlapUtils::HasNegativeCoordinates(span.touch_data()) &&
          key_overlap_utils_.AreOverlapVariants(composing, results[0].text)) {
        context.mutable_spans(decoded)->set_text(
            key_overlap_utils_.ApplyCasePattern(results[0].text, composing));
        move_cursor_to_end(decoded);
      }
      break;
    }
    case 3:
      if (!results.empty() && context.spans(decoded).has_literal_text()) {
        const std::string& top = results[0].text;
        // Keeps the part in front of the first joining mark. Without a mark find() returns npos,
        // and substr() then takes the whole result.
        const size_t cut = top.find(kZeroWidthSpace);
        context.mutable_spans(decoded)->set_text(
            CaseForContext(top.substr(0, cut), context, false));
        move_cursor_to_end(decoded);
      }
      break;
    default:
      break;
  }

  if (numeric) {
    // A number must not turn into another one: for "12" the result "12th" stays, while "13th" and
    // "1" are dropped.
    results.erase(std::remove_if(results.begin(), results.end(),
                                 [&](const ScoredCandidate& r) {
                                   return r.text.compare(0, composing.size(), composing) != 0;
                                 }),
                  results.end());
  }

  FillDecodedSpanCandidates(results, ClampToZero(request.max_candidates()),
                            ClampToZero(request.num_scored_candidates()), decoded, composing,
                            lm_context, literal, confidence, request.record_instrumentation(),
                            fixed, &context, response_metadata);

  bool learn = false;
  if (request.predict_next_codes() && !gesture) {
    for (const auto& next : PredictNextCode(results, composing.empty())) {
      // Codes and probabilities are parallel lists, so both have to grow together.
      response_metadata->add_next_codes(next.first);
      response_metadata->add_next_code_log_probs(next.second);
    }
  }
  if (gesture) {
    // The commit is repeated now that the span has candidates; the first one ran before decoding.
    // The shift state follows the text and is computed again.
    commit_transformer_->Commit(&context);
    UpdateShiftState(*language_utils_, *decoding_context_, &context);
    ClearDynamicKeyOutputs(&context);
    learn = true;
  }
  AddUserHistoryPredictionsLocked(context, response_metadata, true);
  // Runs after the pending learning was applied, so what this gesture teaches is left for a later
  // request.
  if (learn) LearnFromSpansLocked(old_context, context, response_metadata);
  if ((gesture && decoding_context_->MoveTypedCandidateOutGesture()) ||
      (!gesture && decoding_context_->MoveTypedCandidateOut())) {
    MoveTypedCandidateOut(&context);
  }
  span_utils::MaybeUpdateComposingLiteralCandidates(*decoding_context_, &context);
  const int last = LastComposingSpanIndex(context);
  if (ValidSpanIndex(context, last)) {
    // The steps above can leave the typed text in the candidates more than once.
    span_utils::DeduplicateLiteralCandidate(context.mutable_spans(last));
  }
  if (native) {
    // The diff is filled by the store first, because the prefix search then replaces the
    // suggestions in it.
    StoreCommit(operation, old_context, context, metadata, true, response_metadata,
                response->mutable_client_diff(), nullptr);
    FillPrefixSearchSuggestions(context, response->mutable_client_diff());
  } else {
    response->clear_client_diff();
    *response->mutable_input_context() = std::move(context);
  }
}

// Builds the candidate list of one span. The typed text comes first, then a matching shortcut,
// then special cases, then the decoder's results, starting with the preferred one. A swap at the
// end usually puts the best alternative ahead of the typed text. Along the way the method marks
// the autocorrection, reports blacklisted texts and collects the spellings that are scored at the
// end.
void AndroidDecoderWrapper::FillDecodedSpanCandidates(
    const std::vector<ScoredCandidate>& results, int limit, int scored_count, int span_index,
    const std::string& composing_text, const std::string& lm_context, bool literal,
    float confidence, bool instrument, bool fixed, InputContext* context,
    DecoderResponseMetadata* metadata) {
  if (!ValidSpanIndex(*context, span_index)) {
    LOG(ERROR) << "The decoded span " << span_index << " lies outside the "
               << context->spans_size() << " spans.";
    return;
  }
  TextSpan* span = context->mutable_spans(span_index);
  span->clear_candidates();
  // Runs parallel to the span's candidates: entry i holds the spellings that count for candidate
  // i. Each added candidate therefore needs its own push_back here.
  TextLists texts;
  int literal_index = -1;
  int shortcut_index = -1;
  bool shortcut_first = false;
  bool blacklisted = false;
  // Without results the typed text is not listed on its own.
  if (!composing_text.empty() && !results.empty() && decoding_context_->DecodeMode() != 3) {
    DecodedCandidate* c = span->add_candidates();
    c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
    c->set_text(composing_text);
    c->set_lm_type_mask(LmTypeMaskWithLowerCase(composing_text));
    texts.push_back({composing_text});
    literal_index = span->candidates_size() - 1;
  }

  int primary = 0;
  if (span->span_type() == TextSpan::SPAN_TYPE_GESTURE && span->has_original_span()) {
    // A repeated gesture should offer something new, so the first result that differs from the
    // texts this span had before is preferred. The chain of original spans supplies those texts.
    // If all results are known, the first one stays preferred.
    std::set<std::string> originals;
    for (const TextSpan* o = &span->original_span(); o != nullptr;
         o = o->has_original_span() ? &o->original_span() : nullptr) {
      originals.insert(o->text());
    }
    for (size_t i = 0; i < results.size(); ++i) {
      if (originals.count(CaseForContext(results[i].text, *context, false)) == 0) {
        primary = static_cast<int>(i);
        break;
      }
    }
  } else if (PreferLowerCaseVariant(results, composing_text)) {
    primary = 1;
  }
  if (span_utils::IsGestureInProgress(*span)) {
    // While the finger is still moving, one result and one set of scores are enough.
    limit = std::min(limit, 1);
    scored_count = std::min(scored_count, 1);
  }

  // The shortcut of the typed text (or of the primary result).
  const std::string key = (!composing_text.empty() ||
                           (!results.empty() && span->span_type() == TextSpan::SPAN_TYPE_GESTURE))
                              ? composing_text
                              : (results.empty() ? std::string()
                                                 : results[static_cast<size_t>(primary)].text);
  auto found = shortcuts_.find(key);
  // The exact spelling is tried first. After that a capitalized text also finds a lower-case
  // entry, so "Omw" can find "omw".
  if (found == shortcuts_.end() && language_utils_->IsCapitalized(key)) {
    found = shortcuts_.find(language_utils_->ToLower(key));
  }
  if (found != shortcuts_.end()) {
    const Shortcut& shortcut = found->second;
    if (IsBlacklistedText(shortcut.expansion)) {
      metadata->add_blacklisted_texts(shortcut.expansion);
      blacklisted = true;
    } else {
      bool drop = false;
      if (span->span_type() == TextSpan::SPAN_TYPE_GESTURE && shortcut.flag) {
        // Such a shortcut may be suggested but should not come first. If it has to share the list
        // with no other result it is dropped. Otherwise the swap at the end moves it from the
        // first to the second place, provided no typed text stands ahead of it.
        if (limit < 2) {
          drop = true;
        } else {
          shortcut_first = true;
        }
      }
      if (!drop) {
        DecodedCandidate* c = span->add_candidates();
        const std::string text = CaseForContext(shortcut.expansion, *context, true);
        c->set_text(text);
        // The lookup uses the expansion as it was stored and not its cased form, because the
        // models know words in their own spelling.
        c->set_lm_type_mask(LmTypeMaskWithLowerCase(shortcut.expansion) | kShortcutMaskBit);
        texts.push_back({text});
        shortcut_index = span->candidates_size() - 1;
      }
    }
  }

  if (decoding_context_->ExperimentBool4() && span->span_type() == TextSpan::SPAN_TYPE_REVERTED &&
      span->original_span().span_type() == TextSpan::SPAN_TYPE_AUTOCORRECTED &&
      !span->original_span().original_span().text().empty()) {
    // The user took back an autocorrection; the text from before that correction is offered as a
    // literal candidate.
    const std::string& text = span->original_span().original_span().text();
    DecodedCandidate* c = span->add_candidates();
    c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
    c->set_text(text);
    texts.push_back({text});
  }

  bool decided = false;
  bool typed_found = false;
  if (span->is_sentence_start() && span->text() == "Www") {
    DecodedCandidate* c = span->add_candidates();
    const std::string lower = language_utils_->ToLower(span->text());
    c->set_text(lower);
    c->set_lm_type_mask(LmTypeMaskWithLowerCase(lower));
    c->set_is_autocorrection(true);
    texts.push_back({lower});
    // The correction is settled here, so no decoder result below is marked as a second one.
    decided = true;
  }

  int span_language_index = 0;
  bool language_noted = false;
  std::vector<size_t> order;
  if (!results.empty()) {
    // The preferred result goes first and the others keep their rank: with three results and
    // primary 1 the order is 1, 0, 2.
    order.push_back(static_cast<size_t>(primary));
    for (size_t i = 0; i < results.size(); ++i) {
      if (static_cast<int>(i) != primary) order.push_back(i);
    }
  }
  int walked = 0;
  for (size_t index : order) {
    // The limit counts results looked at, including those that are skipped or merged below. The
    // typed text and the shortcut were added before and do not count.
    if (walked >= limit) break;
    ++walked;
    const ScoredCandidate& result = results[index];
    if (result.text.empty()) {
      LOG(ERROR) << "Unexpected empty result.";
      continue;
    }
    const std::string display = language_utils_->ContainsWordJoining(result.text)
                                    ? result.text
                                    : CaseForContext(result.text, *context, false);
    // The user edited this word to get away from its former text, so that text is not offered
    // again.
    if (!fixed && span->span_type() == TextSpan::SPAN_TYPE_EDITED && span->has_original_span() &&
        display == span->original_span().text()) {
      continue;
    }
    // The index of the candidate that stands for this result. It can be the typed text, the
    // shortcut or a new entry; the branches that continue leave the loop's body before it is used.
    int used = -1;
    if (display == composing_text && literal_index >= 0) {
      used = literal_index;
      // The span takes the language of the first result that equals the typed text; without one it
      // keeps 0.
      if (!language_noted) {
        span_language_index = result.language_index;
        language_noted = true;
      }
    } else if (shortcut_index >= 0 && span->candidates(shortcut_index).text() == display) {
      used = shortcut_index;
    } else if (fixed) {
      DecodedCandidate* c = span->add_candidates();
      c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_FIXED_LITERAL);
      c->set_text(display);
      texts.push_back({display});
      used = span->candidates_size() - 1;
    } else {
      const int32_t mask = LmTypeMaskWithLowerCase(result.text);
      if (decoding_context_->IsPersonalizationEnabled() && IsBlacklistedText(result.text)) {
        metadata->add_blacklisted_texts(result.text);
        blacklisted = true;
        continue;
      }
      int existing = -1;
      // Different results can look the same once they are cased: "will" and "Will" both appear as
      // "Will" after a shift. They share one candidate, which collects the model bits and the
      // spellings of both.
      for (int i = 0; i < span->candidates_size(); ++i) {
        if (span->candidates(i).text() == display) {
          existing = i;
          break;
        }
      }
      if (existing >= 0) {
        DecodedCandidate* c = span->mutable_candidates(existing);
        c->set_lm_type_mask(c->lm_type_mask() | mask);
        texts[static_cast<size_t>(existing)].push_back(result.text);
        continue;
      }
      DecodedCandidate* c = span->add_candidates();
      c->set_text(display);
      c->set_lm_type_mask(mask);
      // The order matters: a text that is an emoji is not tested for digits any more, and a text
      // of digits alone is not called alphanumeric.
      if (IsEmoji(display)) {
        c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_EMOJI);
      } else if (language_utils_->IsAllDigits(display)) {
        c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_DIGITS);
      } else if (language_utils_->HasLettersAndDigits(display)) {
        c->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_ALPHANUMERIC);
      }
      texts.push_back({display});
      used = span->candidates_size() - 1;
    }
    // The typed text and the shortcut were entered before any result was seen. If the decoder
    // spells the word differently, that spelling is added so that it is scored too.
    if (used != literal_index && used != shortcut_index) {
      // A new candidate already holds its display text.
    } else if (texts[static_cast<size_t>(used)].front() != result.text) {
      texts[static_cast<size_t>(used)].push_back(result.text);
    }
    DecodedCandidate* candidate = span->mutable_candidates(used);

    // Just the first result that differs from the typed text can become the correction. If the
    // typed text itself ranked higher, typed_found is already set, and that result may be marked
    // as a possible correction but is not applied.
    if (literal && !decided) {
      if (display == composing_text) {
        typed_found = true;
      } else {
        decided = true;
        // A shortcut, "www" and joined words rule a correction out. The case rules of
        // MayAutoCorrect are asked only for results whose flag is 0.
        const bool no_flag =
            shortcut_index >= 0 || composing_text == "www" ||
            language_utils_->ContainsWordJoining(display) ||
            (result.flag == 0 &&
             !MayAutoCorrect(composing_text, result.text, span->is_sentence_start()));
        if (!no_flag) {
          candidate->set_may_autocorrect(true);
          // A single typed character gives little evidence and needs the second threshold too,
          // unless only its case changes. With thresholds of 0.5 and 0.9 and a confidence of 0.6,
          // "i" is corrected to "I", but "k" is not corrected to "l".
          if (!typed_found && confidence >= settings_.confidence_threshold &&
              (span_utils::LengthInCodepoints(composing_text) != 1 ||
               language_utils_->ToLower(composing_text) ==
                   language_utils_->ToLower(result.text) ||
               confidence >= settings_.second_confidence_threshold)) {
            candidate->set_is_autocorrection(true);
          }
        }
      }
    }
    // Compares the length the list has now, the typed text and the shortcut included, so the first
    // scored_count places are the ones that get scores.
    if (span->candidates_size() <= scored_count) {
      candidate->set_score(result.total_score());
      candidate->set_spatial_score(result.spatial_score);
      candidate->set_lm_score(result.lm_score);
    }
    candidate->set_language_index(result.language_index);
  }

  span->set_language_index(span_language_index);
  // Puts the first alternative ahead of the typed text. The spellings are swapped along with the
  // candidates, as AddLmScores matches them by position. literal_index and shortcut_index no
  // longer hold after this point.
  if (span->candidates_size() >= 2 &&
      (span->candidates(0).candidate_type() == DecodedCandidate::CANDIDATE_TYPE_LITERAL ||
       shortcut_first)) {
    span->mutable_candidates()->SwapElements(0, 1);
    std::swap(texts[0], texts[1]);
  }
  if (blacklisted) span->set_contains_blacklisted_word(true);

  // Recorded before the model scores are added, so the copies do not contain those. The input is
  // noted as touches if there are any, and otherwise as text.
  if (instrument && !span->is_non_word() && !results.empty()) {
    DecoderCallInstrumentation* call = span->mutable_instrumentation()->add_decoder_calls();
    if (span->touch_data().touch_points_size() > 0) {
      *call->mutable_touch_data() = span->touch_data();
    } else {
      call->set_composing_text(composing_text);
    }
    call->set_context_text(lm_context);
    for (const DecodedCandidate& c : span->candidates()) *call->add_candidates() = c;
    call->set_bool_5(span->span_type() == TextSpan::SPAN_TYPE_PICKED);
  }
  AddLmScores(span, lm_context, texts, scored_count);
}

void AndroidDecoderWrapper::AddLmScores(TextSpan* span, const std::string& lm_context,
                                        const TextLists& texts, int scored_count) {
  // Only candidates that exist get scores, however many were asked for.
  const int count = std::min({scored_count, span->candidates_size(),
                              static_cast<int>(texts.size())});
  // One call for all candidates: the decoder builds one scorer per model.
  std::vector<android::LmScoreRequest> requests;
  // One candidate can be known to several models, so it owns a run of requests. If the first has
  // two, the second none and the third one, the ranges are [0, 2), [2, 2) and [2, 3).
  std::vector<std::pair<size_t, size_t>> ranges;  // per candidate: [begin, end) of requests
  for (int i = 0; i < count; ++i) {
    const int32_t mask = span->candidates(i).lm_type_mask();
    const size_t begin = requests.size();
    for (const auto& entry : loaded_models_) {
      if (entry.first < 0 || entry.first >= 32) continue;
      if ((mask & static_cast<int32_t>(1u << entry.first)) == 0) continue;
      for (const LanguageModelDescriptor& d : entry.second) {
        // Each request carries all spellings of the candidate, and the answer has one score for
        // each of them.
        requests.emplace_back(d.file_path(), texts[static_cast<size_t>(i)]);
      }
    }
    ranges.emplace_back(begin, requests.size());
  }
  if (requests.empty()) return;
  const std::vector<std::vector<float>> scores =
      android_decoder_->ComputeLmScores(lm_context, requests);
  for (int i = 0; i < count; ++i) {
    // No loaded model is named in the candidate's mask, so its scores are left as they are.
    if (ranges[i].first == ranges[i].second) continue;
    DecodedCandidate* candidate = span->mutable_candidates(i);
    candidate->clear_lm_scores();
    // The second condition guards against an answer with fewer lists than requests.
    for (size_t r = ranges[i].first; r < ranges[i].second && r < scores.size(); ++r) {
      if (scores[r].empty()) continue;
      // The best of the candidate's texts under this model.
      candidate->add_lm_scores(*std::max_element(scores[r].begin(), scores[r].end()));
    }
  }
}

// Takes the candidate that equals the typed text out of the list and stores it as the span's typed
// candidate, where SpanEvaluator::Evaluate looks first. Joining marks are ignored on both sides of
// the comparison. The search stops at the first match, so the shortened list is not indexed any
// further.
void AndroidDecoderWrapper::MoveTypedCandidateOut(InputContext* context) const {
  const std::string composing =
      RemoveZeroWidthSpaces(span_utils::GetComposingTextJoined(*context, false));
  const int last = LastComposingSpanIndex(*context);
  if (composing.empty() || !ValidSpanIndex(*context, last)) return;
  TextSpan* span = context->mutable_spans(last);
  for (int i = 0; i < span->candidates_size(); ++i) {
    if (RemoveZeroWidthSpaces(span->candidates(i).text()) == composing) {
      *span->mutable_typed_candidate() = span->candidates(i);
      span->mutable_candidates()->DeleteSubrange(i, 1);
      return;
    }
  }
}

void AndroidDecoderWrapper::FillPrefixSearchSuggestions(const InputContext& context,
                                                        ClientDiff* client_diff) {
  if (!decoding_context_->SuggestPrefixSearchMatches()) return;
  // Without any text, or while the gesture's span still has none, old matches are removed from the
  // diff instead of being left to stand.
  bool has_text = false;
  for (const TextSpan& span : context.spans()) {
    if (!span.text().empty()) has_text = true;
  }
  const int last = LastComposingSpanIndex(context);
  if (!has_text || (ValidSpanIndex(context, last) &&
                    context.spans(last).span_type() == TextSpan::SPAN_TYPE_GESTURE &&
                    context.spans(last).text().empty())) {
    client_diff->clear_suggestion_diff();
    return;
  }
  std::vector<std::string> texts;
  // Becomes true when a word follows the first span, that is, when the text consists of more than
  // one piece.
  bool several = false;
  for (int i = 0; i < context.spans_size(); ++i) {
    texts.push_back(context.spans(i).text());
    if (i > 0 && !context.spans(i).is_separator() && !context.spans(i).text().empty()) {
      several = true;
    }
  }
  // Gives the whole text with one span exchanged; the index -1 matches no span and leaves the text
  // unchanged.
  auto joined = [&](int replaced, const std::string& replacement) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
      out += static_cast<int>(i) == replaced ? replacement : texts[i];
    }
    return out;
  };
  std::vector<std::string> matches;
  // The searches go from the most likely to the least: the text as it stands, then the text with
  // one span replaced by one of its first three candidates, starting at the last span, and finally
  // the single spans. For "good mornin" with the candidate "morning" the second step looks for
  // "good morning".
  std::string prefix = joined(-1, "");
  prefix_search_table_wrapper_->Search(&prefix, &matches);
  for (int i = context.spans_size() - 1; i >= 0; --i) {
    const TextSpan& span = context.spans(i);
    if (span.text().empty() || span.is_separator()) continue;
    for (int c = 0; c < span.candidates_size() && c < 3; ++c) {
      // Leaves the inner loop only, but the count does not shrink, so no search follows for the
      // earlier spans either.
      if (static_cast<int>(matches.size()) >= kMaxPrefixSearchMatches) break;
      std::string query = joined(i, span.candidates(c).text());
      prefix_search_table_wrapper_->Search(&query, &matches);
    }
  }
  if (several && context.spans_size() >= 2) {
    for (const std::string& text : texts) {
      if (static_cast<int>(matches.size()) >= kMaxPrefixSearchMatches) break;
      // Search takes a pointer to the query, so it gets a copy and `texts` stays as it is.
      std::string query = text;
      prefix_search_table_wrapper_->Search(&query, &matches);
    }
  }
  SuggestionDiff* diff = client_diff->mutable_suggestion_diff();
  // The matches replace the suggestions already in the diff; they are not added to them.
  diff->clear_candidates();
  for (const std::string& match : matches) diff->add_candidates()->set_text(match);
}

// ---------------------------------------------------------------------------
// Editing operations.

void AndroidDecoderWrapper::OnKeyPress(const KeyPressRequest& request,
                                       KeyPressResponse* response) {
  RWMutexReaderLock lock(&mu_);
  // Handles one key at a time, so a request with no point or with several is refused before any
  // context is fetched.
  if (request.touch_data().touch_points_size() != 1) {
    LOG(ERROR) << "A key press needs exactly one touch point, not "
               << request.touch_data().touch_points_size() << ".";
    return;
  }
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(kDecodeTouch, request.has_input_context() ? &request.input_context() : nullptr,
                     metadata, &old_context, &error, response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  const bool native = decoding_context_->UseNativeInputContext();
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();
  InputContext context = old_context;
  const TouchPoint& point = request.touch_data().touch_points(0);
  bool reverted = false;
  // Code 8 is backspace. It tries three things in turn: dismissing the shown suggestions,
  // reverting the last change, and deleting.
  if (point.tapped_code() == 8) {
    const int last = LastComposingSpanIndex(context);
    bool dismissed = false;
    // When nothing is typed and suggestions are shown, the first backspace only hides them and no
    // text is deleted. The flag that is set here lets the next press go on to revert or delete.
    if (decoding_context_->BackspaceDismissesSuggestions() && context.spans_size() > 0 &&
        !span_utils::HasSelection(context) && !context.suggestions_dismissed() &&
        ValidSpanIndex(context, last)) {
      TextSpan* span = context.mutable_spans(last);
      if (span->text().empty() && span->candidates_size() > 0 &&
          span->touch_data().touch_points_size() == 0) {
        context.set_suggestions_dismissed(true);
        span->clear_candidates();
        dismissed = true;
      }
    }
    if (!dismissed) {
      // A revert takes the place of the deletion. The index is reset afterwards, so a second
      // backspace deletes, but the saved shift mode is kept because it is needed further down.
      reverted = revert_transformer_->Revert(&context);
      context.set_revertible_span_index(-1);
      if (!reverted) {
        delete_transformer_->Delete(&context, span_utils::LastGraphemeLength(context));
      }
      // The first span is cut off, so the stored text does not reach back to the start of the
      // field. When the cursor gets close to that cut, the client is asked for more text.
      if (native && context.spans_size() > 0 && context.spans(0).is_truncated() &&
          span_utils::CursorOffsetInCodepoints(context) <
              decoding_context_->MinCodepointsBeforeCursor()) {
        response_metadata->set_needs_text_before_cursor(true);
      }
    }
  } else {
    context.set_suggestions_dismissed(false);
    // Cleared ahead of the two transformers, so anything they record for this key stays. A
    // suggestion press clears after its transformer instead.
    ClearRevertible(&context);
    key_press_transformer_->OnKeyPress(request.touch_data(), &context);
    commit_transformer_->Commit(&context);
  }
  LearnFromSpansLocked(old_context, context, response_metadata);
  // A revert also brings back the shift state that was saved with the change. Any other key has it
  // computed from the new text.
  if (reverted && context.has_revertible_shift_mode() &&
      context.revertible_shift_mode().enabled()) {
    context.set_shift_state(context.revertible_shift_mode().shift_state());
    context.clear_revertible_shift_mode();
  } else {
    UpdateShiftState(*language_utils_, *decoding_context_, &context);
  }
  UpdateKeyboardDynamicKeys(&context);
  const bool refreshed = span_utils::MaybeUpdateComposingLiteralCandidates(*decoding_context_,
                                                                            &context);
  StoreCommit(kDecodeTouch, old_context, context, metadata, refreshed, response_metadata,
              response->mutable_client_diff(), response->mutable_input_context());
  // The diff was created while the arguments were put together; without the store it is empty and
  // is removed.
  if (!native) response->clear_client_diff();
}

void AndroidDecoderWrapper::ForgetSuggestion(const std::string& text, InputContext* context) {
  // The text on the button is cased for its context and need not be what the models store.
  // Decoding the lower-case form supplies the possible spellings, and those that would be
  // displayed as this same text are forgotten. After a shift, "Will" can stand for both "Will" and
  // "will".
  const std::string s = RemoveZeroWidthSpaces(text);
  const std::string l = language_utils_->ToLower(s);
  std::vector<std::string> variants = {s, l};
  std::vector<ScoredCandidate> results;
  android_decoder_->DecodeText(l, "", &results);
  for (const ScoredCandidate& r : results) variants.push_back(RemoveZeroWidthSpaces(r.text));
  std::set<std::string> done;
  for (const std::string& variant : variants) {
    // The text, its lower case and the results overlap; each spelling is handled once.
    if (!done.insert(variant).second) continue;
    const std::string display = language_utils_->ContainsWordJoining(variant)
                                    ? variant
                                    : CaseForContext(variant, *context, false);
    if (display != s) continue;
    user_history_learner_->Forget(android_decoder_.get(), variant);
    // Asked after the forgetting: if a loaded model still knows the word, removing it from the
    // history is not enough to hide it, and it goes on the blacklist.
    if (LmTypeMaskWithLowerCase(variant) != 0) blacklist_assembly_->Add(variant);
  }
  const int last = LastComposingSpanIndex(*context);
  // The forgotten text is the one being composed. Its old candidates are given up for one made
  // from the span's own text.
  if (ValidSpanIndex(*context, last) && context->spans(last).text() == text) {
    span_utils::SetLiteralCandidateFromText(context->mutable_spans(last));
  }
}

void AndroidDecoderWrapper::OnSuggestionPress(const SuggestionPressRequest& request,
                                              SuggestionPressResponse* response) {
  RWMutexReaderLock lock(&mu_);
  // Refused before the context is fetched, so the store does not see the request.
  if (request.action() == SuggestionPressRequest::UNKNOWN) {
    LOG(ERROR) << "A suggestion press needs an action.";
    return;
  }
  const bool forget = request.action() == SuggestionPressRequest::FORGET;
  const int operation = forget ? kForgetTextCandidate : kSelectTextCandidate;
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(operation, request.has_input_context() ? &request.input_context() : nullptr,
                     metadata, &old_context, &error, response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  const bool native = decoding_context_->UseNativeInputContext();
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();
  InputContext context = old_context;
  if (forget) {
    // Without personalization nothing is forgotten, but the context is still committed, and the
    // client gets a regular answer.
    if (decoding_context_->IsPersonalizationEnabled()) {
      ForgetSuggestion(request.suggestion(), &context);
      const int last = LastComposingSpanIndex(context);
      // With the store the client sees only a diff, so the changed span is sent along. Otherwise
      // the whole context is in the response anyway.
      if (native && ValidSpanIndex(context, last)) {
        *response_metadata->mutable_suggestion_span() = context.spans(last);
      }
    }
  } else {
    context.set_suggestions_dismissed(false);
    suggestion_transformer_->ApplySuggestion(&context, request.candidate_type(),
                                             request.suggestion(), request.language_index());
    LearnFromSpansLocked(old_context, context, response_metadata);
  }
  // Comes after the transformer, so a chosen suggestion cannot be reverted by the next backspace.
  ClearRevertible(&context);
  UpdateShiftState(*language_utils_, *decoding_context_, &context);
  UpdateKeyboardDynamicKeys(&context);
  StoreCommit(operation, old_context, context, metadata, false, response_metadata,
              response->mutable_client_diff(), response->mutable_input_context());
  if (!native) response->clear_client_diff();
}

void AndroidDecoderWrapper::OnVoiceTranscription(const VoiceTranscriptionRequest& request,
                                                 VoiceTranscriptionResponse* response) {
  RWMutexReaderLock lock(&mu_);
  // The request has no context of its own to fall back on, as the null passed to GetOldContext
  // shows.
  if (!decoding_context_->UseNativeInputContext()) {
    LOG(ERROR) << "Voice transcription needs the decoder's own input context.";
    return;
  }
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(kProcessVoiceTranscription, nullptr, metadata, &old_context, &error,
                     response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();
  InputContext context = old_context;
  const VoiceTranscriptionData& data = request.voice_transcription_data();
  switch (data.mode()) {
    case VoiceTranscriptionData::MODE_START:
      // The word being typed gets its pending corrections before the voice input begins, while it
      // is still the composing text.
      commit_transformer_->ApplyAutoCorrections(&context);
      voice_transformer_->BeginVoiceInput(&context);
      break;
    case VoiceTranscriptionData::MODE_END:
      voice_transformer_->EndVoiceInput(&context);
      break;
    default:
      // Any mode other than start and end is taken as a partial or final transcription to merge
      // in.
      voice_transformer_->ApplyStreamingContext(&context, data.streaming_input_context());
      break;
  }
  LearnFromSpansLocked(old_context, context, response_metadata);
  // Looks at the old context: whether the user was in the middle of a word is decided by the text
  // from before the transcription.
  AddUserHistoryPredictionsLocked(old_context, response_metadata, false);
  ClearRevertible(&context);
  UpdateShiftState(*language_utils_, *decoding_context_, &context);
  UpdateKeyboardDynamicKeys(&context);
  StoreCommit(kProcessVoiceTranscription, old_context, context, metadata, false,
              response_metadata, response->mutable_client_diff(), nullptr);
}

void AndroidDecoderWrapper::SelectScrubbedText(int count, InputContext* context) const {
  // Selects the `count` characters before the end of the selection by walking back through the
  // spans. Take the spans "ab", " " and "cd" with the cursor at the end and a count of 4. "cd"
  // uses up two, the space one, and the last falls into "ab", so the selection starts at character
  // 1 of span 0 and covers "b cd".
  const int end_span = context->end_of_selection_span_index();
  int remaining = count;
  int span = end_span;
  int start_char = 0;
  int available = context->end_of_selection_character_index();
  while (true) {
    // The walk ends at the first span at the latest. A count larger than the text then selects
    // from its beginning, as the start is held at 0.
    if (remaining <= available || span == 0) {
      start_char = std::max(0, available - remaining);
      break;
    }
    remaining -= available;
    --span;
    available = span_utils::LengthInCodepoints(context->spans(span));
  }
  context->set_start_of_selection_span_index(span);
  context->set_start_of_selection_character_index(start_char);
  context->set_start_of_composing_span_index(span);
  // The end is exclusive, so one is added to include the last selected span.
  context->set_end_of_composing_span_index(end_span + 1);
}

void AndroidDecoderWrapper::OnScrubDelete(const ScrubDeleteRequest& request,
                                          ScrubDeleteResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(kScrubDeleteFinish,
                     request.has_input_context() ? &request.input_context() : nullptr, metadata,
                     &old_context, &error, response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  const bool native = decoding_context_->UseNativeInputContext();
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();
  const int count = span_utils::LengthInCodepoints(request.deleted_text());
  // The client deleted more than the known text before the cursor. The context is built again with
  // the deleted text as its selection, since it would otherwise lack the spans to delete.
  if (span_utils::CursorOffsetInCodepoints(old_context) < count) {
    ParseInputContextRequest parse;
    parse.set_selected_text(request.deleted_text());
    *parse.mutable_input_context() = old_context;
    InputContext parsed = input_context_parser_.Parse(parse);
    // The check in GetOldContext covered the context before parsing, so the new one needs its own.
    const InputContextValidation validation = ValidateInputContext(parsed);
    if (validation.code != kInputContextValid) {
      LOG(ERROR) << validation.message;
      response->clear_client_diff();
      response->set_input_context_error(validation.code);
      return;
    }
    // Replaces the old context itself, so learning and the diff both start from a context that
    // contains the deleted text.
    old_context = std::move(parsed);
  }
  // The request brings only the deleted text when the store is in use, so the selection has to be
  // made here. A context sent by the client is used with the selection it has.
  if (native) SelectScrubbedText(count, &old_context);
  InputContext context = old_context;
  delete_transformer_->Delete(&context, 0);
  if (native && context.spans_size() > 0 && context.spans(0).is_truncated() &&
      span_utils::CursorOffsetInCodepoints(context) <
          decoding_context_->MinCodepointsBeforeCursor()) {
    response_metadata->set_needs_text_before_cursor(true);
  }
  ClearRevertible(&context);
  LearnFromSpansLocked(old_context, context, response_metadata);
  UpdateShiftState(*language_utils_, *decoding_context_, &context);
  UpdateKeyboardDynamicKeys(&context);
  StoreCommit(kScrubDeleteFinish, old_context, context, metadata, false, response_metadata,
              response->mutable_client_diff(), response->mutable_input_context());
  if (!native) response->clear_client_diff();
}

void AndroidDecoderWrapper::RecapitalizeSelection(const RecapitalizeSelectionRequest& request,
                                                  RecapitalizeSelectionResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  // The response has a sequence number but no diff of its own. GetOldContext writes into this
  // local one, and the refusal is passed on as the number 0 below.
  ClientDiff stale;
  if (!GetOldContext(kRecapitalizeSelection,
                     request.has_input_context() ? &request.input_context() : nullptr, metadata,
                     &old_context, &error, &stale)) {
    if (error != kInputContextValid) {
      response->set_input_context_error(error);
    } else {
      response->set_decoder_sequence_number(0);
    }
    return;
  }
  const bool native = decoding_context_->UseNativeInputContext();
  InputContext context = old_context;
  // Used in place of StoreCommit, because the store fills this response in its own way. It is
  // called from both exits of the method, also when nothing is selected.
  auto commit = [&]() {
    if (native) {
      input_context_store_->UpdateForRecapitalize(old_context, context, metadata, response);
      if (decoding_context_->ReportSpanChanges()) {
        ReportSpanChanges(old_context, context, response->mutable_response_metadata());
      }
    } else {
      *response->mutable_input_context() = context;
    }
  };
  Selection selection = Selection::FromInputContext(context);
  if (selection.empty()) {
    commit();
    return;
  }
  // The end is split before the start: splitting the start first would move the position of the
  // end. The selection is read again after each split, as the span indices may have changed.
  if (selection.EndIsInsideSpan(context)) {
    span_utils::SplitTextSpan(&context, selection.end_span_index(),
                              selection.end_character_index());
  }
  selection = Selection::FromInputContext(context);
  if (selection.StartIsInsideSpan(context)) {
    span_utils::SplitTextSpan(&context, selection.start_span_index(),
                              selection.start_character_index());
  }
  selection = Selection::FromInputContext(context);
  int first = selection.start_span_index();
  // After the split the start may lie at the end of the span before the selection, and that span
  // does not belong to it. In the same way an end at character 0 leaves out the last span.
  // Selecting "lo wor" in "hello world" leaves the spans from "lo" to "wor".
  if (selection.start_character_index() > 0 && first < selection.end_span_index()) ++first;
  int last = selection.end_span_index();
  if (selection.end_character_index() == 0 && last > first) --last;
  // Everything selected becomes one span, so the text is changed in one piece and one original
  // span is enough.
  if (last > first) span_utils::MergeWithNextSpans(&context, first, last - first);
  const int length = span_utils::LengthInCodepoints(context.spans(first));
  context.set_start_of_selection_span_index(first);
  context.set_start_of_selection_character_index(0);
  context.set_end_of_selection_span_index(first);
  context.set_end_of_selection_character_index(length);
  // The composing range is widened where needed so that it contains the merged span.
  if (context.start_of_composing_span_index() > first) {
    context.set_start_of_composing_span_index(first);
  }
  if (context.end_of_composing_span_index() <= first) {
    context.set_end_of_composing_span_index(first + 1);
  }
  TextSpan* span = context.mutable_spans(first);
  // The first press saves the text as it was. Later presses find the type already set and keep
  // that original, so the cycle can return to it. The copy is needed because the original span is
  // stored inside the span being copied.
  if (span->span_type() != TextSpan::SPAN_TYPE_RECAPITALIZED) {
    TextSpan copy = *span;
    *span->mutable_original_span() = std::move(copy);
    span->set_span_type(TextSpan::SPAN_TYPE_RECAPITALIZED);
  }
  const std::string t = span->original_span().text();
  const std::string s = span->text();
  const LanguageUtilsInterface& lu = *language_utils_;
  std::string next;
  // Each press goes one step on: lower case, capitalized, upper case and back to lower case. The
  // original text t is used where it fits the next step. From "iPhone" the presses give "iphone",
  // "Iphone", "IPHONE" and then "iPhone" again, since a mixed-case original takes its turn after
  // upper case.
  if (lu.IsLowerCase(s)) {
    next = lu.IsCapitalized(t) ? t : lu.CapitalizeWords(s);
  } else if (lu.IsCapitalized(s)) {
    next = lu.IsUpperCase(t) ? t : lu.ToUpper(s);
  } else if (lu.IsUpperCase(s)) {
    next = (lu.IsLowerCase(t) || (!lu.IsCapitalized(t) && !lu.IsUpperCase(t))) ? t : lu.ToLower(s);
  } else {
    next = lu.IsLowerCase(t) ? t : lu.ToLower(s);
  }
  span_utils::ReplaceSelectedSpanText(&context, next);
  LearnFromSpansLocked(old_context, context, response->mutable_response_metadata());
  commit();
}

void AndroidDecoderWrapper::AbortComposing(const AbortComposingRequest& request,
                                           AbortComposingResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(kAbortComposing,
                     request.has_input_context() ? &request.input_context() : nullptr, metadata,
                     &old_context, &error, response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  // An edited word in the composing range is about to lose its composing state, so learning that
  // is still pending is applied now if the decoder can do so.
  if (span_utils::ComposingRangeHasEditedSpan(old_context) &&
      android_decoder_->CanApplyPendingLearning()) {
    user_history_learner_->FlushPending(android_decoder_.get(), true);
  }
  ParseInputContextRequest parse;
  *parse.mutable_input_context() = old_context;
  // The context may be just a part of the field's text, so the parser must not take its ends for
  // the start and end of the text.
  parse.set_is_text_before_truncated(true);
  parse.set_is_text_after_truncated(true);
  const InputContext parsed = input_context_parser_.Parse(parse);
  if (decoding_context_->UseNativeInputContext()) {
    // The store begins anew with the parsed context, and the client gets the new sequence number
    // to refer to instead of a list of changes.
    response->mutable_client_diff()->set_decoder_sequence_number(
        input_context_store_->Reset(parsed, metadata));
  } else {
    response->clear_client_diff();
    *response->mutable_input_context() = parsed;
  }
}

void AndroidDecoderWrapper::OverrideDecodedCandidates(
    const OverrideDecodedCandidatesRequest& request,
    OverrideDecodedCandidatesResponse* response) {
  RWMutexReaderLock lock(&mu_);
  if (!decoding_context_->UseNativeInputContext()) {
    LOG(ERROR) << "Overriding candidates needs the decoder's own input context.";
    return;
  }
  const DecoderRequestMetadata& metadata = request.request_metadata();
  InputContext old_context;
  int32_t error = kInputContextValid;
  if (!GetOldContext(kOverrideDecodedCandidates, nullptr, metadata, &old_context, &error,
                     response->mutable_client_diff())) {
    if (error != kInputContextValid) {
      response->clear_client_diff();
      response->set_input_context_error(error);
    }
    return;
  }
  DecoderResponseMetadata* response_metadata = response->mutable_response_metadata();
  InputContext context = old_context;
  TextSpan* span = context.mutable_spans(LastComposingSpanIndex(context));
  // The request's candidates replace the decoded ones. What is filtered out below is therefore
  // missing from the span.
  span->clear_candidates();
  // One bit for each type with at least one loaded model, laid out as in LmTypeMask so that the
  // two can be compared.
  int32_t loaded = 0;
  for (const auto& entry : loaded_models_) {
    if (entry.first >= 0 && entry.first < 32) loaded |= static_cast<int32_t>(1u << entry.first);
  }
  const int32_t unloaded = ~loaded;
  constexpr int32_t kStaticBit = 1 << LanguageModelDescriptor::TYPE_STATIC_LOUDS;
  for (const DecodedCandidate& candidate : request.candidates()) {
    const int type = candidate.candidate_type();
    // These two types are copied as they are, without a look at the models, the blacklist or the
    // case.
    if (type == DecodedCandidate::CANDIDATE_TYPE_FIXED_LITERAL || type == DecodedCandidate::CANDIDATE_TYPE_4) {
      *span->add_candidates() = candidate;
      continue;
    }
    // Except for the typed text, a candidate has to name a model it came from.
    if (candidate.lm_type_mask() == 0 && type != DecodedCandidate::CANDIDATE_TYPE_LITERAL) continue;
    const int32_t mask = candidate.lm_type_mask() | LmTypeMask(candidate.text());
    // Drops a candidate that names a type without a loaded model, for instance after its file was
    // unloaded. With the types 1 and 3 loaded, a mask with bit 2 fails, unless the static bit is
    // set as well.
    if ((mask & unloaded) != 0 && (mask & kStaticBit) == 0) continue;
    if (decoding_context_->IsPersonalizationEnabled() && IsBlacklistedText(candidate.text())) {
      response_metadata->add_blacklisted_texts(candidate.text());
      span->set_contains_blacklisted_word(true);
      continue;
    }
    DecodedCandidate* added = span->add_candidates();
    *added = candidate;
    added->set_lm_type_mask(mask);
    // The case is applied last: the model and blacklist lookups above work on the text as it was
    // sent.
    added->set_text(CaseForContext(candidate.text(), context, false));
  }
  span_utils::DeduplicateLiteralCandidate(span);
  StoreCommit(kOverrideDecodedCandidates, old_context, context, metadata, true,
              response_metadata, response->mutable_client_diff(), nullptr);
}

void AndroidDecoderWrapper::ParseInputContext(const ParseInputContextRequest& request,
                                              ParseInputContextResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const bool native = decoding_context_->UseNativeInputContext();
  // A working copy, since the stored context may take the place of the one in the request.
  ParseInputContextRequest effective = request;
  if (native && request.use_stored_input_context()) {
    GetInputContextResponse stored;
    input_context_store_->GetInputContext(GetInputContextRequest(), &stored);
    *effective.mutable_input_context() = stored.input_context();
  }
  // Only a valid context is examined again. If another reading of its abbreviations changes the
  // spans, the learners see that as a change from the old context to the new one.
  if (effective.has_input_context() &&
      ValidateInputContext(effective.input_context()).code == kInputContextValid) {
    InputContext changed;
    if (input_context_parser_.ReparseForAbbreviations(effective.input_context(), &changed)) {
      LearnFromSpansLocked(effective.input_context(), changed,
                           response->mutable_response_metadata());
    }
  }
  InputContext parsed = input_context_parser_.Parse(effective);
  UpdateKeyboardDynamicKeys(&parsed);
  parsed.set_composing_disabled(decoding_context_->DisableComposing());
  // Text around the cursor means that the user goes on writing, and the pending learning is
  // applied. If all three texts are empty, it is discarded.
  if (!request.text_before_cursor().empty() || !request.selected_text().empty() ||
      !request.text_after_cursor().empty()) {
    user_history_learner_->FlushPending(android_decoder_.get(), true);
  } else {
    user_history_learner_->ClearPending();
  }
  bool composing_non_word = false;
  for (int i = parsed.start_of_composing_span_index();
       i < parsed.end_of_composing_span_index() && i < parsed.spans_size(); ++i) {
    // The loop already stops at the last span; the test for i >= 0 covers a range that starts
    // below 0.
    if (i >= 0 && parsed.spans(i).is_non_word()) composing_non_word = true;
  }
  std::string before;
  std::string after;
  // The client gets composing text only if there is a word that can be continued. With a
  // selection, a non-word, composing switched off or no spans, both parts stay empty.
  if (!parsed.composing_disabled() && !composing_non_word && !span_utils::HasSelection(parsed) &&
      parsed.spans_size() > 0) {
    const span_utils::TextAroundCursor around = span_utils::ComposingTextAroundCursor(parsed);
    before = around.before;
    after = around.after;
  }
  response->set_composing_text_before_cursor(before);
  response->set_composing_text_after_cursor(after);
  // The fields are read before the context is moved into the response below.
  response->set_shift_state(parsed.shift_state());
  response->set_enum_5(static_cast<ParseInputContextResponse::Enum5>(0));
  response->set_suggestion_mode(parsed.suggestion_mode());
  if (native) {
    response->set_decoder_sequence_number(
        input_context_store_->Reset(parsed, request.request_metadata()));
  } else {
    *response->mutable_input_context() = std::move(parsed);
  }
}

void AndroidDecoderWrapper::PruneInputContext(const PruneInputContextRequest& request,
                                              PruneInputContextResponse* response) {
  RWMutexReaderLock lock(&mu_);
  // Works on the request's context alone and does not touch the store. For an invalid context or
  // one that is small enough, the response stays empty and `pruned` is not set.
  const InputContextValidation validation = ValidateInputContext(request.input_context());
  if (validation.code != kInputContextValid) {
    LOG(ERROR) << validation.message;
    return;
  }
  if (!span_utils::NeedsPruning(request.input_context(),
                                decoding_context_->MaxContextCodepoints(),
                                decoding_context_->MaxContextDepth())) {
    return;
  }
  InputContext pruned = request.input_context();
  // One pair of limits decides whether to prune and another says how much is kept.
  span_utils::PruneInputContext(&pruned, decoding_context_->PrunedContextCodepoints(),
                                decoding_context_->PrunedContextDepth());
  *response->mutable_input_context() = std::move(pruned);
  response->set_pruned(true);
}

// ---------------------------------------------------------------------------
// Queries.

void AndroidDecoderWrapper::CheckSpelling(const CheckSpellingRequest& request,
                                          CheckSpellingResponse* response) {
  RWMutexReaderLock lock(&mu_);
  const std::string& word = request.word();
  const LanguageUtilsInterface& lu = *language_utils_;
  // Words pass by default, and anything that is no word, such as a number or a sign, keeps this
  // answer.
  response->set_is_valid_word(true);
  if (!lu.IsWord(word) || IsKnownWord(word)) return;
  const std::string l = lu.ToLower(word);
  // Other cases of a known word are accepted too: "HELLO" passes if "hello" is known, and "paris"
  // passes if "Paris" is.
  if (l != word && IsKnownWord(l)) return;
  const std::string c = lu.CapitalizeWords(word);
  if (c != word && IsKnownWord(c)) return;
  response->set_is_valid_word(false);
  std::vector<ScoredCandidate> results;
  android_decoder_->DecodeText(l, "", &results);
  const int budget = ClampToZero(request.max_suggestions());
  // The budget counts results looked at. One that equals the word in some case is skipped but
  // still uses up a place, so a maximum of 3 can give two suggestions.
  for (int i = 0; i < budget && i < static_cast<int>(results.size()); ++i) {
    const std::string& text = results[static_cast<size_t>(i)].text;
    if (text == word || text == l || text == c) continue;
    // A capitalized word gets capitalized suggestions; otherwise they keep the decoder's spelling.
    response->add_suggestions(word == c ? lu.CapitalizeWords(text) : text);
  }
}

void AndroidDecoderWrapper::IdentifyLanguage(const LanguageIdentificationRequest& request,
                                             LanguageIdentificationResponse* response) {
  (void)request;
  (void)response;
  LOG(WARNING) << "Language identification requested before langid model was loaded.";
}

void AndroidDecoderWrapper::GetBlacklistedWords(GetBlacklistedWordsResponse* response) {
  RWMutexReaderLock lock(&mu_);
  for (const std::string& word : blacklist_assembly_->GetWords()) response->add_words(word);
}

void AndroidDecoderWrapper::GetDebugInputContext(GetDebugInputContextResponse* response) {
  RWMutexReaderLock lock(&mu_);
  *response = input_context_store_->GetDebugInputContext();
}

void AndroidDecoderWrapper::GetInputContext(const GetInputContextRequest& request,
                                            GetInputContextResponse* response) {
  RWMutexReaderLock lock(&mu_);
  input_context_store_->GetInputContext(request, response);
  DecoderResponseMetadata* metadata = response->mutable_response_metadata();
  // Added after the store has filled the response, because the languages are known here and not
  // taken from the store.
  for (const std::string& name : language_utils_->LanguageNames()) {
    metadata->add_language_codes(name);
  }
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
