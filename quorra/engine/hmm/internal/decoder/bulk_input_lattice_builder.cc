/*
 * Grows a prefix trie from token sequences and reports each new edge to the delegate, so that
 * equal leading tokens share nodes. Append checks the capacity, settles how many old nodes stay,
 * has the delegate cut to that count, and then adds token edges followed by the end edges. Node
 * indices are shared with the delegate, so both sides must cut and grow in step.
 */
#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

#include <algorithm>
#include <limits>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {

BulkInputLatticeBuilder::BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate)
    : delegate_(delegate) {
  Reset();
}

void BulkInputLatticeBuilder::Reset() {
  nodes_.assign(1, Node());
  end_nodes_.clear();
}

int BulkInputLatticeBuilder::Prune() {
  std::sort(end_nodes_.begin(), end_nodes_.end());
  int kept = static_cast<int>(nodes_.size());
  // A child has a higher index than its parent, so walking down meets children first; the root,
  // index 0, is never visited.
  for (int i = kept - 1; i >= 1; --i) {
    const bool is_end = !end_nodes_.empty() && end_nodes_.back() == i;
    if (is_end) {
      end_nodes_.pop_back();
    } else if (!nodes_[i].children.empty()) {
      break;
    }
    // Unlinks the node from its parent, so that no child list names an index past the resize
    // below.
    std::vector<int>& siblings = nodes_[nodes_[i].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), i), siblings.end());
    kept = i;
  }
  nodes_.resize(kept);
  end_nodes_.clear();
  return kept;
}

bool BulkInputLatticeBuilder::Append(const std::vector<ScoredTokenSequence>& sequences,
                                     int capacity) {
  size_t tokens = 0;
  for (const ScoredTokenSequence& s : sequences) tokens += s.tokens.size();
  // The sign is tested first, because a negative capacity cast to size_t would admit any size.
  if (capacity < 0 || tokens > static_cast<size_t>(capacity)) {
    LOG(ERROR) << "Failed to append bulk input due to lattice capacity "
               << "limitation.";
    return false;
  }
  const int kept = incremental_ ? Prune() : std::max<int>(1, static_cast<int>(nodes_.size()));
  delegate_->Truncate(kept);

  float best = std::numeric_limits<float>::lowest();
  for (const ScoredTokenSequence& s : sequences) best = std::max(best, s.total_score);

  std::vector<BulkInputLatticeBuilderDelegate::EndRecord> records;
  records.reserve(sequences.size());
  for (const ScoredTokenSequence& s : sequences) {
    // The exact comparison is sound because best is a copy of one of these scores; ties are all
    // confident.
    const bool confident = !best_only_ || s.total_score == best;
    int current = 0;
    for (const auto& token : s.tokens) {
      int next = -1;
      for (int child : nodes_[current].children) {
        const Node& c = nodes_[child];
        // The confident flag is part of the match, so equal tokens with different flags get
        // separate nodes.
        if (c.text == token.first && c.language == token.second && c.confident == confident) {
          next = child;
          break;
        }
      }
      if (next < 0) {
        next = static_cast<int>(nodes_.size());
        Node node;
        node.text = token.first;
        node.language = token.second;
        node.parent = current;
        node.confident = confident;
        nodes_.push_back(std::move(node));
        delegate_->AddTokenEdge(token, confident, current, next);
        // Indexed again, because push_back may have moved the nodes.
        nodes_[current].children.push_back(next);
      }
      current = next;
    }
    records.push_back({current, s.score, s.total_score, confident});
    end_nodes_.push_back(current);
  }
  delegate_->AddEndEdges(records, kept);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
