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
template <class Iterator, class Before>
void sortMostlySorted(Iterator first, Iterator last, Before before) {
  std::ptrdiff_t movesLeft = std::distance(first, last);
  if (movesLeft < 2) return;
  for (Iterator next = std::next(first); next != last; ++next) {
    if (!before(*next, *std::prev(next))) continue;
    auto item = std::move(*next);
    Iterator hole = next;
    do {
      *hole = std::move(*std::prev(hole));
      --hole;
      if (--movesLeft == 0) {
        *hole = std::move(item);
        std::sort(first, last, before);
        return;
      }
    } while (hole != first && before(item, *std::prev(hole)));
    *hole = std::move(item);
  }
}

}  // namespace engine
