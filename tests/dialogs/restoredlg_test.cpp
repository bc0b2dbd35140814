// The restore dialog on the demo profile with two backups made before it
// opens: what it lists, the changes it shows, a restore from the question
// to the bytes on disk, and the refusals.
#include "editor/restoredlg.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor/assocdlg.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prftest.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/ids.h"
#include "tests/dialogs/dialogtest.h"
#include "tests/prf/prfutil.h"

namespace {

const HOBJECT kEditor = DEMO_HOBJ_SYSTEM_EDITOR, kEExe = DEMO_HOBJ_E_EXE;

class RestoreDlgTest : public DialogTest {
 protected:
  // The demo, then two saves of "Plain Text", each as a process of its own
  // would make it: backup 2 is the demo as written (the original), backup 1
  // the first save, and the file holds the second.
  void SetUp() override {
    UseDemo();
    Start();
    original = prftest::Slurp(dir.file("OS2.INI"));
    Save({kEditor, kEExe});
    first = prftest::Slurp(dir.file("OS2.INI"));
    Save({kEExe});
    second = prftest::Slurp(dir.file("OS2.INI"));
    PrfBackupTestReset();  // the dialog's process has made no backup yet
  }

  void Save(std::initializer_list<HOBJECT> handles) {
    PrfBackupTestReset();
    std::string value = Handles(handles);
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text", value.data(),
                                    ULONG(value.size())));
  }

  ULONG RunRestore() {
    ULONG result = RestoreBackups(HWND_DESKTOP);
    ExpectScriptDone();
    return result;
  }

  std::vector<PrfBackup> Backups() {
    std::vector<PrfBackup> list;
    std::string problem;
    EXPECT_TRUE(PrfBackupList(dir.file("OS2.INI"), &list, &problem)) << problem;
    return list;
  }

  static std::string Text(HWND dlg, ULONG id) {
    return WinStateFind(WinWindowFromID(dlg, id))->text;
  }

  std::string original, first, second;
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Newest first, each with its size and what the next newer version changed,
// the original marked; the system profile has none yet.
TEST_F(RestoreDlgTest, ListsTheBackupsWithWhatChangedAfterEach) {
  const std::string folder = dir.path();
  drv.Check([&](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Restore a backup");
    EXPECT_EQ(Text(dlg, IDT_RESTORE_FILE), PrfBackupProfilePath(dir.file("OS2.INI")));
    std::vector<std::string> lines = ListTexts(dlg, IDL_RESTORE_BACKUPS);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(" 1  ", 0), 0u) << lines[0];
    EXPECT_TRUE(EndsWith(
        lines[0], "  " + std::to_string(first.size()) + " bytes  apps +0 -0 ~1, keys +0 -0 ~1"))
        << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], "  " + std::to_string(original.size()) +
                                       " bytes, original  apps +0 -0 ~1, keys +0 -0 ~1"))
        << lines[1];
    EXPECT_EQ(EnabledStates(dlg, {IDB_RESTORE_SHOW, IDB_RESTORE_RESTORE}), "00");
    EXPECT_EQ(WinStateFocus(), WinWindowFromID(dlg, IDL_RESTORE_BACKUPS));
  });
  drv.Click(IDR_RESTORE_SYSTEM);
  drv.Check([](HWND dlg) {
    EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(dlg, IDL_RESTORE_BACKUPS)));
    EXPECT_EQ(Text(dlg, IDT_RESTORE_NONE), "There are no backups of this profile yet.");
    EXPECT_TRUE(EndsWith(Text(dlg, IDT_RESTORE_FILE), "/OS2SYS.INI"));
  });
  drv.Click(IDR_RESTORE_USER);
  drv.SelectAt(IDL_RESTORE_BACKUPS, 1);
  drv.Check([](HWND dlg) {
    EXPECT_EQ(EnabledStates(dlg, {IDB_RESTORE_SHOW, IDB_RESTORE_RESTORE}), "11");
  });
  drv.CloseDialog();
  EXPECT_EQ(RunRestore(), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_TRUE(UserHas("TALVERIN", "RESTOREPOS"));
}

// Show changes: what differs from the backup to the file now, as
// talverin-prf diff shows it, the association decoded into its objects.
TEST_F(RestoreDlgTest, ShowChangesShowsTheDifferenceFromTheFileNow) {
  const std::string name = Backups()[1].name;
  drv.SelectAt(IDL_RESTORE_BACKUPS, 1);
  drv.Click(IDB_RESTORE_SHOW);
  drv.Check([&](HWND dlg) {
    EXPECT_EQ(WinStateFind(dlg)->text, "Changes since backup 2");
    std::vector<std::string> lines = ListTexts(dlg, IDL_CHANGES_LINES);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "--- " + name);
    EXPECT_EQ(lines[1], "+++ " + PrfBackupProfilePath(dir.file("OS2.INI")));
    EXPECT_EQ(lines[2], "  app \"PMWP_ASSOC_TYPE\"");
    EXPECT_EQ(lines[3], "~   key \"Plain Text\"");
    auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        has("        new default 0x30003 \"C:\\OS2\\E.EXE\", was 0x202A1 \"System Editor\""))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("        removed 0x202A1 \"System Editor\""));
    EXPECT_TRUE(has("        removed 0x202A2 \"Enhanced Editor\""));
  });
  drv.Click(DID_CANCEL);
  CheckTopDialog(IDD_RESTORE);
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunRestore(), 1u);
  EXPECT_TRUE(UserHas("TALVERIN", "CHANGESPOS"));
}

// Restore asks first (No changes nothing), then puts the backup back byte
// for byte, the file it replaced kept as the newest backup, and says so.
TEST_F(RestoreDlgTest, RestoreAsksThenPutsTheBackupBackAndKeepsTheFile) {
  drv.SelectAt(IDL_RESTORE_BACKUPS, 1);
  drv.Click(IDB_RESTORE_RESTORE);
  drv.Answer(MBID_NO);
  drv.Step("nothing restored", [&] { return prftest::Slurp(dir.file("OS2.INI")) == second; });
  drv.Click(IDB_RESTORE_RESTORE);
  drv.Answer(MBID_YES);
  drv.Answer(MBID_OK);
  drv.Step("the original is back, whole",
           [&] { return prftest::Slurp(dir.file("OS2.INI")) == original; });
  drv.Check([](HWND dlg) {
    std::vector<std::string> lines = ListTexts(dlg, IDL_RESTORE_BACKUPS);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(EnabledStates(dlg, {IDB_RESTORE_SHOW, IDB_RESTORE_RESTORE}), "00");
  });
  drv.Click(DID_CANCEL);
  EXPECT_EQ(RunRestore(), 1u);

  std::vector<PrfBackup> list = Backups();
  ASSERT_EQ(list.size(), 3u);
  std::string kept, problem;
  ASSERT_TRUE(PrfBackupRead(list[0].name, &kept, &problem)) << problem;
  EXPECT_EQ(kept, second) << "the file the restore replaced is not kept";
  ASSERT_EQ(drv.boxes.size(), 3u);
  for (const BoxSeen& box : drv.boxes) {
    EXPECT_EQ(box.caption, "");
    EXPECT_NE(box.owner, HWND_DESKTOP) << box.text;
  }
  const std::string file = PrfBackupProfilePath(dir.file("OS2.INI"));
  EXPECT_EQ(drv.boxes[0].style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(drv.boxes[0].text.rfind("Put backup 2 of ", 0), 0u) << drv.boxes[0].text;
  EXPECT_NE(drv.boxes[0].text.find(" back as " + file + "? "), std::string::npos);
  EXPECT_EQ(drv.boxes[2].text.rfind(file + " is restored from the backup of ", 0), 0u)
      << drv.boxes[2].text;
  EXPECT_TRUE(EndsWith(drv.boxes[2].text,
                       "The file it replaced is kept as the newest backup, number 1 in the list."));
}

// Refused, with the reason, while the profiles are only looked at or a
// table dialog is under way; nothing is written then.
TEST_F(RestoreDlgTest, RefusedWhileReadOnlyOrWhileTablesAreOpen) {
  struct Case {
    const char* name;
    bool readOnly;
    const char* text;
  } cases[] = {
      {"read-only", true,
       "Nothing is restored: the profiles are opened read-only (talverin --read-only, or "
       "TALVERIN_READONLY)."},
      {"a table dialog", false,
       "Nothing is restored: a dialog shows the associations as they are now. Close it first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drv.boxes.clear();
    if (c.readOnly) setenv("TALVERIN_READONLY", "1", 1);
    std::optional<AssocTableDialogScope> open;  // as the check dialog's Go to holds it
    if (!c.readOnly) open.emplace();
    drv.SelectAt(IDL_RESTORE_BACKUPS, 0);
    drv.Click(IDB_RESTORE_RESTORE);
    drv.Answer(MBID_OK);
    drv.Click(DID_CANCEL);
    EXPECT_EQ(RunRestore(), 1u);
    open.reset();
    unsetenv("TALVERIN_READONLY");
    EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEExe}));
    ASSERT_EQ(drv.boxes.size(), 1u);
    EXPECT_EQ(drv.boxes[0].text, c.text);
    EXPECT_EQ(drv.boxes[0].style, ULONG(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(Backups().size(), 2u);
  }
}

}  // namespace
