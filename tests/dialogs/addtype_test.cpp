// Adding types and filters: the name checks, the per-run limit, and what
// the additions leave in the profile.
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "tests/dialogs/dialogtest.h"

namespace {

class AddTypeTest : public DialogTest {
 protected:
  void SetUp() override {
    UseDemo();
    Start();
  }
  // Opens dialog 300 from the associations dialog, types the name, OK.
  void AddName(const std::string& name) {
    drv.Click(IDB_ASSOC_ADDTYPE);
    drv.Type(IDE_ADDTYPE_NAME, name);
    drv.Click(DID_OK);
  }
};

TEST_F(AddTypeTest, NewTypeIsListedSortedSelectedAndSaved) {
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Check([](HWND dlg) {
    const WINREC* r = WinStateFind(dlg);
    EXPECT_EQ(r->text, "Add new type");
    EXPECT_EQ(WinStateTextLimit(WinWindowFromID(dlg, IDE_ADDTYPE_NAME)), 49u);
  });
  drv.Type(IDE_ADDTYPE_NAME, "Java source");
  drv.Click(DID_OK);
  drv.Check([](HWND dlg) {
    std::vector<std::string> types = ListTexts(dlg, IDL_ASSOC_TYPES);
    ASSERT_EQ(types.size(), 13u);
    EXPECT_EQ(types[7], "Java source");
    EXPECT_EQ(ListSelection(dlg, IDL_ASSOC_TYPES), 7);
    EXPECT_TRUE(ListTexts(dlg, IDL_ASSOC_OBJECTS).empty());
    EXPECT_EQ(EnabledStates(dlg, {IDB_ASSOC_DELTYPE, IDB_ASSOC_ADDOBJECT, IDB_ASSOC_DELOBJECT,
                                  IDB_ASSOC_DEFAULT}),
              "1100");
  });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Java source"), std::string(1, '\0'));
  EXPECT_TRUE(UserHas("TALVERIN", "ADDASSOCPOS"));
}

TEST_F(AddTypeTest, FiltersAreUpperCasedAndTypesKeptAsTyped) {
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Check([](HWND dlg) { EXPECT_EQ(WinStateFind(dlg)->text, "Add new filter"); });
  drv.Type(IDE_ADDTYPE_NAME, "*.cpp");
  drv.Click(DID_OK);
  AddName("  ");  // only blanks: not empty, taken as typed
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_FILTER"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_TRUE(UserHas("PMWP_ASSOC_FILTER", "*.CPP"));
  EXPECT_FALSE(UserHas("PMWP_ASSOC_FILTER", "*.cpp"));
  EXPECT_TRUE(UserHas("PMWP_ASSOC_FILTER", "  "));
}

// Each refusal shows its message and leaves the dialog open with the text.
TEST_F(AddTypeTest, EmptyAndDuplicateNamesAreRefused) {
  struct Case {
    const char* app;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"PMWP_ASSOC_TYPE", "", "A type must be specified!"},
      {"PMWP_ASSOC_TYPE", "plain TEXT", "Type plain TEXT already exists!"},
      {"PMWP_ASSOC_FILTER", "", "A filter must be specified!"},
      {"PMWP_ASSOC_FILTER", "*.txt", "Filter *.TXT already exists!"},
      {"PMWP_ASSOC_FILTER", "readme", "Filter README already exists!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    drv = TestDriver();
    drv.Click(IDB_ASSOC_ADDTYPE);
    drv.Type(IDE_ADDTYPE_NAME, c.typed);
    drv.Answer(MBID_OK);
    drv.Click(DID_OK);
    drv.Check([&c](HWND dlg) {
      EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ADDTYPE);
      char text[64] = "";
      WinQueryDlgItemText(dlg, IDE_ADDTYPE_NAME, sizeof text, text);
      EXPECT_STREQ(text, c.typed);
    });
    drv.Click(DID_CANCEL);
    drv.Click(DID_CANCEL);  // unchanged: no save question
    WinSetDriver(&drv);
    std::string before = UserDataWithoutPositions();
    EXPECT_EQ(Run(c.app), 1u);
    ASSERT_EQ(drv.boxes.size(), 1u);
    EXPECT_EQ(drv.boxes[0].text, c.message);
    EXPECT_EQ(drv.boxes[0].caption, "ERROR");
    EXPECT_EQ(UserDataWithoutPositions(), before);
  }
}

TEST_F(AddTypeTest, CancelAndCloseAddNothing) {
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, "Unused");
  drv.Click(DID_CANCEL);
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, "Unused");
  drv.CloseDialog();
  drv.Check([](HWND dlg) { EXPECT_EQ(ListTexts(dlg, IDL_ASSOC_TYPES).size(), 12u); });
  drv.Click(DID_CANCEL);  // nothing changed: no question
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(drv.boxes.empty());
  EXPECT_FALSE(UserHas("PMWP_ASSOC_TYPE", "Unused"));
  EXPECT_TRUE(UserHas("TALVERIN", "ADDASSOCPOS"));
}

TEST_F(AddTypeTest, NameOfFullLengthIsKeptWhole) {
  std::string name49(49, 'n');
  name49[0] = 'N';
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, name49 + "xyz");  // the field takes 49
  drv.Click(DID_OK);
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_TRUE(UserHas("PMWP_ASSOC_TYPE", name49));
}

// The deleted entry keeps its slot and comes first: its key is deleted, then
// the new entry writes the key again.
TEST_F(AddTypeTest, TypeDeletedAndAddedAgainEndsWithTheNewList) {
  drv.Select(IDL_ASSOC_TYPES, "Icon");
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELTYPE);
  AddName("icon");
  drv.Check([](HWND dlg) {
    std::vector<std::string> types = ListTexts(dlg, IDL_ASSOC_TYPES);
    EXPECT_EQ(std::count(types.begin(), types.end(), "icon"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "Icon"), 0);
  });
  // A type added and deleted in the same run is never written.
  AddName("Scratch");
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELTYPE);
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  EXPECT_FALSE(UserHas("PMWP_ASSOC_TYPE", "Icon"));
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "icon"), std::string(1, '\0'));
  EXPECT_FALSE(UserHas("PMWP_ASSOC_TYPE", "Scratch"));
}

// A name the profile holds is refused even when the table does not list it
// (another program added it after the dialog read the table): taking it as
// new would write an empty list over that key's programs.
TEST_F(AddTypeTest, NameTheProfileHoldsIsRefusedThoughNotListed) {
  const std::string theirs = Handles({0x30002});
  drv.Check([&theirs](HWND) {
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Late arrival",
                                    theirs.data(), ULONG(theirs.size())));
  });
  drv.Click(IDB_ASSOC_ADDTYPE);
  drv.Type(IDE_ADDTYPE_NAME, "late ARRIVAL");
  drv.Answer(MBID_OK);
  drv.Click(DID_OK);
  drv.Check([](HWND dlg) { EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ADDTYPE); });
  drv.Click(DID_CANCEL);
  drv.Click(DID_CANCEL);  // unchanged: no save question
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), 1u);
  EXPECT_EQ(drv.boxes[0].text, "Type late ARRIVAL already exists!");
  EXPECT_EQ(drv.boxes[0].caption, "ERROR");
  EXPECT_EQ(UserValue("PMWP_ASSOC_TYPE", "Late arrival"), theirs);
}

// 12 keys loaded: 32 slots, so 20 additions, and deleting frees none.
TEST_F(AddTypeTest, TwentyFirstAdditionIsRefused) {
  for (int i = 0; i < 20; i++) AddName("New " + std::to_string(i));
  drv.Select(IDL_ASSOC_TYPES, "New 3");
  drv.Answer(MBID_YES);
  drv.Click(IDB_ASSOC_DELTYPE);
  drv.Answer(MBID_OK);
  drv.Click(IDB_ASSOC_ADDTYPE);  // no dialog opens
  drv.Check([](HWND dlg) { EXPECT_EQ(WinStateFind(dlg)->id, (ULONG)IDD_ASSOC); });
  drv.Click(DID_OK);
  EXPECT_EQ(Run("PMWP_ASSOC_TYPE"), 1u);
  ASSERT_EQ(drv.boxes.size(), 2u);
  EXPECT_EQ(drv.boxes[1].caption, "Message");
  EXPECT_EQ(drv.boxes[1].text,
            "Maximum number of added types for this session has been reached, save and try again!");
  std::vector<std::string> keys = ProfileKeys(UserProfile(), "PMWP_ASSOC_TYPE");
  EXPECT_EQ(keys.size(), 12u + 19u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "New 3"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "New 19"), 1);
}

}  // namespace
