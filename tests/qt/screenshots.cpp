// Saves pictures of every window, as the renderer draws them offscreen, in
// the build folder's screenshots/ (TALVERIN_SHOTS_DIR: one folder for each
// dots-per-inch setting this program is built for) for people to look at:
// the main window, the About box, the three dialogs, the check and restore
// dialogs, the questions, every message box style and the help window. Nothing is compared against
// earlier pictures; what is checked is that each window appeared.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include "app/main.h"
#include "msg/globals.h"
#include "platform/qt/helpwindow.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/qt/harness.h"

namespace {

// Drives the program through scripted steps and saves a PNG of each window reached. Two tests give
// a Person a list of steps, each a name, a condition to wait for and an action, and then run
// TalverinMain until the last step chooses Quit. Conditions mostly read the window layer's records
// of the active window, while actions work on the Qt widgets the driver maps to them. Message
// boxes go through a hook on the driver, which has to be set before the click that raises the box.
// The third test calls WinMessageBox directly, without the program.
const QString kFolder = QStringLiteral(TALVERIN_SHOTS_DIR);

// Gives 0 when the active window has no record, so a condition can be asked before any window
// exists.
ULONG ActiveId() {
  const WINREC* rec = WinStateFind(WinStateActive());
  return rec ? rec->id : 0;
}

// A failed save is reported under the picture's name but does not stop the script, so the
// remaining windows are still tried.
void Save(QWidget* widget, const QString& name) {
  EXPECT_TRUE(widget->grab().save(kFolder + "/" + name + ".png")) << name.toStdString();
}

class Screenshots : public ::testing::Test {
 protected:
  // The result of mkpath is not looked at: a folder that can't be made shows up as a failure in
  // the first Save.
  void SetUp() override {
    UseDemoProfiles(profiles);
    RegisterProgramResources();
    WinSetDriver(&driver);
    QDir().mkpath(kFolder);
  }
  // The driver is a member of the fixture and dies with it, so the layer is made to let go of it
  // first.
  void TearDown() override { WinSetDriver(nullptr); }

  // Follows whichever window is active at the time of the call, so the same expression means
  // another window from step to step.
  QWidget* Window() { return driver.WidgetOf(WinStateActive()); }
  // An active window that is still disabled does not count, so a step won't act on a window that
  // can't take input yet.
  bool Showing(ULONG id) {
    return ActiveId() == id && Window() && Window()->isVisible() && Window()->isEnabled();
  }
  // The id is looked up in the active window, so a control is found only while its own dialog is
  // active.
  QWidget* Control(ULONG id) { return driver.WidgetOf(WinWindowFromID(WinStateActive(), id)); }
  // Null when the control is missing or no list. Conditions that await a new dialog therefore test
  // Showing first and let && stop there.
  QListWidget* List(ULONG id) { return qobject_cast<QListWidget*>(Control(id)); }
  // Reads the text from the layer's record, not from the widget: waiting for it shows that typed
  // keys have got through to the layer.
  std::string LayerText(ULONG id) {
    const WINREC* rec = WinStateFind(WinWindowFromID(WinStateActive(), id));
    return rec ? rec->text : "";
  }
  // Qt ignores click() on a disabled button, so where a button has to become enabled the scripts
  // wait for that in a step of its own.
  void Click(ULONG id) { qobject_cast<QAbstractButton*>(Control(id))->click(); }
  // The text must match exactly, "&" included. The frame must be the main window, since the cast
  // is unchecked.
  void Menu(QWidget* frame, const char* text) {
    for (QAction* a : static_cast<QMainWindow*>(frame)->menuBar()->findChildren<QAction*>())
      if (a->text() == text) return a->trigger();
    ADD_FAILURE() << "no menu item " << text;
  }
  // The assertion leaves only this helper, not the test; it keeps found[0] from being read when
  // nothing matches.
  void Choose(QListWidget* list, const char* text) {
    QList<QListWidgetItem*> found = list->findItems(QString::fromUtf8(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    list->setCurrentItem(found[0]);
  }

  // Declared before the driver, so it is destroyed after it.
  tvtest::Sandbox profiles;
  QtDriver driver;
};

// One filter literal is split in two because the hex escape would otherwise take the following "A"
// as another digit.
TEST_F(Screenshots, EveryWindowOfTheProgram) {
  // Filters whose glyphs reach below the line, "ç" among them (0x87).
  for (const char* filter : {"*.DR_", "*.DRV", "JQY|G_",
                             "\x80"
                             "A.GY"})
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", filter, "\0", 1));
  PrfTestReset();
  // Kept from the first step on, because Window() gives the dialog once one is open. The steps
  // hold it by reference, so it must outlive them.
  QWidget* main = nullptr;
  // The texts of the questions so far; the size tells which one is showing: 1 for the deletion, 2
  // for the save.
  std::vector<std::string> boxes;
  Person person(
      &driver,
      {
          {"the main window", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Window();
             Save(main, "main");
             Menu(main, "&About...");
           }},
          {"the About box", [&] { return Showing(IDD_ABOUT); },
           [&] {
             Save(Window(), "about");
             Click(DID_OK);
           }},
          {"back", [&] { return Showing(ID_MAINWND); },
           [&] { Menu(main, "Associations by file &Filter"); }},
          {"the filters", [&] { return Showing(IDD_ASSOC) && List(IDL_ASSOC_TYPES)->count(); },
           [&] {
             // The condition also wants a count above zero, so the picture is not taken of a list
             // still empty.
             Save(Window(), "assoc-filters");
             Window()->close();
           }},
          {"back again", [&] { return Showing(ID_MAINWND); },
           [&] { Menu(main, "Associations by file &Type"); }},
          {"the types", [&] { return Showing(IDD_ASSOC) && List(IDL_ASSOC_TYPES)->count(); },
           [&] { Choose(List(IDL_ASSOC_TYPES), "Plain Text"); }},
          {"a type's objects", [&] { return List(IDL_ASSOC_OBJECTS)->count() == 3; },
           [&] { List(IDL_ASSOC_OBJECTS)->setCurrentRow(1); }},
          {"one chosen", [&] { return Control(IDB_ASSOC_DEFAULT)->isEnabled(); },
           [&] {
             Save(Window(), "assoc-types");
             Click(IDB_ASSOC_ADDOBJECT);
           }},
          {"the add association dialog", [&] { return Showing(IDD_ADDASSOC); },
           [&] {
             // The dialog as it opens; the second picture follows once the program field is
             // enabled and filled.
             Save(Window(), "add-association");
             Click(IDR_ADDASSOC_PROGRAM);
           }},
          {"program mode", [&] { return Control(IDE_ADDASSOC_PROGRAM)->isEnabled(); },
           [&] { QTest::keyClicks(Control(IDE_ADDASSOC_PROGRAM), "C:\\gjy_Q|\\PROG.EXE"); }},
          {"a path typed",
           [&] { return LayerText(IDE_ADDASSOC_PROGRAM) == "C:\\gjy_Q|\\PROG.EXE"; },
           [&] {
             // The typed path holds g, j, y, Q, "_" and "|", whose lower ends would show clipping
             // in the field.
             Save(Window(), "add-association-program");
             Window()->close();
           }},
          {"the associations dialog", [&] { return Showing(IDD_ASSOC); },
           [&] { Click(IDB_ASSOC_ADDTYPE); }},
          {"the add type dialog", [&] { return Showing(IDD_ADDTYPE); },
           [&] { QTest::keyClicks(Control(IDE_ADDTYPE_NAME), "gjy_Q|"); }},
          {"a name typed", [&] { return LayerText(IDE_ADDTYPE_NAME) == "gjy_Q|"; },
           [&] {
             Save(Window(), "add-type");
             Window()->close();
           }},
          {"the associations dialog again", [&] { return Showing(IDD_ASSOC); },
           [&] {
             // Stays set for both questions. The text is pushed before the name is chosen, so the
             // first box sees size 1 and the second size 2. The button is found by its role, not
             // its label.
             driver.SetMessageBoxHook([&](QMessageBox* box) {
               boxes.push_back(box->text().toStdString());
               Save(box, boxes.size() == 1 ? "question-delete" : "question-save");
               for (QAbstractButton* button : box->buttons())
                 if (box->buttonRole(button) == QMessageBox::NoRole) return button->click();
             });
             Click(IDB_ASSOC_DEFAULT);  // a change, so that Cancel asks
           }},
          {"the default changed", [&] { return !Control(IDB_ASSOC_DEFAULT)->isEnabled(); },
           [&] { Click(IDB_ASSOC_DELTYPE); }},
          {"the deletion was declined", [&] { return boxes.size() == 1 && Showing(IDD_ASSOC); },
           [&] {
             // A failed assertion leaves only this action: F1 is not pressed, and the next step
             // waits in vain.
             ASSERT_EQ(fHelpAvailable, 1u) << "the help library was not found";
             QTest::keyClick(Control(IDL_ASSOC_TYPES), Qt::Key_F1);
           }},
          {"the help window",
           [&] {
             // The help window is reached through its own handle, not as the active window. A
             // nonzero panel means there is a page to picture.
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             return help && help->isVisible() && help->CurrentPanel() != 0;
           },
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             Save(help, "help");
             help->hide();
             // Raises the save question because of the changed default; the hook answers No.
             Click(DID_CANCEL);
           }},
          {"the changes discarded", [&] { return boxes.size() == 2 && Showing(ID_MAINWND); },
           [&] { Menu(main, "&Quit"); }},
      });
  // The steps run while this call does, so the Person has to exist before it.
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

// The check dialog with and without its notes, what Remove dead shows, and
// the restore dialog with a backup, its changes and its question.
TEST_F(Screenshots, CheckAndRestore) {
  // A save before the program starts makes the backup to list.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text", "131745", 7));
  PrfTestReset();
  QWidget* main = nullptr;
  // The restore dialog shows both before and after the question, so only this flag tells the two
  // apart.
  bool asked = false;
  Person person(
      &driver,
      {
          {"the main window", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Window();
             Menu(main, "&Check...");
           }},
          {"the check dialog",
           [&] { return Showing(IDD_CHECK) && List(IDL_CHECK_FINDINGS)->count(); },
           [&] {
             Save(Window(), "check");
             // The next step waits for exactly six lines. If the demo profiles or the check's
             // findings change, that number must follow, or the script stalls there.
             Click(IDC_CHECK_NOTES);
           }},
          {"the notes too", [&] { return List(IDL_CHECK_FINDINGS)->count() == 6; },
           [&] { List(IDL_CHECK_FINDINGS)->setCurrentRow(3); }},
          {"a problem chosen", [&] { return Control(IDB_CHECK_GOTO)->isEnabled(); },
           [&] {
             // Row 3, the fourth line, is one that enables IDB_CHECK_GOTO; another row might not.
             Save(Window(), "check-notes");
             Click(IDB_CHECK_REMOVE);
           }},
          {"what Remove dead removes", [&] { return Showing(IDD_DEAD); },
           [&] {
             Save(Window(), "remove-dead");
             Click(DID_CANCEL);
           }},
          {"the check dialog again", [&] { return Showing(IDD_CHECK); },
           [&] { Window()->close(); }},
          {"back", [&] { return Showing(ID_MAINWND); }, [&] { Menu(main, "&Restore..."); }},
          {"the restore dialog",
           [&] { return Showing(IDD_RESTORE) && List(IDL_RESTORE_BACKUPS)->count(); },
           [&] { List(IDL_RESTORE_BACKUPS)->setCurrentRow(0); }},
          {"a backup chosen", [&] { return Control(IDB_RESTORE_SHOW)->isEnabled(); },
           [&] {
             Save(Window(), "restore");
             Click(IDB_RESTORE_SHOW);
           }},
          {"its changes", [&] { return Showing(IDD_CHANGES) && List(IDL_CHANGES_LINES)->count(); },
           [&] {
             Save(Window(), "restore-changes");
             Window()->close();
           }},
          {"the restore dialog again", [&] { return Showing(IDD_RESTORE); },
           [&] {
             // Set before the click below, and it declines, so the script returns to the restore
             // dialog.
             driver.SetMessageBoxHook([&](QMessageBox* box) {
               asked = true;
               Save(box, "question-restore");
               for (QAbstractButton* button : box->buttons())
                 if (box->buttonRole(button) == QMessageBox::NoRole) return button->click();
             });
             Click(IDB_RESTORE_RESTORE);
           }},
          {"the restore declined", [&] { return asked && Showing(IDD_RESTORE); },
           [&] {
             driver.SetMessageBoxHook(nullptr);
             Window()->close();
           }},
          {"the main window again", [&] { return Showing(ID_MAINWND); },
           [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

// Every message box style with each icon in turn, under an empty title as
// the program's questions have and under a long one.
TEST_F(Screenshots, EveryMessageBoxStyle) {
  // TalverinMain does not run here, so the test sets up the anchor block and message queue itself
  // and releases them in reverse order at the end.
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  // The name ends the picture's file name, as in msgbox-yesno.png.
  struct Style {
    const char* name;
    ULONG style;
  };
  const Style styles[] = {
      {"ok", MB_OK | MB_ICONASTERISK},
      {"okcancel", MB_OKCANCEL | MB_ICONQUESTION},
      {"retrycancel", MB_RETRYCANCEL | MB_ICONEXCLAMATION},
      {"abortretryignore", MB_ABORTRETRYIGNORE | MB_ICONHAND},
      {"yesno", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
      {"yesnocancel", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3},
      {"cancel", MB_CANCEL},
      {"enter", MB_ENTER},
      {"entercancel", MB_ENTERCANCEL | MB_ICONEXCLAMATION},
  };
  for (const Style& s : styles) {
    bool shown = false;
    // Set anew for each style, because it refers to this turn's s and shown.
    driver.SetMessageBoxHook([&](QMessageBox* box) {
      shown = true;
      Save(box, QStringLiteral("msgbox-") + s.name);
      box->defaultButton()->click();
    });
    // Returns only after the hook has clicked the default button, so shown can be tested right
    // after. Only the "ok" entry matches the comparison and gets the title "Message"; the others
    // get an empty one.
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP,
                  "Maximum number of added associations for this session has been reached, save "
                  "and try again!",
                  s.style == (MB_OK | MB_ICONASTERISK) ? "Message" : "", 0, s.style);
    EXPECT_TRUE(shown) << s.name;
  }
  // The last hook refers to variables of a loop turn that is over, so it must not stay set.
  driver.SetMessageBoxHook(nullptr);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
