// The associations dialog on the demo profile: what it lists, how its
// buttons follow the selection, and what OK, Cancel and the questions
// leave in the profile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/resdir.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/dialogs/dialogtest.h"

namespace {

// The objects the tests look for by handle in the saved values. HTML, for instance, must hold
// exactly kBrowser then kHtmlExe, and C Code starts out as kEpm then 0x30004.
const HOBJECT kEditor = DEMO_HOBJ_SYSTEM_EDITOR, kEpm = 0x202A2, kEExe = DEMO_HOBJ_E_EXE;
const HOBJECT kBrowser = DEMO_HOBJ_WEB_BROWSER, kHtmlExe = 0x3000A;

// 204 206 205 207, the buttons that follow the selection.
std::string SelectionButtons(HWND dlg) {
  // One digit per button, in the order of the braces, 1 for enabled. "0000" means no type is
  // selected, "1100" a type alone, "1110" its first association as well, and "1111" a later one,
  // which is the only case where Make default has something to do.
  return EnabledStates(
      dlg, {IDB_ASSOC_DELTYPE, IDB_ASSOC_ADDOBJECT, IDB_ASSOC_DELOBJECT, IDB_ASSOC_DEFAULT});
}

// The drv calls queue steps and Run opens the dialog and plays them, so whatever is to be seen in
// the open dialog has to be tested inside a Check lambda. Code after Run sees only the final
// profile and what drv recorded. An Answer is queued before the click that raises its box, because
// the box runs inside that click.
class AssocDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    UseDemo();
    Start();
  }
};

TEST_F(AssocDlgTest, OpensWithTitleSortedTypesAndNothingSelected) {
  drv.Check([](HWND dlg) {
    const WINREC* r = WinStateFind(dlg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text, "Association types");
    EXPECT_TRUE(WinStateIsShowing(dlg));
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES),
              (std::vector<std::string>{"Binary Data", "Bitmap", "C Code", "DOS Command File",
                                        "Executable", "HTML", "Icon", "Makefile", "Metafile",
                                        "OS/2 Command File", "Plain Text", "REXX Program"}));
    EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_TYPES), LIT_NONE);
    EXPECT_EQ(SelectionButtons(dlg), "0000");
    EXPECT_EQ(EnabledStates(dlg, {IDB_ASSOC_ADDTYPE, DID_OK, DID_CANCEL, IDB_ASSOC_HELP}), "1111");
    EXPECT_EQ(WinStatePointer(), SPTR_ARROW);
  });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_FALSE(drv.pointers.empty());
  // The wait pointer was the first one set, while the Check above already found the arrow: it
  // stands for the loading only and is gone once the user can work.
  EXPECT_EQ(drv.pointers.front(), SPTR_WAIT);
  EXPECT_TRUE(drv.boxes.empty());
}

// Opened at an entry and an association (the Check dialog's Go to), the
// dialog stands as if the user had selected them.
TEST_F(AssocDlgTest, OpensAtTheEntryAndAssociationAsked) {
  struct Case {
    const char* entry;
    // Counts from 1, with 0 for no association: position 2 selects index 1 in list 202. A position
    // past the end, such as 4 of 3, still selects the entry but no association.
    ULONG position;
    const char* selected;  // in list 201, nullptr for none
    LONG object;           // selected in list 202
    const char* buttons;
  } cases[] = {
      {"Plain Text", 2, "Plain Text", 1, "1111"},
      {"Plain Text", 1, "Plain Text", 0, "1110"},
      {"Plain Text", 0, "Plain Text", LIT_NONE, "1100"},
      {"Plain Text", 4, "Plain Text", LIT_NONE, "1100"},  // it has three
      {"No Such Type", 1, nullptr, LIT_NONE, "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.position));
    drv.Check([&c](HWND dlg) {
      LONG sel = ListSelection(dlg, IDL_ASSOC_TYPES);
      if (c.selected) {
        // Must stop here when nothing is selected, since sel is the index into the texts on the
        // next line.
        ASSERT_NE(sel, LIT_NONE);
        EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES)[sel], c.selected);
        // Holds because the cases that select an entry all use Plain Text; a case with another
        // type would need its own count.
        EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS).size(), 3u);
      } else {
        EXPECT_EQ(sel, LIT_NONE);
      }
      EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_OBJECTS), c.object);
      EXPECT_EQ(SelectionButtons(dlg), c.buttons);
    });
    drv.Click(DID_CANCEL);
    EXPECT_EQ(Run("PMWP_ASSOC_TYPE", c.entry, c.position), 1u);
  }
}

TEST_F(AssocDlgTest, FilterTableIsTitledFilters) {
  // The same dialog serves both tables; the application name passed to Run picks the title and the
  // entries.
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Association filters");
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES).front(), "*.BMP");
  });
  drv.CloseDialog();
  EXPECT_EQ(Run("PMWP_ASSOC_FILTER"), 1u);
}

TEST_F(AssocDlgTest, MissingApplicationShowsNothing) {
  // Returns 0 since no dialog was run, against 1 for a dialog that was opened, even if it was then
  // cancelled.
  EXPECT_EQ(Run("NO_SUCH_APPLICATION"), 0u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_TRUE(WinStateTopLevel().empty());
  ASSERT_FALSE(drv.pointers.empty());
  // The early way out has to put the arrow back too, or the wait pointer would stay on the screen.
  EXPECT_EQ(drv.pointers.back(), SPTR_ARROW);
}

TEST_F(AssocDlgTest, ObjectsAreListedByNameWithUnknownHandlesAndLineFeeds) {
  struct Case {
    const char* type;
    std::vector<std::string> objects;
  };
  // Associations stand in the order of the stored value, not sorted like the types, because the
  // first one is the default. A handle without a known object is shown in hex and keeps its place,
  // even in front as for Makefile.
  const Case cases[] = {
      {"Plain Text", {"System Editor", "Enhanced Editor", "C:\\OS2\\E.EXE"}},
      {"REXX Program", {"System Editor", "Unknown object 3004D (see help)"}},
      {"HTML", {"Web Browser", "C:\\TOOLS\\HTMLVIEW.EXE"}},
      {"Bitmap", {"Icon Editor", "C:\\TOOLS\\VIEWER.EXE", "Picture Viewer"}},
      {"Makefile", {"Unknown object 202A5 (see help)", "Enhanced Editor"}},
      {"Executable", {}},
  };
  for (const Case& c : cases) {
    drv.Select(IDL_ASSOC_TYPES, c.type);
    drv.Check([&c](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS), c.objects) << c.type;
      // Selecting a type never selects an association, and an empty list such as Executable's
      // still allows adding one and deleting the type.
      EXPECT_EQ(SelectionButtons(dlg), "1100") << c.type;
    });
  }
  drv.Click(DID_OK);
  // Taken after the steps are queued but before Run plays them, so it is still the untouched
  // state. Positions are left out because a run stores the window position even when no entry
  // changed.
  std::string before = UserDataWithoutPositions();
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  // OK without a change writes nothing and asks nothing.
  EXPECT_EQ(UserDataWithoutPositions(), before);
  EXPECT_TRUE(drv.boxes.empty());
}

TEST_F(AssocDlgTest, ObjectButtonsFollowTheSelection) {
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 0);
  drv.Check([](HWND dlg) { EXPECT_EQ(SelectionButtons(dlg), "1110"); });
  // Make default on the first item changes nothing, even as a command.
  drv.Check([](HWND dlg) {
    // Sends the command straight to the dialog, past the disabled button. The handler itself has
    // to ignore it: the order stays, and the Cancel at the end raises no save question, so it did
    // not count as a change either.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(IDB_ASSOC_DEFAULT), MPVOID)), 0u);
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS).front(), "System Editor");
  });
  drv.SelectAt(IDL_ASSOC_OBJECTS, 2);
  drv.Check([](HWND dlg) { EXPECT_EQ(SelectionButtons(dlg), "1111"); });
  // Another type refills the association list, which drops the selection and with it the two
  // buttons that need one.
  drv.Select(IDL_ASSOC_TYPES, "C Code");
  drv.Check([](HWND dlg) { EXPECT_EQ(SelectionButtons(dlg), "1100"); });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());  // nothing changed: no question
}

// Delete an association, make another the default (a swap, not a move),
// delete a type, then OK: each changed key is written, the others not.
TEST_F(AssocDlgTest, EditsAreSavedOnOk) {
  // Plain Text goes from editor, kEpm, kEExe to editor, kEExe by the deletion, and then to kEExe,
  // editor by Make default.
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 1);
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELOBJECT);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
              (std::vector<std::string>{"System Editor", "C:\\OS2\\E.EXE"}));
    EXPECT_EQ(SelectionButtons(dlg), "1100");
  });
  drv.SelectAt(IDL_ASSOC_OBJECTS, 1);
  drv.Click(IDB_ASSOC_DEFAULT);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
              (std::vector<std::string>{"C:\\OS2\\E.EXE", "System Editor"}));
    EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_OBJECTS), LIT_NONE);
    EXPECT_EQ(SelectionButtons(dlg), "1100");
  });
  // Three associations tell a swap from a move, which two cannot. Making index 2 the default gives
  // Picture Viewer, VIEWER.EXE, Icon Editor; a move to the front would have left VIEWER.EXE last.
  drv.Select(IDL_ASSOC_TYPES, "Bitmap");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 2);
  drv.Click(IDB_ASSOC_DEFAULT);
  drv.Select(IDL_ASSOC_TYPES, "Metafile");
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELTYPE);
  drv.Check([](HWND dlg) {
    std::vector<std::string> types = ListTexts(dlg, IDL_ASSOC_TYPES);
    EXPECT_EQ(std::count(types.begin(), types.end(), "Metafile"), 0);
    EXPECT_TRUE(ListTexts(dlg, IDL_ASSOC_OBJECTS).empty());
    EXPECT_EQ(SelectionButtons(dlg), "0000");
  });
  drv.Click(DID_OK);
  std::string htmlBefore = UserValue("PMWP_ASSOC_TYPE", "HTML");
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[0].text, "Delete association with Enhanced Editor?");
  EXPECT_EQ(drv.boxes[0].caption, "");
  // The second button, No, is the default, so a stray Enter deletes nothing.
  EXPECT_EQ(drv.boxes[0].style, (ULONG)(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(drv.boxes[1].text, "Delete type Metafile?");
  EXPECT_NE(drv.boxes[1].owner, HWND_DESKTOP);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEExe, kEditor}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Bitmap"),
            Handles({0x202A6, DEMO_HOBJ_VIEWER_EXE, 0x202A3}));
  EXPECT_FALSE(UserHas("PMWP_ASSOC_TYPE", "Metafile"));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "HTML"), htmlBefore);
  EXPECT_TRUE(UserHas("TALVERIN", "ASSOCPOS"));
}

// Another program changes a value in place (the same size) while the dialog
// is open and puts the file's modification time back, as tools that keep
// time stamps do: the save keeps that change.
TEST_F(AssocDlgTest, OutsideChangeThatKeepsTheTimeStampSurvivesTheSave) {
  const std::string path = dir.file("OS2.INI");
  const std::string html = UserValue("PMWP_ASSOC_TYPE", "HTML");
  std::string changed = html;
  // Flipping the lowest bit turns a digit into its neighbour, 0 into 1 or 9 into 8, so the value
  // stays a number of the same length and fits in place.
  changed[changed.find('\0') - 1] ^= 1;  // the last digit of the first handle
  // An edit to a different key is needed, because OK without a change writes nothing and would
  // leave the file alone in any case.
  drv.Select(IDL_ASSOC_TYPES, "Bitmap");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 2);
  drv.Click(IDB_ASSOC_DEFAULT);
  drv.Check([&](HWND) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The key's name, then its value: the layout OS/2 writes.
    size_t at = bytes.find(std::string("HTML") + '\0' + html);
    ASSERT_NE(at, std::string::npos);
    // Skips the four letters of the key and its zero byte, to the first byte of the value.
    at += 5;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, changed.data(), changed.size(), off_t(at)), ssize_t(changed.size()));
    close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    // Makes sure that the file system took the time back to the nanosecond. With the size equal as
    // well, neither can give the change away, and only the contents show it.
    ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    ASSERT_EQ(now.st_size, st.st_size);
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "HTML"), changed) << "the other program's change was lost";
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Bitmap"),
            Handles({0x202A6, DEMO_HOBJ_VIEWER_EXE, 0x202A3}));
}

TEST_F(AssocDlgTest, NoToADeletionQuestionChangesNothing) {
  drv.Select(IDL_ASSOC_TYPES, "HTML");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 0);
  drv.Answer(MBID_NO);
  drv.Click(IDB_ASSOC_DELOBJECT);
  drv.Answer(MBID_NO);
  drv.Click(IDB_ASSOC_DELTYPE);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
              (std::vector<std::string>{"Web Browser", "C:\\TOOLS\\HTMLVIEW.EXE"}));
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES).size(), 12u);
  });
  // Still unchanged: Cancel ends without the save question.
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  // Just the two deletion questions; a third box would be the save question, meaning that a
  // refused deletion had marked the data as changed.
  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[0].text, "Delete association with Web Browser?");
  EXPECT_EQ(drv.boxes[1].text, "Delete type HTML?");
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "HTML"), Handles({kBrowser, kHtmlExe}));
}

// After a change, Cancel and the close box ask; Cancel keeps the dialog,
// No discards, Yes (or any answer but No and Cancel) saves.
struct SaveCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  bool viaClose;
  // Only MBID_CANCEL may be followed by another answer, as any other one ends the dialog.
  std::vector<ULONG> answers;  // to the save question, in turn
  bool saved;
};

class SaveQuestionTest : public AssocDlgTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveQuestionTest, AnswerDecides) {
  const SaveCase& c = GetParam();
  drv.Select(IDL_ASSOC_TYPES, "C Code");
  drv.SelectAt(IDL_ASSOC_OBJECTS, 0);
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELOBJECT);
  for (ULONG answer : c.answers) {
    drv.Answer(answer);
    if (c.viaClose)
      drv.CloseDialog();
    else
      drv.Click(DID_CANCEL);
    // After any other answer there is no dialog left to look at. Here the deletion must still
    // stand, since Cancel takes back the closing and not the edits.
    if (answer == MBID_CANCEL)
      drv.Check([](HWND dlg) {
        EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
                  (std::vector<std::string>{"C:\\OS2\\EPM.EXE"}));
      });
  }
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  // Box 0 is the deletion question, the rest are save questions: MBID_CANCEL then MBID_NO makes
  // three boxes.
  ASSERT_EQ(drv.boxes.size(), 1 + c.answers.size());
  for (size_t i = 1; i < drv.boxes.size(); i++) {
    EXPECT_EQ(drv.boxes[i].text, "Data has changed, Save changes ?");
    EXPECT_EQ(drv.boxes[i].caption, "");
    EXPECT_EQ(drv.boxes[i].style, (ULONG)(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3));
  }
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "C Code"),
            c.saved ? Handles({0x30004}) : Handles({kEpm, 0x30004}));
}

// MBID_ERROR is what WinMessageBox returns when it cannot show the box. The user was then never
// asked, so the edits are saved and not dropped.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestionTest,
    ::testing::Values(SaveCase{"CancelKeepsTheDialogThenNo", false, {MBID_CANCEL, MBID_NO}, false},
                      SaveCase{"NoFromTheCloseBoxDiscards", true, {MBID_NO}, false},
                      SaveCase{"YesSaves", false, {MBID_YES}, true},
                      SaveCase{"CancelThenYesFromTheCloseBox", true, {MBID_CANCEL, MBID_YES}, true},
                      SaveCase{"BoxNotShownSaves", false, {MBID_ERROR}, true}),
    [](const ::testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.name); });

// The dialog comes back where the user left it.
TEST_F(AssocDlgTest, PositionIsRestoredOnTheNextRun) {
  drv.Step("move", [] { return InpMoveWindow(WinStateModalDialog(), 40, 50) != FALSE; });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  drv.Check([](HWND dlg) {
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
    EXPECT_EQ(swp.x, 40);
    EXPECT_EQ(swp.y, 50);
  });
  drv.Click(DID_CANCEL);
  // The second run opens the other table: both share one stored position, and Cancel stores it as
  // OK does.
  EXPECT_EQ(Run("PMWP_ASSOC_FILTER"), 1u);
}

// A dialog that cannot be loaded is reported with the window system's error
// information; the run ends and nothing is written.
TEST_F(AssocDlgTest, DialogThatCannotBeLoadedIsReported) {
  struct Case {
    const char* name;
    bool with200;
    ULONG button;  // pressed in dialog 200
  };
  const Case cases[] = {
      {"associations dialog", false, 0},
      {"add type dialog", true, IDB_ASSOC_ADDTYPE},
      {"add association dialog", true, IDB_ASSOC_ADDOBJECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Registered by address, so it has to outlive the loop body.
    static RESDIR only200;
    only200 = RESDIR{};
    only200.dialogs = &g_resAssocDlg;
    // With 0 not even dialog 200 is found. With 1 it opens, but the dialogs behind its two Add
    // buttons are missing.
    only200.cDialogs = c.with200 ? 1 : 0;
    ResRegister(NULLHANDLE, &only200);
    drv = TestDriver();
    WinSetDriver(&drv);
    drv.Answer(MBID_OK);
    if (c.with200) {
      drv.Select(IDL_ASSOC_TYPES, "Plain Text");
      drv.Click(c.button);
      // The failed load must leave dialog 200 on top and usable, so that OK can still end the run
      // normally.
      CheckTopDialog(IDD_ASSOC);
      drv.Click(DID_OK);
    }
    std::string before = UserDataWithoutPositions();
    EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), c.with200 ? 1u : 0u);
    ASSERT_EQ(drv.boxes.size(), 1u);
    EXPECT_EQ(drv.boxes[0].caption, "ERROR");
    // rfind from position 0 tests only how the text starts; the error details after the line feed
    // are left open.
    EXPECT_EQ(drv.boxes[0].text.rfind("Error in WinLoadDlg\n", 0), 0u) << drv.boxes[0].text;
    EXPECT_EQ(UserDataWithoutPositions(), before);
    EXPECT_EQ(WinStatePointer(), SPTR_ARROW);
  }
  // Puts the full resources back in place of the reduced table, which later tests in this process
  // could not work with.
  RegisterProgramResources();
}

// Every refill reads the handles block afresh: a change the shell made
// meanwhile shows at the next selection.
TEST_F(AssocDlgTest, RefillReadsTheHandlesBlockAfresh) {
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Check([](HWND dlg) {
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS).back(), "C:\\OS2\\E.EXE");
    // The shell renames the file's node behind the dialog's back.
    ULONG cb = 0;
    ASSERT_TRUE(PrfQueryProfileSize(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1", &cb));
    std::string block(cb, '\0');
    ASSERT_TRUE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1",
                                    block.data(), &cb));
    // The length 8 is given because the text contains zero bytes. The leading 5 matches the five
    // characters of E.EXE.
    const std::string name("\x05\0E.EXE\0", 8);
    size_t at = block.find(name);
    ASSERT_NE(at, std::string::npos);
    // Skips the two bytes before the name and replaces one letter, so the block keeps its size and
    // layout.
    block[at + 2] = 'X';
    ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1",
                                    block.data(), cb));
  });
  // Leaving the type and coming back forces the refill.
  drv.Select(IDL_ASSOC_TYPES, "C Code");
  drv.Select(IDL_ASSOC_TYPES, "Plain Text");
  drv.Check(
      [](HWND dlg) { EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS).back(), "C:\\OS2\\X.EXE"); });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
}

}  // namespace
