// gtl::TopN: a bounded list that keeps the `limit` best elements pushed into
// it. cmp(a, b) is true when a is strictly better than b; the default keeps
// the largest.
//
//   gtl::TopN<Edge, ScoredEdgeComparator> best(10);
//   for (const Edge& e : edges) best.push(e);
//   std::vector<Edge> sorted = best.Extract();   // best first
//
// Storage is one vector that reserves limit + 1 slots up front, so elements
// never move to new memory while the list is used: callers may keep pointers
// to kept elements of a list that no longer changes. Until the list first
// overflows the elements stay in push order; from then on the vector is a
// heap of the kept elements with the worst at the front, and the last slot
// holds the element that fell out most recently.
#ifndef UTIL_GTL_TOP_N_H_
#define UTIL_GTL_TOP_N_H_

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace gtl {

template <typename T, typename Cmp = std::greater<T>>
class TopN {
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  explicit TopN(size_t limit, const Cmp& cmp = Cmp()) : limit_(limit), cmp_(cmp) {
    elements_.reserve(limit + 1);
  }

  size_t limit() const { return limit_; }
  // The number of kept elements: min(pushed, limit).
  size_t size() const { return std::min(elements_.size(), limit_); }
  bool empty() const { return size() == 0; }

  // Adds `v` when the list has room or `v` is strictly better than the worst
  // kept element, which then falls out.
  void push(const T& v) { Push(v, nullptr); }
  void push(T&& v) { Push(std::move(v), nullptr); }
  // The same; returns whether an element fell out (the worst kept one, or `v`
  // itself when refused) and copies it to `*dropped`.
  bool push(const T& v, T* dropped) { return Push(v, dropped); }
  bool push(T&& v, T* dropped) { return Push(std::move(v), dropped); }

  // Pushes the elements of [first, last) in order, moving from them, with
  // exactly the outcome of pushing them one by one (the same kept elements
  // in the same storage order). Into an empty list the pushes are played on
  // positions, so each kept element is moved once instead of along the
  // heap.
  template <typename RandomIt>
  void PushAll(RandomIt first, RandomIt last) {
    if (limit_ == 0 || first == last) return;
    if (!elements_.empty()) {
      for (; first != last; ++first) Push(std::move(*first), nullptr);
      return;
    }
    // The heap functions' moves follow their comparisons only, so positions
    // compared through the elements end where the elements would.
    const auto better = [&](size_t a, size_t b) { return cmp_(first[a], first[b]); };
    const size_t n = static_cast<size_t>(last - first);
    std::vector<size_t>& order = positions_;
    order.clear();
    bool heap = false;
    for (size_t i = 0; i < n; ++i) {
      if (!heap) {
        order.push_back(i);
        if (order.size() <= limit_) continue;
        std::make_heap(order.begin(), order.end(), better);
        std::pop_heap(order.begin(), order.end(), better);
        heap = true;
      } else {
        if (!better(i, order.front())) continue;
        order.back() = i;
        std::push_heap(order.begin(), order.end(), better);
        std::pop_heap(order.begin(), order.end(), better);
      }
    }
    for (size_t i : order) elements_.push_back(std::move(first[i]));
    heap_ = heap;
  }

  // Whether push(v) would leave the list exactly as it is: once the list has
  // overflowed, an element that is not better than the worst kept one.
  // Before that every push changes the list (at least its storage order).
  bool Refuses(const T& v) const { return limit_ == 0 || (heap_ && !cmp_(v, elements_.front())); }

  // The worst kept element. The list must not be empty.
  const T& peek_bottom() const {
    CHECK(!empty());
    if (heap_) return elements_.front();
    return *std::max_element(elements_.begin(), elements_.end(), cmp_);
  }

  // Removes the worst kept element. The list must not be empty.
  void pop_bottom() {
    CHECK(!empty());
    if (heap_) {
      // Move the worst kept element next to the spare slot; drop both.
      std::pop_heap(elements_.begin(), elements_.begin() + limit_, cmp_);
      elements_.resize(limit_ - 1);
      heap_ = false;
    } else {
      auto worst = std::max_element(elements_.begin(), elements_.end(), cmp_);
      std::iter_swap(worst, elements_.end() - 1);
      elements_.pop_back();
    }
  }

  // The kept elements in storage order (unspecified once the list has
  // overflowed). Changing how an element compares breaks the list.
  iterator begin() { return elements_.begin(); }
  iterator end() { return elements_.begin() + size(); }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.begin() + size(); }
  T& operator[](size_t i) { return elements_[i]; }
  const T& operator[](size_t i) const { return elements_[i]; }

  // Sorts the kept elements in place, best first, and drops the spare slot.
  // The list still accepts pushes afterwards.
  void Sort() {
    elements_.resize(size());
    std::sort(elements_.begin(), elements_.end(), cmp_);
    heap_ = false;
  }

  // The kept elements, best first; the list is left empty.
  std::vector<T> Extract() {
    Sort();
    return TakeElements();
  }
  // The kept elements in storage order; the list is left empty.
  std::vector<T> ExtractUnsorted() {
    elements_.resize(size());
    return TakeElements();
  }
  // A sorted copy of the kept elements; the list is unchanged.
  void ExtractNondestructive(std::vector<T>* out) const {
    out->assign(begin(), end());
    std::sort(out->begin(), out->end(), cmp_);
  }

  // Empties the list; its storage stays reserved.
  void Reset() {
    elements_.clear();
    heap_ = false;
  }

 private:
  template <typename U>
  bool Push(U&& v, T* dropped) {
    if (limit_ == 0) {
      if (dropped != nullptr) *dropped = std::forward<U>(v);
      return true;
    }
    if (!heap_) {
      elements_.push_back(std::forward<U>(v));
      if (elements_.size() <= limit_) return false;
      // Overflowed for the first time: heap the elements and move the worst
      // to the spare last slot.
      std::make_heap(elements_.begin(), elements_.end(), cmp_);
      std::pop_heap(elements_.begin(), elements_.end(), cmp_);
      heap_ = true;
    } else {
      if (!cmp_(v, elements_.front())) {
        if (dropped != nullptr) *dropped = std::forward<U>(v);
        return true;
      }
      // The new element takes the spare slot, joins the heap, and the worst
      // of all leaves it again for the spare slot.
      elements_.back() = std::forward<U>(v);
      std::push_heap(elements_.begin(), elements_.end(), cmp_);
      std::pop_heap(elements_.begin(), elements_.end(), cmp_);
    }
    if (dropped != nullptr) *dropped = elements_.back();
    return true;
  }

  std::vector<T> TakeElements() {
    std::vector<T> out;
    out.swap(elements_);
    elements_.reserve(limit_ + 1);
    heap_ = false;
    return out;
  }

  size_t limit_;
  Cmp cmp_;
  std::vector<T> elements_;
  std::vector<size_t> positions_;  // PushAll's scratch
  bool heap_ = false;  // elements_ is a heap of limit_ + 1 with the spare last
};

}  // namespace gtl

#endif  // UTIL_GTL_TOP_N_H_
