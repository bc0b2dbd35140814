// Adding associations: the list of program objects, the checks of a typed
// program path in their order, the per-entry limit, and the profile after.
#include "editor/addassoc.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "editor/assoctable.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/ids.h"
#include "tests/dialogs/dialogtest.h"
#include "wpdata/names.h"

namespace {

const HOBJECT kEditor = DEMO_HOBJ_SYSTEM_EDITOR, kEpm = 0x202A2, kEExe = DEMO_HOBJ_E_EXE;
const HOBJECT kOs2Window = 0x202A7;

class AddAssocTest : public DialogTest {
 protected:
  void SetUp() override {
    UseDemo();
    Start();
  }
  // Program files under C:\MY.APPS, a folder whose name holds a dot.
  void MakeDottedFolder() {
    std::filesystem::create_directories(dir.file("drive_c/MY.APPS/V1.EXE"));
    for (const char* name : {"README", "TOOL.EXE", "TOOL.EXE.OLD", "RUN.CMD", "V1.EXE/SETUP",
                             "V1.EXE/SETUP.BAT", "V1.EXE/OLD.COM"})
      std::ofstream(dir.file(std::string("drive_c/MY.APPS/") + name)) << "program\n";
  }
  // Picks the program by path in dialog 400, then OK.
  void AddProgram(const std::string& path) {
    drv.Click(IDR_ADDASSOC_PROGRAM);
    drv.Type(IDE_ADDASSOC_PROGRAM, path);
    drv.Click(DID_OK);
  }
};

TEST_F(AddAssocTest, ListsTitledProgramObjectsSortedWithTheirHandles) {
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Add association for Plain Text");
    HWND list = WinWindowFromID(dlg, IDL_ADDASSOC_OBJECTS);
    ASSERT_NE(WinStateFind(list), nullptr);
    std::vector<std::pair<std::string, ULONG>> items;
    for (const WINLISTITEM& item : WinStateListItems(list))
      items.emplace_back(item.text, item.handle);
    // Only "WPProgram" records with a title; a line feed becomes a blank.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, ULONG>>{{"Enhanced Editor", 0x202A2},
                                                                 {"Icon Editor", 0x202A3},
                                                                 {"OS/2 Window", 0x202A7},
                                                                 {"Picture Viewer", 0x202A6},
                                                                 {"System Editor", 0x202A1},
                                                                 {"Web Browser", 0x202A4}}));
    EXPECT_EQ(EnabledStates(dlg, {IDL_ADDASSOC_OBJECTS, IDT_ADDASSOC_OBJECTS, IDE_ADDASSOC_PROGRAM,
                                  IDT_ADDASSOC_PROGRAM}),
              "1100");
    // It opens in object mode, and "Object" says so.
    EXPECT_EQ(WinSendDlgItemMsg(dlg, IDR_ADDASSOC_OBJECT, BM_QUERYCHECK, MPVOID, MPVOID),
              MRFROMSHORT(1));
    EXPECT_EQ(WinSendDlgItemMsg(dlg, IDR_ADDASSOC_PROGRAM, BM_QUERYCHECK, MPVOID, MPVOID), MPVOID);
    EXPECT_EQ(WinStateTextLimit(WinWindowFromID(dlg, IDE_ADDASSOC_PROGRAM)), 255u);
    EXPECT_EQ(WinStatePointer(), SPTR_ARROW);
  });
  drv.Click(IDR_ADDASSOC_PROGRAM);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(EnabledStates(dlg, {IDL_ADDASSOC_OBJECTS, IDT_ADDASSOC_OBJECTS, IDE_ADDASSOC_PROGRAM,
                                  IDT_ADDASSOC_PROGRAM}),
              "0011");
  });
  drv.Click(IDR_ADDASSOC_OBJECT);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(EnabledStates(dlg, {IDL_ADDASSOC_OBJECTS, IDT_ADDASSOC_OBJECTS, IDE_ADDASSOC_PROGRAM,
                                  IDT_ADDASSOC_PROGRAM}),
              "1100");
  });
  drv.Click(DID_CANCEL);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ASSOC);
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS).size(), 3u);
  });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_TRUE(UserHas("TALVERIN", "ADDHANDLEPOS"));
}

TEST_F(AddAssocTest, ObjectIsAppendedAndSelectedThenSaved) {
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  drv.Click(IDR_ADDASSOC_OBJECT);
  // A double click on an object is OK: it is added, and the dialog closes.
  drv.Step("double click", [] {
    HWND list = WinWindowFromID(WinStateModalDialog(), IDL_ADDASSOC_OBJECTS);
    return InpEnterListItem(list, 2) != FALSE;
  });
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
              (std::vector<std::string>{"System Editor", "Enhanced Editor", "C:\\OS2\\E.EXE",
                                        "OS/2 Window"}));
    EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_OBJECTS), 3);
    EXPECT_EQ(EnabledStates(dlg, {IDB_ASSOC_DELTYPE, IDB_ASSOC_ADDOBJECT, IDB_ASSOC_DELOBJECT,
                                  IDB_ASSOC_DEFAULT}),
              "1111");
  });
  // The only association of an empty type: 207 stays off. Enter in the
  // list right after opening takes the object selected, as OK does.
  drv.Select(IDL_ASSOC_TYPES, "Executable");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  drv.SelectAt(IDL_ADDASSOC_OBJECTS, 4);
  drv.Step("Enter in the list", [] {
    return InpPressKey(WinWindowFromID(WinStateModalDialog(), IDL_ADDASSOC_OBJECTS), VK_ENTER) !=
           FALSE;
  });
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS), (std::vector<std::string>{"System Editor"}));
    EXPECT_EQ(EnabledStates(dlg, {IDB_ASSOC_DELOBJECT, IDB_ASSOC_DEFAULT}), "10");
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"),
            Handles({kEditor, kEpm, kEExe, kOs2Window}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Executable"), Handles({kEditor}));
}

TEST_F(AddAssocTest, ObjectModeRefusals) {
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  // The dialog opens in object mode with nothing selected.
  drv.Answer(MBID_OK);
  drv.Click(DID_OK);
  drv.SelectAt(IDL_ADDASSOC_OBJECTS, 0);
  drv.Step("clear the selection", [] {
    WinSendDlgItemMsg(WinStateModalDialog(), IDL_ADDASSOC_OBJECTS, LM_SELECTITEM,
                      MPFROMLONG(LIT_NONE), MPFROMLONG(FALSE));
    return true;
  });
  drv.Answer(MBID_OK);
  drv.Click(DID_OK);
  drv.Select(IDL_ADDASSOC_OBJECTS, "System Editor");
  drv.Answer(MBID_OK);
  drv.Click(DID_OK);
  CheckTopDialog(IDD_ADDASSOC);
  drv.CloseDialog();
  drv.Click(DID_CANCEL);  // unchanged: no question
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  std::vector<std::string> texts;
  for (const BoxSeen& b : drv.boxes) {
    EXPECT_EQ(b.caption, "Warning");
    texts.push_back(b.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"No object is selected!", "No object is selected!",
                                             "Association already present!"}));
}

// Every refusal of a typed path, in the order the checks run, then the same
// program typed in lower case is taken; its new handle resolves at once,
// from a handles block read afresh.
TEST_F(AddAssocTest, ProgramPathChecksInOrder) {
  struct Case {
    const char* path;
    std::string message;
  };
  // A path not found says why on a second line, as the start-up check does.
  const std::string where = " (drive C: is " + dir.file("drive_c") + ")";
  const Case refusals[] = {
      {"", "No program name has been entered!"},
      {"C:\\TOOLS\\NOPE.EXE",
       "C:\\TOOLS\\NOPE.EXE not found!\nthere is no NOPE.EXE in C:\\TOOLS" + where},
      {"C:\\NOPE\\NOTES", "C:\\NOPE\\NOTES not found!\nthere is no folder NOPE in C:\\" + where},
      {"C:\\OS2\\E.EXE\\X", "C:\\OS2\\E.EXE\\X not found!\nC:\\OS2\\E.EXE is a file, not a folder"},
      {"D:\\APP.EXE",
       "D:\\APP.EXE not found!\ndrive D: is not mapped (map it in drives.map or TALVERIN_DRIVES)"},
      {"C:\\TOOLS", "This is not a program!"},
      {"C:\\TOOLS\\NOTES.TXT", "This is not a program!"},
      // The ending is the file name's, from its last ".": dots in folder
      // names, or an ending before the last one, do not make a program.
      {"C:\\MY.APPS\\README", "This is not a program!"},
      {"C:\\MY.APPS\\TOOL.EXE.OLD", "This is not a program!"},
      {"C:\\MY.APPS\\V1.EXE\\SETUP", "This is not a program!"},
      {"C:\\OS2\\E.EXE", "Association already present!"},
      {"c:\\os2\\e.exe", "Association already present!"},
  };
  MakeDottedFolder();
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  drv.Click(IDR_ADDASSOC_PROGRAM);
  for (const Case& c : refusals) {
    drv.Type(IDE_ADDASSOC_PROGRAM, c.path);
    drv.Answer(MBID_OK);
    drv.Click(DID_OK);
  }
  CheckTopDialog(IDD_ADDASSOC);
  drv.Type(IDE_ADDASSOC_PROGRAM, "c:\\tools\\zip.exe");
  drv.Click(DID_OK);
  drv.Check([](HWND dlg) {
    std::vector<std::string> objects = ListTexts(dlg, IDL_ASSOC_OBJECTS);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[3], "C:\\TOOLS\\ZIP.EXE");
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), std::size(refusals));
  for (size_t i = 0; i < std::size(refusals); i++) {
    EXPECT_EQ(drv.boxes[i].text, refusals[i].message) << i;
    EXPECT_EQ(drv.boxes[i].caption, "Warning") << i;
  }
  std::string value = UserValue("PMWP_ASSOC_TYPE", "Plain Text");
  std::string start = Handles({kEditor, kEpm, kEExe});
  ASSERT_GT(value.size(), start.size());
  EXPECT_EQ(value.substr(0, start.size()), start);
  HOBJECT added = (HOBJECT)strtoul(value.c_str() + start.size(), nullptr, 10);
  EXPECT_EQ(added >> 16, 3u);
}

// A program in a folder whose name holds a dot is a program: each ending,
// in any case, through either separator, is taken and listed by its path.
TEST_F(AddAssocTest, ProgramEndingIsThatOfTheFileName) {
  MakeDottedFolder();
  const char* const paths[] = {"C:\\MY.APPS\\TOOL.EXE", "c:\\my.apps\\run.cmd",
                               "C:/MY.APPS/V1.EXE/SETUP.Bat", "C:\\MY.APPS\\V1.EXE\\OLD.COM"};
  const char* const listed[] = {"C:\\MY.APPS\\TOOL.EXE", "C:\\MY.APPS\\RUN.CMD",
                                "C:\\MY.APPS\\V1.EXE\\SETUP.BAT", "C:\\MY.APPS\\V1.EXE\\OLD.COM"};
  drv.Select(IDL_ASSOC_TYPES, "Executable");
  for (size_t i = 0; i < std::size(paths); i++) {
    drv.Click(IDB_ASSOC_ADDOBJECT);
    AddProgram(paths[i]);
    drv.Check([&listed, i](HWND dlg) {
      EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ASSOC) << listed[i];
      std::vector<std::string> objects = ListTexts(dlg, IDL_ASSOC_OBJECTS);
      ASSERT_EQ(objects.size(), i + 1);
      EXPECT_EQ(objects[i], listed[i]);
    });
  }
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty()) << drv.boxes[0].text;
}

TEST_F(AddAssocTest, PathOfFullLengthIsUsedWhole) {
  // C:\ + a directory + \ + a file: 255 characters in all.
  std::string dirName(100, 'D'), fileName(255 - 3 - 100 - 1 - 4, 'P');
  fileName += ".EXE";
  std::filesystem::create_directories(dir.file("drive_c/" + dirName));
  std::ofstream(dir.file("drive_c/" + dirName + "/" + fileName)) << "program\n";
  std::string path = "C:\\" + dirName + "\\" + fileName;
  ASSERT_EQ(path.size(), 255u);

  drv.Select(IDL_ASSOC_TYPES, "Executable");
  drv.Click(IDB_ASSOC_ADDOBJECT);
  AddProgram(path);
  drv.Check([&path](HWND dlg) {
    // The display name holds at most 199 characters.
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS), (std::vector<std::string>{path.substr(0, 199)}));
  });
  // The question quotes the listed name cut to 49 characters.
  drv.SelectAt(IDL_ASSOC_OBJECTS, 0);
  drv.Answer(MBID_NO);
  drv.Click(IDB_ASSOC_DELOBJECT);
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].text, "Delete association with " + path.substr(0, 49) + "?");
  std::string value = UserValue("PMWP_ASSOC_TYPE", "Executable");
  EXPECT_EQ(strtoul(value.c_str(), nullptr, 10) >> 16, 3u);
}

// The shell has just written a node for the new file: the cached handles
// block is dropped, so the next lookup sees it without a refill.
TEST_F(AddAssocTest, AdditionByPathDropsTheCachedHandlesBlock) {
  ULONG outcome;
  AssocTable* table = LoadAssocTable("PMWP_ASSOC_TYPE", &outcome);
  ASSERT_NE(table, nullptr);
  for (ULONG i = 0; i < table->count; i++)
    if (strcmp(table->entries[i].name, "Executable") == 0) table->current = &table->entries[i];
  ASSERT_NE(table->current, nullptr);
  HWND dlg =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, AddAssocDlgProc, NULLHANDLE, IDD_ADDASSOC, table);
  ASSERT_NE(dlg, NULLHANDLE);
  WinSendDlgItemMsg(dlg, IDR_ADDASSOC_OBJECT, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
  WinSetDlgItemText(dlg, IDE_ADDASSOC_PROGRAM, "C:\\TOOLS\\ZIP.EXE");

  char name[200];
  ASSERT_TRUE(GetObjectName(kEExe, name, sizeof name));  // the block is cached now
  EXPECT_EQ(AppendAssociation(dlg, table), 1u);
  ASSERT_EQ(table->current->count, 1u);
  EXPECT_EQ(table->changed, 1u);
  EXPECT_EQ(table->current->changed, 1u);
  ASSERT_TRUE(GetObjectName(table->current->handles[0], name, sizeof name));
  EXPECT_STREQ(name, "C:\\TOOLS\\ZIP.EXE");

  WinDestroyWindow(dlg);
  FreeAssocTable(table);
}

// Small profiles made for the case: an entry with room for 20, program
// objects numbered 1 to 21 among records that must not be listed.
class AddAssocSmallProfileTest : public DialogTest {
 protected:
  void Build(bool withObjects, const std::string& block1) {
    Profile user, system;
    user.Set("PMWP_ASSOC_TYPE", "Empty", std::string(1, '\0'));
    if (withObjects) {
      for (int id = 1; id <= 21; id++) {
        char key[8], title[32];
        snprintf(key, sizeof key, "%X", id);
        snprintf(title, sizeof title, "Program %02d", id);
        user.Set("PM_Abstract:Objects", key, AbstractRecord("WPProgram", title));
      }
      user.Set("PM_Abstract:Objects", "30", AbstractRecord("WPProgram", nullptr));
      user.Set("PM_Abstract:Objects", "31", AbstractRecord("WPFolder", "A folder"));
      user.Set("PM_Abstract:Objects", "32", AbstractRecord("wpprogram", "Wrong case"));
      user.Set("PM_Abstract:Objects", "33", std::string("\x0D\0\0\0WPProgram", 13));  // no NUL
      user.Set("PM_Abstract:Objects", "34", std::string("\x02\0", 2));
    }
    system.Set("PM_Workplace:ActiveHandles", "HandlesAppName",
               std::string("PM_Workplace:Handles0\0", 22));
    system.Set("PM_Workplace:Handles0", "BLOCK1", block1);
    UseProfiles(user, system);
    std::filesystem::create_directories(dir.file("drive_c"));
    std::ofstream(dir.file("drive_c/APP.EXE")) << "program\n";
    std::ofstream(dir.file("drives.map")) << "C=drive_c\n";
    Start();
  }
  void OpenAdd() { drv.Click(IDB_ASSOC_ADDOBJECT); }
};

TEST_F(AddAssocSmallProfileTest, EntryTakesTwentyThenRefusesUntilOneIsRemoved) {
  Build(true, HandlesBlock({{1, 0, "C:"}}));
  drv.Select(IDL_ASSOC_TYPES, "Empty");
  OpenAdd();
  drv.Check([](HWND dlg) {
    std::vector<std::string> titles = ListTexts(dlg, IDL_ADDASSOC_OBJECTS);
    ASSERT_EQ(titles.size(), 21u);  // neither the untitled, the folder nor the malformed
    EXPECT_EQ(titles.front(), "Program 01");
    EXPECT_EQ(titles.back(), "Program 21");
  });
  drv.Click(DID_CANCEL);
  for (int i = 0; i < 20; i++) {
    OpenAdd();
    drv.Click(IDR_ADDASSOC_OBJECT);
    drv.SelectAt(IDL_ADDASSOC_OBJECTS, i);
    drv.Click(DID_OK);
  }
  drv.Answer(MBID_OK);
  OpenAdd();  // full: the message, no dialog
  CheckTopDialog(IDD_ASSOC);
  drv.SelectAt(IDL_ASSOC_OBJECTS, 0);
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELOBJECT);
  OpenAdd();
  drv.Click(IDR_ADDASSOC_OBJECT);
  drv.Select(IDL_ADDASSOC_OBJECTS, "Program 21");
  drv.Click(DID_OK);
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[0].caption, "Message");
  EXPECT_EQ(drv.boxes[0].text,
            "Maximum number of added associations for this session has been reached, save and "
            "try again!");
  std::vector<HOBJECT> expected;
  for (HOBJECT id = 2; id <= 21; id++) expected.push_back(0x20000 | id);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Empty"), AssocValue(expected));
}

// Program objects with titles longer than a display name holds are listed
// cut to 199 characters, and shown so once chosen, never as unknown.
TEST_F(AddAssocSmallProfileTest, LongTitlesAreCutWhereverTheyAreShown) {
  const std::string t230 = "B" + std::string(229, 'x'), t300 = "A" + std::string(299, 'y');
  Profile user, system;
  user.Set("PMWP_ASSOC_TYPE", "Empty", std::string(1, '\0'));
  user.Set("PM_Abstract:Objects", "1", AbstractRecord("WPProgram", t230.c_str()));
  user.Set("PM_Abstract:Objects", "2", AbstractRecord("WPProgram", t300.c_str()));
  system.Set("PM_Workplace:Handles", "BLOCK1", HandlesBlock({{1, 0, "C:"}}));
  UseProfiles(user, system);
  Start();
  const std::vector<std::string> cut = {t300.substr(0, 199), t230.substr(0, 199)};
  drv.Select(IDL_ASSOC_TYPES, "Empty");
  for (size_t i = 0; i < cut.size(); i++) {
    OpenAdd();
    drv.Check([&cut](HWND dlg) { EXPECT_EQ(ListTexts(dlg, IDL_ADDASSOC_OBJECTS), cut); });
    drv.SelectAt(IDL_ADDASSOC_OBJECTS, (LONG)i);
    drv.Click(DID_OK);
    drv.Check([&cut, i](HWND dlg) {
      std::vector<std::string> listed = ListTexts(dlg, IDL_ASSOC_OBJECTS);
      ASSERT_EQ(listed.size(), i + 1);
      EXPECT_EQ(listed[i], cut[i]);
    });
  }
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Empty"), AssocValue({0x20002, 0x20001}));
}

// PM's list box holds 32,767 items: with more program objects it lists the
// first of the profile's order, and the dialog says once how many.
TEST_F(AddAssocSmallProfileTest, FullListSaysHowManyObjectsItLists) {
  Profile user, system;
  user.Set("PMWP_ASSOC_TYPE", "Empty", std::string(1, '\0'));
  size_t objects = IniAddApp(user.ini, "PM_Abstract:Objects");
  for (int id = 1; id <= 32770; id++) {
    char key[8], title[32];
    snprintf(key, sizeof key, "%X", id);
    snprintf(title, sizeof title, "Program %05d", 32771 - id);
    user.ini.apps[objects].keys.push_back(
        {IniStore(user.ini, key), IniStore(user.ini, AbstractRecord("WPProgram", title))});
  }
  system.Set("PM_Workplace:Handles", "BLOCK1", HandlesBlock({{1, 0, "C:"}}));
  UseProfiles(user, system);
  Start();
  drv.Select(IDL_ASSOC_TYPES, "Empty");
  drv.Answer(MBID_OK);
  OpenAdd();
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ADDASSOC);
    std::vector<std::string> titles = ListTexts(dlg, IDL_ADDASSOC_OBJECTS);
    ASSERT_EQ(titles.size(), 32767u);
    EXPECT_EQ(titles.front(), "Program 00004");  // objects 32768 to 32770 left out
  });
  drv.Click(DID_CANCEL);
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].caption, "Message");
  EXPECT_EQ(drv.boxes[0].text,
            "Only 32767 of the 32770 program objects are listed, a list holds no more!");
}

TEST_F(AddAssocSmallProfileTest, NoObjectRecordsGiveAnEmptyListAndPathsStillWork) {
  Build(false, HandlesBlock({{1, 0, "C:"}}));
  drv.Select(IDL_ASSOC_TYPES, "Empty");
  OpenAdd();
  drv.Check([](HWND dlg) { EXPECT_TRUE(ListTexts(dlg, IDL_ADDASSOC_OBJECTS).empty()); });
  drv.Click(IDR_ADDASSOC_PROGRAM);
  drv.Type(IDE_ADDASSOC_PROGRAM, "C:\\APP.EXE");
  drv.Click(DID_OK);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS), (std::vector<std::string>{"C:\\APP.EXE"}));
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_EQ(strtoul(UserValue("PMWP_ASSOC_TYPE", "Empty").c_str(), nullptr, 10) >> 16, 3u);
}

// A handles table the shell cannot use: the object query fails, and the
// message carries the window system's error information.
TEST_F(AddAssocSmallProfileTest, FailedObjectQueryIsReportedWithErrorInformation) {
  Build(true, std::string("\0\0\0\0JUNK", 8));
  drv.Select(IDL_ASSOC_TYPES, "Empty");
  OpenAdd();
  drv.Answer(MBID_OK);
  drv.Click(IDR_ADDASSOC_PROGRAM);
  drv.Type(IDE_ADDASSOC_PROGRAM, "C:\\APP.EXE");
  drv.Click(DID_OK);
  drv.CloseDialog();
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].caption, "Warning");
  const std::string head = "WinQueryObject: C:\\APP.EXE not found!\n";
  EXPECT_EQ(drv.boxes[0].text.substr(0, head.size()), head);
  EXPECT_NE(drv.boxes[0].text.find("\nError No = "), std::string::npos) << drv.boxes[0].text;
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Empty"), std::string(1, '\0'));
}

}  // namespace
