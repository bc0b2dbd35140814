// The cuts to a length in bytes, where they are made: entry fields and the
// texts the window system gives back, paths from the handles block and
// titles of object records. In 932 each ends where a character ends; in
// 850 at the length itself.
#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "platform/script/scriptdriver.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "tests/codepage/cpprofiles.h"
#include "tests/dialogs/fixture.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"

namespace {

TEST(CpCuts, WindowTexts) {
  ScriptDriver driver;
  WinSession932 session(&driver);
  ASSERT_NE(session.hab, 0u);
  HWND dlg =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ADDTYPE, nullptr);
  HWND field = WinWindowFromID(dlg, IDE_ADDTYPE_NAME);
  ASSERT_NE(field, 0u);
  WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);  // typing needs it shown
  auto text = [&] { return WinStateFind(field)->text; };

  const std::string a = In(932, "亜"), hyo = In(932, "表");
  WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(5), MPVOID);
  WinSetWindowText(field, (a + a + a).c_str());
  EXPECT_EQ(text(), a + a);
  InpTypeText(field, ("x" + a + a).c_str());
  EXPECT_EQ(text(), "x" + a + a);
  InpTypeText(field, ("xy" + a + a).c_str());
  EXPECT_EQ(text(), "xy" + a);
  char buf[8];
  EXPECT_EQ(WinQueryWindowText(field, 4, buf), 2);
  EXPECT_STREQ(buf, "xy");
  // "表" ends in 0x5C, the "亜" after it starts with 0x88: neither is cut.
  WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
  InpTypeText(field, (hyo + a).c_str());
  EXPECT_EQ(text(), hyo);

  HWND list = WinWindowFromID(
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ASSOC, nullptr),
      IDL_ASSOC_OBJECTS);
  WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP((hyo + hyo + hyo).c_str()));
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 6), MPFROMP(buf));
  EXPECT_EQ(std::string(buf), hyo + hyo);

  CpSetProcessCp(850);
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 6), MPFROMP(buf));
  EXPECT_EQ(std::string(buf), (hyo + hyo + hyo).substr(0, 5));
}

TEST(CpCuts, PathsAndTitles) {
  ASSERT_TRUE(CpSetProcessCp(932));
  const std::string folder = In(932, "アプリ"), program = In(932, "表示.EXE");
  std::string block = HandlesBlock({{1, 0, "C:"}, {2, 1, folder}, {3, 2, program}});
  struct Cut {
    const char* name;
    USHORT cb;
    std::string path;
  } cuts[] = {
      {"whole", 19, "C:\\" + folder + "\\" + program},
      {"inside the ASCII end", 18, "C:\\" + folder + "\\" + program.substr(0, 7)},
      {"before a character", 12, "C:\\" + folder + "\\"},
      // A folder name cut short ends the path: no separator after it.
      {"inside a name", 7, "C:\\" + folder.substr(0, 2)},
  };
  for (const Cut& c : cuts) {
    char buf[32];
    ASSERT_NE(FindNodePath((const BYTE*)block.data(), (ULONG)block.size(), 3, buf, c.cb), nullptr);
    EXPECT_EQ(std::string(buf), c.path) << c.name;
  }

  std::string record = AbstractRecord("WPProgram", In(932, "表表表").c_str());
  char title[8];
  EXPECT_NE(GetObjectTitle((const BYTE*)record.data(), (ULONG)record.size(), title, 6), 0);
  EXPECT_EQ(std::string(title), In(932, "表表"));
  CpSetProcessCp(CP_DEFAULT);
}

}  // namespace
