#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"

#include <algorithm>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const auto kRegistration = TokenDecoderRegisterer::Register(
    "BFSTokenDecoder", "quorra/engine/hmm/internal/decoder/bfs_token_decoder",
    &TokenDecoderRegisterer::Construct<BFSTokenDecoder>);

}  // namespace

BFSTokenDecoder::BFSTokenDecoder(InputLattice* input, SeparatorManager* separators,
                                 LatticeBestPathToEndRecorder* second_score_recorder,
                                 LatticeBestPathToEndRecorder* score_recorder,
                                 const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input, separators, second_score_recorder, score_recorder, setting),
      setting_(setting) {}

BFSTokenDecoder::~BFSTokenDecoder() {
  if (iterator_ != nullptr) iterator_->Release();
}

void BFSTokenDecoder::SetTokenDictionary(TokenDictionaryInterface* dictionary) {
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = nullptr;
  dictionary_ = dictionary;
  if (dictionary_ != nullptr) {
    iterator_ = dictionary_->CreateBFSIterator();
  }
}

void BFSTokenDecoder::Truncate(int vertex) {
  if (vertex < 0) vertex = 0;
  TokenDecoderBase::Truncate(vertex);
  if (iterator_ != nullptr) iterator_->Truncate(vertex);
}

int BFSTokenDecoder::Decode(int start_vertex) {
  if (start_vertex < 0) start_vertex = 0;
  Truncate(start_vertex);
  if (iterator_ == nullptr) return start_vertex;
  for (int v = start_vertex; v < input_->vertex_count(); ++v) {
    Seed(v);
    Search(v);
    CorrectAt(v);
  }
  return start_vertex;
}

void BFSTokenDecoder::Seed(int v) {
  const auto edges = input_->Edges(v);
  const int capacity = input_->capacity();
  for (int i = 0; i < edges.size() && i < capacity; ++i) {
    const InputEdge& e = edges[i];
    const int s = e.start_vertex;
    const bool reachable = s == 0 || token_lattice_.IsReachable(0, s);
    if (e.input_type == 1 && !reachable) continue;
    const bool separator = separators_->Get(s) >= 1;
    bool may_start;
    if ((setting_.flag_2() && s != 0 && !separator) || s > token_lattice_.largest_vertex()) {
      may_start = false;
    } else {
      may_start = reachable;
    }
    TokenBFSInputEdge edge;
    edge.start = static_cast<uint32_t>(s);
    edge.end = static_cast<uint32_t>(v);
    edge.score = e.secondary_score;
    // "<epsilon>" stands for the empty input.
    if (e.input_string != "<epsilon>") {
      edge.text = e.input_string.data();
      edge.text_length = static_cast<int32_t>(e.input_string.size());
    }
    edge.weight = 1;
    edge.tag = i;
    edge.may_start = may_start;
    edge.extendable = e.input_type != 1;
    edge.may_continue = separator ? false : edge.extendable;
    edge.type = e.input_type;
    edge.category = e.category();
    edge.language = e.language;
    iterator_->Extend(edge);
  }
}

bool BFSTokenDecoder::BuildSummary(uint64_t node, int v, PathSummary* summary, bool store) {
  if (!iterator_->GetInputPath(node, &path_) || path_.empty()) return false;
  PathSummary s;
  std::vector<int16_t>& entries = entries_;
  entries.clear();
  int expected = v;
  const InputEdge* earliest = nullptr;
  for (const auto& p : path_) {
    const auto edges = input_->Edges(p.first);
    if (p.first != expected || p.second < 0 || p.second >= edges.size()) return false;
    const InputEdge& e = edges[p.second];
    s.score += e.score;
    s.second_score += e.secondary_score;
    s.all_best = s.all_best && e.confident;
    s.has_bulk = s.has_bulk || e.input_type == 1;
    entries.push_back(static_cast<int16_t>(p.second));
    expected = e.start_vertex;
    earliest = &e;
  }
  s.start = earliest->start_vertex;
  s.bulk_start = earliest->input_type == 1 && earliest->language == 0;
  if (!store) {
    // What AppendInputPath refuses whatever the store holds.
    if (entries.size() > static_cast<size_t>(kMaxInputPathLength)) return false;
    s.length = static_cast<uint8_t>(entries.size());
  } else if (!AppendInputPath(&input_paths_, v, entries, &s.offset, &s.length)) {
    return false;
  }
  *summary = s;
  return true;
}

void BFSTokenDecoder::Search(int v) {
  if (expander_ == nullptr && table_ == nullptr && filter_ == nullptr &&
      iterator_->TokenIdsApart() && token_lattice_.EdgeCount(v) == 0 && SearchKept(v)) {
    return;
  }
  SearchPlain(v);
}

bool BFSTokenDecoder::SearchKept(int v) {
  // First pass: every result's edge, as SearchPlain makes it, but with the
  // token's id only and no input path. Anything SearchPlain would log or
  // add at once (bulk input) sends the vertex the plain way.
  iterator_->Start(v);
  collected_.clear();
  pending_.clear();
  bool cached = false;
  uint64_t cached_node = 0;
  PathSummary summary;
  uint64_t entries = input_paths_.size() > static_cast<size_t>(v) ? input_paths_[v].size() : 0;
  uint32_t ordinal = 0;
  for (; !iterator_->IsDone(); iterator_->Next(), ++ordinal) {
    uint64_t node = 0;
    if (!iterator_->GetNodeId(&node)) return false;
    if (!cached || node != cached_node) {
      cached = false;
      if (!BuildSummary(node, v, &summary, /*store=*/false) || summary.has_bulk) return false;
      cached = true;
      cached_node = node;
    }
    TokenInfo token;
    if (!iterator_->GetTokenId(&token)) return false;
    if (summary.bulk_start) {
      token.id |= kBulkStartBit;
    } else {
      token.id &= ~kBulkStartBit;
    }
    // Each kept edge stores its path: the store must hold them all.
    entries += summary.length;
    if (entries > kMaxInputPathOffset) return false;
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(summary.start);
    edge.end_vertex = static_cast<int16_t>(v);
    edge.score = summary.score + iterator_->GetScore();
    edge.token.id = token.id;
    edge.token.language = token.language;
    edge.token.flag = token.flag;
    edge.source_token.id = token.id;
    edge.source_token.language = token.language;
    edge.source_token.flag = token.flag;
    // Until the second pass: the result it stands for, and no path.
    edge.input_path_offset = static_cast<uint32_t>(pending_.size());
    edge.input_path_length = 0;
    edge.second_score = summary.second_score;
    edge.flags = summary.all_best ? TokenEdge::kAllBest : 0;
    pending_.push_back({node, ordinal});
    collected_.push_back(std::move(edge));
  }
  FlushTokenEdges(&collected_);
  collected_.clear();

  // Second pass: the texts and input paths of the edges kept, in the order
  // of their results.
  kept_.clear();
  const int count = token_lattice_.EdgeCount(v);
  for (int i = 0; i < count; ++i) {
    const TokenEdge* e = token_lattice_.MutableEdge(v, i);
    if (e->input_path_length != 0 || e->input_path_offset >= pending_.size()) continue;
    kept_.emplace_back(pending_[e->input_path_offset].ordinal, i);
  }
  std::sort(kept_.begin(), kept_.end());
  bool complete = true;
  size_t k = 0;
  iterator_->Start(v);
  for (ordinal = 0; k < kept_.size() && !iterator_->IsDone(); iterator_->Next(), ++ordinal) {
    if (kept_[k].first != ordinal) continue;
    TokenEdge* e = token_lattice_.MutableEdge(v, kept_[k].second);
    const Pending& p = pending_[e->input_path_offset];
    ++k;
    TokenInfo token;
    PathSummary s;
    uint64_t node = 0;
    if (!iterator_->GetNodeId(&node) || node != p.node || !iterator_->GetToken(&token) ||
        !BuildSummary(node, v, &s)) {
      complete = false;
      break;
    }
    if (s.bulk_start) {
      token.id |= kBulkStartBit;
    } else {
      token.id &= ~kBulkStartBit;
    }
    e->token = token;
    e->source_token = std::move(token);
    e->input_path_offset = s.offset;
    e->input_path_length = s.length;
  }
  if (complete && k == kept_.size()) return true;
  // A result read again was not the one read first: the plain way
  // makes the vertex's list again (the recorders and the lattice's
  // reachability took the same edges already).
  token_lattice_.ClearEdges(v);
  return false;
}

void BFSTokenDecoder::SearchPlain(int v) {
  iterator_->Start(v);
  bool cached = false;
  uint64_t cached_node = 0;
  PathSummary summary;
  collected_.clear();
  for (; !iterator_->IsDone(); iterator_->Next()) {
    uint64_t node = 0;
    if (!iterator_->GetNodeId(&node)) {
      LOG(ERROR) << "Error to get status id;";
      continue;
    }
    if (!cached || node != cached_node) {
      cached = false;
      if (!BuildSummary(node, v, &summary)) {
        LOG(ERROR) << "Fail to get path.";
        continue;
      }
      cached = true;
      cached_node = node;
    }
    TokenInfo token;
    if (!iterator_->GetToken(&token)) {
      LOG(ERROR) << "Failed to get token value.";
      continue;
    }
    if (summary.bulk_start) {
      token.id |= kBulkStartBit;
    } else {
      token.id &= ~kBulkStartBit;
    }
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(summary.start);
    edge.end_vertex = static_cast<int16_t>(v);
    edge.score = summary.score + iterator_->GetScore();
    edge.token = token;
    edge.source_token = std::move(token);
    edge.input_path_offset = summary.offset;
    edge.input_path_length = summary.length;
    edge.second_score = summary.second_score;
    edge.flags = summary.all_best ? TokenEdge::kAllBest : 0;
    if (table_ != nullptr && !table_->IsAcceptable(edge)) continue;
    if (expander_ == nullptr) {
      // Expansion would copy the edge as it is.
      if (summary.has_bulk) {
        AddTokenEdge(edge);
      } else {
        collected_.push_back(std::move(edge));
      }
      continue;
    }
    ExpandTokenEdge(edge, &expanded_);
    for (TokenEdge& e : expanded_) {
      if (summary.has_bulk) {
        AddTokenEdge(e);
      } else {
        collected_.push_back(std::move(e));
      }
    }
  }
  FlushTokenEdges(&collected_);
  collected_.clear();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
