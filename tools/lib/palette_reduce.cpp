/*
 * Reduces weighted colours to a small palette and tells which entry each input takes. ReduceColors
 * merges equal inputs into points, has MedianCut group them, starts a centre at each group's
 * weighted mean, lets KMeans move the centres and rounds them back to bytes. The boxes, owners and
 * members passed along the way are indices into Points, not colours. Each choice of a closest
 * colour, NearestColor's included, goes through Nearest on Oklab values.
 */
#include "tools/lib/palette_reduce.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace pellux {

namespace palette_reduce {
namespace {

using Lab = std::array<double, 3>;

// Undoes the sRGB curve to get linear light from 0 to 1, which the Oklab matrices expect. Dark
// values lie on its straight piece: 10 is 0.0392, which gives about 0.003.
double Linear(uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of Linear. Negative input takes the straight piece, so pow never sees it, and the
// clamp brings colours outside the sRGB range back to 0 or 255.
uint8_t Encoded(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

Lab ToOklab(Rgb color) {
  const double r = Linear(color.r), g = Linear(color.g), b = Linear(color.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs ToOklab backwards: the inverse matrix first, then cubes in place of the cube roots, then
// the way back to R, G and B.
Rgb FromOklab(const Lab& lab) {
  const double l = std::pow(lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2], 3);
  const double m = std::pow(lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2], 3);
  const double s = std::pow(lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2], 3);
  return {Encoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          Encoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          Encoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

// The square root is left out: it would not change which distance is smaller, and the errors
// summed here are squared ones.
double Distance2(const Lab& a, const Lab& b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// Packs a colour into one number for use as a map key: (1, 2, 3) becomes 0x010203.
uint32_t Key(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// Index i means the same distinct colour in all three arrays, so they must grow together.
struct Points {
  std::vector<Rgb> rgb;
  std::vector<Lab> lab;
  std::vector<double> weight;
};

// Needs at least one member, and a total weight above zero to divide by; the small starting weight
// in ReduceColors provides the latter.
Lab Mean(const Points& points, const std::vector<int>& members) {
  Lab sum{};
  double total = 0;
  for (int i : members) {
    for (int k = 0; k < 3; ++k) sum[k] += points.weight[i] * points.lab[i][k];
    total += points.weight[i];
  }
  for (double& v : sum) v /= total;
  return sum;
}

double SquaredError(const Points& points, const std::vector<int>& members) {
  const Lab mean = Mean(points, members);
  double error = 0;
  for (int i : members) error += points.weight[i] * Distance2(points.lab[i], mean);
  return error;
}

// Splits the box of largest error at the weighted median of its widest axis
// until there are `target` boxes or no box holds two colours.
std::vector<std::vector<int>> MedianCut(const Points& points, int target) {
  std::vector<int> all(points.rgb.size());
  std::iota(all.begin(), all.end(), 0);
  std::vector<std::vector<int>> boxes{all};
  std::vector<double> errors{SquaredError(points, all)};
  while (static_cast<int>(boxes.size()) < target) {
    int pick = -1;
    // Boxes with one colour cannot be split and are passed over, whatever their error; pick stays
    // -1 when only such boxes are left.
    for (size_t b = 0; b < boxes.size(); ++b)
      if (boxes[b].size() > 1 && (pick < 0 || errors[b] > errors[static_cast<size_t>(pick)])) pick = static_cast<int>(b);
    if (pick < 0) break;
    // A reference into boxes: the push_back below may move the storage, so box must not be used
    // after it.
    std::vector<int>& box = boxes[static_cast<size_t>(pick)];
    const Lab mean = Mean(points, box);
    int axis = 0;
    double widest = -1;
    for (int k = 0; k < 3; ++k) {
      // The spread is the weighted squared deviation, not the range, so a rare outlier counts for
      // little.
      double spread = 0;
      for (int i : box) spread += points.weight[i] * (points.lab[i][k] - mean[k]) * (points.lab[i][k] - mean[k]);
      if (spread > widest) widest = spread, axis = k;
    }
    std::sort(box.begin(), box.end(), [&](int a, int b) { return points.lab[a][axis] < points.lab[b][axis]; });
    double total = 0;
    for (int i : box) total += points.weight[i];
    double running = 0;
    // The cut stays between 1 and size - 1, so neither half is empty. Weights 5, 1, 1 have a total
    // of 7 and cut after the first, as 5 >= 3.5; weights 1, 1, 6 never reach 4 and cut before the
    // last.
    size_t cut = 1;
    for (; cut < box.size() - 1; ++cut) {
      running += points.weight[box[cut - 1]];
      if (running >= total / 2) break;
    }
    std::vector<int> upper(box.begin() + static_cast<ptrdiff_t>(cut), box.end());
    box.resize(cut);
    errors[static_cast<size_t>(pick)] = SquaredError(points, box);
    errors.push_back(SquaredError(points, upper));
    boxes.push_back(std::move(upper));
  }
  return boxes;
}

// On a tie the lower index wins, because only a strictly smaller distance replaces the best.
int Nearest(const std::vector<Lab>& centres, const Lab& point) {
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t c = 0; c < centres.size(); ++c) {
    const double d = Distance2(centres[c], point);
    if (d < bestDistance) bestDistance = d, best = static_cast<int>(c);
  }
  return best;
}

// Lloyd's iterations from the median cut's boxes. A centre left without
// colours moves to the colour that costs most where it is.
std::vector<Lab> KMeans(const Points& points, std::vector<Lab> centres) {
  const size_t n = points.rgb.size();
  // No centre has index -1, so the first round counts every colour as changed.
  std::vector<int> owner(n, -1);
  for (int round = 0; round < 100; ++round) {
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      const int c = Nearest(centres, points.lab[i]);
      changed |= c != owner[i];
      owner[i] = c;
    }
    // Stops once no colour changes its centre; the limit of 100 rounds bounds the work otherwise.
    if (!changed && round > 0) break;
    std::vector<std::vector<int>> members(centres.size());
    for (size_t i = 0; i < n; ++i) members[static_cast<size_t>(owner[i])].push_back(static_cast<int>(i));
    for (size_t c = 0; c < centres.size(); ++c) {
      if (!members[c].empty()) {
        centres[c] = Mean(points, members[c]);
        continue;
      }
      // The cost is measured to the centre that owns each colour now, some of which have already
      // moved in this round.
      size_t worst = 0;
      double worstCost = -1;
      for (size_t i = 0; i < n; ++i) {
        const double cost = points.weight[i] * Distance2(points.lab[i], centres[static_cast<size_t>(owner[i])]);
        if (cost > worstCost) worstCost = cost, worst = i;
      }
      centres[c] = points.lab[worst];
      // The colour now costs nothing, so another empty centre in the same round takes a different
      // one as long as any other still has a cost.
      owner[worst] = static_cast<int>(c);
    }
  }
  return centres;
}

}  // namespace

int NearestColor(const std::vector<Rgb>& palette, Rgb color) {
  std::vector<Lab> centres;
  centres.reserve(palette.size());
  for (Rgb entry : palette) centres.push_back(ToOklab(entry));
  return Nearest(centres, ToOklab(color));
}

Reduction ReduceColors(const std::vector<WeightedColor>& colors, int target) {
  target = std::max(target, 1);
  // Identical colours are one point.
  std::map<uint32_t, int> index;
  Points points;
  std::vector<int> pointOf(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    // An existing key is left as it is and yields its first index: red, blue, red give pointOf 0,
    // 1, 0 and two points.
    auto [it, fresh] = index.try_emplace(Key(colors[i].color), static_cast<int>(points.rgb.size()));
    if (fresh) {
      points.rgb.push_back(colors[i].color);
      points.lab.push_back(ToOklab(colors[i].color));
      // A colour no pixel shows still needs a place; it must not steer the centres.
      points.weight.push_back(1e-6);
    }
    // Equal inputs add up their weights, and a negative weight counts as zero.
    points.weight[static_cast<size_t>(it->second)] += std::max(colors[i].weight, 0.0);
    pointOf[i] = it->second;
  }

  Reduction result;
  // Empty input also ends here with an empty result, so the steps below always have more points
  // than target.
  if (static_cast<int>(points.rgb.size()) <= target) {
    result.palette = points.rgb;
    result.assignment = pointOf;
    return result;
  }

  std::vector<Lab> centres;
  for (const auto& box : MedianCut(points, target)) centres.push_back(Mean(points, box));
  centres = KMeans(points, std::move(centres));

  // Centres become colours; a centre that holds one colour is that colour
  // exactly, and centres that round to the same colour are one entry.
  std::vector<std::vector<int>> members(centres.size());
  // KMeans returns only the centres, and these may have moved after its last assignment, so the
  // members are worked out afresh.
  for (size_t i = 0; i < points.rgb.size(); ++i)
    members[static_cast<size_t>(Nearest(centres, points.lab[i]))].push_back(static_cast<int>(i));
  std::map<uint32_t, int> entryOf;
  for (size_t c = 0; c < centres.size(); ++c) {
    if (members[c].empty()) continue;
    const Rgb color = members[c].size() == 1 ? points.rgb[static_cast<size_t>(members[c][0])] : FromOklab(centres[c]);
    // The map decides whether the colour is new; a repeat adds no entry, so the palette can end up
    // smaller than target.
    if (entryOf.try_emplace(Key(color), static_cast<int>(result.palette.size())).second) result.palette.push_back(color);
  }
  std::vector<Lab> entries;
  for (Rgb color : result.palette) entries.push_back(ToOklab(color));
  result.assignment.resize(colors.size());
  // Measured against the finished entries, not the centres: rounding and merging may have changed
  // which one is closest.
  for (size_t i = 0; i < colors.size(); ++i)
    result.assignment[i] = Nearest(entries, points.lab[static_cast<size_t>(pointOf[i])]);
  return result;
}

}  // namespace palette_reduce

}  // namespace pellux
