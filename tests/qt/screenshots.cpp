// Saves pictures of the main window and the About box, as the renderer
// draws them offscreen, in the build folder's screenshots/ for people to
// look at. Nothing is compared against earlier pictures.
#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "app/main.h"
#include "harness.h"
#include "res/resources.h"
#include "win/winstate.h"

namespace {

ULONG ActiveId() {
  const WINREC* rec = WinStateFind(WinStateActive());
  return rec ? rec->id : 0;
}

TEST(Screenshots, MainWindowAndAboutBox) {
  tvtest::Sandbox profiles;
  UseDemoProfiles(profiles);
  QtDriver driver;
  RegisterProgramResources();
  WinSetDriver(&driver);
  QString folder = QStringLiteral(TALVERIN_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  QWidget* main = nullptr;
  Person person(
      &driver,
      {
          {"main window", [&] { return ActiveId() == 10 && driver.WidgetOf(WinStateActive()); },
           [&] {
             main = driver.WidgetOf(WinStateActive());
             EXPECT_TRUE(main->grab().save(folder + "/main.png"));
             for (QAction* action :
                  static_cast<QMainWindow*>(main)->menuBar()->findChildren<QAction*>())
               if (action->text() == "&About...") action->trigger();
           }},
          {"About box", [&] { return ActiveId() == 100 && driver.WidgetOf(WinStateActive()); },
           [&] {
             QWidget* about = driver.WidgetOf(WinStateActive());
             EXPECT_TRUE(about->grab().save(folder + "/about.png"));
             QTest::keyClick(about, Qt::Key_Escape);
           }},
          {"back", [&] { return ActiveId() == 10; }, [&] { main->close(); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
  WinSetDriver(nullptr);
}

}  // namespace
