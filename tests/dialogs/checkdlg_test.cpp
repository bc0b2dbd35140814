// The check dialog on a small profile made for it: what it lists and in
// which words, Go to, and Remove dead from what it shows to the bytes in
// the profile, another program's change and a handles table that cannot
// be trusted included.
#include "editor/checkdlg.h"

#include <string>
#include <vector>

#include "platform/prf/prftest.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "tests/dialogs/dialogtest.h"

namespace {

const HOBJECT kEditor = 0x20010, kFolder = 0x20011, kGone = 0x20099, kGoneToo = 0x20098;

const char kBrokenValue[] =
    "type \"Broken\": the value does not parse as a handle list: 4 bytes "
    "after its 1 handle are ignored";
const char kBrokenGone[] =
    "type \"Broken\": 0x20099 at 1: no such object (no record 99 in PM_Abstract:Objects)";
const char kEmptyNote[] = "note: type \"Empty\": no programs";
const char kPlainGone[] =
    "type \"Plain Text\": 0x20099 at 2: no such object (no record 99 in PM_Abstract:Objects)";
const char kPlainFolder[] =
    "type \"Plain Text\": 0x20011 at 3: not a program: a WPFolder object "
    "\"Folder\"";
const char kTxtGone[] =
    "filter \"*.TXT\": 0x20098 at 2: no such object (no record 98 in PM_Abstract:Objects)";

class CheckDlgTest : public DialogTest {
 protected:
  // Two dead associations to remove (one in each table), one in an entry
  // whose value is not a plain list, an object that is no program, an
  // entry without programs.
  void Build(bool withHandlesTable = true) {
    Profile user, system;
    user.Set("PM_Abstract:Objects", "10", AbstractRecord("WPProgram", "Editor"));
    user.Set("PM_Abstract:Objects", "11", AbstractRecord("WPFolder", "Folder"));
    user.Set("PMWP_ASSOC_TYPE", "Plain Text", AssocValue({kEditor, kGone, kFolder}));
    user.Set("PMWP_ASSOC_TYPE", "Empty", AssocValue({}));
    user.Set("PMWP_ASSOC_TYPE", "Broken", AssocValue({kGone}) + "junk");
    user.Set("PMWP_ASSOC_FILTER", "*.TXT", AssocValue({kEditor, kGoneToo}));
    if (withHandlesTable) {
      system.Set("PM_Workplace:Handles", "BLOCK1", HandlesBlock({{1, 0, "C:"}}));
    } else {
      system.Set("Other", "Key", "value");
      user.Set("PMWP_ASSOC_FILTER", "*.LOG", AssocValue({0x3004D}));
    }
    UseProfiles(user, system);
    Start();
  }

  ULONG RunCheck() {
    ULONG result = CheckAssociations(HWND_DESKTOP);
    ExpectScriptDone();
    return result;
  }

  void ExpectLines(const std::vector<std::string>& lines) {
    drv.Check([lines](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg, IDL_CHECK_FINDINGS), lines);
      EXPECT_TRUE(WinIsWindowVisible(WinWindowFromID(dlg, IDL_CHECK_FINDINGS)));
      EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(dlg, IDT_CHECK_NONE)));
    });
  }
};

// The problems of both tables in check's words and order; the notes only
// with the check box; Go to follows the selection (not for nothing).
TEST_F(CheckDlgTest, ListsTheProblemsAsCheckWordsThem) {
  Build();
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Check associations");
    EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_GOTO, IDB_CHECK_REMOVE, DID_CANCEL}), "011");
  });
  ExpectLines({kBrokenValue, kBrokenGone, kPlainGone, kPlainFolder, kTxtGone});
  drv.Click(IDC_CHECK_NOTES);
  ExpectLines({kBrokenValue, kBrokenGone, kEmptyNote, kPlainGone, kPlainFolder, kTxtGone});
  drv.Select(IDL_CHECK_FINDINGS, kEmptyNote);
  drv.Check([](HWND dlg) { EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_GOTO}), "1"); });
  drv.Click(IDC_CHECK_NOTES);
  drv.Check([](HWND dlg) { EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_GOTO}), "0"); });
  drv.CloseDialog();
  EXPECT_EQ(RunCheck(), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_TRUE(UserHas("TALVERIN", "CHECKPOS"));
}

// Go to: the associations dialog at the entry, with the association
// selected; what is saved there is what the list shows afterwards.
TEST_F(CheckDlgTest, GoToOpensTheAssociationAndLooksAgainAfterwards) {
  Build();
  drv.Select(IDL_CHECK_FINDINGS, kPlainFolder);
  drv.Click(IDB_CHECK_GOTO);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Association types");
    LONG sel = ListSelection(dlg, IDL_ASSOC_TYPES);
    ASSERT_NE(sel, LIT_NONE);
    EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES)[sel], "Plain Text");
    EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_OBJECTS), 2);
  });
  drv.Click(IDB_ASSOC_DELOBJECT);
  drv.Answer(MBID_YES);
  drv.Click(DID_OK);
  CheckTopDialog(IDD_CHECK);
  ExpectLines({kBrokenValue, kBrokenGone, kPlainGone, kTxtGone});
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), AssocValue({kEditor, kGone}));
}

// Remove dead shows what it will remove and what it leaves; Cancel writes
// nothing; OK removes the dead of both tables in one save, and the list
// then shows what is left.
TEST_F(CheckDlgTest, RemoveDeadShowsFirstThenRemovesOnOk) {
  Build();
  const std::string before = UserDataWithoutPositions();
  const std::vector<std::string> shown = {
      kPlainGone, kTxtGone,
      "left as it is: type \"Broken\": its value is not a plain handle list (delete its dead "
      "associations one by one in the associations dialog)"};
  drv.Click(IDB_CHECK_REMOVE);
  drv.Check([&shown](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Remove dead associations");
    EXPECT_EQ(ListTexts(dlg, IDL_DEAD_CHANGES), shown);
  });
  drv.Click(DID_CANCEL);
  drv.Step("nothing written", [&] { return UserDataWithoutPositions() == before; });
  drv.Click(IDB_CHECK_REMOVE);
  drv.Click(DID_OK);
  CheckTopDialog(IDD_CHECK);
  ExpectLines({kBrokenValue, kBrokenGone,
               "type \"Plain Text\": 0x20011 at 2: not a program: a "
               "WPFolder object \"Folder\""});
  drv.Check([](HWND dlg) { EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_REMOVE}), "0"); });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), AssocValue({kEditor, kFolder}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_FILTER", "*.TXT"), AssocValue({kEditor}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Broken"), AssocValue({kGone}) + "junk");
  EXPECT_TRUE(drv.boxes.empty());
}

// Another program changed one of the entries meanwhile: the user is asked,
// and No writes nothing at all, the other table's removal neither (one
// save); the list shows the profile as it is then.
TEST_F(CheckDlgTest, AnotherProgramsChangeStopsTheWholeSaveUnlessTheUserSaysYes) {
  Build();
  const std::string theirs = AssocValue({kGoneToo, kEditor});
  drv.Click(IDB_CHECK_REMOVE);
  AnotherProgramWrites("PMWP_ASSOC_FILTER", "*.TXT", theirs);
  drv.Click(DID_OK);
  drv.Answer(MBID_NO);
  ExpectLines({kBrokenValue, kBrokenGone, kPlainGone, kPlainFolder,
               "filter \"*.TXT\": 0x20098 at 1: no such object (no record 98 in "
               "PM_Abstract:Objects)"});
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), AssocValue({kEditor, kGone, kFolder}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_FILTER", "*.TXT"), theirs);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].text,
            "Another program has changed the filter \"*.TXT\" since this dialog read it. Save "
            "your version over theirs?");
  EXPECT_EQ(drv.boxes[0].caption, "");
  EXPECT_NE(drv.boxes[0].owner, HWND_DESKTOP);
}

// Without a handles table a file that resolves to nothing need not be
// gone: nothing is removed, and the user is told why.
TEST_F(CheckDlgTest, NothingIsRemovedWhileTheHandlesTableCannotBeTrusted) {
  Build(false);
  const std::string before = UserDataWithoutPositions();
  drv.Check([](HWND dlg) {
    std::vector<std::string> lines = ListTexts(dlg, IDL_CHECK_FINDINGS);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "the system profile has no handles table (BLOCK1 of PM_Workplace:Handles): "
              "file-system programs cannot all be resolved");
  });
  drv.Select(IDL_CHECK_FINDINGS,
             "the system profile has no handles table (BLOCK1 of "
             "PM_Workplace:Handles): file-system programs cannot all be "
             "resolved");
  drv.Check([](HWND dlg) { EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_GOTO}), "0"); });
  drv.Click(IDB_CHECK_REMOVE);
  drv.Answer(MBID_OK);
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
  EXPECT_EQ(UserDataWithoutPositions(), before);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].text,
            "Nothing is removed: the system profile has no handles table (BLOCK1 of "
            "PM_Workplace:Handles), so a file-system program that resolves to nothing need not "
            "be gone.");
}

// A profile with nothing wrong says so in the list's place, and so does
// the line for the main window.
TEST_F(CheckDlgTest, AProfileWithoutProblemsSaysSo) {
  Profile user, system;
  user.Set("PM_Abstract:Objects", "10", AbstractRecord("WPProgram", "Editor"));
  user.Set("PMWP_ASSOC_TYPE", "Plain Text", AssocValue({kEditor}));
  user.Set("PMWP_ASSOC_TYPE", "Empty", AssocValue({}));
  user.Set("PMWP_ASSOC_FILTER", "*.TXT", AssocValue({kEditor}));
  system.Set("PM_Workplace:Handles", "BLOCK1", HandlesBlock({{1, 0, "C:"}}));
  UseProfiles(user, system);
  Start();
  char line[200];
  EXPECT_FALSE(QueryAssocProblemsLine(line, sizeof line));
  EXPECT_STREQ(line, "none found by Associations, Check");
  drv.Check([](HWND dlg) {
    EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(dlg, IDL_CHECK_FINDINGS)));
    EXPECT_TRUE(WinIsWindowVisible(WinWindowFromID(dlg, IDT_CHECK_NONE)));
    EXPECT_EQ(WinStateFind(WinWindowFromID(dlg, IDT_CHECK_NONE))->text,
              "No problems found (1 entry without programs not shown).");
    EXPECT_EQ(EnabledStates(dlg, {IDB_CHECK_GOTO, IDB_CHECK_REMOVE}), "00");
  });
  drv.Click(IDC_CHECK_NOTES);
  ExpectLines({kEmptyNote});
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
}

// The main window's line counts the problems and points to Check, without
// a message of the readers (a value of 0 bytes is said by them when the
// dialog reads it), and says so when there is nothing to check.
TEST_F(CheckDlgTest, TheMainWindowsLineCountsTheProblemsQuietly) {
  Build();
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Zero", "", 0));
  char line[200];
  EXPECT_TRUE(QueryAssocProblemsLine(line, sizeof line));
  EXPECT_STREQ(line, "6 problems: Associations, Check lists them");
  EXPECT_TRUE(drv.boxes.empty()) << drv.boxes[0].text;
  // The dialog's look says it, as the associations dialog does: the value
  // read for its table and for its check.
  drv.Answer(MBID_OK);
  drv.Answer(MBID_OK);
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunCheck(), 1u);
  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[0].text, "The profile data is empty!");

  for (const char* app : {"PMWP_ASSOC_TYPE", "PMWP_ASSOC_FILTER"})
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, app, nullptr, nullptr, 0));
  EXPECT_FALSE(QueryAssocProblemsLine(line, sizeof line));
  EXPECT_STREQ(line, "no types or filters to check");
}

}  // namespace
