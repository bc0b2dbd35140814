// Classes, standard frames and the main loop: WM_CREATE, the menu and
// icon from the resources, WM_CLOSE through the frame to WM_QUIT,
// window words, and the queue's order.
#include "tests/win/wintest.h"

namespace {

// Shared by the tests of this file because a window procedure has no other way to reach the
// fixture; SetUp empties it.
std::vector<Seen> g_client;

// Only these five messages are kept, so a test can compare the whole list exactly without naming
// other traffic. Each message still goes on to the default procedure, which the close test relies
// on to reach WM_QUIT.
MRESULT RecordingClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE || msg == WM_CLOSE || msg == WM_COMMAND || msg == WM_DESTROY ||
      msg == WM_USER)
    g_client.push_back(Seen{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FrameTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_client.clear();
  }
  // The flags come by value because WinCreateStdWindow wants an address, and the parameter itself
  // provides one. The frame style is 0, so a test that needs a visible frame must show it with
  // WinSetWindowPos. The class asks for 4 extra window bytes.
  HWND Make(HWND* client,
            ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_ICON) {
    EXPECT_TRUE(WinRegisterClass(hab, "Rec", RecordingClientProc, CS_SIZEREDRAW, 4));
    return WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "Rec", "Title", 0, HMOD_TEST, ID_TESTMAIN,
                              client);
  }
};

TEST_F(FrameTest, RegisterClassRefusesANullNameOrProcedure) {
  EXPECT_FALSE(WinRegisterClass(hab, nullptr, RecordingClientProc, 0, 0));
  // Reading the error here also clears it, so the check after the second call can be satisfied
  // only by an error that call set.
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_INVALID_PARAMETER);
  EXPECT_FALSE(WinRegisterClass(hab, "X", nullptr, 0, 0));
  EXPECT_NE(WinGetLastError(hab), 0u);
  EXPECT_EQ(WinGetLastError(hab), 0u) << "reading the error clears it";
}

TEST_F(FrameTest, StdWindowBuildsFrameMenuIconAndClient) {
  HWND client = 0;
  HWND frame = Make(&client);
  ASSERT_NE(frame, 0u);
  ASSERT_NE(client, 0u);
  std::vector<Seen> want = {{client, WM_CREATE, 0, 0}};
  EXPECT_EQ(g_client, want) << ToString(g_client);
  const WINREC* f = WinStateFind(frame);
  EXPECT_EQ(f->kind, WK_FRAME);
  EXPECT_EQ(f->id, (ULONG)ID_TESTMAIN);
  EXPECT_EQ(f->text, "Title");
  EXPECT_FALSE(f->visible) << "frame style 0: hidden until positioned";
  EXPECT_EQ(WinStateFrameIcon(frame, nullptr), (ULONG)ID_TESTMAIN);
  const std::vector<WINMENUITEM>& menu = WinStateFrameMenu(frame);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].text, "~File");
  ASSERT_EQ(menu[0].submenu.size(), 5u);
  EXPECT_EQ(menu[0].submenu[2].id, (USHORT)IDM_TESTDIALOG);
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
  EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);

  WinSetWindowPos(frame, HWND_TOP, 100, 90, 300, 100,
                  SWP_SHOW | SWP_ACTIVATE | SWP_MOVE | SWP_SIZE);
  EXPECT_TRUE(WinIsWindowVisible(frame));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
  SWP swp;
  WinQueryWindowPos(frame, &swp);
  EXPECT_EQ(swp.x, 100);
  EXPECT_EQ(swp.cy, 100);
  WinSetWindowPos(frame, HWND_TOP, 5, 5, 1, 1, SWP_SHOW | SWP_ACTIVATE);
  WinQueryWindowPos(frame, &swp);
  EXPECT_EQ(swp.x, 100) << "without SWP_MOVE the place stays";
}

TEST_F(FrameTest, StdWindowFailsWithoutItsMenuResource) {
  ULONG fl = FCF_MENU;
  ASSERT_TRUE(WinRegisterClass(hab, "Rec", RecordingClientProc, 0, 0));
  // Starting from 1 makes the later check for 0 meaningful: the failing call has to write the
  // client handle itself.
  HWND client = 1;
  EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "Rec", "T", 0, HMOD_TEST, 999, &client), 0u);
  EXPECT_EQ(client, 0u);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_RESOURCE_NOT_FOUND);
  // A failure halfway must not leave the frame behind as a top-level window.
  EXPECT_TRUE(WinStateTopLevel().empty());
  // Here the menu resource exists, so the unregistered class name is what makes the call fail.
  EXPECT_EQ(
      WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "Nope", "T", 0, HMOD_TEST, ID_TESTMAIN, &client),
      0u);
}

TEST_F(FrameTest, CloseGoesThroughTheClientToQuit) {
  HWND client = 0;
  HWND frame = Make(&client);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  Script("close\n");
  // WinGetMsg returns false on WM_QUIT but still fills in q, which is why q.msg can be checked
  // after the loop.
  QMSG q;
  int dispatched = 0;
  while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q), dispatched++;
  EXPECT_EQ(q.msg, (ULONG)WM_QUIT);
  EXPECT_FALSE(driver.Failed()) << driver.FailureText();
  // There is no WM_DESTROY in the list: the loop ends while the windows still exist.
  std::vector<Seen> want = {{client, WM_CREATE, 0, 0}, {client, WM_CLOSE, 0, 0}};
  EXPECT_EQ(g_client, want) << ToString(g_client);
}

TEST_F(FrameTest, MenuCommandReachesTheClientAndDisabledItemsAreRefused) {
  HWND client = 0;
  HWND frame = Make(&client);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  // Three refusals before the script runs. The exact list at the end also proves that none of them
  // sent a WM_COMMAND to the client.
  EXPECT_FALSE(InpChooseMenuItem(frame, IDM_TESTDISABLED));
  EXPECT_FALSE(InpChooseMenuItem(frame, 65535)) << "a separator";
  EXPECT_FALSE(InpChooseMenuItem(frame, 1)) << "a submenu";
  Script("menu 13\nmenu 11\n");
  // The client quits on WM_CLOSE only; end the loop after the second command.
  QMSG q;
  int commands = 0;
  // The count is tested first, so no further message is waited for once the script has been used
  // up.
  while (commands < 2 && WinGetMsg(hab, &q, 0, 0, 0)) {
    WinDispatchMsg(hab, &q);
    if (q.msg == WM_COMMAND) commands++;
  }
  // In mp2 the low word says that the command came from a menu, and the high word is 0. Menu item
  // 13 arrives as IDM_TESTASK and 11 as IDM_TESTQUIT, in the order of the script.
  std::vector<Seen> want = {{client, WM_CREATE, 0, 0},
                            {client, WM_COMMAND, IDM_TESTASK, MAKEULONG(CMDSRC_MENU, 0)},
                            {client, WM_COMMAND, IDM_TESTQUIT, MAKEULONG(CMDSRC_MENU, 0)}};
  EXPECT_EQ(g_client, want) << ToString(g_client);
  EXPECT_TRUE(driver.Finished());
}

TEST_F(FrameTest, HelpOnTheMainWindowAndOnAMenuItem) {
  HWND client = 0;
  HWND frame = Make(&client);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
  Script("key F1\nmenuhelp 13\nmenu 11\n");
  QMSG q;
  // The closing menu command only marks the end of the script. The client's list starts with
  // WM_CREATE, so the loop runs until that command has arrived, and both help requests have been
  // handled by then.
  while (g_client.empty() || g_client.back().msg != WM_COMMAND) {
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    WinDispatchMsg(hab, &q);
  }
  // Help requests reuse Seen with other meanings: msg holds the main window's id, mp1 the menu
  // item or 0 for the window itself, and mp2 the kind of request.
  std::vector<Seen> want = {{frame, ID_TESTMAIN, 0, HELPREQ_ITEM},
                            {frame, ID_TESTMAIN, IDM_TESTASK, HELPREQ_MENU}};
  EXPECT_EQ(g_help, want) << ToString(g_help);
}

TEST_F(FrameTest, PostedMessagesComeInOrderAndSentOnesAtOnce) {
  HWND client = 0;
  Make(&client);
  // Drops the WM_CREATE from Make, so that the indexes below count WM_USER messages alone.
  g_client.clear();
  WinPostMsg(client, WM_USER, MPFROMLONG(1), MPVOID);
  WinPostMsg(client, WM_USER, MPFROMLONG(2), MPVOID);
  // Sent last but handled first: the send calls the procedure directly, while 1 and 2 wait in the
  // queue until they are fetched. The order seen is 3, 1, 2.
  WinSendMsg(client, WM_USER, MPFROMLONG(3), MPVOID);
  ASSERT_EQ(g_client.size(), 1u);
  EXPECT_EQ(g_client[0].mp1, 3u);
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  WinDispatchMsg(hab, &q);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  WinDispatchMsg(hab, &q);
  ASSERT_EQ(g_client.size(), 3u);
  EXPECT_EQ(g_client[1].mp1, 1u);
  EXPECT_EQ(g_client[2].mp1, 2u);
  EXPECT_FALSE(WinPostMsg(0x1234, WM_USER, MPVOID, MPVOID));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_INVALID_HWND);
}

TEST_F(FrameTest, UserWordIsPointerWideAndDestroyReachesEveryWindow) {
  HWND client = 0;
  HWND frame = Make(&client);
  int x = 0;
  // The address of a local variable must come back whole, which a 4-byte word could not promise on
  // a 64-bit build.
  ASSERT_TRUE(WinSetWindowPtr(client, QWL_USER, &x));
  EXPECT_EQ(WinQueryWindowPtr(client, QWL_USER), &x);
  g_client.clear();
  ASSERT_TRUE(WinDestroyWindow(frame));
  // Only the frame was destroyed by name; the client's WM_DESTROY shows that children go with
  // their parent.
  std::vector<Seen> want = {{client, WM_DESTROY, 0, 0}};
  EXPECT_EQ(g_client, want) << ToString(g_client);
  EXPECT_FALSE(WinIsWindow(hab, client));
  EXPECT_FALSE(WinIsWindow(hab, frame));
  // The handle is dead by now, so destroying it again reports failure.
  EXPECT_FALSE(WinDestroyWindow(frame));
}

class ChangeRecorder : public ScriptDriver {
 public:
  // Keeps the order and number of notifications, so a test can tell one redraw of a whole window
  // from several of its parts.
  void WindowChanged(HWND hwnd, ULONG what) override { changes.push_back({hwnd, what}); }
  std::vector<std::pair<HWND, ULONG>> changes;
};

TEST_F(FrameTest, UpdateSuspendedForAWindowAndItsChildren) {
  ChangeRecorder rec;
  WinSetDriver(&rec);
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, IDD_TEST, nullptr);
  HWND list = WinWindowFromID(dlg, IDL_TEST);
  EXPECT_FALSE(WinStateUpdateSuspended(list));
  WinEnableWindowUpdate(dlg, FALSE);
  // The list was not switched off itself; the state is found through its parent, the dialog.
  EXPECT_TRUE(WinStateUpdateSuspended(list));
  // Forgets whatever loading and switching off reported, so that only the insertion can add an
  // entry.
  rec.changes.clear();
  WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("held"));
  EXPECT_TRUE(rec.changes.empty()) << "nothing is drawn while drawing is off";
  WinEnableWindowUpdate(dlg, TRUE);
  EXPECT_FALSE(WinStateUpdateSuspended(list));
  ASSERT_EQ(rec.changes.size(), 1u);
  // The change names the dialog, not the list, though it was the list that changed: one redraw of
  // the parent covers what was held back.
  EXPECT_EQ(rec.changes[0], std::make_pair(dlg, (ULONG)WCH_UPDATE)) << "switched on: drawn afresh";
  EXPECT_FALSE(WinIsWindowVisible(dlg)) << "switching drawing on does not show a hidden dialog";
  // The recorder ends with this test body, before TearDown runs, so the fixture's driver has to be
  // back in place first.
  WinSetDriver(&driver);
}

TEST_F(FrameTest, PointersGoThroughTheDriver) {
  HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  ASSERT_NE(wait, 0u);
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, wait));
  // WinStatePointer gives the SPTR number while WinQueryPointer gives the handle, so both views of
  // one pointer are checked.
  EXPECT_EQ(WinStatePointer(), SPTR_WAIT);
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  EXPECT_EQ(WinStatePointer(), SPTR_ARROW);
  // A number that is no pointer handle is refused.
  EXPECT_FALSE(WinSetPointer(HWND_DESKTOP, 12345));
}

}  // namespace
