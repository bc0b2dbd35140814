#include "platform/text/layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEps = 1e-9;

// Segment widths (cells) meeting each span's target, or false. Segments
// start free at an even scale; the span worst off locks its free segments
// at the scale it needs, the rest shrink to make room, and so on until
// every span is served or the locked ones alone overflow the room.
bool Solve(const std::vector<double>& natural, const std::vector<std::pair<size_t, size_t>>& range,
           const std::vector<double>& target, double room, std::vector<double>* widths) {
  size_t n = natural.size();
  std::vector<bool> locked(n, false);
  std::vector<double> w(n, 0.0);
  for (size_t round = 0; round <= n; round++) {
    double lockedSum = 0, freeNatural = 0;
    for (size_t i = 0; i < n; i++) (locked[i] ? lockedSum += w[i] : freeNatural += natural[i]);
    if (lockedSum > room + kEps) return false;
    double s = freeNatural > 0 ? (room - lockedSum) / freeNatural : 0;
    for (size_t i = 0; i < n; i++)
      if (!locked[i]) w[i] = natural[i] * s;
    size_t worst = range.size();
    double worstShort = 0;
    for (size_t c = 0; c < range.size(); c++) {
      double have = 0;
      for (size_t i = range[c].first; i < range[c].second; i++) have += w[i];
      double shortBy = (target[c] - have) / std::max(target[c], 1.0);
      if (shortBy > kEps && shortBy > worstShort) worst = c, worstShort = shortBy;
    }
    if (worst == range.size()) {
      *widths = w;
      return true;
    }
    double lockedIn = 0, freeIn = 0;
    for (size_t i = range[worst].first; i < range[worst].second; i++)
      (locked[i] ? lockedIn += w[i] : freeIn += natural[i]);
    if (freeIn <= kEps) return false;
    double scale = (target[worst] - lockedIn) / freeIn;
    for (size_t i = range[worst].first; i < range[worst].second; i++)
      if (!locked[i]) w[i] = natural[i] * scale, locked[i] = true;
  }
  return false;
}

}  // namespace

double LayAxis::At(double px) const {
  if (px_.empty()) return 0;
  if (px <= px_.front()) return pos_.front();
  if (px >= px_.back()) return pos_.back();
  size_t i = size_t(std::upper_bound(px_.begin(), px_.end(), px) - px_.begin()) - 1;
  double span = px_[i + 1] - px_[i];
  double f = span > 0 ? (px - px_[i]) / span : 0;
  return pos_[i] + f * (pos_[i + 1] - pos_[i]);
}

int LayAxis::Cell(double px) const {
  return std::clamp(int(std::floor(At(px) + 0.5)), 0, cells_);
}

LayAxis LayFitAxis(const std::vector<LAYSPAN>& spans, double extent, double pxPerCell, int room) {
  LayAxis axis;
  room = std::max(room, 1);
  extent = std::max(extent, 0.0);
  std::vector<double>& b = axis.px_;
  b = {0, extent};
  for (const LAYSPAN& s : spans) {
    b.push_back(std::clamp(s.lo, 0.0, extent));
    b.push_back(std::clamp(s.hi, 0.0, extent));
  }
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end(), [](double x, double y) { return y - x < kEps; }),
          b.end());
  if (b.size() < 2) b.push_back(extent + 1);

  size_t n = b.size() - 1;
  std::vector<double> natural(n);
  double total = 0;
  for (size_t i = 0; i < n; i++) total += natural[i] = (b[i + 1] - b[i]) / pxPerCell;

  auto place = [&](const std::vector<double>& w, int cells, LAYFIT fit) {
    axis.pos_.assign(b.size(), 0);
    for (size_t i = 0; i < n; i++) axis.pos_[i + 1] = axis.pos_[i] + w[i];
    axis.cells_ = cells;
    axis.fit_ = fit;
  };
  int exact = std::max(1, int(std::lround(total)));
  if (exact <= room) {
    place(natural, exact, LAYFIT_EXACT);
    return axis;
  }

  // The segments each span covers, and what it needs: half a cell more than
  // its text, so that rounding the edges cannot take a cell from it, but
  // never more than it has at its natural size.
  std::vector<std::pair<size_t, size_t>> range;
  std::vector<double> need, tight;
  for (const LAYSPAN& s : spans) {
    double lo = std::clamp(s.lo, 0.0, extent), hi = std::clamp(s.hi, 0.0, extent);
    if (hi - lo < kEps) continue;
    size_t first = size_t(std::lower_bound(b.begin(), b.end(), lo - kEps) - b.begin());
    size_t last = size_t(std::lower_bound(b.begin(), b.end(), hi - kEps) - b.begin());
    double has = (hi - lo) / pxPerCell;
    range.push_back({first, last});
    need.push_back(std::min(s.need + 0.5, has));
    tight.push_back(std::min(std::min(s.tight, s.need) + 0.5, has));
  }
  std::vector<double> w;
  if (Solve(natural, range, need, room, &w) || Solve(natural, range, tight, room, &w)) {
    place(w, room, LAYFIT_WHOLE);
    return axis;
  }
  for (double& x : w = natural) x *= room / total;
  place(w, room, LAYFIT_CUT);
  // Past cutting: a control left with fewer than five cells (or its tight
  // need, when that is less) cannot be told from its neighbours.
  for (const LAYSPAN& s : spans) {
    int cells = int((std::min(s.hi, extent) - std::max(s.lo, 0.0)) / pxPerCell);
    int least = std::max(1, std::min({5, s.tight, s.need, cells}));
    if (s.hi > s.lo && axis.Cell(s.hi) - axis.Cell(s.lo) < least) axis.fit_ = LAYFIT_NONE;
  }
  return axis;
}

LAYLABEL LayLabel(const std::u32string& marked) {
  LAYLABEL label;
  for (size_t i = 0; i < marked.size(); i++) {
    char32_t c = marked[i];
    if (c == U'~') {
      if (i + 1 >= marked.size()) break;
      c = marked[++i];
      if (c != U'~' && label.mnemonic < 0) label.mnemonic = int(label.text.size());
    }
    label.text.push_back(c);
  }
  return label;
}

std::u32string LayCut(const std::u32string& text, int width, char32_t mark) {
  if (width <= 0) return {};
  if (text.size() <= size_t(width)) return text;
  std::u32string out = text.substr(0, size_t(width - 1));
  out.push_back(mark);
  return out;
}

std::vector<std::u32string> LayWrap(const std::u32string& text, int width) {
  std::vector<std::u32string> lines;
  const size_t w = size_t(std::max(width, 1));
  std::u32string line;
  auto flush = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(line);
    line.clear();
  };
  size_t i = 0;
  for (;;) {
    if (i == text.size()) {
      flush();
      break;
    }
    if (text[i] == U'\n') {
      flush();
      i++;
      continue;
    }
    if (text[i] == U' ') {
      if (!line.empty()) line.push_back(U' ');
      i++;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != U' ' && text[end] != U'\n') end++;
    std::u32string word = text.substr(i, end - i);
    i = end;
    while (!word.empty()) {
      size_t room = line.size() < w ? w - line.size() : 0;
      if (word.size() <= room) {
        line += word;
        break;
      }
      bool blank = line.find_first_not_of(U' ') == std::u32string::npos;
      if (!blank && word.size() <= w) {
        flush();  // the word goes whole onto the next line
        continue;
      }
      if (room == 0) {
        flush();
        continue;
      }
      // Longer than a line: broken, a wide character kept whole.
      size_t take = word[room] == kLayWideMark && (room > 1 || !blank) ? room - 1 : room;
      if (take == 0) {
        flush();
        continue;
      }
      line += word.substr(0, take);
      word.erase(0, take);
      flush();
    }
  }
  return lines;
}
