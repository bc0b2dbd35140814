// The script driver: its language, the checks of each action against the
// active window, message boxes, running out of script, and a whole story
// from a plain-text file against a small test program.
#include <fstream>

#include "tests/win/wintest.h"

namespace {

// The two procedures leave their outcome in these globals, where the tests read it after Run
// returns. SetUp resets them, since they outlive each test.
std::string g_chosen;
ULONG g_dlgResult, g_answer;

// The dialog ends through WinDefDlgProc, which dismisses it with the command's id as the result.
// Breaking out of the switch on DID_OK therefore closes it with DID_OK, while returning early
// keeps it open.
MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      // The list sorts as it inserts, so the order is Bitmap, Icon, Plain Text whatever the order
      // here. Positions such as #0 in scripts count in that sorted order.
      for (const char* t : {"Plain Text", "Bitmap", "Icon"})
        WinSendDlgItemMsg(hwnd, IDL_TEST, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING),
                          MPFROMP(t));
      WinSendDlgItemMsg(hwnd, IDE_TEST, EM_SETTEXTLIMIT, MPFROMSHORT(10), MPVOID);
      break;
    case WM_CONTROL:
      // The template creates the Delete button disabled and only a selection enables it. The
      // scripts that expect control 204 to be disabled rely on nothing being selected at the
      // start.
      if (SHORT1FROMMP(mp1) == IDL_TEST && SHORT2FROMMP(mp1) == LN_SELECT)
        WinEnableWindow(WinWindowFromID(hwnd, IDB_TESTDEL), TRUE);
      break;
    case WM_CLOSE:
      // Closing is turned into a posted cancel command, so it takes the same way out as the Cancel
      // button and yields DID_CANCEL.
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
      return MRFROMLONG(TRUE);
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        LONG sel = (LONG)LONGFROMMR(
            WinSendDlgItemMsg(hwnd, IDL_TEST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
        if (sel == LIT_NONE) {
          WinMessageBox(HWND_DESKTOP, hwnd, "Nothing selected", "ERROR", 0, MB_OK | MB_ICONHAND);
          // Returning here keeps WM_COMMAND from WinDefDlgProc, so the dialog survives the error
          // box and the script can select an item and press OK again.
          return 0;
        }
        char buf[50];
        WinSendDlgItemMsg(hwnd, IDL_TEST, LM_QUERYITEMTEXT, MPFROM2SHORT(sel, sizeof buf),
                          MPFROMP(buf));
        g_chosen = buf;
      }
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT TestMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    switch (SHORT1FROMMP(mp1)) {
      case IDM_TESTQUIT:
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
      case IDM_TESTDIALOG:
        // WinDlgBox runs its own message loop inside this handler. The result is stored only once
        // the dialog is dismissed, and Run's loop waits until then.
        g_dlgResult = WinDlgBox(HWND_DESKTOP, hwnd, TestDlgProc, HMOD_TEST, IDD_TEST, nullptr);
        return 0;
      case IDM_TESTASK:
        g_answer =
            WinMessageBox(HWND_DESKTOP, hwnd, "Really quit?", "", 0, MB_YESNO | MB_ICONQUESTION);
        // Any answer but Yes leaves the program running. MBID_ERROR, which comes back when the
        // script has run out, therefore posts no WM_QUIT.
        if (g_answer == MBID_YES) WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Reports the panel as 5000 plus the item: F1 with item 0 gives 5000, the number the help row of
// the failure table expects.
BOOL NotingHelpHook(HWND hwnd, ULONG idItem, ULONG kind) {
  ScriptNoteHelpPanel(5000 + idItem);
  return TRUE;
}

class ScriptTest : public WinTest {
 protected:
  void SetUp() override {
    // The base must go first: it installs its own recording help hook, which the next line
    // replaces.
    WinTest::SetUp();
    WinSetHelpHook(NotingHelpHook);
    g_chosen.clear();
    g_dlgResult = g_answer = 0;
  }
  // The small test program: a main window with a menu, run until WM_QUIT
  // or until the input ends. Returns the number of messages dispatched.
  int Run() {
    // The failure table calls Run once per row within one test, so registering the same class
    // again has to succeed.
    EXPECT_TRUE(WinRegisterClass(hab, "TestMain", TestMainProc, 0, 4));
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU;
    HWND client;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TestMain", "Main", 0, HMOD_TEST,
                                    ID_TESTMAIN, &client);
    EXPECT_NE(frame, 0u);
    // The driver checks its actions against the active window, so the frame has to be shown and
    // activated before the first message is fetched.
    WinSetWindowPos(frame, HWND_TOP, 100, 90, 300, 100,
                    SWP_SHOW | SWP_ACTIVATE | SWP_MOVE | SWP_SIZE);
    QMSG q;
    int n = 0;
    while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q), n++;
    // Without this the next Run in the same test would start with the old main window still there.
    WinDestroyWindow(frame);
    return n;
  }
  // Looks for a part of the text only, so a caller can leave out the line prefix or give the whole
  // message.
  void ExpectFailure(const std::string& part) {
    EXPECT_TRUE(driver.Failed());
    EXPECT_NE(driver.FailureText().find(part), std::string::npos) << driver.FailureText();
  }
};

TEST_F(ScriptTest, PlainTextStoryRunsEndToEnd) {
  std::string error;
  ASSERT_TRUE(driver.LoadFile(TALVERIN_SOURCE_DIR "/tests/win/scripts/story.txt", &error)) << error;
  Run();
  EXPECT_TRUE(driver.Finish()) << driver.FailureText();
  EXPECT_EQ(g_dlgResult, (ULONG)DID_OK);
  EXPECT_EQ(g_chosen, "Plain Text");
  EXPECT_EQ(g_answer, (ULONG)MBID_YES);
  // The first box is the dialog's complaint about OK without a selection, the second the question
  // before quitting. Their order proves that the story went through both in turn.
  ASSERT_EQ(driver.MessageBoxes().size(), 2u);
  EXPECT_EQ(driver.MessageBoxes()[0].caption, "ERROR");
  EXPECT_EQ(driver.MessageBoxes()[0].answer, (ULONG)MBID_OK);
  EXPECT_EQ(driver.MessageBoxes()[1].style, (ULONG)(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(ScriptTest, ActionsAimedAwayFromTheActiveWindowFail) {
  struct Row {
    const char* script;
    const char* failure;
  } rows[] = {
      {"menu 12\nclick 205\n",
       "line 2: click 205: no control 205 in the active window \"Test dialog\" (id 50)"},
      {"menu 12\nclick 204\n",
       "line 2: click 204: control 204 of \"Test dialog\" (id 50) is disabled"},
      {"menu 12\nmenu 11\n",
       "line 2: menu 11: the active window \"Test dialog\" (id 50) has no menu"},
      {"menu 12\ntype 201 \"x\"\n", "is not an entry field"},
      {"menu 12\nselect 201 \"Nope\"\n", "no item Nope in control 201"},
      {"menu 12\nselect 201 #3\n", "no item #3 in control 201"},
      {"# comment\n\nmenu 14\n",
       "line 3: menu 14: no enabled item 14 in the menu of \"Main\" (id 60)"},
      {"click 1\n", "no control 1 in the active window \"Main\" (id 60)"},
      {"answer YES\n", "line 1: answer YES: no message box is open; the active window is \"Main\""},
      {"menu 13\nclick 1\n",
       "line 2: click 1: the message box \"\" \"Really quit?\" is open and must be answered first"},
      {"menu 13\nanswer OK\n", "has no button OK"},
      {"menu 13\nexpect msgbox \"Question\" \"Really quit?\"\n", "the caption is \"\""},
      {"menu 13\nexpect msgbox \"\" \"Really quit?\" style 0x0004\n", "the style is 0x14"},
      {"expect title \"Other\"\n",
       "line 1: expect title \"Other\": the active window is \"Main\" (id 60)"},
      {"menu 12\nexpect items 201 \"Bitmap\"\n",
       "the items are \"Bitmap\" \"Icon\" \"Plain Text\""},
      {"menu 12\nexpect enabled 201 204\n", "control 204 is not enabled"},
      {"key F1\nexpect help 1\n", "help panel 5000 was shown"},
      {"expect help 1\n", "no help panel was shown"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    // Each row needs its own driver, because a failure and the unread lines stay with the driver
    // that met them.
    ScriptDriver d;
    WinSetDriver(&d);
    std::string error;
    ASSERT_TRUE(d.Parse(r.script, &error)) << error;
    Run();  // must end although the script failed
    EXPECT_TRUE(d.Failed());
    EXPECT_NE(d.FailureText().find(r.failure), std::string::npos) << d.FailureText();
    // Puts the fixture's driver back before d goes out of scope, or the window system would keep a
    // pointer to a destroyed object.
    WinSetDriver(&driver);
  }
}

TEST_F(ScriptTest, AnEmptyScriptWhileADialogWaitsEndsEveryLoop) {
  Script("menu 12\n");
  Run();
  ExpectFailure("the script ended while the program waits for input in \"Test dialog\" (id 50)");
  EXPECT_EQ(g_dlgResult, (ULONG)DID_CANCEL);
  // The end of input is lasting, not a single event: each later wait returns at once with its
  // failure value, so nested loops unwind one after another instead of hanging.
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0)) << "no loop waits again";
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, MB_OK), (ULONG)MBID_ERROR);
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, IDD_TEST, nullptr);
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_CANCEL);
}

// MBID_ERROR is not Yes, so the program posts no WM_QUIT. Run still returns, because the end of
// input also ends its loop.
TEST_F(ScriptTest, AnEmptyScriptWhileABoxAsksAnswersError) {
  Script("menu 13\n");
  Run();
  ExpectFailure("the script ended while the message box \"\" \"Really quit?\" asks");
  EXPECT_EQ(g_answer, (ULONG)MBID_ERROR);
}

TEST_F(ScriptTest, LinesLeftAtTheEndFail) {
  Script("menu 11\nexpect pointer ARROW\nmenu 12\n");
  Run();
  EXPECT_FALSE(driver.Failed());
  EXPECT_FALSE(driver.Finished());
  EXPECT_FALSE(driver.Finish());
  ExpectFailure("line 3: menu 12: never taken");
}

// Parsing is all or nothing. In the first row "menu 12" is valid, yet it is dropped with the bad
// line after it, which Finished shows by reporting no line left.
TEST_F(ScriptTest, ParseErrorsNameTheLineAndAddNothing) {
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"menu 12\njump 3\n", "line 2: unknown command: jump 3"},
      {"click\n", "line 1: expected arguments"},
      {"type 301 \"open\n", "line 1: unterminated string"},
      {"key INSERT\n", "unknown key INSERT"},
      {"answer MAYBE\n", "unknown button MAYBE"},
      {"select 201 #x\n", "bad position #x"},
      {"expect colour 201\n", "unknown command"},
      {"expect pointer HAND\n", "unknown pointer HAND"},
      {"expect msgbox \"a\" \"b\" colour 3\n", "expected style"},
      {"\"menu\" 12\n", "a line starts with a command"},
      {"move 1\n", "expected arguments"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    ScriptDriver d;
    std::string error;
    EXPECT_FALSE(d.Parse(r.text, &error));
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    EXPECT_TRUE(d.Finished()) << "nothing of a bad text is kept";
  }
  ScriptDriver d;
  std::string error;
  EXPECT_FALSE(d.LoadFile("/nonexistent/script.txt", &error));
  EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

TEST_F(ScriptTest, LinesAddedFromCode) {
  ASSERT_TRUE(driver.Add("menu 12"));
  ASSERT_TRUE(driver.Add("select 201 #0"));
  ASSERT_TRUE(driver.Add("click 1"));
  ASSERT_TRUE(driver.Add("menu 11"));
  // A refused line must not be queued, or Finish would later report it as never taken.
  EXPECT_FALSE(driver.Add("bogus"));
  Run();
  EXPECT_TRUE(driver.Finish()) << driver.FailureText();
  // Position 0 is Bitmap although Plain Text was inserted first, because the list is sorted.
  EXPECT_EQ(g_chosen, "Bitmap");
}

}  // namespace
