// The text renderer on profiles in code pages 866 and 932: Talverin in tmux
// at 80 x 24, its lists read back from the screen (a wide character takes
// two cells and the boxes stay straight), typing in the code page, the
// refusals said in the status row, the main window's line on the code page,
// and the new type's bytes in the profile.
#include <gtest/gtest.h>
#include <wchar.h>

#include <clocale>
#include <memory>
#include <string>

#include "platform/codepage/codepage.h"
#include "tests/codepage/cpprofiles.h"
#include "tests/dialogs/fixture.h"
#include "tests/text/tmux.h"

namespace {

// The cells a UTF-8 line takes up to byte `bytes`, wide characters two.
int Cells(const std::string& line, size_t bytes) {
  std::u32string points;
  CpDecodeUtf8(line.substr(0, bytes), &points, U'?');
  int n = 0;
  for (char32_t c : points) n += wcwidth(wchar_t(c)) == 2 ? 2 : 1;
  return n;
}

// The first count characters of a UTF-8 text.
std::string Prefix(const std::string& utf8, int count) {
  size_t at = 0;
  for (int i = 0; i < count && at < utf8.size(); i++) do
      at++;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80);
  return utf8.substr(0, at);
}

// The cells of the row up to the last box edge "│" on it; -1 for none.
int LastEdge(const std::string& line) {
  size_t at = line.rfind("│");
  return at == std::string::npos ? -1 : Cells(line, at);
}

struct Page {
  const CpNames& names;
  std::string setting;  // TALVERIN_CODEPAGE, or "" for CONFIG.SYS
  std::string typed;    // a new type typed in the terminal
  std::string refused;  // typed there and refused
  std::string why;      // what the status row says then
};

void PrintTo(const Page& p, std::ostream* os) {
  *os << "code page " << p.names.cp;
}

class CpTerminal : public ::testing::TestWithParam<Page> {
 protected:
  void SetUp() override {
    setlocale(LC_CTYPE, "C.UTF-8");
    p = std::make_unique<CpProfiles>(n(), "CODEPAGE=866,850");
    ASSERT_TRUE(p->written);
    tmux = std::make_unique<Tmux>(p->dir.path(), 80, 24);
    // env: what it unsets first, then what it sets.
    std::vector<std::string> argv = {
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "TALVERIN_DRIVES", "-u", "HELP"};
    if (GetParam().setting.empty()) argv.insert(argv.end(), {"-u", "TALVERIN_CODEPAGE"});
    argv.insert(argv.end(), {"TALVERIN_RENDERER=text", "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                             "USER_INI=" + p->user, "SYSTEM_INI=" + p->system,
                             "XDG_DATA_HOME=" + p->dir.file("data"),
                             "XDG_STATE_HOME=" + p->dir.file("state"), "OUT=" + p->dir.path()});
    if (!GetParam().setting.empty()) argv.push_back("TALVERIN_CODEPAGE=" + GetParam().setting);
    argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" 2>\"$OUT/err\"", TALVERIN_EXE});
    ASSERT_TRUE(tmux->Start(argv));
    Wait("F10: menu");
  }
  void TearDown() override { tmux.reset(); }

  const CpNames& n() const { return GetParam().names; }
  void Wait(const std::string& text) {
    Screen last;
    ASSERT_TRUE(tmux->WaitForText(text, &last)) << "no \"" << text << "\" on\n" << Join(last);
  }
  void Then(const std::string& key, const std::string& shown) {
    tmux->Keys({key});
    Wait(shown);
  }

  std::unique_ptr<CpProfiles> p;
  std::unique_ptr<Tmux> tmux;
};

TEST_P(CpTerminal, ListsTypingAndRefusals) {
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Wait(n().fsType);
  Screen screen = tmux->Capture();
  // The long key is cut to what the list has room for.
  std::string start = Prefix(n().longKey, 10);
  EXPECT_TRUE(Contains(screen, n().type) && Contains(screen, start)) << Join(screen);
  // Every row of the type list ends at the same edge, wide characters or not.
  int typeRow = Find(screen, n().type).first, longRow = Find(screen, start).first;
  ASSERT_GE(typeRow, 1);
  int edge = LastEdge(screen[size_t(typeRow) - 1]);
  EXPECT_EQ(LastEdge(screen[size_t(typeRow)]), edge) << Join(screen);
  EXPECT_EQ(LastEdge(screen[size_t(longRow)]), edge) << Join(screen);

  // Chosen by its first letter; its program and the other's path are shown.
  tmux->Type(Prefix(n().type, 1));
  Wait(n().editor);
  tmux->Keys({"Down"});
  Wait("C:\\" + n().folder + "\\" + n().program);

  Then("M-a", "Add new type");
  tmux->Type(GetParam().refused);
  Wait(GetParam().why);
  tmux->Type(GetParam().typed);
  Wait(GetParam().typed);
  tmux->Keys({"Enter"});
  Screen last;
  ASSERT_TRUE(tmux->WaitFor([](const Screen& s) { return !Contains(s, "Add new type"); }, &last))
      << Join(last);
  tmux->Keys({"M-o"});
  ASSERT_TRUE(
      tmux->WaitFor([](const Screen& s) { return !Contains(s, "Association types"); }, &last))
      << Join(last);
  // The main window says which code page is in use, and whence.
  Wait(std::to_string(n().cp) +
       (GetParam().setting.empty() ? " (C:\\CONFIG.SYS)" : " (TALVERIN_CODEPAGE)"));
  Then("M-f", "About...");
  tmux->Keys({"q"});
  int status = -1;
  ASSERT_TRUE(tmux->WaitForEnd(&status)) << Join(tmux->Capture());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWhole(p->dir.file("err")), "");

  IniFile after;
  std::string value;
  ASSERT_TRUE(ReadProfile(p->user, &after));
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_TYPE", In(n().cp, GetParam().typed), &value));
}

// 866 comes from CONFIG.SYS; 932 is set, over a CONFIG.SYS that names 866.
// Half-width katakana are single bytes, which the terminal types; a
// character of two bytes it does not.
INSTANTIATE_TEST_SUITE_P(
    Pages, CpTerminal,
    ::testing::Values(
        Page{Names866(), "", "Новый", "€",
             "\"€\" cannot be typed here: code page 866 has no such character"},
        Page{Names932(), "932", "ｱｲ", "新",
             "\"新\" cannot be typed in the terminal: it takes two bytes in code page 932"}),
    [](const ::testing::TestParamInfo<Page>& p) {
      return "CodePage" + std::to_string(p.param.names.cp);
    });

}  // namespace
