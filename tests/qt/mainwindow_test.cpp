// The main window through the real Qt widgets, offscreen: the place on the
// first and the next start, the menu, the About box from both items, and
// the ends through "~Quit" and Close, each storing the position.
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app/main.h"
#include "app/summary.h"
#include "msg/globals.h"
#include "platform/qt/helpwindow.h"
#include "platform/win/winstate.h"
#include "res/resources.h"
#include "tests/qt/harness.h"

namespace {

// Starts the whole program through TalverinMain and works it like a person, then checks what the
// windows showed and what was left in the profile. TalverinMain does not return until the program
// ends, so each test first sets up a Person, whose steps run from the driver's idle hook inside
// that call. The steps ask the layer which frame is active and the driver for its widget; frame id
// 10 is the main window and 100 the About box. What must outlive a step, such as the window's
// size, is held in the test's locals.
HWND ActiveFrame() {
  return WinStateActive();
}

// Gives 0 when no frame is active or it has no record, so a condition that compares the id with 10
// or 100 just stays false until that window is there.
ULONG ActiveId() {
  const WINREC* rec = WinStateFind(WinStateActive());
  return rec ? rec->id : 0;
}

// The menu texts as Qt shows them: submenus as "title[items]".
std::string MenuText(const QList<QAction*>& actions) {
  std::string out;
  for (QAction* action : actions) {
    if (!out.empty()) out += "|";
    if (action->isSeparator()) {
      out += "-";
    } else if (action->menu()) {
      // A submenu is written by the same function, so the first one comes out as
      // "&File[&Restore...|-|&Quit|-|&About...]".
      out += action->text().toStdString() + "[" + MenuText(action->menu()->actions()) + "]";
    } else {
      out += action->text().toStdString();
    }
  }
  return out;
}

// frame has to be a QMainWindow, as the cast does not check it. The search goes down into the
// submenus, and the text must match whole, with its "&" and dots; no match gives nullptr.
QAction* FindAction(QWidget* frame, const QString& text) {
  for (QAction* action : static_cast<QMainWindow*>(frame)->menuBar()->findChildren<QAction*>())
    if (action->text() == text) return action;
  return nullptr;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDemoProfiles(profiles);
    RegisterProgramResources();
    // TalverinMain makes its windows through the layer, so the driver has to be set before a test
    // calls it.
    WinSetDriver(&driver);
  }
  // Runs before the members are destroyed, so the layer is not left with a pointer to a driver
  // that is gone.
  void TearDown() override { WinSetDriver(nullptr); }

  QWidget* Widget(HWND hwnd) { return driver.WidgetOf(hwnd); }
  // Needed to turn PM's y, counted from the bottom of the desktop to the window's lower edge, into
  // Qt's y of the upper edge: top = height - (y + cy).
  LONG DesktopHeight() {
    LONG cx, cy;
    driver.QueryDesktopSize(&cx, &cy);
    return cy;
  }

  tvtest::Sandbox profiles;
  QtDriver driver;
};

TEST_F(MainWindowTest, FirstStartMenuAboutBoxMoveAndQuit) {
  QWidget* main = nullptr;
  LONG cx = 0, cy = 0;  // the size that shows the client's lines in this font
  auto aboutShown = [&] {
    return ActiveId() == 100 && Widget(ActiveFrame()) && Widget(ActiveFrame())->isVisible();
  };
  // An active main window is not enough: the box's widget must be gone as well, or the next step
  // could act while the box is still up.
  auto mainActive = [&] { return ActiveId() == 10 && !driver.WidgetOf(WinStateModalDialog()); };
  Person person(
      &driver,
      {
          {"the main window shows",
           [&] {
             return ActiveId() == 10 && Widget(ActiveFrame()) && Widget(ActiveFrame())->isVisible();
           },
           [&] {
             // Kept for the later steps, in some of which the active frame is the About box.
             main = Widget(ActiveFrame());
             QueryProfileSummarySize(ActiveFrame(), &cx, &cy);
             EXPECT_GE(cx, 300);
             EXPECT_GE(cy, 100);
             EXPECT_EQ(main->windowTitle().toStdString(), "Talverin");
             EXPECT_EQ(main->pos().x(), 100);
             // The first place is 100 from the left and 90 from the bottom. On a desktop 768 high
             // with cy at 200, the top would be 768 - 290 = 478.
             EXPECT_EQ(main->pos().y(), DesktopHeight() - (90 + cy));
             EXPECT_EQ(main->width(), cx);
             // No size border: the person cannot change the size.
             EXPECT_EQ(main->minimumSize(), main->maximumSize());
             EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
             EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
             EXPECT_FALSE(main->windowIcon().isNull());
             EXPECT_EQ(MenuText(static_cast<QMainWindow*>(main)->menuBar()->actions()),
                       "&File[&Restore...|-|&Quit|-|&About...]|"
                       "&Associations[Associations by file &Type|Associations by file &Filter|"
                       "-|&Check...]|"
                       "&Help[&Help index|&General help|&Keys help|&Using help|-|&Product "
                       "information...]");
             // Person counts a step as taken before it runs it, so the step on the About box can
             // be played even if trigger() has not returned yet.
             FindAction(main, "&About...")->trigger();
           }},
          {"the About box shows from \"About\"", aboutShown,
           [&] {
             QWidget* about = Widget(ActiveFrame());
             EXPECT_EQ(about->windowTitle().toStdString(), "About Talverin");
             EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);  // no system menu
             QStringList texts;
             for (QLabel* label : about->findChildren<QLabel*>())
               if (!label->text().isEmpty()) texts << label->text();
             EXPECT_TRUE(texts.contains("Talverin 1.2")) << texts.join(",").toStdString();
             EXPECT_TRUE(texts.contains("April 1993"));
             bool icon = false;
             for (QLabel* label : about->findChildren<QLabel*>())
               icon = icon || !label->pixmap().isNull();
             EXPECT_TRUE(icon);
             EXPECT_FALSE(main->isEnabled());  // the owner takes no input while the box runs
             QPushButton* ok = about->findChild<QPushButton*>();
             // ASSERT leaves only this lambda. The box would then stay open, and the next step
             // would wait until Person ends the process.
             ASSERT_NE(ok, nullptr);
             EXPECT_EQ(ok->text().toStdString(), "&OK");
             EXPECT_TRUE(ok->isDefault());
             QTest::mouseClick(ok, Qt::LeftButton);
           }},
          {"back in the main window", mainActive,
           [&] {
             EXPECT_TRUE(main->isEnabled());
             FindAction(main, "&Product information...")->trigger();
           }},
          {"the About box shows from \"Product information\"", aboutShown,
           [&] {
             // With no focus widget the key goes to the window itself.
             QTest::keyClick(Widget(ActiveFrame())->focusWidget()
                                 ? Widget(ActiveFrame())->focusWidget()
                                 : Widget(ActiveFrame()),
                             Qt::Key_Escape);
           }},
          {"Esc ended it", mainActive, [&] { main->move(200, DesktopHeight() - (150 + cy)); }},
          {"the layer knows the new place",
           [&] {
             // The widget has moved by now, but the layer has to hear of it from Qt. Quitting
             // before that could store the old x of 100.
             const WINREC* rec = WinStateFind(ActiveFrame());
             return rec && rec->x == 200;
           },
           [&] { FindAction(main, "&Quit")->trigger(); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  // The exit code alone would also be 0 if the program ended before the last step.
  EXPECT_TRUE(person.Done());
  std::vector<LONG> pos = StoredPos("MAINPOS");
  // StoredPos gives an empty list when nothing is stored, so the size is checked before the
  // elements are read.
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_EQ(pos[0], 200);
  EXPECT_EQ(pos[2], cx);
  EXPECT_EQ(pos[3], cy);
  EXPECT_EQ(pos[1], 150);
  LONG y = pos[1];

  // The next start shows it where it was left, and Close ends it too.
  Person again(&driver, {
                            {"the main window shows at the stored place",
                             [&] {
                               return ActiveId() == 10 && Widget(ActiveFrame()) &&
                                      Widget(ActiveFrame())->isVisible();
                             },
                             [&] {
                               QWidget* w = Widget(ActiveFrame());
                               EXPECT_EQ(w->pos().x(), 200);
                               // The same sum with the stored y: height - (150 + cy), the very
                               // place the first run moved the window to.
                               EXPECT_EQ(w->pos().y(), DesktopHeight() - (y + cy));
                               w->close();  // the close box, the system menu or the task list
                             }},
                        });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(again.Done());
  EXPECT_EQ(StoredPos("MAINPOS"), (std::vector<LONG>{200, y, cx, cy}));
}

// F1 on a highlighted menu item shows that item's help panel; the menu's
// commands reach the help window through the Help Manager.
TEST_F(MainWindowTest, HelpFromTheMenu) {
  QMenu* help = nullptr;
  // Looks the help window up anew at each call, since it appears only while the program runs; 0
  // means there is none yet.
  auto panel = [] {
    HelpWindow* window = HelpQtWindow(hwndHelpInstance);
    return window ? window->CurrentPanel() : 0;
  };
  Person person(&driver, {
                             {"the main window shows",
                              [&] {
                                return ActiveId() == 10 && Widget(ActiveFrame()) &&
                                       Widget(ActiveFrame())->isVisible();
                              },
                              [&] {
                                ASSERT_EQ(fHelpAvailable, 1u) << "the help library was not found";
                                QWidget* main = Widget(ActiveFrame());
                                for (QMenu* menu : main->findChildren<QMenu*>())
                                  if (menu->title() == "&Help") help = menu;
                                ASSERT_NE(help, nullptr);
                                // popup() returns at once, unlike exec(), so the highlight and the
                                // key can follow in the same step.
                                help->popup(main->mapToGlobal(QPoint(0, 0)));
                                help->setActiveAction(FindAction(main, "&General help"));
                                QTest::keyClick(help, Qt::Key_F1);
                              }},
                             {"the item's panel shows", [&] { return panel() == 4111; },
                              [&] {
                                // An open popup takes the input, so it is closed before the next
                                // command is given.
                                help->hide();
                                // The active frame must still be the main window although help is
                                // showing, because FindAction casts it to QMainWindow.
                                FindAction(Widget(ActiveFrame()), "&Keys help")->trigger();
                              }},
                             {"keys help shows", [&] { return panel() == 4119; },
                              [&] { Widget(ActiveFrame())->close(); }},
                         });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

}  // namespace
