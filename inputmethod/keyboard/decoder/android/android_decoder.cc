#include "inputmethod/keyboard/decoder/android/android_decoder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "inputmethod/keyboard/decoder/internal/result_utils.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace android {
namespace {

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

// Gives `candidate` a total just below `total` by changing its lm score:
// the largest float below `total` that spatial + lm can reach.
void PlaceJustBelow(float total, ScoredCandidate* candidate) {
  float target = total;
  for (int i = 0; i < 64; ++i) {
    target = std::nextafter(target, kNegativeInfinity);
    candidate->lm_score = target - candidate->spatial_score;
    if (candidate->total_score() < total) return;
  }
}

}  // namespace

AndroidDecoder::AndroidDecoder(const AndroidDecoderParams& params) : params_(params) {
  MutexLock lock(&mu_);
  RebuildLocked();
}

AndroidDecoder::~AndroidDecoder() {
  // Sessions hold scorers of the main model and refer to the core; the core
  // refers to the lexicons of the models.
  sessions_.clear();
  decoder_.reset();
  main_model_.reset();
  active_dynamic_models_.clear();
}

const DynamicLmParams& AndroidDecoder::dynamic_lm_params() const {
  return params_.has_dynamic_lm_params() ? params_.dynamic_lm_params()
                                         : DynamicLmParams::default_instance();
}

void AndroidDecoder::RebuildLocked() {
  DecoderParams decoder_params = params_.decoder_params();
  if (main_static_params_.has_decoder_params()) {
    decoder_params.MergeFrom(main_static_params_.decoder_params());
  }
  if (main_static_params_.has_dynamic_lm_params()) {
    params_.mutable_dynamic_lm_params()->MergeFrom(main_static_params_.dynamic_lm_params());
  }

  std::vector<const LexiconInterface*> lexicons;
  for (const auto& entry : lexicons_) lexicons.push_back(entry.second);
  std::vector<lm::InterpolatedLm::Component> components;
  for (const auto& entry : static_models_) {
    components.push_back({entry.second.get(), params_.static_lm_weight()});
  }

  // The count store divides by these and requires them positive; a value
  // below 1 (from a model file's parameters, say) is refused and the
  // default stands in for it.
  const DynamicLmParams& dynamic_params = dynamic_lm_params();
  const DynamicLmParams& defaults = DynamicLmParams::default_instance();
  auto positive = [this](const char* name, int32_t value, int32_t fallback) {
    if (value >= 1) return value;
    if (!active_dynamic_models_.empty()) LOG(ERROR) << "Ignoring " << name << " " << value;
    return fallback;
  };
  const int32_t min_denominator = positive("min_denominator", dynamic_params.min_denominator(),
                                           defaults.min_denominator());
  const int32_t ngram_min_denominator =
      positive("ngram_min_denominator", dynamic_params.ngram_min_denominator(),
               defaults.ngram_min_denominator());
  for (const auto& entry : active_dynamic_models_) {
    lm::DynamicLm* model = entry.second;
    model->SetMinDenominators(min_denominator, ngram_min_denominator);
    lexicons.push_back(model->lexicon());
    float weight = params_.default_dynamic_lm_weight();
    for (const keyboard::lm::DynamicLmProperties& properties :
         main_static_params_.dynamic_lm_properties()) {
      if (properties.name() == entry.first) {
        weight = properties.weight();
        break;
      }
    }
    components.push_back({model, weight});
  }

  // The old sessions refer to the old core and hold scorers of the old
  // model: they go first.
  for (auto& entry : sessions_) entry.second.reset();
  std::unique_ptr<DecoderInterface> old_decoder = std::move(decoder_);
  std::unique_ptr<lm::InterpolatedLm> old_model = std::move(main_model_);
  main_model_ = std::make_unique<lm::InterpolatedLm>(std::move(components));
  decoder_ = decoder_factory_.CreateDecoder(decoder_params, lexicons, {main_model_.get()});
  old_decoder.reset();
  old_model.reset();
  RecreateSessionsLocked();
}

void AndroidDecoder::RecreateSessionsLocked() {
  for (auto& entry : sessions_) {
    entry.second.reset();
    entry.second = decoder_->CreateSession(layout_);
  }
}

DecoderSessionInterface* AndroidDecoder::SessionForThisThread() {
  const pthread_t self = pthread_self();
  auto it = sessions_.find(self);
  if (it != sessions_.end()) return it->second.get();
  // Creating the session changes the map: trade the reader lock for the
  // writer lock meanwhile, and look again afterwards, since another thread
  // may have rebuilt everything in between.
  mu_.ReaderUnlock();
  {
    MutexLock lock(&mu_);
    if (sessions_.find(self) == sessions_.end()) {
      sessions_[self] = decoder_ != nullptr ? decoder_->CreateSession(layout_) : nullptr;
    }
  }
  mu_.ReaderLock();
  it = sessions_.find(self);
  return it != sessions_.end() ? it->second.get() : nullptr;
}

void AndroidDecoder::AddLanguageModel(const std::string& name, const std::string& tag,
                                      const LexiconInterface* lexicon,
                                      std::unique_ptr<LanguageModelInterface> model) {
  (void)tag;
  // A replaced model lives until the rebuild has dropped every reference to
  // it (declared before the lock, so it is destroyed after the unlock).
  std::unique_ptr<LanguageModelInterface> replaced;
  MutexLock lock(&mu_);
  if (model != nullptr) {
    std::unique_ptr<LanguageModelInterface>& slot = static_models_[name];
    replaced = std::move(slot);
    slot = std::move(model);
    // The lexicon registered under this name may belong to the replaced
    // model; without a new one it must not outlive it.
    if (replaced != nullptr && lexicon == nullptr) lexicons_.erase(name);
  }
  if (lexicon != nullptr) lexicons_[name] = lexicon;
  RebuildLocked();
}

void AndroidDecoder::AddBadwords(const std::vector<std::string>& badwords) {
  if (badwords.empty()) return;
  MutexLock lock(&mu_);
  badwords_.Add(badwords);
}

std::string AndroidDecoder::NormalizeContext(const std::string& context) {
  ReaderMutexLock lock(&mu_);
  return NormalizeContextLocked(context);
}

std::string AndroidDecoder::NormalizeContextLocked(const std::string& context) const {
  if (main_model_ == nullptr) return std::string();
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      main_model_->NewScorerOrNull(keyboard::lm::kSentenceStartTerm, "");
  if (scorer == nullptr) return std::string();
  const std::vector<std::string_view> terms = SplitTerms(context);
  std::string normalized;
  normalized.reserve(context.size() + 1);
  for (size_t i = 0; i < terms.size(); ++i) {
    const std::string_view term = terms[i];
    const std::string lower = UniLib::ToLower(term.data(), static_cast<int>(term.size()));
    std::string_view kept = term;
    if (lower != term) {
      const float score = scorer->TermsLogProb({term});
      const bool known = score >= -FLT_MAX;
      const bool after_sentence_start = i > 0 && terms[i - 1] == keyboard::lm::kSentenceStartTerm;
      if (!known || after_sentence_start) {
        if (scorer->TermsLogProb({lower}) > score) kept = lower;
      }
    }
    normalized.append(kept.data(), kept.size());
    normalized += ' ';
  }
  return normalized;
}

float AndroidDecoder::Decode(const TouchData& touch_data, const std::string& context,
                             std::vector<ScoredCandidate>* out) {
  ReaderMutexLock lock(&mu_);
  DecoderSessionInterface* session = SessionForThisThread();
  if (decoder_ == nullptr || session == nullptr) return 0.0f;

  const std::string normalized =
      UniLib::IsStructurallyValid(context) ? NormalizeContextLocked(context) : std::string();
  session->Decode(touch_data, normalized, "");
  std::vector<ScoredCandidate> decoded;
  session->GetResults(&decoded, nullptr);
  decoded = FilterNormalizedDuplicates(decoded, main_static_params_.normalized_duplicate_margin());

  std::vector<ScoredCandidate> kept;
  kept.reserve(decoded.size() + 1);
  bool zero_confidence = false;
  bool has_typed_badword = false;
  ScoredCandidate typed_badword;
  for (ScoredCandidate& result : decoded) {
    if (keyboard::lm::IsReservedTerm(result.text)) continue;
    if (badwords_.Check(result.text, normalized) == BadwordFilter::kInCandidate) {
      bool personal = false;
      for (const auto& entry : active_dynamic_models_) {
        if (entry.second->ContainsTerm(result.text)) {
          personal = true;
          break;
        }
      }
      if (!personal) {
        if (kept.empty()) {
          // The best result is offensive: it may still be what was typed.
          if (!params_.filter_typed_badwords() && touch_data.touch_points_size() > 0 &&
              !has_typed_badword) {
            typed_badword = std::move(result);
            has_typed_badword = true;
          }
          zero_confidence = true;
        }
        continue;
      }
    }
    kept.push_back(std::move(result));
  }
  if (has_typed_badword) {
    if (kept.empty()) {
      kept.push_back(std::move(typed_badword));
    } else {
      PlaceJustBelow(kept[0].total_score(), &typed_badword);
      kept.insert(kept.begin() + 1, std::move(typed_badword));
    }
  }

  float confidence = 0.0f;
  if (!kept.empty() && !zero_confidence) {
    if (touch_data.is_gesture()) {
      confidence = 1.0f;
    } else {
      const float points = static_cast<float>(touch_data.touch_points_size());
      confidence = std::min(
          1.0f, 0.5f * (params_.confidence_offset() + points * params_.confidence_slope()) /
                    kept[0].total_score());
    }
  }
  out->insert(out->end(), std::make_move_iterator(kept.begin()),
              std::make_move_iterator(kept.end()));
  return confidence;
}

float AndroidDecoder::DecodeText(const std::string& text, const std::string& context,
                                 std::vector<ScoredCandidate>* results) {
  if (!UniLib::IsStructurallyValid(text)) return 0.0f;
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(text, &codepoints);
  TouchData touch_data;
  touch_data.set_is_gesture(false);
  {
    ReaderMutexLock lock(&mu_);
    for (size_t i = 0; i < codepoints.size(); ++i) {
      TouchPoint* point = touch_data.add_touch_points();
      point->set_action(TouchPoint::ACTION_DOWN);
      point->set_pointer_id(0);
      point->set_time(static_cast<int32_t>(i));
      point->set_tapped_code(codepoints[i]);
      float x = kNegativeInfinity;
      float y = kNegativeInfinity;
      for (const Key& key : layout_.keys()) {
        if (key.code() == codepoints[i]) {
          x = key.x();
          y = key.y();
          break;
        }
      }
      point->set_x(x);
      point->set_y(y);
    }
  }
  return Decode(touch_data, context, results);
}

bool AndroidDecoder::OpenDynamicLm(const LanguageModelDescriptor& descriptor,
                                   bool create_if_missing) {
  MutexLock model_lock(&model_mu_);
  const std::string& name = descriptor.file_path();
  if (dynamic_models_.count(name) != 0) return false;
  DynamicLmParams params;
  {
    ReaderMutexLock lock(&mu_);
    params = dynamic_lm_params();
  }
  // These come from the application and from model files; the model takes
  // them as preconditions, so a bad value is refused here.
  if (!(params.prefix_logp() <= 0.0f) || params.max_ngram_order() < 1) {
    LOG(ERROR) << "Cannot open dynamic LM " << name << ": prefix_logp "
               << params.prefix_logp() << ", max_ngram_order " << params.max_ngram_order();
    return false;
  }
  std::unique_ptr<lm::DynamicLm> model = dynamic_lm_factory_.LoadFromFile(
      descriptor, params.max_ngram_order(), params.prefix_logp(),
      params.max_vocabulary_size());
  if (model == nullptr && create_if_missing) {
    model = dynamic_lm_factory_.CreateEmpty(descriptor, params.max_ngram_order(),
                                            params.prefix_logp(),
                                            static_cast<float>(params.max_vocabulary_size()));
  }
  if (model == nullptr) return false;
  dynamic_models_[name] = std::move(model);
  Activate(name);
  return true;
}

void AndroidDecoder::Activate(const std::string& file_name) {
  MutexLock lock(&mu_);
  const auto open = dynamic_models_.find(file_name);
  if (open == dynamic_models_.end()) {
    LOG(ERROR) << "Cannot activate dynamic LM: " << file_name;
    return;
  }
  if (active_dynamic_models_.count(file_name) != 0) return;
  active_dynamic_models_[file_name] = open->second.get();
  RebuildLocked();
}

void AndroidDecoder::Deactivate(const std::string& file_name) {
  MutexLock lock(&mu_);
  if (active_dynamic_models_.erase(file_name) == 0) {
    LOG(ERROR) << "Cannot deactivate dynamic LM: " << file_name;
    return;
  }
  RebuildLocked();
}

void AndroidDecoder::CloseDynamicLm(const std::string& file_name) {
  MutexLock model_lock(&model_mu_);
  Deactivate(file_name);
  dynamic_models_.erase(file_name);
}

void AndroidDecoder::SetKeyboardLayout(const KeyboardLayout& layout) {
  MutexLock lock(&mu_);
  layout_ = layout;
  RebuildLocked();
}

void AndroidDecoder::SetLoudsLmParams(const keyboard::lm::LoudsLmParams& params) {
  MutexLock lock(&mu_);
  main_static_params_ = params;
  RebuildLocked();
}

std::vector<std::string> AndroidDecoder::GetLanguageModelsContainingTerm(std::string_view term) {
  ReaderMutexLock lock(&mu_);
  std::vector<std::string> names;
  for (const auto& entry : static_models_) {
    if (entry.second->ContainsTerm(term)) names.push_back(entry.first);
  }
  for (const auto& entry : active_dynamic_models_) {
    if (entry.second->ContainsTerm(term)) names.push_back(entry.first);
  }
  return names;
}

std::vector<std::vector<float>> AndroidDecoder::ComputeLmScores(
    const std::string& context, const std::vector<LmScoreRequest>& requests) {
  std::vector<std::vector<float>> scores(requests.size());
  // (request, candidate) positions by model name.
  std::map<std::string_view, std::vector<std::pair<size_t, size_t>>> by_model;
  for (size_t r = 0; r < requests.size(); ++r) {
    scores[r].assign(requests[r].second.size(), kNegativeInfinity);
    for (size_t c = 0; c < requests[r].second.size(); ++c) {
      by_model[requests[r].first].emplace_back(r, c);
    }
  }
  ReaderMutexLock lock(&mu_);
  const std::string normalized =
      UniLib::IsStructurallyValid(context) ? NormalizeContextLocked(context) : std::string();
  for (const auto& group : by_model) {
    const std::string name(group.first);
    const LanguageModelInterface* model = nullptr;
    if (const auto dynamic = active_dynamic_models_.find(name);
        dynamic != active_dynamic_models_.end()) {
      model = dynamic->second;
    } else if (const auto stat = static_models_.find(name); stat != static_models_.end()) {
      model = stat->second.get();
    }
    if (model == nullptr) continue;
    std::unique_ptr<LanguageModelScorerInterface> scorer = model->NewScorerOrNull(normalized, "");
    if (scorer == nullptr) continue;
    for (const auto& position : group.second) {
      const std::vector<std::string_view> terms =
          SplitTerms(requests[position.first].second[position.second]);
      if (terms.empty()) continue;
      // The phrase's log-probability: each term given the ones before it.
      float sum = 0.0f;
      std::vector<std::string_view> prefix;
      prefix.reserve(terms.size());
      for (std::string_view term : terms) {
        prefix.push_back(term);
        sum += scorer->TermsLogProb(prefix);
      }
      scores[position.first][position.second] = sum;
    }
  }
  return scores;
}

void AndroidDecoder::IncrementNgram(const std::string& file_name, std::string_view term,
                                    std::string_view context, int delta, uint32_t timestamp) {
  MutexLock model_lock(&model_mu_);
  MutexLock lock(&mu_);
  const auto it = dynamic_models_.find(file_name);
  if (it == dynamic_models_.end()) {
    LOG(ERROR) << "Cannot increment: unknown lm_filename: " << file_name;
    return;
  }
  const int count = it->second->IncrementNgram(term, context, delta, 0, timestamp);
  // A word that appears or disappears changes the lexicon that the sessions
  // have walked already.
  if ((delta > 0 && count == delta) || (delta < 0 && count == 0)) RecreateSessionsLocked();
}

bool AndroidDecoder::FlushDynamicLm(const std::string& file_name) {
  MutexLock model_lock(&model_mu_);
  ReaderMutexLock lock(&mu_);
  const auto it = dynamic_models_.find(file_name);
  if (it == dynamic_models_.end()) {
    LOG(ERROR) << "Cannot flush: unknown lm_filename: " << file_name;
    return false;
  }
  return it->second->Flush(file_name);
}

bool AndroidDecoder::RemoveTerm(const std::string& file_name, std::string_view term) {
  MutexLock model_lock(&model_mu_);
  MutexLock lock(&mu_);
  const auto it = dynamic_models_.find(file_name);
  if (it == dynamic_models_.end()) {
    LOG(ERROR) << "Cannot remove: unknown lm_filename: " << file_name;
    return false;
  }
  const bool removed = it->second->RemoveTerm(term);
  if (removed) RecreateSessionsLocked();
  return removed;
}

int AndroidDecoder::GetNgramCount(const std::string& file_name, std::string_view term,
                                  std::string_view context) {
  ReaderMutexLock lock(&mu_);
  const auto it = active_dynamic_models_.find(file_name);
  if (it == active_dynamic_models_.end()) {
    LOG(ERROR) << "Cannot lookup term: no LM with name " << file_name;
    return 0;
  }
  return it->second->GetNgramCount(term, context);
}

void AndroidDecoder::SetFilterTypedBadwords(bool filter) {
  MutexLock lock(&mu_);
  params_.set_filter_typed_badwords(filter);
}

void AndroidDecoder::ApplyCandidateToSpans(const ScoredCandidate& candidate) {
  (void)candidate;
  LOG(ERROR) << "ApplyCandidateToSpans not supported";
}

}  // namespace android
}  // namespace decoder
}  // namespace keyboard
