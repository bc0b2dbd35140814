// Dialogs: loading from templates, the modal loop and its owner, the
// default dialog procedure's keys and close, buttons, radio groups,
// entry fields and help requests.
#include "tests/win/wintest.h"

namespace {

// Adds nothing to the default processing; the main window only has to exist as an owner.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Tests that need an owner call MakeMain first and pass client; the others load with the desktop
// as owner. RecordingDlgProc fills g_seen, which tests clear once the messages of the setup no
// longer matter.
class DialogTest : public WinTest {
 protected:
  // A main window standing at 100, 90, as the program's own.
  void MakeMain() {
    ASSERT_TRUE(WinRegisterClass(hab, "TestMain", ClientProc, 0, 4));
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_ICON;
    frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TestMain", "Main", 0, HMOD_TEST, ID_TESTMAIN,
                               &client);
    // A failed ASSERT leaves MakeMain only, not the test that called it.
    ASSERT_NE(frame, 0u);
    WinSetWindowPos(frame, HWND_TOP, 100, 90, 300, 100,
                    SWP_SHOW | SWP_ACTIVATE | SWP_MOVE | SWP_SIZE);
  }
  // param arrives in the dialog procedure as mp2 of WM_INITDLG. The check is an EXPECT because a
  // gtest ASSERT cannot stand in a function that returns a value.
  HWND Load(HWND owner, PVOID param = nullptr) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, owner, RecordingDlgProc, HMOD_TEST, IDD_TEST, param);
    EXPECT_NE(dlg, 0u);
    return dlg;
  }
  HWND Item(HWND dlg, ULONG id) { return WinWindowFromID(dlg, id); }
  HWND frame = 0, client = 0;
};

TEST_F(DialogTest, LoadDlgInitialisesHiddenAndPlacesFromTheOwner) {
  MakeMain();
  int param = 0;
  HWND dlg = Load(client, &param);
  // Exactly one message by now: loading sends WM_INITDLG itself and does not leave it for the
  // loop.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, (ULONG)WM_INITDLG);
  EXPECT_EQ(g_seen[0].mp2, (ULONG)(uintptr_t)&param)
      << "creation parameter in mp2 before the call returns";
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame) << "a hidden dialog is not activated";

  // Dialog units: x by a quarter of the 8-pixel character, y by an eighth
  // of the 16-pixel one; placed from the owner's lower left (100, 90).
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
  EXPECT_EQ(swp.x, 100 + 10 * 2);
  EXPECT_EQ(swp.y, 90 + 20 * 2);
  EXPECT_EQ(swp.cx, 360);
  EXPECT_EQ(swp.cy, 220);
  // The control's position is relative to the dialog, so nothing of the owner's 100, 90 appears in
  // it.
  ASSERT_TRUE(WinQueryWindowPos(Item(dlg, IDL_TEST), &swp));
  EXPECT_EQ(swp.x, 8);
  EXPECT_EQ(swp.y, 120);

  const WINREC* r = WinStateFind(dlg);
  // The count and the last index below follow the test template; a control added there changes
  // both.
  ASSERT_EQ(r->children.size(), 11u);
  EXPECT_EQ(WinStateFind(r->children[0])->id, (ULONG)IDL_TEST) << "children in template order";
  EXPECT_EQ(WinStateFind(r->children[10])->id, (ULONG)IDB_TESTHELP);
  EXPECT_EQ(WinStateDefaultButton(dlg), Item(dlg, DID_OK));
  EXPECT_EQ(r->text, "Test dialog");
}

TEST_F(DialogTest, HidingTheActiveDialogActivatesItsOwner) {
  MakeMain();
  // The owner passed is the client, yet the frame around it is what must become active again.
  HWND dlg = Load(client);
  WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dlg);
  // The focus may be on a control inside the dialog, so its frame is compared and not the focus
  // window itself.
  EXPECT_EQ(WinStateFrameOf(WinQueryFocus(HWND_DESKTOP)), dlg);
  // No modal loop runs here; dismissing must hide the dialog and hand activation back all the
  // same.
  WinDismissDlg(dlg, DID_OK);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
}

TEST_F(DialogTest, ScreenAlignedVisibleTemplateIsShown) {
  MakeMain();
  HWND dlg = WinLoadDlg(HWND_DESKTOP, client, nullptr, HMOD_TEST, IDD_TESTSCREEN, nullptr);
  ASSERT_NE(dlg, 0u);
  SWP swp;
  WinQueryWindowPos(dlg, &swp);
  // The owner stands at 100, 90, but none of that is added: this template is placed from the
  // screen's origin.
  EXPECT_EQ(swp.x, 16);
  EXPECT_EQ(swp.y, 32);
  EXPECT_TRUE(WinIsWindowVisible(dlg));
}

TEST_F(DialogTest, MissingTemplateFailsWithResourceNotFound) {
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, 999, nullptr), 0u);
  // Asked right after the failing call, before another call can replace the error. ERRORIDERROR
  // takes the error code out of the combined error value.
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_RESOURCE_NOT_FOUND);
  // The two calls report the same failure differently: a window handle of 0 above, DID_ERROR here.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, 999, nullptr),
            (ULONG)DID_ERROR);
  // The template number exists in the test module, so the module handle alone is what makes this
  // fail.
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, (HMODULE)0x4242, IDD_TEST, nullptr), 0u)
      << "an unknown module";
}

// Records, each time the loop waits, whether the owner could take input.
class OwnerWatch : public ScriptDriver {
 public:
  // Takes its samples before the base class carries out the next script step, so they show the
  // state in which the loop began to wait. Choosing the owner's menu item is a real attempt, and
  // its result tells whether the owner accepted it.
  bool WaitForInput() override {
    if (frame) {
      ownerEnabled.push_back(WinIsWindowEnabled(frame));
      menuTaken.push_back(InpChooseMenuItem(frame, IDM_TESTASK));
    }
    return ScriptDriver::WaitForInput();
  }
  // 0 means there is nothing to watch yet; the test sets it once the main window exists.
  HWND frame = 0;
  std::vector<BOOL> ownerEnabled, menuTaken;
};

TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndEnablesItAfter) {
  OwnerWatch watch;
  WinSetDriver(&watch);
  MakeMain();
  watch.frame = frame;
  std::string error;
  // The second line is meant to fail: the active window is then the dialog, which has no menu. The
  // failed script is also what ends the loop.
  ASSERT_TRUE(watch.Parse("expect active 50\nmenu 13\n", &error)) << error;
  HWND dlg = Load(client);
  ULONG result = WinProcessDlg(dlg);
  // A failed script ends the dialog as Cancel, so that a test cannot hang waiting for input.
  EXPECT_EQ(result, (ULONG)DID_CANCEL);
  EXPECT_TRUE(watch.Failed());
  EXPECT_NE(watch.FailureText().find("line 2: menu 13"), std::string::npos) << watch.FailureText();
  EXPECT_NE(watch.FailureText().find("\"Test dialog\" (id 50) has no menu"), std::string::npos)
      << watch.FailureText();
  ASSERT_FALSE(watch.ownerEnabled.empty());
  // The first wait is enough to show that the owner was disabled before the loop asked for input.
  EXPECT_EQ(watch.ownerEnabled[0], FALSE);
  EXPECT_EQ(watch.menuTaken[0], FALSE) << "the owner takes no input while the loop runs";
  EXPECT_TRUE(WinIsWindowEnabled(frame));
  // The window is enabled again and the loop's own mark on it is gone as well, so a later dialog
  // starts from a clean state.
  EXPECT_FALSE(WinStateFind(frame)->modalDisabled);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
  EXPECT_FALSE(WinIsWindowVisible(dlg)) << "the loop hides the dialog at its end";
  WinDestroyWindow(dlg);
  // Puts the fixture's driver back before watch goes out of scope.
  WinSetDriver(&driver);
}

TEST_F(DialogTest, OwnerDisabledByTheProgramStaysDisabled) {
  MakeMain();
  // Disabled before the loop starts, so the loop must leave this state alone and enable at its end
  // only an owner it disabled itself.
  WinEnableWindow(frame, FALSE);
  Script("key ESC\n");
  HWND dlg = Load(client);
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_CANCEL);
  EXPECT_FALSE(WinIsWindowEnabled(frame));
}

// Each row runs one script on a new dialog and compares the result and the full list of messages.
// Enter and a click give the same command from a push button, while Esc is marked as an
// accelerator. Close passes through three messages, WM_SYSCOMMAND, WM_CLOSE and WM_COMMAND, before
// it cancels.
TEST_F(DialogTest, KeysAndCloseThroughDefaultProcessing) {
  struct Row {
    const char* name;
    const char* script;
    ULONG result;
    std::vector<Seen> tail;  // what the dialog received after WM_INITDLG
  } rows[] = {
      {"Esc cancels",
       "key ESC\n",
       DID_CANCEL,
       {{0, WM_COMMAND, DID_CANCEL, MAKEULONG(CMDSRC_ACCELERATOR, 0)}}},
      {"Enter in an entry field presses the default button",
       "focus 301\nkey ENTER\n",
       DID_OK,
       {{0, WM_COMMAND, DID_OK, MAKEULONG(CMDSRC_PUSHBUTTON, 1)}}},
      {"Enter on a push button presses that one",
       "focus 2\nkey ENTER\n",
       DID_CANCEL,
       {{0, WM_COMMAND, DID_CANCEL, MAKEULONG(CMDSRC_PUSHBUTTON, 1)}}},
      {"close becomes Cancel",
       "close\n",
       DID_CANCEL,
       {{0, WM_SYSCOMMAND, SC_CLOSE, MAKEULONG(CMDSRC_MENU, 0)},
        {0, WM_CLOSE, 0, 0},
        {0, WM_COMMAND, DID_CANCEL, MAKEULONG(CMDSRC_OTHER, 0)}}},
      {"OK clicked",
       "click 1\n",
       DID_OK,
       {{0, WM_COMMAND, DID_OK, MAKEULONG(CMDSRC_PUSHBUTTON, 1)}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A driver for each row, so that a failure or leftover steps do not carry over into the next
    // one.
    ScriptDriver d;
    WinSetDriver(&d);
    std::string error;
    ASSERT_TRUE(d.Parse(r.script, &error)) << error;
    // Cleared before loading, because the expected list starts with WM_INITDLG.
    g_seen.clear();
    HWND dlg = Load(HWND_DESKTOP);
    EXPECT_EQ(WinProcessDlg(dlg), r.result);
    EXPECT_FALSE(d.Failed()) << d.FailureText();
    EXPECT_TRUE(d.Finished());
    std::vector<Seen> want = {{dlg, WM_INITDLG, 0, 0}};
    // The table was written before the dialog existed and has 0 for its handle; the real one is
    // filled in here. The comma makes both steps the body of the loop.
    for (Seen s : r.tail) s.hwnd = dlg, want.push_back(s);
    EXPECT_EQ(g_seen, want) << ToString(g_seen);
    WinDestroyWindow(dlg);
    WinSetDriver(&driver);
  }
}

// Close is on the system menu; a window without one (the About box) is
// closed only by its buttons, from a script as by a person.
TEST_F(DialogTest, CloseFailsWithoutASystemMenu) {
  Script("close\n");
  ULONG r =
      WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, HMOD_TEST, IDD_TESTSCREEN, nullptr);
  EXPECT_EQ(r, (ULONG)DID_CANCEL) << "ended by the failed script";
  EXPECT_TRUE(driver.Failed());
  EXPECT_NE(driver.FailureText().find(
                "line 1: close: \"Screen dialog\" (id 51) has no system menu to close it with"),
            std::string::npos)
      << driver.FailureText();
  // The request was refused before any message went out; the dialog procedure saw neither of the
  // two.
  for (const Seen& s : g_seen) {
    EXPECT_NE(s.msg, (ULONG)WM_SYSCOMMAND);
    EXPECT_NE(s.msg, (ULONG)WM_CLOSE);
  }
  // The second half goes round the script and calls the input function itself on a dialog without
  // a system menu.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, IDD_TESTSCREEN, nullptr);
  EXPECT_FALSE(InpCloseWindow(dlg)) << "nor through the real window's close request";
  WinDestroyWindow(dlg);
}

TEST_F(DialogTest, DisabledButtonOrDialogSendsNothing) {
  HWND dlg = Load(HWND_DESKTOP);
  WinShowWindow(dlg, TRUE);
  // The template has this button disabled, which is why no call here disables it.
  HWND del = Item(dlg, IDB_TESTDEL);
  HWND ok = Item(dlg, DID_OK);
  g_seen.clear();
  // Two ways to press a button are tried, the user's input and the BM_CLICK message; neither may
  // get through.
  EXPECT_FALSE(InpClickButton(del));
  WinSendMsg(del, BM_CLICK, MPVOID, MPVOID);
  // Now the button is enabled and only the dialog around it is disabled, which has to block it
  // just as well.
  WinEnableWindow(dlg, FALSE);
  EXPECT_FALSE(InpClickButton(ok));
  WinSendMsg(ok, BM_CLICK, MPVOID, MPVOID);
  // Enter in an entry field would otherwise press the default button.
  EXPECT_FALSE(InpPressKey(Item(dlg, IDE_TEST), VK_ENTER));
  // Nothing was posted: the loop sees only the command given afterwards.
  WinEnableWindow(dlg, TRUE);
  WinEnableWindow(del, TRUE);
  // The command waits in the queue until WinProcessDlg runs, so it arrives before the one from the
  // script.
  EXPECT_TRUE(InpClickButton(del));
  Script("click 1\n");
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_OK);
  // A command let through by one of the refused attempts would stand in front of these two.
  std::vector<Seen> want = {{dlg, WM_COMMAND, IDB_TESTDEL, MAKEULONG(CMDSRC_PUSHBUTTON, 1)},
                            {dlg, WM_COMMAND, DID_OK, MAKEULONG(CMDSRC_PUSHBUTTON, 1)}};
  EXPECT_EQ(g_seen, want) << ToString(g_seen);
}

TEST_F(DialogTest, AutomaticRadioButtonsClearTheirGroupAndNotify) {
  HWND dlg = Load(HWND_DESKTOP);
  WinShowWindow(dlg, TRUE);
  g_seen.clear();
  auto checked = [&](ULONG id) {
    return LONGFROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, MPVOID, MPVOID));
  };
  // Both are 0 or 1, so a sum of 0 means that neither is checked.
  EXPECT_EQ(checked(IDR_TESTA) + checked(IDR_TESTB), 0u) << "nothing checked at first";
  // The order matters: A, then C in the other group, then B. The last click must clear A and leave
  // C checked.
  ASSERT_TRUE(InpClickButton(Item(dlg, IDR_TESTA)));
  ASSERT_TRUE(InpClickButton(Item(dlg, IDR_TESTC)));
  ASSERT_TRUE(InpClickButton(Item(dlg, IDR_TESTB)));
  EXPECT_EQ(checked(IDR_TESTA), 0u);
  EXPECT_EQ(checked(IDR_TESTB), 1u);
  EXPECT_EQ(checked(IDR_TESTC), 1u) << "another group is left alone";
  EXPECT_EQ(checked(IDR_TESTD), 0u);
  // Three clicks, three notifications: A losing its check when B is clicked sends none.
  std::vector<Seen> want = {{dlg, WM_CONTROL, MAKEULONG(IDR_TESTA, BN_CLICKED), 0},
                            {dlg, WM_CONTROL, MAKEULONG(IDR_TESTC, BN_CLICKED), 0},
                            {dlg, WM_CONTROL, MAKEULONG(IDR_TESTB, BN_CLICKED), 0}};
  EXPECT_EQ(g_seen, want) << ToString(g_seen);
  // BM_SETCHECK by code sets one button only.
  WinSendDlgItemMsg(dlg, IDR_TESTA, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
  // A click on A would have cleared B; the message leaves the group alone.
  EXPECT_EQ(checked(IDR_TESTB), 1u);
}

TEST_F(DialogTest, QueryDlgItemTextCopiesAtMostCountMinusOne) {
  HWND dlg = Load(HWND_DESKTOP);
  // The count includes the closing zero and the result does not: "start" needs 6, and with 5 only
  // "star" fits, giving 4.
  struct Row {
    LONG cch;
    ULONG ret;
    const char* text;
  } rows[] = {{64, 5, "start"}, {6, 5, "start"}, {5, 4, "star"}, {2, 1, "s"}, {1, 0, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cch);
    char buf[64];
    // Filled with x so that a byte written beyond the closing zero shows up.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(WinQueryDlgItemText(dlg, IDE_TEST, r.cch, buf), r.ret);
    EXPECT_STREQ(buf, r.text);
    // The first byte after the closing zero, still untouched: the rest of the buffer is not
    // padded.
    EXPECT_EQ(buf[r.ret + 1], 'x');
  }
  char buf[4] = "abc";
  EXPECT_EQ(WinQueryDlgItemText(dlg, IDE_TEST, 0, buf), 0u);
  EXPECT_STREQ(buf, "abc") << "a count of 0 writes nothing";
  // With room in the buffer, a control that does not exist gives an empty string, unlike the count
  // of 0 above.
  EXPECT_EQ(WinQueryDlgItemText(dlg, 999, 4, buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(DialogTest, TextLimitBoundsTyping) {
  HWND dlg = Load(HWND_DESKTOP);
  WinShowWindow(dlg, TRUE);
  HWND e = Item(dlg, IDE_TEST);
  WinSendMsg(e, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
  EXPECT_EQ(WinStateFind(e)->text, "start") << "the limit bounds typing, not the text there";
  g_seen.clear();
  // Typing replaces the old text and counts as taken even though only the first three characters
  // fit.
  ASSERT_TRUE(InpTypeText(e, "*.txt"));
  EXPECT_EQ(WinStateFind(e)->text, "*.t");
  // One notification for the whole text and not one for each character.
  std::vector<Seen> want = {{dlg, WM_CONTROL, MAKEULONG(IDE_TEST, EN_CHANGE), 0}};
  EXPECT_EQ(g_seen, want) << ToString(g_seen);
  // The query also resets the changed mark, so the same question asked again gives 0.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(e, EM_QUERYCHANGED, MPVOID, MPVOID)), 1u);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(e, EM_QUERYCHANGED, MPVOID, MPVOID)), 0u);
}

TEST_F(DialogTest, HelpFromF1AndFromAHelpButtonReachesTheHook) {
  // Clicking 303 must leave the focus on 301; that is how the help request can name the control
  // the user was in and not the button.
  Script("focus 201\nkey F1\nfocus 301\nclick 303\nexpect focus 301\nkey ESC\n");
  HWND dlg = Load(HWND_DESKTOP);
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_CANCEL);
  EXPECT_FALSE(driver.Failed()) << driver.FailureText();
  std::vector<Seen> want = {{dlg, IDD_TEST, IDL_TEST, HELPREQ_ITEM},
                            {dlg, IDD_TEST, IDE_TEST, HELPREQ_ITEM}};
  EXPECT_EQ(g_help, want) << ToString(g_help);
  // The help button asked for help and sent no command.
  std::vector<Seen> seen;
  // Other messages the dialog may have recorded are left out, as only help requests and commands
  // are compared.
  for (const Seen& s : g_seen)
    if (s.msg == WM_HELP || s.msg == WM_COMMAND) seen.push_back(s);
  // mp1 names the control with the focus in both help messages; mp2 tells F1 from the button.
  std::vector<Seen> msgs = {{dlg, WM_HELP, IDL_TEST, MAKEULONG(CMDSRC_ACCELERATOR, 0)},
                            {dlg, WM_HELP, IDE_TEST, MAKEULONG(CMDSRC_PUSHBUTTON, 1)},
                            {dlg, WM_COMMAND, DID_CANCEL, MAKEULONG(CMDSRC_ACCELERATOR, 0)}};
  EXPECT_EQ(seen, msgs) << ToString(seen);
}

// While a message box asks, the dialog behind it takes no input.
class ClickBehindTheBox : public ScriptDriver {
 public:
  // Called while the box is up, so both attempts hit the dialog behind it. The base class then
  // takes the answer from the script.
  ULONG MessageBox(HWND owner, PCSZ text, PCSZ caption, ULONG id, ULONG style) override {
    clickTaken = InpClickButton(WinWindowFromID(owner, DID_OK));
    keyTaken = InpPressKey(WinWindowFromID(owner, IDE_TEST), VK_ESC);
    return ScriptDriver::MessageBox(owner, text, caption, id, style);
  }
  // Both start as TRUE, so the test also fails if the message box was never asked for.
  BOOL clickTaken = TRUE, keyTaken = TRUE;
};

// Turns the help button into a question, and returns without the default processing so that no
// help request follows.
MRESULT AskOnHelpButton(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_HELP) {
    WinMessageBox(HWND_DESKTOP, hwnd, "Sure?", "", 0, MB_YESNO);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, MessageBoxIsModal) {
  ClickBehindTheBox d;
  WinSetDriver(&d);
  std::string error;
  // The Esc at the end is the one that closes the dialog; the one tried while the box was open
  // must have had no effect.
  ASSERT_TRUE(d.Parse("click 303\nanswer NO\nexpect nomsgbox\nkey ESC\n", &error)) << error;
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, AskOnHelpButton, HMOD_TEST, IDD_TEST, nullptr);
  EXPECT_EQ(r, (ULONG)DID_CANCEL);
  EXPECT_FALSE(d.Failed()) << d.FailureText();
  EXPECT_FALSE(d.clickTaken);
  EXPECT_FALSE(d.keyTaken);
  EXPECT_FALSE(WinStateMessageBoxOpen());
  WinSetDriver(&driver);
}

// A dialog opened from a dialog: the outer one is the owner, disabled while
// the inner loop runs, active again after.
HWND g_outer;
// Written when the inner dialog ends, before the outer loop goes on.
ULONG g_innerResult;
// Runs the inner loop from within the outer one's message. OK is not passed on, since the default
// processing would dismiss the outer dialog.
MRESULT OpenInnerOnOk(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) {
    g_innerResult = WinDlgBox(HWND_DESKTOP, hwnd, nullptr, HMOD_TEST, IDD_TESTSCREEN, nullptr);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class OuterWatch : public ScriptDriver {
 public:
  // Asks about a control of the outer dialog, which takes input only if the window around it does
  // too.
  bool WaitForInput() override {
    outerTakesInput.push_back(WinStateTakesInput(WinWindowFromID(g_outer, DID_CANCEL)));
    return ScriptDriver::WaitForInput();
  }
  std::vector<bool> outerTakesInput;
};

TEST_F(DialogTest, NestedModalDialogs) {
  OuterWatch d;
  WinSetDriver(&d);
  std::string error;
  // Three waits for five lines: an expect line is checked without a wait of its own. Enter presses
  // the inner dialog's default button, Esc cancels the outer one.
  ASSERT_TRUE(d.Parse("click 1\nexpect active 51\nkey ENTER\nexpect active 50\nkey ESC\n", &error));
  // Loaded and run in two steps, so that g_outer is set before the first wait reads it.
  g_outer = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, OpenInnerOnOk, HMOD_TEST, IDD_TEST, nullptr);
  EXPECT_EQ(WinProcessDlg(g_outer), (ULONG)DID_CANCEL);
  EXPECT_EQ(g_innerResult, (ULONG)DID_OK);
  EXPECT_TRUE(d.Finished());
  EXPECT_FALSE(d.Failed()) << d.FailureText();
  EXPECT_EQ(d.outerTakesInput, (std::vector<bool>{true, false, true}))
      << "waits: outer, inner, outer";
  WinDestroyWindow(g_outer);
  WinSetDriver(&driver);
}

// A dialog that stores what it shows when it goes (as the editing dialogs
// store their position) finds its controls still there in WM_DESTROY.
LONG g_itemsAtDestroy;
// Puts one item in the list at the start and counts again in WM_DESTROY; a list already gone could
// not answer 1.
MRESULT CountAtDestroy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG)
    WinSendDlgItemMsg(hwnd, IDL_TEST, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("kept"));
  if (msg == WM_DESTROY)
    g_itemsAtDestroy =
        (LONG)LONGFROMMR(WinSendDlgItemMsg(hwnd, IDL_TEST, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, DestroyTellsTheDialogBeforeItsControlsGo) {
  // -1 tells a WM_DESTROY that never came from a list that was empty.
  g_itemsAtDestroy = -1;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, CountAtDestroy, HMOD_TEST, IDD_TEST, nullptr);
  // Fetched while the dialog exists, since its id cannot be looked up afterwards.
  HWND list = WinWindowFromID(dlg, IDL_TEST);
  ASSERT_TRUE(WinDestroyWindow(dlg));
  EXPECT_EQ(g_itemsAtDestroy, 1);
  EXPECT_FALSE(WinIsWindow(hab, list));
}

// Dismisses the dialog before its loop has begun. The result has to be kept until WinDlgBox
// returns it.
MRESULT DismissAtInit(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    WinDismissDlg(hwnd, 77);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, DismissedDuringInitReturnsAtOnce) {
  // No script is given, so a loop that waited for input would make the driver fail.
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DismissAtInit, HMOD_TEST, IDD_TEST, nullptr);
  EXPECT_EQ(r, 77u);
  EXPECT_FALSE(driver.Failed()) << "the loop never asked for input";
}

TEST_F(DialogTest, TabMovesAlongTabStopsInTemplateOrder) {
  // Goes once round and back over the wrap: 303 leads to 201, and BACKTAB from 201 to 303. The
  // Delete button, 204, does not appear because the template has it disabled.
  Script(
      "expect focus 201\nkey TAB\nexpect focus 301\nkey TAB\nexpect focus 402\nkey TAB\n"
      "expect focus 1\nkey TAB\nexpect focus 2\nkey TAB\nexpect focus 303\nkey TAB\n"
      "expect focus 201\nkey BACKTAB\nexpect focus 303\nkey ESC\n");
  HWND dlg = Load(HWND_DESKTOP);
  WinProcessDlg(dlg);
  EXPECT_FALSE(driver.Failed()) << driver.FailureText();
  EXPECT_TRUE(driver.Finished());
}

// A control that loses the focus by being disabled or hidden hands it to
// the next enabled, shown tab stop of its dialog, wrapping round; else
// the dialog keeps it, so that keys still arrive.
TEST_F(DialogTest, DisablingOrHidingTheFocusMovesItOn) {
  struct Row {
    const char* name;
    ULONG focus;                 // given the focus first
    std::vector<ULONG> disable;  // then disabled, in order
    ULONG hide;                  // or hidden (0: none)
    ULONG want;                  // the focus after; 0 for the dialog
  } rows[] = {
      {"the next tab stop", IDB_TESTDEL, {IDB_TESTDEL}, 0, IDB_TESTHELP},
      {"wrapping round to the first", IDB_TESTHELP, {IDB_TESTHELP}, 0, IDL_TEST},
      {"past disabled ones", DID_OK, {DID_CANCEL, IDB_TESTHELP, DID_OK}, 0, IDB_TESTDEL},
      {"a hidden one", IDE_TEST, {}, IDE_TEST, IDR_TESTA},
      {"another window disabled", DID_CANCEL, {DID_OK}, 0, DID_CANCEL},
      {"no tab stop left",
       IDL_TEST,
       {IDE_TEST, IDR_TESTA, DID_OK, DID_CANCEL, IDB_TESTDEL, IDB_TESTHELP, IDL_TEST},
       0,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HWND dlg = Load(HWND_DESKTOP);
    // Disabled in the template; without this it could neither take the focus nor be the next stop.
    WinEnableWindow(Item(dlg, IDB_TESTDEL), TRUE);
    WinShowWindow(dlg, TRUE);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, Item(dlg, r.focus)));
    // In the rows that disable several controls the focused one comes last, so a single move has
    // to pass over all the others.
    for (ULONG id : r.disable) WinEnableWindow(Item(dlg, id), FALSE);
    if (r.hide) WinShowWindow(Item(dlg, r.hide), FALSE);
    // With no tab stop left the dialog window itself must hold the focus.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), r.want ? Item(dlg, r.want) : dlg);
    WinDestroyWindow(dlg);
  }
}

// Delete disables itself once nothing is left to delete, as the program's
// dialogs do; the keyboard goes on working without the mouse.
MRESULT DisableDeleteWhenPressed(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) WinEnableWindow(WinWindowFromID(hwnd, IDB_TESTDEL), TRUE);
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDB_TESTDEL) {
    // Recorded before the button is disabled, and called by hand because this branch returns
    // without reaching the call at the end.
    RecordingDlgProc(hwnd, msg, mp1, mp2);
    WinEnableWindow(WinWindowFromID(hwnd, IDB_TESTDEL), FALSE);
    return 0;
  }
  return RecordingDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, KeysStillArriveAfterThePressedButtonIsDisabled) {
  // The click puts the focus on 204, which then disables itself; 303 is the next tab stop, and TAB
  // and Esc must work from there.
  Script("click 204\nexpect focus 303\nkey TAB\nexpect focus 201\nkey ESC\n");
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DisableDeleteWhenPressed, HMOD_TEST, IDD_TEST,
                        nullptr);
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_CANCEL);
  EXPECT_FALSE(driver.Failed()) << driver.FailureText();
  EXPECT_TRUE(driver.Finished());
  std::vector<Seen> commands;
  for (const Seen& s : g_seen)
    if (s.msg == WM_COMMAND) commands.push_back(s);
  // The Delete command appears once, and the Esc sent after the focus moved still reaches the
  // dialog.
  std::vector<Seen> want = {{dlg, WM_COMMAND, IDB_TESTDEL, MAKEULONG(CMDSRC_PUSHBUTTON, 1)},
                            {dlg, WM_COMMAND, DID_CANCEL, MAKEULONG(CMDSRC_ACCELERATOR, 0)}};
  EXPECT_EQ(commands, want) << ToString(commands);
  WinDestroyWindow(dlg);
}

}  // namespace
