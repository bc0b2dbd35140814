// The Help Manager's calls and messages, on a small frame of our own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/help.h"
#include "msg/globals.h"
#include "platform/help/helpdisplay.h"
#include "platform/os2.h"
#include "platform/script/scriptdriver.h"
#include "res/ids.h"
#include "res/resources.h"

namespace fs = std::filesystem;

namespace {

// What the client answers to HM_QUERY_KEYS_HELP: a panel id, or 0 for no keys help. SetUp puts
// 4119 back because one test changes it.
ULONG g_keysAnswer = 4119;

MRESULT TestClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == HM_QUERY_KEYS_HELP) return MRFROMLONG(g_keysAnswer);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Records what the Help Manager shows.
class RecordingDisplay : public HelpDisplay {
 public:
  // Panels are kept in the order of the calls, so a test can compare the whole list at once.
  void Show(const HELPVIEW& view, ULONG idPanel) override {
    shown.push_back(idPanel);
    title = view.title;
  }
  void Dismiss(HWND) override { dismissed++; }
  void Forget(HWND hwnd) override { forgotten.push_back(hwnd); }
  std::vector<ULONG> shown;
  std::vector<HWND> forgotten;
  std::string title;
  int dismissed = 0;
};

class HelpMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HELP", (fs::path(TALVERIN_SOURCE_DIR) / "res").c_str(), 1);
    RegisterProgramResources();
    WinSetDriver(&driver_);
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "HelpTestClient", TestClientProc, 0, 4));
    ULONG fl = FCF_TITLEBAR;
    HWND client = 0;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "HelpTestClient", "Test", 0, NULLHANDLE,
                                ID_MAINWND, &client);
    ASSERT_NE(frame_, 0u);
    WinSetWindowPos(frame_, HWND_TOP, 0, 0, 100, 100, SWP_SHOW | SWP_ACTIVATE | SWP_SIZE);
    // driver_ made itself the display when it was built, since none was set, so the recorder has
    // to be put in its place here.
    HelpSetDisplay(&display_);
    g_keysAnswer = 4119;
  }
  void TearDown() override {
    // The display and the driver are members of the fixture, so the pointers to them must be taken
    // back before it goes.
    HelpSetDisplay(nullptr);
    WinDestroyWindow(frame_);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WinSetDriver(nullptr);
    unsetenv("HELP");
  }

  HELPINIT Init(ULONG idTable = IDH_TABLE, PCSZ library = "talverin.hlp") {
    HELPINIT hi = {};
    hi.cb = 44;
    // The resource form of a help table: the high word is 0xFFFF and the low word the id, so table
    // 40 becomes 0xFFFF0028. A real address is refused with HMERR_NO_HELP_TABLE.
    hi.phtHelpTable = (PVOID)(uintptr_t)(0xFFFF0000UL | idTable);
    hi.pszHelpWindowTitle = (PSZ) "Talverin Help";
    hi.pszHelpLibraryName = (PSZ)library;
    return hi;
  }

  // A help instance answers 0 when it could do what was asked and nonzero when it could not.
  ULONG Send(HWND inst, ULONG msg, ULONG mp1 = 0, ULONG mp2 = 0) {
    return LONGFROMMR(WinSendMsg(inst, msg, MPFROMLONG(mp1), MPFROMLONG(mp2)));
  }

  ScriptDriver driver_;
  RecordingDisplay display_;
  HWND frame_ = 0;
};

}  // namespace

TEST_F(HelpMgr, TheMessagesOfAHelpInstance) {
  HELPINIT hi = Init();
  HWND inst = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(inst, 0u);
  EXPECT_EQ(hi.ulReturnCode, 0u);
  ASSERT_TRUE(WinAssociateHelpInstance(inst, frame_));
  EXPECT_EQ(WinQueryHelpInstance(frame_), inst);

  EXPECT_EQ(Send(inst, HM_DISPLAY_HELP, 4121, HM_RESOURCEID), 0u);
  EXPECT_EQ(Send(inst, HM_DISPLAY_HELP, 0), 0u);  // the panel on using help
  EXPECT_EQ(Send(inst, HM_HELP_INDEX), 0u);
  EXPECT_EQ(Send(inst, HM_EXT_HELP), 0u);
  EXPECT_EQ(Send(inst, HM_KEYS_HELP), 0u);
  // The last two come from the window, not from the message: 4110 is the extended help panel of
  // the frame's entry in the help table, and 4119 is the client's answer to HM_QUERY_KEYS_HELP.
  EXPECT_EQ(display_.shown,
            (std::vector<ULONG>{4121, HELPPANEL_USING, HELPPANEL_INDEX, 4110, 4119}));
  EXPECT_EQ(display_.title, "Talverin Help");

  // Panels the library does not hold, and a window that gives no keys help.
  display_.shown.clear();
  EXPECT_NE(Send(inst, HM_DISPLAY_HELP, 9999, HM_RESOURCEID), 0u);
  // The index has a message of its own; its number is refused as a resource id, since no library
  // can hold that panel.
  EXPECT_NE(Send(inst, HM_DISPLAY_HELP, HELPPANEL_INDEX, HM_RESOURCEID), 0u);
  g_keysAnswer = 0;
  EXPECT_NE(Send(inst, HM_KEYS_HELP), 0u);
  EXPECT_TRUE(display_.shown.empty());

  EXPECT_EQ(Send(inst, HM_DISMISS_WINDOW), 0u);
  EXPECT_EQ(display_.dismissed, 1);

  EXPECT_TRUE(WinDestroyHelpInstance(inst));
  // The display is told of the instance's end so that it can let go of a window handle that is no
  // longer valid.
  EXPECT_EQ(display_.forgotten, std::vector<HWND>{inst});
  EXPECT_EQ(WinQueryHelpInstance(frame_), 0u);
  EXPECT_FALSE(WinDestroyHelpInstance(inst));
  EXPECT_FALSE(WinIsWindow(hab, inst));
}

TEST_F(HelpMgr, AssociationFollowsTheOwner) {
  HELPINIT hi = Init();
  HWND inst = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(inst, 0u);
  ASSERT_TRUE(WinAssociateHelpInstance(inst, frame_));
  HWND client = WinWindowFromID(frame_, FID_CLIENT);
  // Its parent is the desktop and its owner the client, so the instance can be found only by going
  // to the owner and on from the client to the frame.
  HWND owned = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Owned", 0, 0, 0, 10, 10, client, HWND_TOP,
                               IDD_ADDTYPE, nullptr, nullptr);
  ASSERT_NE(owned, 0u);
  EXPECT_EQ(WinQueryHelpInstance(owned), inst);
  EXPECT_EQ(WinQueryHelpInstance(client), inst);

  EXPECT_FALSE(WinAssociateHelpInstance(inst, 0xDEAD));
  EXPECT_FALSE(WinAssociateHelpInstance(0xDEAD, frame_));
  EXPECT_EQ(WinQueryHelpInstance(frame_), inst);
  // A null instance ends the association.
  EXPECT_TRUE(WinAssociateHelpInstance(NULLHANDLE, frame_));
  // The owned window loses the instance together with the frame, which shows that it is looked up
  // on each query and not kept per window.
  EXPECT_EQ(WinQueryHelpInstance(owned), 0u);
  WinDestroyWindow(owned);
  EXPECT_TRUE(WinDestroyHelpInstance(inst));
}

TEST_F(HelpMgr, CreationFailsWithItsReturnCode) {
  // A help table whose subtable is missing.
  static const RESHELPENTRY entries[] = {{10, 77, 4110}};
  static const RESHELPTABLE table = {40, entries, 1};
  static const RESDIR dir = {nullptr, 0, nullptr, 0, nullptr, 0, &table, 1, nullptr, 0};
  // A module handle of its own keeps this table 40 apart from the program's, so only noSub, which
  // names the module, meets it.
  ResRegister(0x5151, &dir);

  struct Case {
    const char* name;
    HELPINIT hi;
    ULONG rc;
  };
  HELPINIT noTable = Init(99), noLib = Init(IDH_TABLE, "missing.hlp"), noSub = Init(),
           small = Init(), pointer = Init(), unnamed = Init();
  noSub.hmodHelpTableModule = 0x5151;
  small.cb = 20;
  pointer.phtHelpTable = (PVOID)&table;  // only the resource form is known
  unnamed.pszHelpLibraryName = nullptr;
  Case cases[] = {
      {"no such table", noTable, HMERR_NO_HELP_TABLE},
      {"a subtable missing", noSub, HMERR_NO_HELP_TABLE},
      {"a table in memory", pointer, HMERR_NO_HELP_TABLE},
      {"no such library", noLib, HMERR_OPEN_LIB_FILE},
      {"no library named", unnamed, HMERR_OPEN_LIB_FILE},
  };
  for (Case& c : cases) {
    EXPECT_EQ(WinCreateHelpInstance(hab, &c.hi), 0u) << c.name;
    EXPECT_EQ(c.hi.ulReturnCode, c.rc) << c.name;
  }
  // Kept out of the cases because its return code is only required to be nonzero, not a certain
  // one.
  EXPECT_EQ(WinCreateHelpInstance(hab, &small), 0u);
  EXPECT_NE(small.ulReturnCode, 0u);
  EXPECT_EQ(WinCreateHelpInstance(hab, nullptr), 0u);
  // Takes the registration away again so that later tests do not meet the broken table.
  ResRegister(0x5151, nullptr);
}

TEST_F(HelpMgr, InitHelpReportsAFailedAssociation) {
  std::string error;
  // The answer has to be queued first, as the box comes up inside InitHelp.
  ASSERT_TRUE(driver_.Parse("answer OK\n", &error)) << error;
  // Starts as 1 so that the 0 below can only come from InitHelp.
  fHelpAvailable = 1;
  EXPECT_EQ(InitHelp(0xDEAD), 0u);  // not a window: the association fails
  EXPECT_EQ(fHelpAvailable, 0u);
  ASSERT_EQ(driver_.MessageBoxes().size(), 1u);
  const ScriptMsgBox& box = driver_.MessageBoxes()[0];
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.text.rfind("Error on WinAssoctiateHelpInstance\n", 0), 0u) << box.text;
  // The first line spells the name differently, so this can be met only by the text that follows
  // it.
  EXPECT_NE(box.text.find("WinAssociateHelpInstance"), std::string::npos) << box.text;
  EXPECT_EQ(box.style, 0x30u);

  // The instance was taken down again: the next one is the only object window.
  HWND inst = InitHelp(frame_);
  ASSERT_NE(inst, 0u);
  EXPECT_EQ(WinQueryWindow(inst, QW_PARENT), HWND_OBJECT);
  EXPECT_EQ(WinQueryWindow(inst, QW_TOP), inst);
  EXPECT_EQ(WinQueryWindow(inst, QW_BOTTOM), inst);
  EXPECT_EQ(fHelpAvailable, 1u);
  EXPECT_EQ(driver_.MessageBoxes().size(), 1u);
  EXPECT_EQ(Send(inst, HM_EXT_HELP), 0u);
  EXPECT_EQ(display_.shown, std::vector<ULONG>{4110});
  EXPECT_TRUE(WinDestroyHelpInstance(inst));
  fHelpAvailable = 0;
}

// A script driver notes the panels while no one else shows them, keeps a
// display set on purpose, and takes only its own away when it goes.
TEST_F(HelpMgr, AScriptDriverIsTheDisplayOnlyWhenNoneIsSet) {
  HELPINIT hi = Init();
  HWND inst = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(inst, 0u);
  ASSERT_TRUE(WinAssociateHelpInstance(inst, frame_));

  {
    ScriptDriver kept;  // the test's display is set: it stays
    EXPECT_EQ(HelpQueryDisplay(), &display_);
    EXPECT_EQ(Send(inst, HM_DISPLAY_HELP, 4121, HM_RESOURCEID), 0u);
    EXPECT_EQ(display_.shown, std::vector<ULONG>{4121});
    EXPECT_TRUE(kept.HelpPanels().empty());
  }
  EXPECT_EQ(HelpQueryDisplay(), &display_);

  HelpSetDisplay(nullptr);
  {
    ScriptDriver noting;
    ASSERT_NE(HelpQueryDisplay(), nullptr);
    EXPECT_EQ(Send(inst, HM_DISPLAY_HELP, 4121, HM_RESOURCEID), 0u);
    EXPECT_EQ(Send(inst, HM_HELP_INDEX), 0u);
    EXPECT_EQ(noting.HelpPanels(), (std::vector<ULONG>{4121, HELPPANEL_INDEX}));
  }
  EXPECT_EQ(HelpQueryDisplay(), nullptr);
  // Nothing shows help now, and it is still answered.
  EXPECT_EQ(Send(inst, HM_DISPLAY_HELP, 4121, HM_RESOURCEID), 0u);
  // Still the one panel from the first block: what noting showed, and what nobody showed, did not
  // reach the recorder.
  EXPECT_EQ(display_.shown, std::vector<ULONG>{4121});
  EXPECT_TRUE(WinDestroyHelpInstance(inst));
}
