// A sort for lists kept from one frame to the next, which come back nearly in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace engine {

// Sorts [first, last) by `before`, a strict weak order, like std::sort. A range with a few items
// out of place costs one pass and their moves: an insertion sort, which hands over to std::sort
// once it has moved as many items as the range holds, so a range far from its order still costs
// n log n. Allocates nothing.
//
// `placed(index, item)` is called for an item each time it lands at a new index, the last call
// giving its final one (after a hand-over, every item is told its final index once): a list whose
// items note their own index keeps it exact by visiting only the items that moved.
template <class Iterator, class Before, class Placed>
void sortMostlySorted(Iterator first, Iterator last, Before before, Placed placed) {
  std::ptrdiff_t movesLeft = std::distance(first, last);
  if (movesLeft < 2) return;
  for (Iterator next = std::next(first); next != last; ++next) {
    if (!before(*next, *std::prev(next))) continue;
    auto item = std::move(*next);
    Iterator hole = next;
    do {
      *hole = std::move(*std::prev(hole));
      placed(std::distance(first, hole), *hole);
      --hole;
      if (--movesLeft == 0) {
        *hole = std::move(item);
        std::sort(first, last, before);
        for (Iterator at = first; at != last; ++at) placed(std::distance(first, at), *at);
        return;
      }
    } while (hole != first && before(item, *std::prev(hole)));
    *hole = std::move(item);
    placed(std::distance(first, hole), *hole);
  }
}

template <class Iterator, class Before>
void sortMostlySorted(Iterator first, Iterator last, Before before) {
  sortMostlySorted(first, last, before, [](std::ptrdiff_t, const auto&) {});
}

}  // namespace engine
