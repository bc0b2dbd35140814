/*
 * Reduces a terminal screen to an ordered list of text facts and checks it against a kept text
 * file. Each row is decoded to code points, so that one element is one character, then stripped of
 * drawing characters and split into phrases and bracketed items. MatchScreen puts the kept file
 * and the live screen through the same reduction and polls tmux until the two lists are equal. On
 * failure it returns a report; in update mode it writes the file instead.
 */
#include "tests/text/screens.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and the shift below masks off its length bits. E2 94 80 has
    // n = 3: E2 & 0x0F = 2, then 0x14 and 0 are shifted in, giving 0x2500, "─". A stray
    // continuation byte counts as one character.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t v = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + size_t(k) < s.size(); k++)
      v = (v << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    out.push_back(v);
    i += size_t(n);
  }
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u32string Trim(const std::u32string& s) {
  size_t a = s.find_first_not_of(U' ');
  // For a line of blanks only, substr would throw on npos.
  if (a == std::u32string::npos) return U"";
  size_t b = s.find_last_not_of(U' ');
  return s.substr(a, b - a + 1);
}

// Runs of blanks as one.
std::u32string Squeeze(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : Trim(s))
    if (c != U' ' || out.empty() || out.back() != U' ') out.push_back(c);
  return out;
}

void Replace(std::u32string* line, const std::u32string& what) {
  size_t at;
  // Putting in as many blanks as were taken out keeps the columns and parts the texts on either
  // side.
  while ((at = line->find(what)) != std::u32string::npos)
    line->replace(at, what.size(), std::u32string(what.size(), U' '));
}

// Phrases of plain text: what stands between runs of two blanks or more.
void Phrases(const std::u32string& text, std::vector<std::string>* facts) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(U"  ", i);
    if (end == std::u32string::npos) end = text.size();
    std::u32string p = Squeeze(text.substr(i, end - i));
    if (!p.empty()) facts->push_back(Encode(p));
    // Longer runs of blanks need no special case: the next piece is empty and skipped, or Squeeze
    // trims its leading blank.
    i = end + 2;
  }
}

}  // namespace

std::vector<std::string> ScreenFacts(const Screen& screen) {
  std::vector<std::string> facts;
  // Leaves out the last row, the status row, from kept files as well.
  for (size_t r = 0; r + 1 < screen.size(); r++) {
    std::u32string line = Decode(screen[r]);
    // A frame's system-menu and minimise boxes, the help window's close box.
    Replace(&line, U"[≡]");
    Replace(&line, U"[_]");
    // Must come before the corners are blanked: the "┐" tells this box from any other "[x]".
    Replace(&line, U"[x]┐");
    for (char32_t& c : line)
      if (std::u32string_view(U"─│┌┐└┘├┤═║╔╗╚╝▲▼◄►█░").find(c) != std::u32string_view::npos)
        c = U' ';
    size_t i = 0;
    while (i < line.size()) {
      size_t open = line.find(U'[', i);
      size_t close = open == std::u32string::npos ? open : line.find(U']', open);
      size_t next = open == std::u32string::npos ? open : line.find(U'[', open + 1);
      // Without a "]" before the next "[", the whole rest of the row is plain text.
      if (open == std::u32string::npos || close == std::u32string::npos ||
          (next != std::u32string::npos && next < close)) {
        Phrases(line.substr(i), &facts);
        break;
      }
      Phrases(line.substr(i, open - i), &facts);
      std::u32string inner = Squeeze(line.substr(open + 1, close - open - 1));
      // "[> OK <]" becomes "[>OK<]" and "[ Add ]" becomes "[Add]", so padding does not count but
      // the default mark does.
      bool isDefault = inner.size() >= 2 && inner.front() == U'>' && inner.back() == U'<';
      if (isDefault) inner = Squeeze(inner.substr(1, inner.size() - 2));
      facts.push_back(Encode((isDefault ? U"[>" : U"[") + inner + (isDefault ? U"<]" : U"]")));
      i = close + 1;
    }
  }
  return facts;
}

namespace {

std::string KeptPath(const std::string& name) {
  return std::string(TALVERIN_SOURCE_DIR) + "/tests/text/screens/" + name + ".txt";
}

Screen Load(const std::string& name) {
  Screen screen;
  std::ifstream in(KeptPath(name));
  std::string line;
  while (std::getline(in, line)) screen.push_back(line);
  return screen;
}

std::string Show(const std::vector<std::string>& facts) {
  std::string out;
  for (const std::string& f : facts) out += "  " + f + "\n";
  return out;
}

}  // namespace

std::string MatchScreen(Tmux& tmux, const std::string& name) {
  // Being set is enough, whatever the value; nothing is compared then.
  if (std::getenv("TALVERIN_UPDATE_SCREENS")) {
    // Settled: the same screen twice in a row, a moment apart.
    Screen last, now = tmux.Capture();
    do {
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      now = tmux.Capture();
    } while (now != last);
    std::ofstream out(KeptPath(name));
    out << Join(now);
    return "";
  }
  Screen kept = Load(name);
  // Load gives no lines for a file it cannot open, so missing and empty files both end here.
  if (kept.empty()) return "no kept screen " + KeptPath(name);
  std::vector<std::string> want = ScreenFacts(kept);
  Screen last;
  if (tmux.WaitFor([&](const Screen& s) { return ScreenFacts(s) == want; }, &last)) return "";
  std::ostringstream why;
  why << "the screen does not show what " << KeptPath(name) << " shows.\nShown:\n"
      << Join(last) << "Its parts that matter:\n"
      << Show(ScreenFacts(last)) << "The kept screen's:\n"
      << Show(want);
  return why.str();
}
