// Talverin in a real terminal: the whole program under its own tmux server
// at 80 x 24, a person's keys and clicks sent to it, its screens compared
// with the ones kept in tests/text/screens/, and the profile's bytes read
// afterwards with talverin-prf, from the menu command to the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/wps/demo.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"
#include "tests/text/screens.h"
#include "tests/text/tmux.h"

namespace {

// The value of an association key: each handle as decimal text and a NUL.
std::string Handles(const std::vector<unsigned>& handles) {
  std::string value;
  for (unsigned h : handles) value += std::to_string(h) + '\0';
  return handles.empty() ? std::string(1, '\0') : value;
}

// The main window's size: what shows its client's lines in cells of 8 x 16
// pixels.
constexpr int kMainCx = 608, kMainCy = 208;

// Four little-endian numbers: a stored window position.
std::string Position(int x, int y, int cx, int cy) {
  std::string v;
  for (int n : {x, y, cx, cy})
    for (int i = 0; i < 4; i++) v.push_back(char((unsigned(n) >> (8 * i)) & 0xFF));
  return v;
}

// Standard output of a program, and its exit status in *code.
std::string Output(const std::vector<std::string>& args, int* code = nullptr) {
  int status;
  std::string out = tvtest::RunProgram(args, nullptr, false, &status);
  if (code) *code = status;
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder with the demo profiles, a terminal, and Talverin in it.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sandbox.path().empty());
    dir = sandbox.path();
    std::string error;
    ASSERT_TRUE(WpsWriteDemoProfiles(dir + "/data/talverin", &error)) << error;
    profile = dir + "/data/talverin/OS2.INI";
    before = DumpWithout("TALVERIN");
  }
  // The tmux server goes before the sandbox that holds its socket.
  void TearDown() override { tmux.reset(); }

  // The environment of a person's session without a display.
  std::vector<std::string> Session(const std::string& term, const std::string& locale) {
    std::vector<std::string> env = {"env",
                                    "-u",
                                    "DISPLAY",
                                    "-u",
                                    "WAYLAND_DISPLAY",
                                    "-u",
                                    "QT_QPA_PLATFORM",
                                    "-u",
                                    "USER_INI",
                                    "-u",
                                    "SYSTEM_INI",
                                    "-u",
                                    "TALVERIN_DRIVES",
                                    "-u",
                                    "TALVERIN_CODEPAGE",
                                    "-u",
                                    "TALVERIN_RENDERER",
                                    "-u",
                                    "HELP",
                                    "HOME=" + dir,
                                    "XDG_DATA_HOME=" + dir + "/data",
                                    "XDG_STATE_HOME=" + dir + "/state",
                                    "TERM=" + term,
                                    "LC_ALL=" + locale,
                                    "OUT=" + dir};
#if TALVERIN_SANITIZED
    // The whole stack of each allocation, so that the suppression of the
    // console mouse library's leak (tests/reliability/lsan.supp) can see
    // past its frames, which the library takes with it when it is unloaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":fast_unwind_on_malloc=0");
#endif
    return env;
  }

  // Talverin in a terminal of cols x rows; waits for its main window.
  void Start(int cols = 80, int rows = 24, const std::string& term = "xterm-256color",
             const std::string& locale = "C.UTF-8") {
    tmux = std::make_unique<Tmux>(dir, cols, rows);
    std::vector<std::string> argv = Session(term, locale);
    argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" 2>\"$OUT/err\"", TALVERIN_EXE});
    ASSERT_TRUE(tmux->Start(argv));
    Wait("F10: menu");
  }

  void Wait(const std::string& text) {
    Screen last;
    ASSERT_TRUE(tmux->WaitForText(text, &last)) << "no \"" << text << "\" on\n" << Join(last);
  }
  void WaitGone(const std::string& text) {
    Screen last;
    ASSERT_TRUE(tmux->WaitFor([&](const Screen& s) { return !Contains(s, text); }, &last))
        << "\"" << text << "\" stays on\n"
        << Join(last);
  }
  void WaitFormat(const std::string& format, const std::string& value) {
    for (int i = 0; i < 500 && tmux->Format(format) != value; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(tmux->Format(format), value);
  }
  void Keys(std::vector<std::string> keys) {
    tmux->Keys(keys);
  }
  // One key at a time, each after the screen showed what the one before did.
  void Then(const std::string& key, const std::string& shown) {
    Keys({key});
    Wait(shown);
  }
  void Expect(const std::string& screen) {
    std::string why = MatchScreen(*tmux, screen);
    EXPECT_TRUE(why.empty()) << why;
  }
  void ClickOn(const std::string& text, int nth = 0) {
    auto [row, col] = Find(tmux->Capture(), text, nth);
    ASSERT_GE(row, 0) << "no \"" << text << "\" to click on\n" << Join(tmux->Capture());
    tmux->Click(row, col + 1);
  }
  // Quits through the menu and returns the exit status.
  int Quit() {
    Keys({"M-f"});
    Wait("About...");
    Keys({"q"});
    return End();
  }
  int End() {
    int status = -1;
    EXPECT_TRUE(tmux->WaitForEnd(&status)) << Join(tmux->Capture());
    return status;
  }

  std::string Get(const std::string& app, const std::string& key) {
    return Output({TALVERIN_PRF_EXE, profile, "get", app, key});
  }
  // The profile as dump text without one application's lines.
  std::string DumpWithout(const std::string& app) {
    std::istringstream in(Output({TALVERIN_PRF_EXE, profile, "dump"}));
    std::string line, out;
    bool skip = false;
    while (std::getline(in, line)) {
      if (line.rfind("app ", 0) == 0) skip = line == "app \"" + app + "\"";
      if (line == "end") skip = false;  // the dump's last line belongs to no application
      if (!skip) out += line + "\n";
    }
    return out;
  }

  tvtest::Sandbox sandbox;
  std::string dir, profile, before;
  std::unique_ptr<Tmux> tmux;
};

// The main window, its menu and the About box (both ways to it), then Quit:
// the main window's place is stored, nothing else changes.
TEST_F(Terminal, MainWindowMenuAndAboutBox) {
  Start();
  Expect("main-window");
  Then("M-f", "About...");
  Expect("file-menu");
  Then("a", "Talverin 1.2");
  Expect("about-box");
  Keys({"Enter"});
  WaitGone("Talverin 1.2");
  Then("M-h", "Product information...");
  Then("p", "Talverin 1.2");
  Expect("about-box");
  Keys({"Escape"});
  WaitGone("Talverin 1.2");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(Get("TALVERIN", "MAINPOS"), Position(100, 90, kMainCx, kMainCy));
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
}

// Both tables: their titles, items and buttons; a type's objects by name;
// closing without a change writes nothing but the dialog's place.
TEST_F(Terminal, BothTables) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Expect("type-table");
  Then("p", "Enhanced Editor");
  Expect("type-table-plain-text");
  Keys({"Escape"});
  WaitGone("Association types");
  Then("M-a", "Associations by file Filter");
  Then("f", "Association filters");
  Expect("filter-table");
  Keys({"Escape"});
  WaitGone("Association filters");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
  EXPECT_EQ(Get("TALVERIN", "ASSOCPOS").size(), 16u);
}

// A dialog's place stored by the Qt renderer, in whose pixels the
// associations dialog is 538 x 227: in the terminal the dialog keeps its
// own size at that place, its texts whole, and is not squeezed into the 67
// columns those pixels make here.
TEST_F(Terminal, DialogPlacedByTheOtherRendererKeepsItsSize) {
  std::ofstream(dir + "/pos", std::ios::binary) << Position(40, 70, 538, 227);
  int code = -1;
  tvtest::RunProgram({"/bin/sh", "-c", "\"$0\" \"$1\" set TALVERIN ASSOCPOS < \"$2\"",
                      TALVERIN_PRF_EXE, profile, dir + "/pos"},
                     nullptr, true, &code);
  ASSERT_EQ(code, 0);
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Screen screen = tmux->Capture();
  for (const char* text : {"Associated with (first is default):", "Make default", "Plain Text"})
    EXPECT_TRUE(Contains(screen, text)) << text << " is cut:\n" << Join(screen);
  Keys({"Escape"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
}

// Associations, Check whole at 80 x 24: Go to at the dead association,
// Remove dead shown and then done; File, Restore puts the backup that save
// made back, so that the profile is the demo again.
TEST_F(Terminal, CheckThenRestore) {
  Start();
  Then("M-a", "Check...");
  Then("c", "Check associations");
  Expect("check-dialog");
  Keys({"Down"});
  Then("M-g", "Association types");
  Wait("Unknown object 3004D (see help)");
  Keys({"Escape"});
  WaitGone("Association types");
  Then("M-r", "Remove dead associations");
  Expect("remove-dead");
  Keys({"Enter"});
  Wait("No problems found");
  Expect("check-clean");
  Keys({"Escape"});
  WaitGone("Check associations");
  EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "REXX Program"), Handles({DEMO_HOBJ_SYSTEM_EDITOR}));
  Then("M-f", "Restore...");
  Then("r", "Restore a backup");
  Wait("bytes, original");
  Keys({"Down"});
  Then("M-r", "Put backup 1 of");
  Then("y", " is restored");
  Keys({"Enter"});
  WaitGone("is restored");
  Keys({"Escape"});
  WaitGone("Restore a backup");
  EXPECT_EQ(Quit(), 0);
  // The whole file went back, window positions too; the restore dialog's
  // own was stored after it.
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
  EXPECT_EQ(Get("TALVERIN", "RESTOREPOS").size(), 16u);
}

// A new type typed into the add dialog; a character the code page lacks is
// refused with a note, never replaced; OK saves the new, empty entry.
TEST_F(Terminal, AddType) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("M-a", "Add new type");
  Expect("add-type");
  tmux->Type("Java source");
  Wait("Java source");
  tmux->Type("€");
  Wait("\"€\" cannot be typed here: code page 850 has no such character");
  Keys({"Enter"});
  WaitGone("Add new type");
  Expect("type-added");
  Keys({"M-o"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "Java source"), std::string(1, '\0'));
  EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "Java source\x80"), "");
}

// Esc twice in one burst, as a quick hand or a paste sends it, closes two
// windows: the second Esc is not taken for Alt with the first, nor does it
// swallow an Alt+letter behind it.
TEST_F(Terminal, EscTwiceClosesTwoWindows) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("M-a", "Add new type");
  Keys({"Escape", "Escape"});
  WaitGone("Association types");
  EXPECT_FALSE(Contains(tmux->Capture(), "Add new type"));
  // Esc, then Alt+A (which the terminal sends as Esc and a): both.
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Keys({"Escape", "M-a"});
  WaitGone("Association types");
  Wait("Associations by file Type");
  Then("Escape", "F10: menu");
  EXPECT_EQ(Quit(), 0);
}

// An association added by picking a program object from the list (the Add
// button clicked with the mouse), and saved with OK.
TEST_F(Terminal, AddAssociationByObject) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("p", "C:\\OS2\\E.EXE");
  ClickOn("[ Add ]", 1);
  Wait("Add association for Plain Text");
  Expect("add-association");
  Keys({"Space", "Tab", "Tab", "w"});
  Wait("(•) Object");
  Keys({"M-o"});
  WaitGone("Add association for");
  Wait("Web Browser");
  Expect("association-added");
  Keys({"M-o"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "Plain Text"),
            Handles({DEMO_HOBJ_SYSTEM_EDITOR, 0x202A2, DEMO_HOBJ_E_EXE, DEMO_HOBJ_WEB_BROWSER}));
}

// The status row names what Enter does where the focus is: in a list with a
// selection the list's own choice, else the default button; after Make
// default the focus is in the list (not on Cancel); End and Enter in the
// add dialog's list add its last object.
TEST_F(Terminal, EnterWhereTheFocusIs) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("p", "C:\\OS2\\E.EXE");
  Wait("Enter: choose");
  Then("Tab", "Enter: OK");
  Then("Down", "Enter: choose");
  Keys({"Down", "M-m"});
  Wait("Enter: OK");
  ClickOn("[ Add ]", 1);
  Wait("Add association for Plain Text");
  Keys({"Tab", "Tab", "End"});
  Wait("Enter: choose");
  Keys({"Enter"});
  WaitGone("Add association for");
  Wait("Web Browser");
  Keys({"M-o"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "Plain Text"),
            Handles({0x202A2, DEMO_HOBJ_SYSTEM_EDITOR, DEMO_HOBJ_E_EXE, DEMO_HOBJ_WEB_BROWSER}));
}

// A user profile without association tables, at 80 x 24: the client
// area's lines that say so show whole, with the menu item each names, and
// no line of fixed text is cut.
TEST_F(Terminal, ClientAreaLinesOfATableMissingShowWhole) {
  int code = -1;
  tvtest::RunProgram({"/bin/sh", "-c", "echo end | \"$0\" \"$1\" load", TALVERIN_PRF_EXE, profile},
                     nullptr, true, &code);
  ASSERT_EQ(code, 0);
  Start();
  Wait("no filter table");
  Screen screen = tmux->Capture();
  for (const char* label : {"Types", "Filters", "Handles", "Drives", "Code page", "Problems"}) {
    auto [row, col] = Find(screen, std::string(label) + "  ");
    ASSERT_GE(row, 0) << label << "\n" << Join(screen);
    EXPECT_EQ(screen[size_t(row)].find("\u2026"), std::string::npos)
        << "the line " << label << " is cut:\n"
        << screen[size_t(row)];
  }
  EXPECT_EQ(Quit(), 0);
}

// An association added by typing a program's path.
TEST_F(Terminal, AddAssociationByPath) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("p", "C:\\OS2\\E.EXE");
  ClickOn("[ Add ]", 1);
  Wait("Add association for Plain Text");
  Keys({"Tab", "Space", "Tab"});
  tmux->Type("C:\\TOOLS\\ZIP.EXE");
  Wait("C:\\TOOLS\\ZIP.EXE");
  Keys({"M-o"});
  WaitGone("Add association for");
  Wait("C:\\TOOLS\\ZIP.EXE");
  Keys({"M-o"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  std::string value = Get("PMWP_ASSOC_TYPE", "Plain Text");
  std::string start = Handles({DEMO_HOBJ_SYSTEM_EDITOR, 0x202A2, DEMO_HOBJ_E_EXE});
  ASSERT_GT(value.size(), start.size());
  EXPECT_EQ(value.substr(0, start.size()), start);
  EXPECT_EQ(std::strtoul(value.c_str() + start.size(), nullptr, 10) >> 16, 3u);  // a file
}

// The save question after a type was deleted, with each answer.
struct Answer {
  const char* name;
  const char* key;    // the answer
  const char* again;  // when the answer keeps the dialog: the answer to the next question
  bool saved;
};

class SaveQuestion : public Terminal, public ::testing::WithParamInterface<Answer> {};

TEST_P(SaveQuestion, Answered) {
  const Answer& answer = GetParam();
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("h", "C:\\TOOLS\\HTMLVIEW.EXE");
  Then("M-d", "Delete type HTML?");
  Keys({"y"});
  WaitGone("C:\\TOOLS\\HTMLVIEW.EXE");
  Then("Escape", "Data has changed, Save changes ?");
  Expect("save-question");
  Keys({answer.key});
  if (answer.again) {
    WaitGone("Data has changed");
    Wait("Association types");
    Then("Escape", "Data has changed, Save changes ?");
    Keys({answer.again});
  }
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  if (answer.saved) {
    EXPECT_EQ(Get("PMWP_ASSOC_TYPE", "HTML"), "");
    EXPECT_NE(DumpWithout("TALVERIN"), before);
  } else {
    EXPECT_EQ(DumpWithout("TALVERIN"), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestion,
                         ::testing::Values(Answer{"yes_saves", "y", nullptr, true},
                                           Answer{"no_discards", "n", nullptr, false},
                                           Answer{"cancel_keeps_the_dialog", "c", "n", false},
                                           Answer{"enter_is_cancel", "Enter", "y", true},
                                           Answer{"esc_is_cancel", "Escape", "n", false}),
                         [](const ::testing::TestParamInfo<Answer>& p) { return p.param.name; });

// F1 on the list of types, a link followed with Tab and Enter, and back;
// the help window goes away with Esc and leaves the dialog as it was.
TEST_F(Terminal, HelpWithALinkAndBack) {
  Start();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("F1", "Talverin Help");
  Expect("help-types");
  Keys({"Tab", "Enter"});
  WaitGone("Types and filters");
  Expect("help-link");
  Then("M-Left", "Types and filters");
  Expect("help-back");
  Keys({"Escape"});
  WaitGone("Talverin Help");
  Keys({"Escape"});
  WaitGone("Association types");
  Then("M-h", "Using help");
  Then("u", "Talverin Help");
  Keys({"Escape"});
  WaitGone("Talverin Help");
  // F1 on a highlighted menu item: help on that item.
  Then("F10", "About...");
  Keys({"Right", "Right"});
  Wait("Help index");
  Then("F1", "Talverin Help");
  Wait("Help index");
  Keys({"Escape"});
  WaitGone("Talverin Help");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
}

// The main window moved with Alt+F7 and the arrows, then dragged by its
// title: pushed against the edge, it moves back at the first arrow the
// other way; where it is dropped it stays, and the next start finds it there.
TEST_F(Terminal, WindowMovedByKeysAndByItsTitle) {
  Start();
  auto corner = [&] { return Find(tmux->Capture(), "┌[≡]"); };
  auto [row0, col0] = corner();
  ASSERT_GT(col0, 2) << Join(tmux->Capture());
  Then("M-F7", "Arrows: move the window");
  Keys(std::vector<std::string>(col0 + 20, "Left"));
  Keys({"Right", "Right", "Enter"});
  WaitGone("Arrows: move the window");
  EXPECT_EQ(corner(), std::make_pair(row0, 2)) << Join(tmux->Capture());

  // Pressed on the title, let go five rows up and two columns right.
  auto at = [](int row, int col) {
    return std::to_string(col + 1) + ";" + std::to_string(row + 1);
  };
  tmux->Type("\033[<0;" + at(row0, 12) + "M");
  Wait("Let the button go where the window goes");
  tmux->Type("\033[<0;" + at(row0 - 5, 14) + "m");
  WaitGone("Let the button go");
  EXPECT_EQ(corner(), std::make_pair(row0 - 5, 4)) << Join(tmux->Capture());
  EXPECT_EQ(Quit(), 0);

  Start();
  EXPECT_EQ(corner(), std::make_pair(row0 - 5, 4)) << Join(tmux->Capture());
  EXPECT_EQ(Quit(), 0);
}

// A terminal too small for the dialog says so, and a resize shows it; a
// question it is too small to show takes no answer meanwhile.
TEST_F(Terminal, TooSmallUntilResized) {
  Start(30, 12);
  Then("M-a", "Associations by");
  Then("t", "make it larger");
  tmux->Resize(80, 24);
  Wait("Association types");
  // A question that cannot be seen takes no answer: the "y" typed blind
  // would have saved the deletion.
  Then("h", "C:\\TOOLS\\HTMLVIEW.EXE");
  Then("M-d", "Delete type HTML?");
  Keys({"y"});
  WaitGone("C:\\TOOLS\\HTMLVIEW.EXE");
  Then("Escape", "Data has changed, Save changes ?");
  tmux->Resize(30, 12);
  Wait("make it larger");
  Keys({"y"});
  tmux->Resize(80, 24);
  Wait("Data has changed, Save changes ?");
  Keys({"n"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
}

// The same keys in each terminal type and locale: function keys, Alt,
// arrows; box drawing in UTF-8, plain ASCII in the C locale.
struct Kind {
  const char* name;
  const char* term;
  const char* locale;
  bool ascii;
};

class TerminalKinds : public Terminal, public ::testing::WithParamInterface<Kind> {};

TEST_P(TerminalKinds, KeysAndCharacters) {
  const Kind& kind = GetParam();
  Start(80, 24, kind.term, kind.locale);
  Then("F10", "About...");
  Keys({"Escape"});
  WaitGone("About...");
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  Then("End", "REXX Program");
  Then("F1", "Talverin Help");
  Keys({"Escape"});
  WaitGone("Talverin Help");
  Screen screen = tmux->Capture();
  bool ascii = true;
  for (const std::string& line : screen)
    for (char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  EXPECT_EQ(ascii, kind.ascii) << Join(screen);
  Keys({"Escape"});
  WaitGone("Association types");
  EXPECT_EQ(Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalKinds,
                         ::testing::Values(Kind{"xterm_256color", "xterm-256color", "C.UTF-8",
                                                false},
                                           Kind{"linux", "linux", "C.UTF-8", false},
                                           Kind{"screen", "screen", "C.UTF-8", false},
                                           Kind{"vt100_c_locale", "vt100", "C", true}),
                         [](const ::testing::TestParamInfo<Kind>& p) { return p.param.name; });

// ---- giving the terminal back

// How the program ends, and what is expected after.
struct Ending {
  const char* name;
  const char* key;  // a key sent, or null
  int signal;       // a signal sent, or 0
  int status;       // the exit status (128 + the signal for one that ends it)
  bool stored;      // the main window's place stored
};

class GivenBack : public Terminal, public ::testing::WithParamInterface<Ending> {
 protected:
  void StartWrapped() {
    tmux = std::make_unique<Tmux>(dir, 80, 24);
    std::vector<std::string> argv = Session("xterm-256color", "C.UTF-8");
    argv.insert(argv.end(), {"bash", TALVERIN_SOURCE_DIR "/tests/text/wrap.sh", TALVERIN_EXE});
    ASSERT_TRUE(tmux->Start(argv));
    Wait("F10: menu");
  }
  pid_t Pid() { return pid_t(std::stol("0" + ReadFile(dir + "/pid"))); }
  // The terminal as it was: the shell's screen with both lines, the modes
  // curses set all off again, and the same settings.
  void ExpectGivenBack() {
    Wait("after the program");
    Screen screen = tmux->Capture();
    EXPECT_TRUE(Contains(screen, "before the program")) << Join(screen);
    EXPECT_EQ(tmux->Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} "
                           "#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"
                           "#{mouse_sgr_flag}"),
              "0 1 0 0 0000");
    EXPECT_EQ(ReadFile(dir + "/before"), ReadFile(dir + "/after"));
  }
};

TEST_P(GivenBack, ExactlyAsItWas) {
  const Ending& e = GetParam();
  StartWrapped();
  if (e.key) Keys({e.key});
  if (e.key && std::string(e.key) == "M-f") {
    Wait("About...");
    Keys({"q"});
  }
  if (e.signal) {
    ASSERT_EQ(kill(Pid(), e.signal), 0);
  }
  ExpectGivenBack();
  int status = std::stoi("0" + ReadFile(dir + "/status"));
#if TALVERIN_SANITIZED
  if (e.signal == SIGSEGV && status == 1) status = 128 + SIGSEGV;  // reported by the sanitizer
#endif
  EXPECT_EQ(status, e.status) << ReadFile(dir + "/err");
  EXPECT_EQ(Get("TALVERIN", "MAINPOS") == Position(100, 90, kMainCx, kMainCy), e.stored);
}

INSTANTIATE_TEST_SUITE_P(Endings, GivenBack,
                         ::testing::Values(Ending{"quit", "M-f", 0, 0, true},
                                           Ending{"sigterm_as_close", nullptr, SIGTERM, 0, true},
                                           Ending{"ctrl_c_as_close", "C-c", 0, 0, true},
                                           Ending{"sighup", nullptr, SIGHUP, 0, true},
                                           Ending{"crash", nullptr, SIGSEGV, 128 + SIGSEGV, false}),
                         [](const ::testing::TestParamInfo<Ending>& p) { return p.param.name; });

// SIGTERM while a dialog is open cannot close the program: the status row
// says so; a second one ends it at once, and the terminal is given back.
TEST_F(GivenBack, SecondSignalEndsAtOnce) {
  StartWrapped();
  Then("M-a", "Associations by file Type");
  Then("t", "Association types");
  ASSERT_EQ(kill(Pid(), SIGTERM), 0);
  Wait("signal again to end at once");
  ASSERT_EQ(kill(Pid(), SIGTERM), 0);
  ExpectGivenBack();
  EXPECT_EQ(std::stoi("0" + ReadFile(dir + "/status")), 128 + SIGTERM);
  EXPECT_EQ(DumpWithout("TALVERIN"), before);
  EXPECT_NE(ReadFile(dir + "/err").find("signal again to end at once"), std::string::npos);
}

// ^Z in a shell with job control: the shell's screen while the program is
// stopped, the windows again after fg, and the terminal as it was at the end.
TEST_F(GivenBack, StoppedAndContinued) {
  tmux = std::make_unique<Tmux>(dir, 80, 24);
  std::vector<std::string> argv = Session("xterm-256color", "C.UTF-8");
  argv.insert(argv.end(), {"PS1=$ ", "bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(tmux->Start(argv));
  Wait("$");
  tmux->Type("stty -g >\"$OUT/before\"; echo shell line; \"" TALVERIN_EXE "\" 2>\"$OUT/err\"");
  Keys({"Enter"});
  Wait("F10: menu");
  Then("C-z", "Stopped");
  EXPECT_TRUE(Contains(tmux->Capture(), "shell line"));
  EXPECT_EQ(tmux->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag}#{mouse_sgr_flag}"),
            "0 1 00");
  tmux->Type("fg");
  Keys({"Enter"});
  Wait("F10: menu");
  EXPECT_EQ(tmux->Format("#{alternate_on} #{mouse_sgr_flag}"), "1 1");
  Then("M-f", "About...");
  Keys({"q"});
  WaitFormat("#{alternate_on}", "0");
  tmux->Type("stty -g >\"$OUT/after\"; cmp \"$OUT/before\" \"$OUT/after\" && echo same-$((2+3))");
  Keys({"Enter"});
  Wait("same-5");
  EXPECT_EQ(tmux->Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{mouse_any_flag}"),
            "0 1 0 0");
  EXPECT_EQ(Get("TALVERIN", "MAINPOS"), Position(100, 90, kMainCx, kMainCy));
}

}  // namespace
