// The three editing dialogs through the real Qt widgets, offscreen: a person
// opens the type table, picks a type, adds a program by its path and a new
// type, and saves; pictures of the three dialogs are saved in the build
// folder (screenshots/) for people to look at.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/main.h"
#include "msg/globals.h"
#include "platform/qt/helpwindow.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/dialogs/fixture.h"
#include "tests/qt/harness.h"

namespace {

ULONG ActiveId() {
  const WINREC* rec = WinStateFind(WinStateActive());
  return rec ? rec->id : 0;
}

QStringList Texts(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); i++) texts << list->item(i)->text();
  return texts;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDemoProfiles(profiles);
    RegisterProgramResources();
    WinSetDriver(&driver);
    QDir().mkpath(folder);
    // The application object first: the person's timer must belong to it,
    // or a step that is not ready at once is never looked at again.
    ASSERT_TRUE(driver.Open());
    driver.Close();
  }
  void TearDown() override { WinSetDriver(nullptr); }

  // The widget of control id in the active dialog, and the dialog's own.
  QWidget* Control(ULONG id) { return driver.WidgetOf(WinWindowFromID(WinStateActive(), id)); }
  QListWidget* List(ULONG id) { return qobject_cast<QListWidget*>(Control(id)); }
  QWidget* Dialog() { return driver.WidgetOf(WinStateActive()); }
  // The dialog is up and takes the person's input (the renderer enables a
  // new dialog in a later pass than it shows it).
  bool Showing(ULONG id) {
    return ActiveId() == id && Dialog() && Dialog()->isVisible() && Dialog()->isEnabled();
  }
  std::string LayerText(ULONG id) {
    const WINREC* rec = WinStateFind(WinWindowFromID(WinStateActive(), id));
    return rec ? rec->text : "";
  }
  void Click(ULONG id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }
  // True once the list shows its items where a click can reach them.
  bool Laid(QListWidget* list) {
    return list && list->isVisible() && list->count() > 0 &&
           list->viewport()->rect().contains(list->visualItemRect(list->item(0)).center());
  }
  // The person's choices go through the widgets' own signals, as a click
  // does: mouse events sent offscreen can be lost on a loaded machine while
  // the platform has not placed a new window yet.
  void ClickItem(QListWidget* list, const QString& text) {
    QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
  }
  void Menu(QWidget* frame, const char* text) {
    for (QAction* a : static_cast<QMainWindow*>(frame)->menuBar()->findChildren<QAction*>())
      if (a->text() == text) return a->trigger();
    ADD_FAILURE() << "no menu item " << text;
  }
  void Shoot(const char* name) { EXPECT_TRUE(Dialog()->grab().save(folder + "/" + name)); }

  tvtest::Sandbox profiles;
  QtDriver driver;
  QString folder = QStringLiteral(TALVERIN_BINARY_DIR "/screenshots");
};

TEST_F(QtDialogsTest, TypeTableEditedThroughTheWidgets) {
  QWidget* main = nullptr;
  const QString path = QStringLiteral("C:\\TOOLS\\ZIP.EXE");
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Dialog();
             Menu(main, "Associations by file &Type");
           }},
          {"the associations dialog shows",
           [&] { return Showing(IDD_ASSOC) && Laid(List(IDL_ASSOC_TYPES)); },
           [&] {
             EXPECT_EQ(Dialog()->windowTitle().toStdString(), "Association types");
             EXPECT_EQ(List(IDL_ASSOC_TYPES)->count(), 12);
             EXPECT_FALSE(Control(IDB_ASSOC_DELTYPE)->isEnabled());
             EXPECT_FALSE(Control(IDB_ASSOC_ADDOBJECT)->isEnabled());
             EXPECT_FALSE(main->isEnabled());
             ClickItem(List(IDL_ASSOC_TYPES), "Plain Text");
           }},
          {"its objects are listed",
           [&] { return List(IDL_ASSOC_OBJECTS)->count() == 3 && Laid(List(IDL_ASSOC_OBJECTS)); },
           [&] {
             EXPECT_EQ(Texts(List(IDL_ASSOC_OBJECTS)),
                       (QStringList{"System Editor", "Enhanced Editor", "C:\\OS2\\E.EXE"}));
             EXPECT_TRUE(Control(IDB_ASSOC_ADDOBJECT)->isEnabled());
             EXPECT_FALSE(Control(IDB_ASSOC_DEFAULT)->isEnabled());
             Shoot("assoc-dialog.png");
             Click(IDB_ASSOC_ADDOBJECT);
           }},
          {"the add association dialog shows", [&] { return Showing(IDD_ADDASSOC); },
           [&] {
             EXPECT_EQ(Dialog()->windowTitle().toStdString(), "Add association for Plain Text");
             EXPECT_TRUE(Texts(List(IDL_ADDASSOC_OBJECTS)).contains("Web Browser"));
             EXPECT_FALSE(Control(IDE_ADDASSOC_PROGRAM)->isEnabled());
             Shoot("add-association.png");
             Click(IDR_ADDASSOC_PROGRAM);
           }},
          {"the program field takes input",
           [&] { return Control(IDE_ADDASSOC_PROGRAM)->isEnabled(); },
           [&] {
             EXPECT_FALSE(Control(IDL_ADDASSOC_OBJECTS)->isEnabled());
             QTest::keyClicks(Control(IDE_ADDASSOC_PROGRAM), path);
           }},
          {"the path reached the layer",
           [&] { return LayerText(IDE_ADDASSOC_PROGRAM) == path.toStdString(); },
           [&] { Click(DID_OK); }},
          {"back with the program added",
           [&] { return Showing(IDD_ASSOC) && List(IDL_ASSOC_OBJECTS)->count() == 4; },
           [&] {
             EXPECT_EQ(List(IDL_ASSOC_OBJECTS)->item(3)->text(), path);
             EXPECT_EQ(List(IDL_ASSOC_OBJECTS)->currentRow(), 3);
             EXPECT_TRUE(Control(IDB_ASSOC_DEFAULT)->isEnabled());
             Click(IDB_ASSOC_ADDTYPE);
           }},
          {"the add type dialog shows", [&] { return Showing(IDD_ADDTYPE); },
           [&] {
             EXPECT_EQ(Dialog()->windowTitle().toStdString(), "Add new type");
             QTest::keyClicks(Control(IDE_ADDTYPE_NAME), "Java source");
             Shoot("add-type.png");
           }},
          {"the name reached the layer",
           [&] { return LayerText(IDE_ADDTYPE_NAME) == "Java source"; }, [&] { Click(DID_OK); }},
          {"back with the new type selected",
           [&] { return Showing(IDD_ASSOC) && List(IDL_ASSOC_TYPES)->count() == 13; },
           [&] {
             ASSERT_NE(List(IDL_ASSOC_TYPES)->currentItem(), nullptr);
             EXPECT_EQ(List(IDL_ASSOC_TYPES)->currentItem()->text().toStdString(), "Java source");
             EXPECT_EQ(List(IDL_ASSOC_OBJECTS)->count(), 0);
             Click(DID_OK);
           }},
          {"the main window is back", [&] { return Showing(ID_MAINWND) && main->isEnabled(); },
           [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
  EXPECT_TRUE(person.boxes.empty()) << person.boxes.front();

  IniFile ini;
  ASSERT_TRUE(ReadProfile(profiles.path() + "/OS2.INI", &ini));
  std::string value;
  ASSERT_TRUE(ProfileValue(ini, "PMWP_ASSOC_TYPE", "Plain Text", &value));
  std::string start = AssocValue({0x202A1, 0x202A2, 0x30003});
  ASSERT_GT(value.size(), start.size());
  EXPECT_EQ(value.substr(0, start.size()), start);
  EXPECT_EQ(strtoul(value.c_str() + start.size(), nullptr, 10) >> 16, 3u);
  ASSERT_TRUE(ProfileValue(ini, "PMWP_ASSOC_TYPE", "Java source", &value));
  EXPECT_EQ(value, std::string(1, '\0'));
}

// The questions' default buttons reach the person: Enter on a deletion
// question is No, so nothing changes, and the close box then ends the run
// without the save question.
TEST_F(QtDialogsTest, DeletionQuestionDefaultsToNo) {
  QWidget* main = nullptr;
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Dialog();
             Menu(main, "Associations by file &Type");
           }},
          {"the associations dialog shows",
           [&] { return Showing(IDD_ASSOC) && Laid(List(IDL_ASSOC_TYPES)); },
           [&] { ClickItem(List(IDL_ASSOC_TYPES), "HTML"); }},
          {"its objects are listed",
           [&] { return List(IDL_ASSOC_OBJECTS)->count() == 2 && Laid(List(IDL_ASSOC_OBJECTS)); },
           [&] { ClickItem(List(IDL_ASSOC_OBJECTS), "Web Browser"); }},
          {"Delete is enabled", [&] { return Control(IDB_ASSOC_DELOBJECT)->isEnabled(); },
           [&] { Click(IDB_ASSOC_DELOBJECT); }},
          {"the question was answered",
           [&] { return person.boxes.size() == 1 && Showing(IDD_ASSOC); },
           [&] {
             EXPECT_EQ(person.boxes[0], ": Delete association with Web Browser?");
             EXPECT_EQ(Texts(List(IDL_ASSOC_OBJECTS)),
                       (QStringList{"Web Browser", "C:\\TOOLS\\HTMLVIEW.EXE"}));
             Dialog()->close();
           }},
          {"the main window is back", [&] { return Showing(ID_MAINWND) && main->isEnabled(); },
           [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
  EXPECT_EQ(person.boxes.size(), 1u);

  IniFile ini;
  ASSERT_TRUE(ReadProfile(profiles.path() + "/OS2.INI", &ini));
  std::string value;
  ASSERT_TRUE(ProfileValue(ini, "PMWP_ASSOC_TYPE", "HTML", &value));
  EXPECT_EQ(value, AssocValue({0x202A4, 0x3000A}));
}

// A click on the Help button asks for help on the control that had the
// focus, as the script's click does: the button takes no focus from it.
TEST_F(QtDialogsTest, HelpButtonAsksForTheFocusedControl) {
  QWidget* main = nullptr;
  auto panel = [] {
    HelpWindow* window = HelpQtWindow(hwndHelpInstance);
    return window && window->isVisible() ? window->CurrentPanel() : 0;
  };
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Dialog();
             ASSERT_EQ(fHelpAvailable, 1u) << "the help library was not found";
             Menu(main, "Associations by file &Type");
           }},
          {"the associations dialog shows",
           [&] { return Showing(IDD_ASSOC) && Laid(List(IDL_ASSOC_TYPES)); },
           [&] { List(IDL_ASSOC_TYPES)->setFocus(Qt::TabFocusReason); }},
          {"the list has the focus in the layer",
           [&] { return WinStateFocus() == WinWindowFromID(WinStateActive(), IDL_ASSOC_TYPES); },
           [&] { QTest::mouseClick(Control(IDB_ASSOC_HELP), Qt::LeftButton); }},
          {"help shows", [&] { return panel() != 0; },
           [&] {
             EXPECT_EQ(panel(), 4121u);  // the list's panel, not the dialog's (4120)
             EXPECT_EQ(WinStateFocus(), WinWindowFromID(WinStateActive(), IDL_ASSOC_TYPES));
             HelpQtWindow(hwndHelpInstance)->hide();
             Dialog()->close();
           }},
          {"the main window is back", [&] { return Showing(ID_MAINWND) && main->isEnabled(); },
           [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

}  // namespace
