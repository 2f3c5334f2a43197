/*
 * Keeps a vocabulary and n-gram counts learned at run time, and turns them into scores,
 * predictions and pages of stored n-grams. Text is split into words, the lexicon maps each word to
 * a term id, and the store keeps counts under lists of those ids. The two must therefore change
 * together: a load or reset replaces both, and a word that is forgotten leaves both. Changes
 * repair a damaged model before they look up an id, while const queries on a damaged model give
 * empty or impossible results. Scorers keep only a model pointer and context ids, and send their
 * calls back to the model.
 */
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/byte_reader.h"
#include "base/clock.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/strerror.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"

namespace keyboard {
namespace decoder {
namespace lm {

using keyboard::lm::kFirstOrdinaryTermId;
using keyboard::lm::kUnknownTerm;
using keyboard::lm::kUnknownTermId;
using keyboard::lm::triemap::TrieMapLexicon;
using keyboard::lm::triemap::TrieMapLm;

namespace {

// Upper bound for the constructor's vocabulary argument. The clamped value limits learning and is
// also what a loaded lexicon and store are checked against.
constexpr int32_t kMaxVocabularyLimit = 1000000;

// The words of `text` split at single spaces, empty pieces dropped.
std::vector<std::string_view> SplitWords(std::string_view text) {
  // The pieces are views into the caller's text, so they must not outlive it.
  std::vector<std::string_view> words;
  size_t start = 0;
  // The test is <= so that the last piece is handled by the same code; start then becomes size + 1
  // and ends the loop. For "a  b" (size 4) the pieces are "a" at 0, an empty one at 2 and "b" at
  // 3, after which start is 5.
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Renames a regular file at `path` to the first free name of path +
// ".corrupt", ".corrupt.1", ... so that a later save cannot replace what the
// user taught. Links first: a link never replaces an existing name.
void KeepFileAside(const std::string& path) {
  if (path.empty()) return;
  struct stat st;
  // lstat does not follow symbolic links, so a link at the path is not a regular file and stays
  // where it is, as do directories and missing files.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Tries at most a hundred names, the last one ending in ".corrupt.99".
  for (int i = 0; i < 100; ++i) {
    const std::string aside = path + ".corrupt" + (i == 0 ? "" : "." + std::to_string(i));
    if (link(path.c_str(), aside.c_str()) == 0) {
      // Between link and unlink the file has both names, so an interruption here loses no data. If
      // unlink fails, the kept copy still exists and only the error is logged.
      if (unlink(path.c_str()) != 0) {
        LOG(ERROR) << "Cannot remove " << path << ": " << StrError(errno);
      }
      SyncDirectoryOf(path);
      LOG(ERROR) << "Kept dynamic lm file " << path << " aside as " << aside;
      return;
    }
    // The name is taken, so the next number is tried. Any other link error falls through to the
    // rename below.
    if (errno == EEXIST) continue;
    // Without hard links, a rename to a name that is free.
    if (lstat(aside.c_str(), &st) == 0) continue;
    // rename replaces an existing target, which is why the name was checked just before.
    if (rename(path.c_str(), aside.c_str()) == 0) {
      SyncDirectoryOf(path);
      LOG(ERROR) << "Kept dynamic lm file " << path << " aside as " << aside;
      return;
    }
    LOG(ERROR) << "Cannot keep dynamic lm file " << path << " aside: " << StrError(errno);
    return;
  }
  LOG(ERROR) << "Cannot keep dynamic lm file " << path << " aside: too many kept files";
}

}  // namespace

// ---------------------------------------------------------------------------
// DynamicLexicon.

DynamicLexicon::DynamicLexicon(std::unique_ptr<TrieMapLexicon> lexicon, float prefix_logp)
    : lexicon_(std::move(lexicon)), prefix_logp_(prefix_logp) {}

LexiconNode DynamicLexicon::GetRoot() const {
  LexiconNode root;
  // No character leads to the root, so its label is -1, which is no code point.
  root.label = -1;
  root.id = static_cast<int64_t>(lexicon_->GetRootNodeId());
  return root;
}

std::string DynamicLexicon::GetNodeString(const LexiconNode& node) const {
  return lexicon_->GetNodeString(static_cast<uint64_t>(node.id));
}

void DynamicLexicon::GetChildren(const LexiconNode& node,
                                 std::vector<LexiconNode>* children) const {
  std::vector<uint64_t> ids;
  lexicon_->GetChildren(static_cast<uint64_t>(node.id), &ids);
  // Children are appended after whatever the vector already holds.
  children->reserve(children->size() + ids.size());
  for (uint64_t id : ids) {
    LexiconNode child;
    // The upper 32 bits of a node id hold the code point that leads to the node: an id of
    // 0x0000006100000005 gives the label 0x61, the letter a. The full id is kept for later
    // lookups.
    child.label = static_cast<int32_t>(id >> 32);
    child.id = static_cast<int64_t>(id);
    children->push_back(child);
  }
}

bool DynamicLexicon::IsTerminal(const LexiconNode& node) const {
  // A node without a term id is only a prefix of longer words.
  return lexicon_->GetNodeTermId(static_cast<uint64_t>(node.id)) != kUnknownTermId;
}

bool DynamicLexicon::GetTerminalValue(const LexiconNode& node, float* value) const {
  // For a mere prefix the output is left untouched.
  if (!IsTerminal(node)) return false;
  *value = prefix_logp_;
  return true;
}

bool DynamicLexicon::GetPrefixLogProb(const LexiconNode& node, float* value) const {
  (void)node;
  *value = prefix_logp_;
  return true;
}

// ---------------------------------------------------------------------------
// Construction and state.

DynamicLm::DynamicLm(const LanguageModelDescriptor& descriptor, int32_t max_ngram_order,
                     float prefix_logp, int32_t max_vocabulary)
    : descriptor_(descriptor),
      lexicon_(new DynamicLexicon(std::unique_ptr<TrieMapLexicon>(new TrieMapLexicon()),
                                  prefix_logp)),
      store_(new TrieMapLm()),
      max_ngram_order_(std::min(std::max(max_ngram_order, 1), TrieMapLm::kMaxOrder)),
      max_vocabulary_(std::min(std::max(max_vocabulary, 0), kMaxVocabularyLimit)),
      min_denominator_(TrieMapLm::kDefaultMinDenominator),
      ngram_min_denominator_(TrieMapLm::kDefaultNgramMinDenominator) {
  // Orders beyond the store's depth limit would learn n-grams that loading
  // refuses.
  if (max_ngram_order_ != max_ngram_order) {
    // With a limit of 10, a requested order of 0 is used as 1 and 11 as 10.
    LOG(WARNING) << "Dynamic lm order " << max_ngram_order << " used as " << max_ngram_order_;
  }
  // A request of -5 becomes 0 and 2000000 becomes 1000000. At 0 the model refuses every new word,
  // because the word count is then never below the maximum.
  if (max_vocabulary_ != max_vocabulary) {
    LOG(WARNING) << "Dynamic lm vocabulary size " << max_vocabulary << " used as "
                 << max_vocabulary_;
  }
}

DynamicLm::~DynamicLm() = default;

// Damage to either half condemns both, since the ids in the store have a meaning only through the
// lexicon.
bool DynamicLm::IsCorrupted() const { return store_->has_error() || words()->IsCorrupted(); }

void DynamicLm::SetMinDenominators(int32_t min_denominator, int32_t ngram_min_denominator) {
  // The store receives the values first; the copies in the model are for later stores, which
  // InstallEmpty and LoadFile set up with them.
  store_->set_min_denominator(min_denominator);
  store_->set_ngram_min_denominator(ngram_min_denominator);
  min_denominator_ = min_denominator;
  ngram_min_denominator_ = ngram_min_denominator;
}

void DynamicLm::InstallEmpty() {
  // Only the inner trie map is swapped. The DynamicLexicon object stays, so pointers obtained from
  // lexicon() remain valid.
  lexicon_->Replace(std::unique_ptr<TrieMapLexicon>(new TrieMapLexicon()));
  store_.reset(new TrieMapLm());
  store_->set_min_denominator(min_denominator_);
  store_->set_ngram_min_denominator(ngram_min_denominator_);
  // After the lexicon and the store: they may have used its bytes.
  file_map_.reset();
}

void DynamicLm::RepairIfDamaged() {
  // Must run before a change looks up term ids, because recovery replaces the lexicon and the
  // store and with them the meaning of an id.
  if (IsCorrupted()) RecoverFromCorruption();
}

void DynamicLm::RecoverFromCorruption() {
  keyboard::lm::triemap::RecordDynamicLmError(keyboard::lm::triemap::kErrorCorruptionRecovery);
  // Set before the reload because a successful LoadFile clears it again; the model then equals the
  // file and needs no save.
  dirty_ = true;
  if (!reload_tried_) {
    // Set before loading and never cleared, so one model object reloads at most once. Later damage
    // goes straight to Reset, and a file that loads but soon proves damaged cannot cause endless
    // reloads.
    reload_tried_ = true;
    InstallEmpty();
    LOG(ERROR) << "Dynamic lm " << descriptor_.file_path() << " is damaged: reloading it.";
    if (LoadFromFile(descriptor_.file_path())) return;
  }
  // After a failed reload the file has already been moved aside, so Reset normally finds nothing
  // left at the path to keep.
  Reset();
}

void DynamicLm::Reset() {
  LOG(ERROR) << "Resetting dynamic lm " << descriptor_.file_path();
  // The next save would replace the file with an empty model.
  KeepFileAside(descriptor_.file_path());
  InstallEmpty();
  // Makes the next Flush write the empty model.
  dirty_ = true;
}

// ---------------------------------------------------------------------------
// Loading and saving.

bool DynamicLm::LoadFromFile(const std::string& path) {
  // LoadFile leaves the current model alone when it fails, so the emptying is done here. A path
  // with no file costs nothing further, as KeepFileAside ignores it.
  if (LoadFile(path)) return true;
  InstallEmpty();
  KeepFileAside(path);
  return false;
}

// Builds the new lexicon and store in local variables and installs them only after every check has
// passed, so each false return leaves the model as it was.
bool DynamicLm::LoadFile(const std::string& path) {
  std::unique_ptr<MmappedBuffer> map = MmappedBuffer::openBuffer(path, /*updatable=*/true);
  if (map == nullptr) return false;
  const size_t size = map->size();
  // A file of exactly 8 bytes is refused too: it has a header but no maps.
  if (size <= kHeaderSize) {
    LOG(ERROR) << "Cannot read DynamicLm, buffer too small.";
    return false;
  }
  uint8_t* bytes = map->mutable_data();
  uint32_t magic = 0;
  uint32_t version = 0;
  LoadU32BE(bytes, size, 0, &magic);
  LoadU32BE(bytes, size, 4, &version);
  if (magic != kMagic) {
    LOG(ERROR) << "Cannot load dynamic lm from " << path << ", invalid magic number: " << magic;
    return false;
  }
  if (version != kVersion) {
    LOG(ERROR) << "Cannot load dynamic lm from " << path
               << ", unsupported version code: " << version;
    return false;
  }
  // Each Read moves the position past its map. With maps of 100 and 200 bytes it goes from 8 to
  // 112 to 316; a file of 324 bytes then has a trailer, and one of 316 bytes has none.
  size_t position = kHeaderSize;
  std::unique_ptr<TrieMapLexicon> lexicon = TrieMapLexicon::Read(bytes, size, &position);
  // The lexicon is set up first because the check of the store below needs its highest term id.
  if (lexicon == nullptr || !lexicon->InitFromTrie(max_vocabulary_)) return false;
  std::unique_ptr<TrieMapLm> store = TrieMapLm::Read(bytes, size, &position);
  if (store == nullptr || !store->Validate(lexicon->GetMaxTermId(), max_vocabulary_)) {
    return false;
  }
  const size_t remaining = size - position;
  // Either the whole trailer is present or nothing is; any other remainder makes the file invalid.
  if (remaining == kTrailerSize) {
    uint32_t lexicon_checksum = 0;
    uint32_t store_checksum = 0;
    LoadU32BE(bytes, size, position, &lexicon_checksum);
    LoadU32BE(bytes, size, position + 4, &store_checksum);
    if (lexicon_checksum != lexicon->ComputeChecksum() ||
        store_checksum != store->ComputeChecksum()) {
      keyboard::lm::triemap::RecordDynamicLmError(keyboard::lm::triemap::kErrorChecksumMismatch);
      LOG(ERROR) << "Invalid checksum.";
      return false;
    }
  } else if (remaining != 0) {
    LOG(ERROR) << "Invalid size.";
    return false;
  }
  store->set_min_denominator(min_denominator_);
  store->set_ngram_min_denominator(ngram_min_denominator_);
  lexicon_->Replace(std::move(lexicon));
  store_ = std::move(store);
  // Comes last because this assignment releases the previous mapping, whose bytes the old lexicon
  // and store may have used until the two lines above replaced them.
  file_map_ = std::move(map);
  dirty_ = false;
  return true;
}

bool DynamicLm::Save(const std::string& path, bool compact) {
  if (IsCorrupted()) {
    // The file on disk holds the last sound state; keep it.
    LOG(ERROR) << "Cannot write DynamicLm to " << path << ": the model is damaged.";
    return false;
  }
  const int64_t start = GetCurrentTimeNanos();
  AtomicFileWriter writer;
  // Stays null while all goes well. Each step of the chain below runs only if the ones before it
  // succeeded, so this names the first failure, and Commit is reached only after everything has
  // been written.
  const char* failure = nullptr;
  uint8_t header[kHeaderSize];
  EncodeBigEndian<uint32_t>(kMagic, header);
  EncodeBigEndian<uint32_t>(kVersion, header + 4);
  if (!writer.Open(path)) {
    failure = "Cannot open fd for ";
  } else if (!writer.Append(header, sizeof(header))) {
    failure = "Cannot write header to ";
  } else if (!words()->Save(&writer, compact)) {
    failure = "Cannot save lexicon to ";
  } else if (!store_->Save(&writer, compact)) {
    failure = "Cannot save LM to ";
  } else {
    uint8_t trailer[kTrailerSize];
    // Read only after both maps are saved, since these are the checksums of what was just written,
    // which a compacting save can make different from the maps in memory.
    EncodeBigEndian<uint32_t>(words()->GetSavedChecksum(), trailer);
    EncodeBigEndian<uint32_t>(store_->GetSavedChecksum(), trailer + 4);
    if (!writer.Append(trailer, sizeof(trailer))) {
      failure = "Cannot write checksum to ";
    } else if (!writer.Commit()) {
      failure = "Failed to flush file ";
    }
  }
  // The dirty flag is left alone on failure, so a model with unsaved changes is tried again at the
  // next Flush.
  if (failure != nullptr) {
    LOG(ERROR) << failure << path;
    LOG(ERROR) << "Cannot write DynamicLm to " << path;
    return false;
  }
  dirty_ = false;
  const int64_t end = GetCurrentTimeNanos();
  // An unset start time or a clock that went backwards is recorded as 0. Whole milliseconds are
  // kept: 1999999 ns counts as 1.
  const int64_t elapsed_ms = (start > 0 && end >= start) ? (end - start) / 1000000 : 0;
  metrics::MetricsManager::GetInstance()->RecordLongHistogram(
      compact ? metrics::DYNAMIC_LM_COMPACTING_SAVE_TIME_MS : metrics::DYNAMIC_LM_SAVE_TIME_MS,
      elapsed_ms);
  return true;
}

// Writes without compacting, and does not touch the file when the model is clean.
bool DynamicLm::Flush(const std::string& path) { return dirty_ ? Save(path, false) : true; }

// Saves even when the model is clean, since the purpose is the dense form and not only the
// changes.
bool DynamicLm::SaveCompacted(const std::string& path) { return Save(path, true); }

// ---------------------------------------------------------------------------
// Learning.

void DynamicLm::ForgetTerms(const std::vector<int32_t>& term_ids) {
  if (term_ids.empty()) return;
  for (int32_t id : term_ids) {
    // Reserved ids have no word to remove here, but they stay in the list that goes to the store
    // below.
    if (id < kFirstOrdinaryTermId) continue;
    const std::string word = words()->GetWord(id);
    // An id without a word reads back as the unknown term, which must not be removed as if it were
    // that word.
    if (word != kUnknownTerm) words()->RemoveWord(word);
  }
  // A freed id goes to the next new word: none of the old word's n-grams
  // may stay behind for it.
  store_->RemoveTerms(term_ids);
}

int32_t DynamicLm::IncrementNgram(std::string_view term, std::string_view context, int32_t delta,
                                  int32_t cap, uint32_t timestamp) {
  RepairIfDamaged();
  // A full vocabulary stops only new words; counts of known words can still grow.
  if (words()->GetWordCount() >= max_vocabulary_ &&
      words()->GetTermId(term) == kUnknownTermId) {
    return 0;
  }
  const int32_t id = words()->AddWord(term);
  if (id < kFirstOrdinaryTermId) return 0;
  std::vector<int32_t> context_ids;
  const std::vector<std::string_view> context_words = SplitWords(context);
  // Walks from the nearest context word back, so that a stop keeps the words next to the term.
  // With order 3, the context "i really like" and the term "tea", it collects "like" and "really"
  // and stops; reversed, the context is "really like". If "really" is unknown, only "like" is
  // used.
  for (size_t i = context_words.size(); i-- > 0;) {
    // The extra 1 is the place of the term itself.
    if (context_ids.size() + 1 >= static_cast<size_t>(max_ngram_order_)) break;
    const int32_t context_id = words()->GetTermId(context_words[i]);
    // Unlike SetNgram, this does not add unknown context words. Skipping over one would join words
    // that were not neighbours.
    if (context_id == kUnknownTermId) break;
    context_ids.push_back(context_id);
  }
  std::reverse(context_ids.begin(), context_ids.end());
  CHECK(context_ids.size() < static_cast<size_t>(max_ngram_order_));
  const int32_t count = store_->IncrementNgram(id, context_ids, delta, cap, timestamp);
  // Also drops a word that AddWord has just created, so that it does not take up vocabulary
  // without having a count.
  if (count == 0) ForgetTerms({id});
  dirty_ = true;
  return count;
}

void DynamicLm::SetNgram(std::string_view term, std::string_view context, int32_t count,
                         uint32_t timestamp) {
  RepairIfDamaged();
  if (count < 0) {
    LOG(ERROR) << "Invalid n-gram count " << count;
    return;
  }
  std::vector<std::string_view> ngram_words = SplitWords(context);
  ngram_words.push_back(term);
  // With order 3, the context "a b c" and the term "d", four words are given and the last three
  // are stored, as "b c d".
  const size_t length = std::min(ngram_words.size(), static_cast<size_t>(max_ngram_order_));
  // Words are added only when the store can take the n-gram.
  if (!store_->HasRoomFor(length)) return;
  std::vector<int32_t> ids;
  // Goes backwards so that the term gets its id first. If a context word cannot be added, the
  // shorter n-gram after it is still stored: when "c" is refused in "b c d", only "d" is set.
  for (size_t i = ngram_words.size(); i-- > 0 && ids.size() < length;) {
    // New words stop at the vocabulary size, as when incrementing: a
    // lexicon beyond it would not load again.
    if (words()->GetWordCount() >= max_vocabulary_ &&
        words()->GetTermId(ngram_words[i]) == kUnknownTermId) {
      break;
    }
    const int32_t id = words()->AddWord(ngram_words[i]);
    // A reserved word ends the n-gram in the same way as a full vocabulary.
    if (id < kFirstOrdinaryTermId) break;
    ids.push_back(id);
  }
  dirty_ = true;
  // The term itself was refused, so there is nothing to store.
  if (ids.empty()) return;
  std::reverse(ids.begin(), ids.end());
  store_->SetNgram(ids, count, timestamp);
  // After the reversal the term is the last id. It is forgotten with all its n-grams, not just the
  // one named here.
  if (count == 0) ForgetTerms({ids.back()});
}

bool DynamicLm::RemoveTerm(std::string_view term) {
  RepairIfDamaged();
  const int32_t id = words()->GetTermId(term);
  // Unknown and reserved words both have ids below the first ordinary one.
  if (id < kFirstOrdinaryTermId) return false;
  ForgetTerms({id});
  dirty_ = true;
  return true;
}

void DynamicLm::PruneByTimestamp(uint32_t threshold) {
  RepairIfDamaged();
  // The store drops its entries and returns the ids of the unigrams that went; ForgetTerms then
  // removes their words and any remaining n-grams that hold them.
  ForgetTerms(store_->PruneByTimestamp(threshold));
  dirty_ = true;
}

void DynamicLm::PruneByCount(int32_t threshold) {
  RepairIfDamaged();
  ForgetTerms(store_->PruneByCount(threshold));
  dirty_ = true;
}

int32_t DynamicLm::PruneToSize(int32_t limit) {
  RepairIfDamaged();
  if (words()->GetWordCount() < limit) return 0;
  std::vector<std::pair<int32_t, int32_t>> unigrams;  // (count, term id)
  for (const auto& unigram : store_->GetUnigrams()) {
    unigrams.emplace_back(unigram.second, unigram.first);
  }
  // Sorts by count first, so the rarest words go first; among equal counts the lower term id goes
  // first.
  std::sort(unigrams.begin(), unigrams.end());
  // More words than unigrams (words without counts) remove nothing.
  const int64_t excess = static_cast<int64_t>(unigrams.size()) - std::max(limit, 0);
  const size_t remove = static_cast<size_t>(std::max<int64_t>(excess, 0));
  std::vector<int32_t> ids;
  for (size_t i = 0; i < remove; ++i) ids.push_back(unigrams[i].second);
  ForgetTerms(ids);
  dirty_ = true;
  return static_cast<int32_t>(remove);
}

// ---------------------------------------------------------------------------
// Queries.

bool DynamicLm::ContainsTerm(std::string_view term) const {
  return words()->GetTermId(term) >= kFirstOrdinaryTermId;
}

int32_t DynamicLm::GetNumTerms() const { return words()->GetWordCount(); }

int32_t DynamicLm::GetTotalUnigramCount() const { return store_->total_unigram_count(); }

int32_t DynamicLm::GetNumNgrams() const { return store_->CountEntries(); }

std::string DynamicLm::NextTermAfter(std::string_view term, uint32_t threshold) const {
  if (IsCorrupted()) return std::string();
  // An unknown term yields an id below all ordinary ones, so paging then begins at the first
  // ordinary word.
  int32_t id = words()->GetTermId(term);
  for (;;) {
    id = store_->NextUnigramAfter(id, threshold);
    if (id < 0) return std::string();
    std::string word = words()->GetWord(id);
    // A unigram whose id has no word is skipped, and the search goes on from that id.
    if (word != kUnknownTerm) return word;
  }
}

void DynamicLm::GetNgramsStartingWith(std::string_view term, uint32_t threshold,
                                      std::vector<NgramEntry>* out) const {
  if (IsCorrupted()) return;
  const int32_t id = words()->GetTermId(term);
  for (const TrieMapLm::Ngram& ngram : store_->GetNgramsStartingWith(id, threshold)) {
    NgramEntry entry;
    for (size_t i = 0; i < ngram.ids.size(); ++i) {
      if (i > 0) entry.text.push_back(' ');
      entry.text += words()->GetWord(ngram.ids[i]);
    }
    entry.count = ngram.count;
    entry.timestamp = ngram.timestamp;
    out->push_back(std::move(entry));
  }
}

std::vector<int32_t> DynamicLm::ContextIds(std::string_view context) const {
  std::vector<int32_t> ids;
  // Unknown words keep their place in the list: BuildNgram stops at them, and the scoring methods
  // count them when they work out the backoff.
  for (std::string_view word : SplitWords(context)) ids.push_back(words()->GetTermId(word));
  return ids;
}

int32_t DynamicLm::GetNgramCount(std::string_view term, std::string_view context) const {
  if (IsCorrupted()) return 0;
  const int32_t id = words()->GetTermId(term);
  if (id < kFirstOrdinaryTermId) return 0;
  // The context is used whole, without cutting it to the model's order, so the count is for
  // exactly the n-gram asked for.
  std::vector<int32_t> ids = ContextIds(context);
  ids.push_back(id);
  return store_->GetCount(ids);
}

// ---------------------------------------------------------------------------
// Scoring.

std::unique_ptr<LanguageModelScorerInterface> DynamicLm::NewScorerOrNull(
    std::string_view context, std::string_view second_context) const {
  (void)second_context;
  // Only the store is checked here; damage to the lexicon is noticed at each scoring call, which
  // then yields no usable score.
  if (store_->has_error()) return nullptr;
  return std::unique_ptr<LanguageModelScorerInterface>(
      new DynamicLmScorer(this, ContextIds(context)));
}

std::vector<int32_t> DynamicLm::BuildNgram(const std::vector<int32_t>& context_ids,
                                           const std::vector<std::string_view>& terms,
                                           size_t max_length) const {
  std::vector<int32_t> ngram;
  // Set when an unknown word is met among the terms. The context must then not be used, as its
  // words do not directly precede the ones collected.
  bool ended = false;
  for (size_t i = terms.size(); i-- > 0 && ngram.size() < max_length;) {
    const int32_t id = words()->GetTermId(terms[i]);
    if (id == kUnknownTermId) {
      ended = true;
      break;
    }
    ngram.push_back(id);
  }
  // With context ids 7 and 8, known terms 6 and 9 and a maximum of 3, the result is 8, 6, 9. If
  // the term before 9 is unknown, the result is just 9.
  for (size_t i = context_ids.size(); !ended && i-- > 0 && ngram.size() < max_length;) {
    if (context_ids[i] == kUnknownTermId) break;
    ngram.push_back(context_ids[i]);
  }
  std::reverse(ngram.begin(), ngram.end());
  return ngram;
}

float DynamicLm::TermsLogProb(const std::vector<int32_t>& context_ids,
                              const std::vector<std::string_view>& terms) const {
  const float kImpossible = -std::numeric_limits<float>::infinity();
  if (IsCorrupted()) return kImpossible;
  const size_t order = static_cast<size_t>(max_ngram_order_);
  const std::vector<int32_t> ngram = BuildNgram(context_ids, terms, order);
  // Happens when the last word is unknown, or when there are no words at all.
  if (ngram.empty()) return kImpossible;
  // Filled in by the call below; the score does not depend on it.
  int found_order;
  const float p = store_->TermsLogProb(ngram, &found_order);
  // The number of words that could have been used, capped by the order so that words out of reach
  // cost nothing. With order 3, two context ids and one term, an unknown nearest context word
  // leaves an n-gram of 1, and the score gets (3 - 1) times the backoff.
  const size_t available = std::min(order, context_ids.size() + terms.size());
  return p + static_cast<float>(available - ngram.size()) * store_->backoff();
}

void DynamicLm::NextTermLogProbs(const std::vector<int32_t>& context_ids,
                                 const std::vector<std::string_view>& terms,
                                 std::vector<std::pair<std::string, float>>* out) const {
  if (IsCorrupted()) return;
  // One place less than the order, which is left for the predicted word. A model of order 1
  // therefore predicts nothing.
  const size_t length = static_cast<size_t>(max_ngram_order_ - 1);
  const std::vector<int32_t> context = BuildNgram(context_ids, terms, length);
  if (context.empty()) return;
  const size_t available = std::min(length, context_ids.size() + terms.size());
  // The same charge as in TermsLogProb for context words lost to an unknown word, added equally to
  // every prediction.
  const float d = static_cast<float>(available - context.size()) * store_->backoff();
  for (const auto& next : store_->NextTermLogProbs(context)) {
    // Reserved terms are never offered as predictions.
    if (next.first < kFirstOrdinaryTermId) continue;
    std::string word = words()->GetWord(next.first);
    if (word == kUnknownTerm) continue;
    out->emplace_back(std::move(word), d + next.second);
  }
}

// The model is not owned and must outlive the scorer. The ids are fixed at creation, so they go
// stale when the model changes: a removed word's id can be given to another word.
DynamicLmScorer::DynamicLmScorer(const DynamicLm* model, std::vector<int32_t> context_ids)
    : model_(model), context_ids_(std::move(context_ids)) {}

float DynamicLmScorer::DecodedTermsLogProb(const std::vector<std::string_view>& decoded_terms) {
  (void)decoded_terms;
  // This model gives decoded terms no probability of their own.
  return -std::numeric_limits<float>::infinity();
}

float DynamicLmScorer::TermsLogProb(const std::vector<std::string_view>& terms) {
  return model_->TermsLogProb(context_ids_, terms);
}

void DynamicLmScorer::NextTermLogProbs(const std::vector<std::string_view>& terms, int limit,
                                       std::vector<std::pair<std::string, float>>* out) {
  (void)limit;
  model_->NextTermLogProbs(context_ids_, terms, out);
}

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
