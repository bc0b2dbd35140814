// OK in the associations dialog when the save cannot simply land: another
// program changed an entry the dialog changed too, or the profile cannot be
// written. The user is asked or told, and stays in the dialog with the
// edits until the save lands or they cancel.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/prf/prftest.h"
#include "platform/wps/demo.h"
#include "res/ids.h"
#include "tests/dialogs/dialogtest.h"
#include "tests/prf/prfutil.h"

namespace {

const HOBJECT kEditor = DEMO_HOBJ_SYSTEM_EDITOR, kEpm = 0x202A2, kEExe = DEMO_HOBJ_E_EXE;
const HOBJECT kBrowser = DEMO_HOBJ_WEB_BROWSER, kHtmlExe = 0x3000A;

const char kConflictText[] =
    "Another program has changed the type \"Plain Text\" since this dialog read it. Save your "
    "version over theirs?";

class AssocSaveTest : public DialogTest {
 protected:
  void SetUp() override {
    UseDemo();
    Start();
  }

  void Meanwhile(const std::string& key, const std::string& value) {
    AnotherProgramWrites("PMWP_ASSOC_TYPE", key, value);
  }

  // Deletes the association at position 1 of Plain Text (Enhanced Editor).
  void DeleteEnhancedEditor() {
    drv.Select(IDL_ASSOC_TYPES, "Plain Text");
    drv.SelectAt(IDL_ASSOC_OBJECTS, 1);
    drv.Click(IDB_ASSOC_DELOBJECT);
    drv.Answer(MBID_YES);
  }

  void ExpectStillEditing() {
    CheckTopDialog(IDD_ASSOC);
    drv.Check([](HWND dlg) {
      EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_OBJECTS),
                (std::vector<std::string>{"System Editor", "C:\\OS2\\E.EXE"}))
          << "the dialog's edit is lost";
    });
  }
};

// The other program's change is not written over unseen: the user is asked,
// No writes nothing and keeps the dialog, Yes writes the dialog's version.
TEST_F(AssocSaveTest, AnotherProgramsChangeOfTheSameEntryIsAskedAbout) {
  DeleteEnhancedEditor();
  const std::string theirs = Handles({kEditor, kEpm, kEExe, kBrowser});
  Meanwhile("Plain Text", theirs);
  drv.Click(DID_OK);
  drv.Answer(MBID_NO);
  ExpectStillEditing();
  drv.Step("their version is on disk",
           [&] { return UserValue("PMWP_ASSOC_TYPE", "Plain Text") == theirs; });
  drv.Click(DID_OK);
  drv.Answer(MBID_YES);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEditor, kEExe}));
  ASSERT_EQ(drv.boxes.size(), 3u);  // the deletion's question, then the conflict twice
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(drv.boxes[i].text, kConflictText);
    EXPECT_EQ(drv.boxes[i].caption, "");
    EXPECT_NE(drv.boxes[i].owner, HWND_DESKTOP) << "the question is not the dialog's";
    EXPECT_EQ(drv.boxes[i].style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  }
}

// Entries that only the other program changed are kept, and nobody is asked.
TEST_F(AssocSaveTest, ChangesOfOtherEntriesAreKeptWithoutAQuestion) {
  DeleteEnhancedEditor();
  const std::string theirs = Handles({kHtmlExe});
  Meanwhile("HTML", theirs);
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEditor, kEExe}));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "HTML"), theirs);
  EXPECT_EQ(drv.boxes.size(), 1u);  // the deletion's question alone
}

// A profile that cannot be written: the error is shown and the user is back
// in the dialog with the edits, through OK and through the save question;
// once the cause is mended, OK writes them.
TEST_F(AssocSaveTest, AFailedSaveKeepsTheUserInTheDialogWithTheEdits) {
  const std::string user = dir.file("OS2.INI");
  DeleteEnhancedEditor();
  drv.Step("the profile made read-only", [&] { return chmod(user.c_str(), 0444) == 0; });
  drv.Click(DID_OK);
  drv.Answer(MBID_OK);
  ExpectStillEditing();
  drv.Click(DID_CANCEL);
  drv.Answer(MBID_YES);  // "Data has changed, Save changes ?"
  drv.Answer(MBID_OK);   // the error again
  ExpectStillEditing();
  drv.Step("the profile writable again", [&] { return chmod(user.c_str(), 0644) == 0; });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEditor, kEExe}));
  ASSERT_EQ(drv.boxes.size(), 4u);
  for (size_t i : {1u, 3u}) {
    EXPECT_EQ(drv.boxes[i].caption, "ERROR");
    EXPECT_EQ(drv.boxes[i].text.rfind("Error on PrfWriteProfileData\n", 0), 0u)
        << drv.boxes[i].text;
    EXPECT_NE(drv.boxes[i].text.find("read-only"), std::string::npos) << drv.boxes[i].text;
  }
  EXPECT_EQ(drv.boxes[2].text, "Data has changed, Save changes ?");
}

// OK after a change replaces the profile once: the table and the dialog's
// position in one write (closing stores the same position again, which
// writes nothing).
TEST_F(AssocSaveTest, OkWritesTheProfileOnce) {
  // No position stored yet, so that closing has one to store.
  PrfWriteProfileData(HINI_USERPROFILE, "TALVERIN", nullptr, nullptr, 0);
  ASSERT_FALSE(UserHas("TALVERIN", "ASSOCPOS"));
  // Each replacement renames a new file of its own name to the profile's
  // (counted by the new files' names: events of the same name merge).
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_FROM), 0);
  DeleteEnhancedEditor();
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  int replaced = 0;
  alignas(struct inotify_event) char buf[4096];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<struct inotify_event*>(p);
      replaced += e->len && strncmp(e->name, ".OS2.INI.tv-new-", 16) == 0;
      p += sizeof *e + e->len;
    }
  }
  close(watch);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEditor, kEExe}));
  EXPECT_TRUE(UserHas("TALVERIN", "ASSOCPOS"));
}

// A write that fails on disk, after every entry was staged, writes nothing:
// once the cause is gone, OK saves the edits without taking the user's own
// unsaved version for another program's change.
TEST_F(AssocSaveTest, AfterAWriteThatFailedOnDiskOKSavesWithoutAQuestion) {
  DeleteEnhancedEditor();
  drv.Step("the next write fails on disk", [] {
    PrfTestFailStep(1);
    return true;
  });
  drv.Click(DID_OK);
  drv.Answer(MBID_OK);
  ExpectStillEditing();
  drv.Step("the disk mended", [&] {
    PrfTestFailStep(0);
    return UserValue("PMWP_ASSOC_TYPE", "Plain Text") == Handles({kEditor, kEpm, kEExe});
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Plain Text"), Handles({kEditor, kEExe}));
  ASSERT_EQ(drv.boxes.size(), 2u);  // the deletion's question, the error
  EXPECT_EQ(drv.boxes[1].caption, "ERROR");
}

// A type the dialog adds that another program added meanwhile, with its
// programs, is not written over unseen either.
TEST_F(AssocSaveTest, ANewTypeThatAnotherProgramAddedMeanwhileIsAskedAbout) {
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, "Java source");
  drv.Click(DID_OK);
  const std::string theirs = Handles({kEpm});
  Meanwhile("Java source", theirs);
  drv.Click(DID_OK);
  drv.Answer(MBID_NO);
  drv.Step("their version is on disk",
           [&] { return UserValue("PMWP_ASSOC_TYPE", "Java source") == theirs; });
  drv.Click(DID_OK);
  drv.Answer(MBID_YES);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Java source"), std::string(1, '\0'));
  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[0].text,
            "Another program has changed the type \"Java source\" since this dialog read it. "
            "Save your version over theirs?");
}

// A type deleted and added again in one run, which another program changed
// meanwhile: one question, naming it once, and Yes saves the dialog's.
TEST_F(AssocSaveTest, ATypeDeletedAndAddedAgainIsAskedAboutOnce) {
  drv.Select(IDL_ASSOC_TYPES, "HTML");
  drv.Click(IDB_ASSOC_DELTYPE);
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, "HTML");
  drv.Click(DID_OK);
  Meanwhile("HTML", Handles({kHtmlExe}));
  drv.Click(DID_OK);
  drv.Answer(MBID_YES);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);

  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "HTML"), std::string(1, '\0'));
  ASSERT_EQ(drv.boxes.size(), 2u);  // the deletion's question, then the conflict once
  EXPECT_EQ(drv.boxes[1].text,
            "Another program has changed the type \"HTML\" since this dialog read it. Save "
            "your version over theirs?");
}

// Looking only (talverin --read-only): the tables as usual, OK says the
// profile is opened read-only and keeps the user in the dialog, and
// nothing is written anywhere, not even the window's position or a backup.
TEST_F(AssocSaveTest, ReadOnlyWritesNothingAndSaysSo) {
  const std::string before = prftest::Slurp(dir.file("OS2.INI"));
  setenv("TALVERIN_READONLY", "1", 1);
  DeleteEnhancedEditor();
  drv.Click(DID_OK);
  drv.Answer(MBID_OK);
  ExpectStillEditing();
  drv.Click(DID_CANCEL);
  drv.Answer(MBID_NO);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  unsetenv("TALVERIN_READONLY");

  EXPECT_EQ(prftest::Slurp(dir.file("OS2.INI")), before) << "a read-only run wrote the profile";
  struct stat st;
  EXPECT_NE(stat(dir.file("state/talverin").c_str(), &st), 0) << "a read-only run made a folder";
  ASSERT_EQ(drv.boxes.size(), 3u);
  EXPECT_NE(drv.boxes[1].text.find("opened read-only"), std::string::npos) << drv.boxes[1].text;
}

}  // namespace
