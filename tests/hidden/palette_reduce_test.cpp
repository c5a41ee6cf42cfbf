// Colour reduction: exact when the colours fit, clusters found where they
// are, heavy colours kept, never more entries than asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tools/lib/palette_reduce.h"

using namespace pellux;

using palette_reduce::ReduceColors;
using palette_reduce::Rgb;
using palette_reduce::WeightedColor;

namespace {

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

int Spread(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST(PaletteReduce, ColoursThatFitAreKeptExactly) {
  const std::vector<WeightedColor> colors = {{{10, 20, 30}, 5}, {{200, 0, 0}, 1}, {{10, 20, 30}, 2}, {{0, 0, 0}, 0}};
  const auto reduction = ReduceColors(colors, 3);
  ASSERT_EQ(reduction.palette.size(), 3u);  // the duplicate is one entry
  ASSERT_EQ(reduction.assignment.size(), colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    EXPECT_TRUE(Same(reduction.palette[static_cast<size_t>(reduction.assignment[i])], colors[i].color)) << i;
  EXPECT_EQ(reduction.assignment[0], reduction.assignment[2]);
}

TEST(PaletteReduce, FindsClustersAndKeepsHeavyColours) {
  // Four tight clusters of nine colours; the centre of each is heavy.
  const Rgb centres[] = {{20, 20, 200}, {230, 230, 230}, {200, 40, 40}, {30, 160, 30}};
  std::vector<WeightedColor> colors;
  std::vector<int> cluster;
  for (int c = 0; c < 4; ++c)
    for (int dr = -4; dr <= 4; dr += 4)
      for (int dg = -4; dg <= 4; dg += 4) {
        const bool centre = dr == 0 && dg == 0;
        colors.push_back({{uint8_t(centres[c].r + dr), uint8_t(centres[c].g + dg), centres[c].b}, centre ? 1000.0 : 1.0});
        cluster.push_back(c);
      }
  const auto reduction = ReduceColors(colors, 4);
  ASSERT_EQ(reduction.palette.size(), 4u);
  for (size_t i = 0; i < colors.size(); ++i) {
    SCOPED_TRACE(i);
    // Same cluster, same entry; different clusters, different entries.
    for (size_t j = 0; j < colors.size(); ++j)
      EXPECT_EQ(reduction.assignment[i] == reduction.assignment[j], cluster[i] == cluster[j]);
    EXPECT_LE(Spread(reduction.palette[static_cast<size_t>(reduction.assignment[i])], centres[cluster[i]]), 1);
  }
}

TEST(PaletteReduce, NeverMoreEntriesThanAskedAndEveryColourAssigned) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const int count = 2 + static_cast<int>(random() % 255);
    const int target = 1 + static_cast<int>(random() % 128);
    std::vector<WeightedColor> colors;
    for (int i = 0; i < count; ++i)
      colors.push_back({{uint8_t(random()), uint8_t(random()), uint8_t(random())}, double(random() % 50)});
    SCOPED_TRACE(std::to_string(count) + " colours to " + std::to_string(target));
    const auto reduction = ReduceColors(colors, target);
    EXPECT_LE(reduction.palette.size(), static_cast<size_t>(std::min(count, target)));
    EXPECT_FALSE(reduction.palette.empty());
    ASSERT_EQ(reduction.assignment.size(), colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
      ASSERT_GE(reduction.assignment[i], 0);
      ASSERT_LT(reduction.assignment[i], static_cast<int>(reduction.palette.size()));
      // Each colour goes to its nearest entry, never to a far one when a
      // near one exists.
      EXPECT_EQ(reduction.assignment[i], palette_reduce::NearestColor(reduction.palette, colors[i].color));
    }
  }
}

}  // namespace
