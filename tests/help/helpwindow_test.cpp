// The Qt help window, offscreen: the real program with the Qt renderer
// asks for help as a person would, and the window shows, follows links,
// goes back and forward, and shows the index and the panel on using help.
#include "platform/qt/helpwindow.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main.h"
#include "msg/globals.h"
#include "platform/help/helpdisplay.h"
#include "platform/os2.h"
#include "platform/qt/qtdriver.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

HWND MainFrame() {
  for (HWND hwnd : WinStateTopLevel()) {
    const WINREC* r = WinStateFind(hwnd);
    if (r && r->id == 10 && r->kind == WK_FRAME) return hwnd;
  }
  return 0;
}

// Where a screenshot goes, for people to look at.
std::string Shot(const char* name) {
  fs::path dir = fs::path(TALVERIN_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  return (dir / name).string();
}

QPushButton* Button(HelpWindow* w, const char* name) {
  return w->findChild<QPushButton*>(name);
}

}  // namespace

TEST(HelpWindowQt, ThroughTheRealProgram) {
  // No test may need a real display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  tvtest::Sandbox dir;
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(dir.file("demo"), &error)) << error;
  ASSERT_TRUE(dir.UseProfiles("demo/OS2.INI", "demo/OS2SYS.INI"));
  dir.UseHomeFolders();
  setenv("HELP", (fs::path(TALVERIN_SOURCE_DIR) / "res").c_str(), 1);
  RegisterProgramResources();

  QtDriver driver;
  HelpSetDisplay(HelpQtDisplay());
  WinSetDriver(&driver);

  // What the person does, one step each time the program waits for input:
  // look at the windows, then hand the driver the next input.
  auto input = [&](std::function<bool()> action) { driver.Queue(std::move(action)); };
  HelpWindow* shown = nullptr;
  HWND hwndHelp = 0;
  std::vector<std::function<void()>> steps = {
      [&] { input([] { return InpChooseMenuItem(MainFrame(), 16); }); },  // "~General help"
      [&] {
        hwndHelp = hwndHelpInstance;
        shown = HelpQtWindow(hwndHelp);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowTitle(), "Talverin Help");
        EXPECT_EQ(shown->CurrentPanel(), 4110u);
        EXPECT_TRUE(shown->Browser()->toPlainText().contains("Talverin shows and edits"));
        EXPECT_FALSE(Button(shown, "helpBack")->isEnabled());
        // A link of the panel, then back and forward.
        emit shown->Browser()->anchorClicked(QUrl("panel:4120"));
        EXPECT_EQ(shown->CurrentPanel(), 4120u);
        EXPECT_TRUE(shown->Browser()->toPlainText().contains("Associations dialog"));
        Button(shown, "helpBack")->click();
        EXPECT_EQ(shown->CurrentPanel(), 4110u);
        Button(shown, "helpForward")->click();
        EXPECT_EQ(shown->CurrentPanel(), 4120u);
        Button(shown, "helpIndex")->click();
        EXPECT_EQ(shown->CurrentPanel(), (ULONG)HELPPANEL_INDEX);
        EXPECT_TRUE(shown->Browser()->toPlainText().contains("Unknown object"));
        shown->resize(560, 440);
        EXPECT_TRUE(shown->grab().save(QString::fromStdString(Shot("help-index.png"))));
        EXPECT_FALSE(Button(shown, "helpForward")->isEnabled());
        Button(shown, "helpUsing")->click();
        EXPECT_EQ(shown->CurrentPanel(), (ULONG)HELPPANEL_USING);
        input([] { return InpChooseMenuItem(MainFrame(), 17); });  // "~Keys help", while it is open
      },
      [&] {
        // The same window, reused; the program went on meanwhile.
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(HelpQtWindow(hwndHelp), shown);
        EXPECT_EQ(shown->CurrentPanel(), 4119u);
        input([] { return InpChooseMenuItem(MainFrame(), 13); });  // the associations dialog
      },
      [&] {
        HWND dlg = WinStateModalDialog();
        ASSERT_NE(dlg, 0u);
        input([dlg] {
          return InpSetFocus(WinWindowFromID(dlg, 202)) &&
                 InpPressKey(WinWindowFromID(dlg, 202), VK_F1);
        });
      },
      [&] {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->CurrentPanel(), 4127u);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(shown->grab().save(QString::fromStdString(Shot("help-window.png"))));
        HWND dlg = WinStateModalDialog();
        input([dlg] { return InpPressKey(WinWindowFromID(dlg, 202), VK_ESC); });
      },
      [&] { input([] { return InpCloseWindow(MainFrame()); }); },
  };
  size_t next = 0, extra = 0;
  driver.SetIdleHook([&] {
    if (next < steps.size()) {
      steps[next++]();
      return;
    }
    // A step went wrong and the program did not end: never hang the run.
    if (++extra == 1) ADD_FAILURE() << "the program still waits after the last step";
    if (extra > 20) _exit(1);
    input([] { return InpCloseWindow(MainFrame()); });
  });

  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_EQ(next, steps.size());
  // The instance is gone, and its window with it.
  EXPECT_NE(hwndHelp, 0u);
  EXPECT_EQ(HelpQtWindow(hwndHelp), nullptr);
  WinSetDriver(nullptr);
  HelpSetDisplay(nullptr);
  unsetenv("HELP");
}
