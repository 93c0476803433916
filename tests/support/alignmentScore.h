#pragma once

// Scores found alignments against known ones after one global offset. With
// t the pose of the particle in image i and p the alignment found for that
// image, applying p after t takes the particle onto the final reference, so
// the composition p after t is the same for every image that is aligned
// well: the pose of the final reference, which nothing fixes. The share of
// images whose composition lies within the angle and shift limits of one
// common offset is the score; the offset is the one that gathers the most.
// Header only, so that the benchmarks score the same way.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "align/phi.h"
#include "core/mathConstants.h"

namespace alignmentScore {

// p after t: turn by t.angle, move by t's shift, turn by p.angle, move by p's
// shift, as one turn and one move.
inline phi composed(const phi& p, const phi& t) {
  const double a = p.angle * pi / 180.0;
  const double row = t.rowShift * std::cos(a) - t.colShift * std::sin(a) + p.rowShift;
  const double col = t.rowShift * std::sin(a) + t.colShift * std::cos(a) + p.colShift;
  return phi{p.angle + t.angle, row, col};
}

// Difference of two angles in degrees, in [0, 180].
inline double angleGap(double a, double b) {
  const double d = std::fabs(std::remainder(a - b, 360.0));
  return d;
}

inline bool near(const phi& a, const phi& b, double maxAngle, double maxShift) {
  return angleGap(a.angle, b.angle) <= maxAngle &&
         std::hypot(a.rowShift - b.rowShift, a.colShift - b.colShift) <= maxShift;
}

inline int countNear(const std::vector<phi>& all, const phi& offset, double maxAngle, double maxShift) {
  int n = 0;
  for (const phi& c : all) n += near(c, offset, maxAngle, maxShift) ? 1 : 0;
  return n;
}

// The mean of the compositions near the offset (the angles as unit vectors).
inline phi meanNear(const std::vector<phi>& all, const phi& offset, double maxAngle, double maxShift) {
  double x = 0.0, y = 0.0, row = 0.0, col = 0.0;
  int n = 0;
  for (const phi& c : all) {
    if (!near(c, offset, maxAngle, maxShift)) continue;
    const double a = c.angle * pi / 180.0;
    x += std::cos(a);
    y += std::sin(a);
    row += c.rowShift;
    col += c.colShift;
    ++n;
  }
  if (n == 0) return offset;
  return phi{std::atan2(y, x) * 180.0 / pi, row / n, col / n};
}

// Share of images within maxAngle degrees and maxShift pixels (a distance)
// of the best common offset. A negative maxAngle leaves the angle unscored.
inline double shareWithin(const std::vector<phi>& found, const std::vector<phi>& truth, double maxAngle,
                          double maxShift) {
  if (found.empty() || found.size() != truth.size()) return 0.0;
  std::vector<phi> all;
  for (size_t i = 0; i < found.size(); ++i) all.push_back(composed(found[i], truth[i]));
  const double angleLimit = maxAngle < 0.0 ? 180.0 : maxAngle;
  // Every composition is tried as the offset, then the mean of the best
  // one's neighbours.
  int best = 0;
  for (const phi& candidate : all) {
    int n = countNear(all, candidate, angleLimit, maxShift);
    const phi refined = meanNear(all, candidate, angleLimit, maxShift);
    const int m = countNear(all, refined, angleLimit, maxShift);
    if (m > n) n = m;
    if (n > best) best = n;
  }
  return static_cast<double>(best) / static_cast<double>(all.size());
}

// The rows of a parameter table written by the programs: after the ten header
// lines, "name colShift rowShift angle flip score" a line.
inline std::vector<phi> readTable(const std::string& path) {
  std::vector<phi> rows;
  std::ifstream in(path);
  std::string line;
  for (int k = 0; k < 10 && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    phi p;
    if (fields >> name >> p.colShift >> p.rowShift >> p.angle) rows.push_back(p);
  }
  return rows;
}

}  // namespace alignmentScore
