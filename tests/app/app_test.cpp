// Start-up and the main window with a scripted user: the default and the
// remembered place, the ends that store it, the About box, the commands
// and the exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/options.h"
#include "msg/globals.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "platform/script/scriptdriver.h"
#include "platform/win/winstate.h"
#include "platform/wps/drives.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/emptyprofile.h"
#include "tests/support/sandbox.h"

namespace {

// A fresh, empty profile pair in a temporary folder for each test.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.UseProfiles());
    dir_.UseHomeFolders("", "state");
    setenv("HELP", TALVERIN_BINARY_DIR "/app", 1);
    RegisterProgramResources();
    PlatClearLastError();
  }
  void TearDown() override {
    WinSetDriver(nullptr);
    AppTestSetRegisterClass(nullptr);
    AppTestSetCreateStdWindow(nullptr);
    RegisterProgramResources();
    PrfTestReset();
  }

  // Runs the program entry on the script; false with the failure when the
  // script did not run whole.
  bool Run(ScriptDriver& driver, const std::string& script, int* code) {
    std::string error;
    EXPECT_TRUE(driver.Parse(script, &error)) << error;
    WinSetDriver(&driver);
    *code = TalverinMain();
    bool whole = driver.Finish();
    WinSetDriver(nullptr);
    EXPECT_TRUE(whole) << driver.FailureText();
    return whole;
  }
  bool Run(const std::string& script, int* code) {
    ScriptDriver driver;
    return Run(driver, script, code);
  }

  std::vector<LONG> StoredPos() {
    PrfTestReset();
    BYTE value[16];
    ULONG cb = sizeof value;
    if (!PrfQueryProfileData(HINI_USERPROFILE, "TALVERIN", "MAINPOS", value, &cb) || cb != 16)
      return {};
    std::vector<LONG> pos;
    for (int i = 0; i < 4; i++)
      pos.push_back(LONG(ULONG(value[4 * i]) | ULONG(value[4 * i + 1]) << 8 |
                         ULONG(value[4 * i + 2]) << 16 | ULONG(value[4 * i + 3]) << 24));
    return pos;
  }

  tvtest::Sandbox dir_;
};

// The main frame's size: what shows the client's lines in the script
// driver's font (8 x 16 pixels), 76 characters by 13 lines.
constexpr LONG kCx = 608, kCy = 208;

// Records the main frame's place the first time the program waits.
class PlaceRecorder : public ScriptDriver {
 public:
  bool WaitForInput() override {
    if (place.empty())
      for (HWND top : WinStateTopLevel())
        if (const WINREC* rec = WinStateFind(top); rec && rec->id == ID_MAINWND && rec->visible)
          place = {rec->x, rec->y, rec->cx, rec->cy};
    return ScriptDriver::WaitForInput();
  }
  std::vector<LONG> place;
};

TEST_F(AppTest, EveryEndStoresThePlace) {
  // "~Quit", and Close (the system menu and the task list close alike).
  for (const char* end : {"menu 11", "close"}) {
    PlaceRecorder driver;
    int code = -1;
    ASSERT_TRUE(Run(
        driver,
        std::string("expect active 10\nexpect title \"Talverin\"\nexpect nomsgbox\n") + end + "\n",
        &code))
        << end;
    EXPECT_EQ(code, 0) << end;
    EXPECT_EQ(driver.place, (std::vector<LONG>{100, 90, kCx, kCy})) << end;
    EXPECT_EQ(StoredPos(), (std::vector<LONG>{100, 90, kCx, kCy})) << end;
    std::filesystem::remove(dir_.file("OS2.INI"));
    MakeEmptyProfile(dir_.file("OS2.INI"));
    PrfTestReset();
  }
}

TEST_F(AppTest, TheNextStartShowsTheWindowWhereItWasLeft) {
  int code = -1;
  ASSERT_TRUE(Run("move 250 120\nminimize\nrestore\nmenu 11\n", &code));
  EXPECT_EQ(StoredPos(), (std::vector<LONG>{250, 120, kCx, kCy}));  // the size never changes

  PlaceRecorder again;
  ASSERT_TRUE(Run(again, "close\n", &code));
  EXPECT_EQ(again.place, (std::vector<LONG>{250, 120, kCx, kCy}));
  EXPECT_EQ(StoredPos(), (std::vector<LONG>{250, 120, kCx, kCy}));
}

// A mistyped USER_INI or SYSTEM_INI: the program says so once, at start-up,
// naming the file and the setting; later reads of that profile say nothing
// more, and quitting (which stores the window's place) creates nothing.
TEST_F(AppTest, ProfileNamedBySettingThatDoesNotExistIsReportedOnceAndNotCreated) {
  const struct {
    const char* setting;
    std::string path, good;
    const char* actions;
  } cases[] = {
      {"USER_INI", dir_.file("OS2/OS2.INI"), dir_.file("OS2.INI"), "menu 13\nmenu 14\nmenu 11\n"},
      {"SYSTEM_INI", dir_.file("OS2SYS.IN"), dir_.file("OS2SYS.INI"),
       "menu 13\nselect 201 \"Plain Text\"\n"
       "expect items 202 \"Unknown object 30001 (see help)\"\nclick 2\nmenu 11\n"},
  };
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text", "196609", 7));
  for (const auto& c : cases) {
    setenv(c.setting, c.path.c_str(), 1);
    PrfTestReset();
    // The script's \\n is the line feed between the text and the store's words.
    const std::string box =
        "expect msgbox \"CheckProfile\" \"Error while retrieving profile data!\\n" + c.path +
        ": no such file (named by " + c.setting + ")\" style 48\n";
    ScriptDriver driver;
    int code = -1;
    ASSERT_TRUE(Run(driver, box + "answer OK\n" + c.actions, &code)) << c.setting;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << c.setting;
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.setting;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OS2"))) << c.setting;
    setenv(c.setting, c.good.c_str(), 1);
  }
  PrfTestReset();
}

// The start-up check names the file as the client area does: a host's path
// (UTF-8, as Linux names files) in the code page that the windows show.
TEST_F(AppTest, StartUpCheckNamesTheFileInTheCodePage) {
  tvtest::ScopedEnv codepage("TALVERIN_CODEPAGE", "850");
  tvtest::ScopedEnv user("USER_INI", dir_.file("D\xC3\xBCr/OS2.INI"));  // Dür
  PrfTestReset();
  int code = -1;
  const std::string shown = dir_.file("D\x81r/OS2.INI");  // and in 850
  ASSERT_TRUE(Run("expect msgbox \"CheckProfile\" \"Error while retrieving profile data!\\n" +
                      shown + ": no such file (named by USER_INI)\"\nanswer OK\nmenu 11\n",
                  &code));
  PrfTestReset();
}

// The client area says which profiles are open and what they hold, so that
// a menu item that opens nothing has its reason in view; it is read again
// when a dialog closes.
TEST_F(AppTest, ClientAreaSaysWhatTheProfilesHold) {
  tvtest::ScopedEnv home("HOME", dir_.path());  // the profiles' paths read ~/...
  tvtest::ScopedEnv drives("TALVERIN_DRIVES", "");
  int code = -1;
  // The empty pair: no tables, no handles block, no drive mapped.
  ASSERT_TRUE(
      Run("expect text 20 \"User profile\"\n"
          "expect text 21 \"~/OS2.INI\"\n"
          "expect text 23 \"~/OS2SYS.INI\"\n"
          "expect text 25 \"no type table: Associations by file Type does nothing\"\n"
          "expect text 27 \"no filter table: Associations by file Filter does nothing\"\n"
          "expect text 29 \"no handles table: files show as Unknown object\"\n"
          "expect text 31 \"none mapped, so no OS/2 path names a file\"\n"
          "menu 13\nmenu 14\nexpect active 10\nmenu 11\n",
          &code));

  // Tables, a handles block and a drive map; a type added in the dialog is
  // counted once it closes.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text", "", 1));
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Bitmap", "", 1));
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.TXT", "", 1));
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", "x", 1));
  std::filesystem::create_directory(dir_.file("drive_c"));
  std::ofstream(dir_.file("drives.map")) << "C=drive_c\n";
  ASSERT_TRUE(
      Run("expect text 25 \"2 types in PMWP_ASSOC_TYPE\"\n"
          "expect text 27 \"1 filter in PMWP_ASSOC_FILTER\"\n"
          "expect text 29 \"PM_Workplace:Handles in the system profile\"\n"
          "expect text 31 \"C: ~/drive_c (drives.map)\"\n"
          "menu 13\nclick 208\ntype 301 \"HTML\"\nkey ENTER\nclick 1\n"
          "expect text 25 \"3 types in PMWP_ASSOC_TYPE\"\nmenu 11\n",
          &code));

  // A profile that cannot be written back as it was (KR2.INI with its one
  // application name given a second name length), and one that is missing.
  ASSERT_TRUE(dir_.PlaceIni("KR2.INI"));
  std::fstream kr2(dir_.file("KR2.INI"), std::ios::in | std::ios::out | std::ios::binary);
  kr2.seekp(0x22);
  kr2.put(9);
  kr2.close();
  tvtest::ScopedEnv user("USER_INI", dir_.file("KR2.INI"));
  tvtest::ScopedEnv system("SYSTEM_INI", dir_.file("NONE.INI"));
  PrfTestReset();
  ASSERT_TRUE(Run("expect msgbox \"CheckProfile\" \"Error while retrieving profile data!\\n" +
                      dir_.file("NONE.INI") +
                      ": no such file (named by SYSTEM_INI)\"\n"
                      "answer OK\n"
                      "expect text 21 \"~/KR2.INI, read-only\"\n"
                      "expect text 23 \"~/NONE.INI: no such file (named by SYSTEM_INI)\"\n"
                      "menu 11\n",
                  &code));
  PrfTestReset();
}

// A profile that cannot be read holds what it holds all the same: the
// lines of its tables and handles say that they are not known, not that
// they are missing (a user told "no type table" might start a new one).
TEST_F(AppTest, ClientAreaDoesNotTakeAProfileThatCannotBeReadForAnEmptyOne) {
  for (const char* name : {"OS2.INI", "OS2SYS.INI"}) {
    std::ofstream(dir_.file(name), std::ios::trunc) << "not a profile";
  }
  PrfTestReset();
  int code = -1;
  ASSERT_TRUE(
      Run("answer OK\nanswer OK\n"
          "expect text 25 \"not known, as the user profile cannot be read\"\n"
          "expect text 27 \"not known, as the user profile cannot be read\"\n"
          "expect text 29 \"not known, as the system profile cannot be read\"\n"
          "menu 11\n",
          &code));
  PrfTestReset();
}

// talverin's command line, parsed as its main parses it: the exit code, or
// -1 to go on.
int ParseTalverinLine(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::vector<std::string> operands;
  return AppParseCommandLine(kTalverinCommandLine, int(argv.size()), argv.data(), &operands);
}

// --root given twice: the last one is taken whole, its profiles and its
// drive C: alike, never the profiles of one installation with the drive of
// the other.
TEST_F(AppTest, RootGivenTwiceTakesTheLastWhole) {
  for (const char* root : {"first", "second"}) {
    std::filesystem::create_directories(dir_.file(std::string(root) + "/OS2"));
    ASSERT_TRUE(MakeEmptyProfile(dir_.file(std::string(root) + "/OS2/OS2.INI")));
    ASSERT_TRUE(MakeEmptyProfile(dir_.file(std::string(root) + "/OS2/OS2SYS.INI")));
  }
  tvtest::ScopedEnv user("USER_INI", dir_.file("OS2.INI"));
  tvtest::ScopedEnv system("SYSTEM_INI", dir_.file("OS2SYS.INI"));
  tvtest::ScopedEnv drives("TALVERIN_DRIVES", "");
  PrfTestReset();
  ASSERT_EQ(
      ParseTalverinLine({"talverin", "--root", dir_.file("first"), "--root", dir_.file("second")}),
      -1);
  const std::string second = std::filesystem::canonical(dir_.file("second")).string();
  EXPECT_STREQ(std::getenv("USER_INI"), (second + "/OS2/OS2.INI").c_str());
  EXPECT_STREQ(std::getenv("SYSTEM_INI"), (second + "/OS2/OS2SYS.INI").c_str());
  EXPECT_EQ(WpsDriveFolder('C'), second) << "drive C: of one installation, profiles of another";
  // The map is --root's, not a TALVERIN_DRIVES the user never set.
  tvtest::ScopedEnv home("HOME", "/nonexistent");
  PrfTestReset();
  int code = -1;
  ASSERT_TRUE(Run("expect text 31 \"C: " + second + " (--root)\"\nmenu 11\n", &code));
  PrfTestReset();
}

// Where the Drives line says the map comes from after --root: the user's
// own variable or the installation's drives.map when they map C:
// themselves, else --root, also in the Qt program, which takes the same
// --root again with the variable the first program set.
TEST_F(AppTest, RootSaysWhereItsDriveMapComesFrom) {
  std::filesystem::create_directories(dir_.file("inst/OS2"));
  std::filesystem::create_directories(dir_.file("elsewhere"));
  ASSERT_TRUE(MakeEmptyProfile(dir_.file("inst/OS2/OS2.INI")));
  ASSERT_TRUE(MakeEmptyProfile(dir_.file("inst/OS2/OS2SYS.INI")));
  const std::string inst = std::filesystem::canonical(dir_.file("inst")).string();
  const std::string other = std::filesystem::canonical(dir_.file("elsewhere")).string();
  struct {
    std::string variable, mapFile;
    int parses;
    std::string line;
  } cases[] = {
      {"C=" + other, "", 1, "C: " + other + " (TALVERIN_DRIVES)"},
      {"", "C=" + other + "\n", 1, "C: " + other + " (drives.map)"},
      {"D=" + other, "", 1, "C: " + inst + ", D: " + other + " (--root)"},
      {"", "", 2, "C: " + inst + " (--root)"},
  };
  tvtest::ScopedEnv home("HOME", "/nonexistent");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    tvtest::ScopedEnv user("USER_INI", dir_.file("OS2.INI"));
    tvtest::ScopedEnv system("SYSTEM_INI", dir_.file("OS2SYS.INI"));
    tvtest::ScopedEnv drives("TALVERIN_DRIVES", c.variable);
    std::filesystem::remove(dir_.file("inst/OS2/drives.map"));
    if (!c.mapFile.empty()) std::ofstream(dir_.file("inst/OS2/drives.map")) << c.mapFile;
    for (int i = 0; i < c.parses; i++)
      ASSERT_EQ(ParseTalverinLine({"talverin", "--root", dir_.file("inst")}), -1);
    PrfTestReset();
    int code = -1;
    EXPECT_TRUE(Run("expect text 31 \"" + c.line + "\"\nmenu 11\n", &code));
    PrfTestReset();
  }
}

// What --root refuses is said on a terminal, and may name a folder from the
// disk's own drives.map, which holds whatever the disk's maker put there:
// its control characters are shown as '?', as talverin-assoc shows them.
TEST_F(AppTest, RootRefusedSaysNoControlCharacterOfTheDisk) {
  std::filesystem::create_directories(dir_.file("disk/OS2"));
  ASSERT_TRUE(MakeEmptyProfile(dir_.file("disk/OS2/OS2.INI")));
  ASSERT_TRUE(MakeEmptyProfile(dir_.file("disk/OS2/OS2SYS.INI")));
  std::ofstream(dir_.file("disk/OS2/drives.map")) << "D=/x\x1B]2;PWNED\x07;y\n";
  tvtest::ScopedEnv user("USER_INI", dir_.file("OS2.INI"));
  tvtest::ScopedEnv system("SYSTEM_INI", dir_.file("OS2SYS.INI"));
  tvtest::ScopedEnv drives("TALVERIN_DRIVES", "");
  PrfTestReset();
  testing::internal::CaptureStderr();
  int code = ParseTalverinLine({"talverin", "--root", dir_.file("disk")});
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_NE(said.find("the folder /x?]2;PWNED?;y holds a ;"), std::string::npos) << said;
  PrfTestReset();
}

TEST_F(AppTest, AboutBoxFromBothItems) {
  int code = -1;
  ScriptDriver driver;
  ASSERT_TRUE(Run(driver,
                  "menu 12\n"
                  "expect active 100\n"
                  "expect title \"About Talverin\"\n"
                  "expect text 101 \"Talverin 1.2\"\n"
                  "expect text 104 \"April 1993\"\n"
                  "expect text 102 \"The Talverin developers\"\n"
                  "expect text 103 \"#1\"\n"
                  "expect focus 1\n"
                  "click 1\n"
                  "expect active 10\n"
                  "menu 19\n"
                  "expect active 100\n"
                  "key ESC\n"
                  "expect active 10\n"
                  "menu 19\n"
                  "key ENTER\n"
                  "expect active 10\n"
                  "menu 11\n",
                  &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(AppTest, AboutBoxThatCannotRunIsReported) {
  // The program's resources without the About box's template.
  RESDIR dir{};
  dir.menus = ResFindMenu(NULLHANDLE, ID_MAINWND);
  dir.cMenus = 1;
  dir.icons = g_resIcons;
  dir.cIcons = g_cResIcons;
  dir.helpTables = &g_resHelpTable;
  dir.cHelpTables = 1;
  dir.helpSubtables = g_resHelpSubtables;
  dir.cHelpSubtables = g_cResHelpSubtables;
  ResRegister(NULLHANDLE, &dir);
  ScriptDriver driver;
  int code = -1;
  ASSERT_TRUE(Run(driver, "menu 12\nanswer OK\nexpect active 10\nmenu 11\n", &code));
  EXPECT_EQ(code, 0);
  std::vector<std::string> boxes;
  for (const ScriptMsgBox& box : driver.MessageBoxes())
    if (box.caption == "ERROR") boxes.push_back(box.text.substr(0, 18));
  EXPECT_EQ(boxes, std::vector<std::string>{"Error on WinDlgBox"});
}

// A help instance stand-in that records the messages it is sent.
std::vector<ULONG> g_helpMessages;
MRESULT HelpRecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg < HM_MSG_BASE || msg >= HM_MSG_BASE + 0x20) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  g_helpMessages.push_back(msg);
  return MRFROMLONG(0x1234);  // what the Help Manager answers is not used
}

TEST_F(AppTest, HelpCommandsForwardOnlyWithHelpAndAnswerTrue) {
  ScriptDriver driver;
  WinSetDriver(&driver);
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_TRUE(WinRegisterClass(hab, "HelpRecorder", HelpRecorderProc, 0, 0));
  HWND recorder = WinCreateWindow(HWND_DESKTOP, "HelpRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1,
                                  nullptr, nullptr);
  ASSERT_NE(recorder, 0u) << PlatQueryLastError().detail1 << ": " << PlatQueryLastError().detail2;

  const struct {
    USHORT id;
    ULONG msg;
  } kCommands[] = {{IDM_HELP_INDEX, HM_HELP_INDEX},
                   {IDM_HELP_GENERAL, HM_EXT_HELP},
                   {IDM_HELP_KEYS, HM_KEYS_HELP},
                   {IDM_HELP_USING, HM_DISPLAY_HELP}};
  for (ULONG available : {0u, 1u}) {
    fHelpAvailable = available;
    hwndHelpInstance = recorder;
    for (const auto& c : kCommands) {
      g_helpMessages.clear();
      MRESULT r =
          MainWndProc(recorder, WM_COMMAND, MPFROMSHORT(c.id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
      EXPECT_EQ(LONGFROMMR(r), 1u) << c.id;
      EXPECT_EQ(g_helpMessages, available ? std::vector<ULONG>{c.msg} : std::vector<ULONG>{})
          << c.id;
    }
  }
  EXPECT_EQ(LONGFROMMR(MainWndProc(recorder, HM_QUERY_KEYS_HELP, 0, 0)), 4119u);
  EXPECT_EQ(LONGFROMMR(MainWndProc(recorder, WM_ERASEBACKGROUND, 0, 0)), 1u);
  EXPECT_EQ(LONGFROMMR(MainWndProc(recorder, WM_CREATE, 0, 0)), 0u);
  fHelpAvailable = 0;
  hwndHelpInstance = 0;
  WinDestroyWindow(recorder);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  hab = 0;
  hmq = 0;
}

// Sends a command that the menu does not hold to the running main window:
// it goes to default processing, which does nothing (no box, no dialog, the
// program runs on).
class UnknownCommand : public ScriptDriver {
 public:
  bool WaitForInput() override {
    if (!sent) {
      sent = true;
      HWND frame = WinStateActive();
      HWND client = WinStateFrameClient(frame);
      result = LONGFROMMR(
          WinSendMsg(client, WM_COMMAND, MPFROMSHORT(99), MPFROM2SHORT(CMDSRC_MENU, FALSE)));
      expected = LONGFROMMR(
          WinDefWindowProc(client, WM_COMMAND, MPFROMSHORT(99), MPFROM2SHORT(CMDSRC_MENU, FALSE)));
      activeAfter = WinStateActive() == frame;
    }
    return ScriptDriver::WaitForInput();
  }
  bool sent = false, activeAfter = false;
  ULONG result = 0xDEAD, expected = 0xBEEF;
};

TEST_F(AppTest, CommandTheMenuLacksGoesToDefaultProcessing) {
  UnknownCommand driver;
  int code = -1;
  ASSERT_TRUE(Run(driver, "expect nomsgbox\nexpect active 10\nmenu 11\n", &code));
  EXPECT_TRUE(driver.sent);
  EXPECT_EQ(driver.result, driver.expected);
  EXPECT_TRUE(driver.activeAfter);
  EXPECT_TRUE(driver.MessageBoxes().empty());
  EXPECT_EQ(code, 0);
}

class NoDisplay : public ScriptDriver {
 public:
  bool Open() override { return false; }
};

TEST_F(AppTest, NoWindowSystemEndsWithOne) {
  WinSetDriver(nullptr);
  EXPECT_EQ(TalverinMain(), 1);
  NoDisplay driver;
  WinSetDriver(&driver);
  EXPECT_EQ(TalverinMain(), 1);
  EXPECT_TRUE(driver.MessageBoxes().empty());  // no message
  EXPECT_TRUE(StoredPos().empty());
}

BOOL FailRegisterClass(HAB, PCSZ, PFNWP, ULONG, ULONG) {
  PlatSetLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "WinRegisterClass",
                   "refused by the test");
  return FALSE;
}

// Prints every message box so that the dying child shows what it said.
class LoudScript : public ScriptDriver {
 public:
  ULONG MessageBox(HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) override {
    std::fprintf(stderr, "[%s] [%s]\n", caption, text);
    return ScriptDriver::MessageBox(owner, text, caption, id, style);
  }
};

TEST_F(AppTest, FailedClassRegistrationEndsAtOnceWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start, sandbox and all, and
  // ends past every clean-up: its sandbox is made inside this one.
  tvtest::ScopedEnv tmpdir("TMPDIR", dir_.path());
  EXPECT_EXIT(
      {
        LoudScript driver;
        driver.Parse("answer OK\n", nullptr);
        WinSetDriver(&driver);
        AppTestSetRegisterClass(FailRegisterClass);
        TalverinMain();
        std::exit(7);  // not reached: the program ends inside
      },
      ::testing::ExitedWithCode(1),
      "\\[ORVELUND\\] \\[Fout bij WinRegisterClass !\nWinRegisterClass\nrefused by the test");
  EXPECT_TRUE(StoredPos().empty());
}

HWND FailCreateStdWindow(HWND, ULONG, PULONG, PCSZ, PCSZ, ULONG, HMODULE, ULONG, PHWND) {
  PlatSetLastError(SEVERITY_ERROR, PMERR_RESOURCE_NOT_FOUND, "WinCreateStdWindow",
                   "refused by the test");
  return 0;
}

TEST_F(AppTest, FailedFrameCreationIsReportedAndEndsWithZero) {
  AppTestSetCreateStdWindow(FailCreateStdWindow);
  ScriptDriver driver;
  int code = -1;
  ASSERT_TRUE(Run(driver, "answer OK\n", &code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].caption, "ERROR");
  EXPECT_EQ(
      driver.MessageBoxes()[0].text.rfind("Error in WinCreateStdWindow\nWinCreateStdWindow\n", 0),
      0u)
      << driver.MessageBoxes()[0].text;
  EXPECT_TRUE(StoredPos().empty());  // no loop, no position stored
}

}  // namespace
