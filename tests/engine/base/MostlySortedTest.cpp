#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/base/MostlySorted.h"

namespace {

// Pairs ordered by their first number only, so that a wrong hand-over shows as a wrong order of
// the firsts; the seconds tell the items apart.
using Item = std::pair<int, int>;

struct SortCase {
  const char* name;
  std::vector<int> keys;
};

void PrintTo(const SortCase& value, std::ostream* out) { *out << value.name; }

class MostlySorted : public ::testing::TestWithParam<SortCase> {};

TEST_P(MostlySorted, EndsInTheOrderOfTheComparisonWithEveryItemKept) {
  std::vector<Item> items;
  for (int key : GetParam().keys) items.emplace_back(key, static_cast<int>(items.size()));
  std::vector<Item> sorted = items;
  const auto before = [](const Item& a, const Item& b) { return a.first < b.first; };
  engine::sortMostlySorted(sorted.begin(), sorted.end(), before);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), before));
  std::vector<int> seconds;
  for (const Item& item : sorted) seconds.push_back(item.second);
  std::sort(seconds.begin(), seconds.end());
  std::vector<int> all(items.size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(seconds, all);
}

// Items that note their own index (as children note their place) keep it exact through the
// calls alone: every item that moved is told where it ended.
TEST_P(MostlySorted, TellsEveryItemThatMovedItsFinalIndex) {
  std::vector<Item> items;
  for (int key : GetParam().keys) items.emplace_back(key, static_cast<int>(items.size()));
  std::vector<std::ptrdiff_t> noted(items.size());
  std::iota(noted.begin(), noted.end(), 0);
  engine::sortMostlySorted(
      items.begin(), items.end(), [](const Item& a, const Item& b) { return a.first < b.first; },
      [&noted](std::ptrdiff_t index, const Item& item) { noted[static_cast<std::size_t>(item.second)] = index; });
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(noted[static_cast<std::size_t>(items[i].second)], static_cast<std::ptrdiff_t>(i)) << "item " << i;
  }
}

std::vector<int> descending(int count) {
  std::vector<int> keys(static_cast<std::size_t>(count));
  std::iota(keys.rbegin(), keys.rend(), 0);
  return keys;
}

// The last item belongs first: one long move, within what the range allows before the hand-over
// (a reversed range goes past it and is handed over in the middle of a move).
std::vector<int> lastFirst(int count) {
  std::vector<int> keys(static_cast<std::size_t>(count));
  std::iota(keys.begin(), keys.end(), 1);
  keys.back() = 0;
  return keys;
}

INSTANTIATE_TEST_SUITE_P(Ranges, MostlySorted,
                         ::testing::Values(SortCase{"Empty", {}}, SortCase{"One", {4}},
                                           SortCase{"InOrder", {1, 2, 3, 4, 5}}, SortCase{"Equal", {3, 3, 3, 3}},
                                           SortCase{"TwoSwapped", {1, 3, 2, 4, 6, 5}},
                                           SortCase{"LastFirst", lastFirst(50)}, SortCase{"Reversed", descending(200)},
                                           SortCase{"ReversedPair", {2, 1}},
                                           SortCase{"EqualsOutOfPlace", {5, 1, 5, 1, 5, 1, 0}}),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

}  // namespace
