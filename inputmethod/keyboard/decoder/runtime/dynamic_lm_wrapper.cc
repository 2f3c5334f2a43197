/*
 * Keeps a set of dynamic language models in memory, keyed by the file path of their descriptor,
 * and serves requests to read, change, prune and walk them. Open brings a model in and Close drops
 * it; Clear also leaves one registered. The other methods look the model up and return an empty
 * answer or do nothing when it is not there. One lock guards the map and the models: changing
 * methods hold it exclusively, while the const queries share it as readers.
 */
#include "inputmethod/keyboard/decoder/runtime/dynamic_lm_wrapper.h"

#include <cstdint>
#include <vector>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace runtime {

namespace {

// An n-gram text "w1 w2 ... wn" as term wn after the context "w1 ... wn-1".
void FillNgram(const lm::NgramEntry& entry, Ngram* ngram) {
  // Splits at the last blank: "new york city" becomes the term "city" with the context "new york".
  // A text without a blank is a single word, and its context stays unset.
  const size_t space = entry.text.rfind(' ');
  if (space == std::string::npos) {
    ngram->set_term(entry.text);
  } else {
    ngram->set_term(entry.text.substr(space + 1));
    ngram->set_context(entry.text.substr(0, space));
  }
  ngram->set_count(entry.count);
  ngram->set_timestamp(static_cast<int64_t>(entry.timestamp));
}

// The low 32 bits of a time stamp.
uint32_t Timestamp32(int64_t timestamp) { return static_cast<uint32_t>(timestamp); }

}  // namespace

DynamicLmWrapper::DynamicLmWrapper() : factory_(new lm::DynamicLmFactory()) {}

DynamicLmWrapper::~DynamicLmWrapper() = default;

// Takes no lock itself, so the caller must hold mu_. The pointer is good only while that lock is
// held, because Close and Clear destroy models.
lm::DynamicLm* DynamicLmWrapper::Find(const std::string& name) const {
  const auto it = models_.find(name);
  return it == models_.end() ? nullptr : it->second.get();
}

// Only builds the model; registering it is left to the caller. The limits are the same ones that
// Open passes when loading, so empty and loaded models are set up alike.
std::unique_ptr<lm::DynamicLm> DynamicLmWrapper::CreateEmpty(
    const LanguageModelDescriptor& descriptor) const {
  return factory_->CreateEmpty(descriptor, model_params().max_ngram_order(),
                               model_params().prefix_logp(),
                               static_cast<float>(model_params().max_vocabulary_size()));
}

bool DynamicLmWrapper::Open(const LanguageModelDescriptor& descriptor) {
  MutexLock lock(&mu_);
  const std::string& name = descriptor.file_path();
  // A model that is already open is kept as it is. Loading it again would replace counts that have
  // changed in memory since the last flush.
  if (Find(name) != nullptr) return true;
  std::unique_ptr<lm::DynamicLm> model = factory_->LoadFromFile(
      descriptor, model_params().max_ngram_order(), model_params().prefix_logp(),
      static_cast<float>(model_params().max_vocabulary_size()));
  // When the load gives no model, an empty one takes its place, so later calls for this name find
  // something to work on.
  if (model == nullptr) model = CreateEmpty(descriptor);
  models_[name] = std::move(model);
  return true;
}

void DynamicLmWrapper::Close(const LanguageModelDescriptor& descriptor) {
  MutexLock lock(&mu_);
  // Erasing an unknown name does nothing. This method does not call Flush itself, and a later
  // request for the name needs a new Open.
  models_.erase(descriptor.file_path());
}

void DynamicLmWrapper::Flush(const LanguageModelDescriptor& descriptor) {
  MutexLock lock(&mu_);
  const std::string& name = descriptor.file_path();
  lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "Can't find dynamic lm for " << name;
    return;
  }
  // The map key is also the path the model is written to.
  model->Flush(name);
}

void DynamicLmWrapper::Clear(const LanguageModelDescriptor& descriptor) {
  MutexLock lock(&mu_);
  const std::string& name = descriptor.file_path();
  // The old model is not needed for this, so clearing also works for a name that was not open and
  // leaves an empty model registered under it.
  std::unique_ptr<lm::DynamicLm> model = CreateEmpty(descriptor);
  // Flushed before it replaces the old model, with the lock held throughout, so no other call sees
  // a state in between.
  model->Flush(name);
  models_[name] = std::move(model);
}

DynamicLmStats DynamicLmWrapper::GetStats(const LanguageModelDescriptor& descriptor) const {
  ReaderMutexLock lock(&mu_);
  DynamicLmStats stats;
  const lm::DynamicLm* model = Find(descriptor.file_path());
  // Unlike the other lookups, an unknown model is not logged here; the caller gets statistics with
  // no field set.
  if (model == nullptr) return stats;
  stats.set_num_terms(model->GetNumTerms());
  stats.set_num_ngrams(model->GetNumNgrams());
  stats.set_total_unigram_count(model->GetTotalUnigramCount());
  return stats;
}

DynamicLmGetNgramResponse DynamicLmWrapper::GetNgram(
    const DynamicLmGetNgramRequest& request) const {
  ReaderMutexLock lock(&mu_);
  DynamicLmGetNgramResponse response;
  const std::string& name = request.descriptor().file_path();
  const lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "Can't find dynamic lm for " << name;
    return response;
  }
  // A prefix asks for a list and takes precedence over term and context, which are then not read.
  // The threshold of 0 passed here is the place where Iterate passes its minimum time stamp.
  if (!request.prefix_term().empty()) {
    std::vector<lm::NgramEntry> entries;
    model->GetNgramsStartingWith(request.prefix_term(), 0, &entries);
    for (const lm::NgramEntry& entry : entries) FillNgram(entry, response.add_ngrams());
    return response;
  }
  // A single lookup gives exactly one entry for a known model, whatever its count. Term and
  // context are copied from the request, and no time stamp is filled in.
  Ngram* ngram = response.add_ngrams();
  ngram->set_term(request.term());
  if (request.has_context()) ngram->set_context(request.context());
  ngram->set_count(model->GetNgramCount(request.term(), request.context()));
  return response;
}

void DynamicLmWrapper::SetNgram(const DynamicLmSetNgramRequest& request) {
  MutexLock lock(&mu_);
  const std::string& name = request.descriptor().file_path();
  lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "Can't find dynamic lm for " << name;
    return;
  }
  const Ngram& ngram = request.ngram();
  // The 64-bit time stamp is cut to its low 32 bits before it reaches the model: 4294967301, which
  // is 2^32 + 5, arrives as 5.
  model->SetNgram(ngram.term(), ngram.context(), ngram.count(), Timestamp32(ngram.timestamp()));
}

DynamicLmIncrementNgramResponse DynamicLmWrapper::IncrementNgram(
    const DynamicLmIncrementNgramRequest& request) {
  MutexLock lock(&mu_);
  DynamicLmIncrementNgramResponse response;
  const std::string& name = request.descriptor().file_path();
  lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "Can't find dynamic lm for " << name;
    // Without a model the response goes back with unigram_count unset.
    return response;
  }
  const Ngram& ngram = request.ngram();
  response.set_unigram_count(model->IncrementNgram(ngram.term(), ngram.context(),
                                                   request.increment(), request.max_count(),
                                                   Timestamp32(ngram.timestamp())));
  return response;
}

void DynamicLmWrapper::PruneIfNeeded(const DynamicLmPruneRequest& request) {
  MutexLock lock(&mu_);
  const std::string& name = request.descriptor().file_path();
  lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "No dynamic lm to prune for " << name;
    return;
  }
  // Each limit is optional and several can apply in one call. The order matters for the last one:
  // the size step sees only what the time and count steps have left.
  if (request.min_timestamp() > 0) model->PruneByTimestamp(Timestamp32(request.min_timestamp()));
  if (request.min_count() > 0) model->PruneByCount(request.min_count());
  if (request.prune_to_size()) model->PruneToSize(model_params().max_unigrams());
}

DynamicLmIterateResponse DynamicLmWrapper::Iterate(const DynamicLmIterateRequest& request) const {
  ReaderMutexLock lock(&mu_);
  DynamicLmIterateResponse response;
  const std::string& name = request.descriptor().file_path();
  const lm::DynamicLm* model = Find(name);
  if (model == nullptr) {
    LOG(ERROR) << "Can't find dynamic lm for " << name;
    response.set_term("");
    return response;
  }
  // One threshold serves both calls below, so the choice of the term and the list of its n-grams
  // follow the same time limit.
  const uint32_t threshold = Timestamp32(request.min_timestamp());
  // The walk keeps no state here. The caller passes the term of the previous response as last_term
  // to get the next one, so the lock is not held between steps and the model may change in the
  // meantime.
  response.set_term(model->NextTermAfter(request.last_term(), threshold));
  // An empty term comes back without n-grams, which a caller can take as the end of the walk.
  if (!response.term().empty()) {
    std::vector<lm::NgramEntry> entries;
    model->GetNgramsStartingWith(response.term(), threshold, &entries);
    for (const lm::NgramEntry& entry : entries) FillNgram(entry, response.add_ngrams());
  }
  return response;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
