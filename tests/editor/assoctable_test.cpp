// The association table against real profile files: loading, the editing
// rules, saving in array order, and the failures on the way.
#include "editor/assoctable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/lasterror.h"
#include "platform/prf/prfstore.h"
#include "platform/prf/prftest.h"
#include "tests/editor/userprofile.h"
#include "tests/msg/boxrecorder.h"
#include "tests/support/sandbox.h"

namespace {

using namespace std::string_literals;

const char kTypes[] = "PMWP_ASSOC_TYPE";
const char kFilters[] = "PMWP_ASSOC_FILTER";

// Rules 4 and 5, as the add dialogs apply them.
AssocEntry* AddEntry(AssocTable* t, const char* name) {
  // The new entry takes the first spare slot, so the caller makes sure that count is below
  // capacity and that the name fits.
  AssocEntry* e = &t->entries[t->count];
  strcpy(e->name, name);
  e->count = 0;
  e->capacity = ASSOC_SPARE;
  e->handles = static_cast<HOBJECT*>(calloc(ASSOC_SPARE, sizeof(HOBJECT)));
  e->changed = 1;
  e->added = 1;
  t->changed = 1;
  t->count++;
  return e;
}

// The caller makes sure a handle slot is free. Both flags are set because the entry's flag and the
// table's are separate, and the editing rules set both as well.
void AppendHandle(AssocTable* t, AssocEntry* e, HOBJECT h) {
  e->handles[e->count++] = h;
  e->changed = 1;
  t->changed = 1;
}

// Not for a deleted entry: its count is the ASSOC_DELETED mark and no longer a length.
std::vector<LONG> Handles(const AssocEntry* e) {
  return std::vector<LONG>(e->handles, e->handles + e->count);
}

class AssocTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.UseProfiles());
    sandbox.UseHomeFolders();
  }

  tvtest::Sandbox sandbox;
  UserProfile profile;
  BoxSession session;
  // Refers into session, so session has to be declared before it.
  std::vector<RecordedBox>& boxes = session.driver.boxes;
  AssocTable* table = nullptr;

  // The table is null here when a test loaded none or reset the pointer. A test that frees the
  // table itself must load another or set the pointer to null, or the same table would be freed
  // twice.
  void TearDown() override { FreeAssocTable(table); }

  // Overwrites the pointer without freeing what it held, so a test that loads twice frees the
  // first table itself. A failed ASSERT leaves only this helper, not the test that called it.
  void Load(const char* app = kTypes) {
    ULONG outcome;
    table = LoadAssocTable(app, &outcome);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(outcome, ASSOC_OK);
  }
};

TEST_F(AssocTableTest, LoadsEveryKeyInProfileOrder) {
  // A value is a run of decimal handles, each ended by a null byte. The s suffix keeps those bytes
  // in the string, and the literals are split because "\066001" would be read as the octal escape
  // \066 followed by 001.
  profile.Put(kTypes, "Plain Text",
              "196613\0"s
              "66001\0"s);
  profile.Put(kTypes, "Empty", "\0"s);
  profile.Put(kTypes, "Zero inside",
              "196614\0"s
              "0\0"s
              "66002\0"s);
  profile.Put(kTypes, "Blank", " 196615\0"s);
  Load();
  // Compares addresses, not characters: the name passed to Load has to live as long as the table.
  EXPECT_EQ(table->app, kTypes) << "refers to the caller's string";
  EXPECT_EQ(table->count, 4u);
  // Four keys and 20 spare slots make 24. The handle lists below grow the same way: two handles
  // give a capacity of 22, none gives 20.
  EXPECT_EQ(table->capacity, 24u);
  EXPECT_EQ(table->current, nullptr);
  EXPECT_EQ(table->changed, 0u);
  EXPECT_EQ(table->isTypes, 1u);

  // In "Zero inside" reading stops at the 0, so 66002 is dropped and one handle remains, with a
  // capacity of 21. The leading blank of " 196615" is skipped.
  struct Row {
    const char* name;
    std::vector<LONG> handles;
    ULONG capacity;
  } rows[] = {{"Plain Text", {196613, 66001}, 22},
              {"Empty", {}, 20},
              {"Zero inside", {196614}, 21},
              {"Blank", {196615}, 21}};
  for (ULONG i = 0; i < 4; i++) {
    const AssocEntry& e = table->entries[i];
    EXPECT_STREQ(e.name, rows[i].name);
    EXPECT_EQ(Handles(&e), rows[i].handles) << e.name;
    EXPECT_EQ(e.capacity, rows[i].capacity) << e.name;
    EXPECT_EQ(e.changed, 0u);
    EXPECT_EQ(e.added, 0u);
    EXPECT_EQ(e.key, nullptr);
    for (ULONG k = e.count; k < e.capacity; k++)
      ASSERT_EQ(e.handles[k], 0u) << "free slots start as zero";
  }
  // The spare slots are zero-filled.
  EXPECT_STREQ(table->entries[4].name, "");
  EXPECT_EQ(table->entries[23].handles, nullptr);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AssocTableTest, OnlyTheFilterTableIsNotTypes) {
  profile.Put(kFilters, "*.TXT", "196613\0"s);
  profile.Put("pmwp_assoc_filter", "*.TXT", "196613\0"s);
  Load(kFilters);
  EXPECT_EQ(table->isTypes, 0u);
  // Freed here because the next Load overwrites the pointer; TearDown then frees the second table.
  FreeAssocTable(table);
  Load("pmwp_assoc_filter");
  EXPECT_EQ(table->isTypes, 1u) << "the comparison minds case";
}

TEST_F(AssocTableTest, MissingApplicationGivesNoTableSilently) {
  // The profile has content, only not under the application asked for, so the outcome is about the
  // missing application and not about an empty profile.
  profile.Put(kFilters, "*.TXT", "196613\0"s);
  ULONG outcome;
  EXPECT_EQ(LoadAssocTable(kTypes, &outcome), nullptr);
  EXPECT_EQ(outcome, ASSOC_NO_TABLE);
  EXPECT_TRUE(boxes.empty());
}

// A value of 0 bytes cannot be read: the reader says it is empty under its
// own name, the entry is listed empty, and saving leaves its key alone until
// the user edits it.
TEST_F(AssocTableTest, KeyWhoseValueCannotBeReadIsLoadedEmpty) {
  profile.Put(kTypes, "Broken", "");
  profile.Put(kTypes, "Good", "196613\0"s);
  Load();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "GetProfileData");
  EXPECT_EQ(boxes[0].text, "The profile data is empty!");
  AssocEntry* broken = &table->entries[0];
  EXPECT_STREQ(broken->name, "Broken");
  EXPECT_EQ(broken->count, 0u);
  EXPECT_EQ(broken->capacity, 20u);
  EXPECT_EQ(broken->changed, 0u);
  EXPECT_EQ(Handles(&table->entries[1]), std::vector<LONG>({196613}));

  // Position 0 already is the default, so neither the entry nor the table is marked as changed and
  // the save has nothing to write.
  MakeDefaultHandle(table, &table->entries[1], 0);  // no rule: nothing changes
  std::string before = profile.FileBytes();
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.FileBytes(), before) << "nothing written";

  AppendHandle(table, broken, 196620);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.Get(kTypes, "Broken"), "196620\0"s);
}

TEST_F(AssocTableTest, ApplicationWithoutKeysGivesAnEmptyTable) {
  IniFile content;
  // The application is added through the profile's whole content because Put would give it a key.
  // Existing without keys, it yields a table of 0 entries and 20 spare slots, while a missing
  // application yields no table.
  IniAddApp(content, kTypes);
  ASSERT_TRUE(PrfReplaceProfileContent(HINI_USERPROFILE, content));
  Load();
  EXPECT_EQ(table->count, 0u);
  EXPECT_EQ(table->capacity, 20u);
  EXPECT_TRUE(boxes.empty());
}

// What a changed entry writes back: the format as written, whatever the
// reading accepted.
TEST_F(AssocTableTest, SaveWritesChangedEntriesInTheWrittenFormat) {
  profile.Put(kTypes, "Twice default",
              "196613\0"s
              "66001\0"s);
  profile.Put(kTypes, "Zero inside",
              "196614\0"s
              "0\0"s
              "66002\0"s);
  profile.Put(kTypes, "Blank", " 196615\0"s);
  profile.Put(kTypes, "Last removed", "196616\0"s);
  // The blank, the plus sign, the trailing junk and the handle after the 0 would not survive a
  // rewrite, so finding them again after the save proves that an unchanged entry is skipped.
  profile.Put(kTypes, "Untouched",
              " +196617junk\0"s
              "0\0"s
              "5\0"s);
  Load();
  // The first call swaps the list to 66001, 196613 and the second swaps it back. The entry still
  // counts as changed, so it is written again with its old content.
  MakeDefaultHandle(table, &table->entries[0], 1);
  MakeDefaultHandle(table, &table->entries[0], 1);
  // Setting the flag by hand forces a rewrite without touching the handles. The value is then
  // built from the list as it was read, which drops the 0 and 66002 here and the blank in the next
  // entry.
  table->entries[1].changed = 1;
  table->entries[2].changed = 1;
  RemoveAssocHandle(table, &table->entries[3], 0);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(profile.Get(kTypes, "Twice default"),
            "196613\0"s
            "66001\0"s);
  EXPECT_EQ(profile.Get(kTypes, "Zero inside"), "196614\0"s);
  EXPECT_EQ(profile.Get(kTypes, "Blank"), "196615\0"s);
  EXPECT_EQ(profile.Get(kTypes, "Last removed"), "\0"s) << "the key stays";
  EXPECT_EQ(profile.Get(kTypes, "Untouched"),
            " +196617junk\0"s
            "0\0"s
            "5\0"s);
  // Rewriting a key that exists leaves it in its place, unlike deleting and creating it again.
  EXPECT_EQ(profile.Keys(kTypes), "Twice default,Zero inside,Blank,Last removed,Untouched");

  // Saving changes nothing in the table: a second save writes the same.
  EXPECT_EQ(table->entries[0].changed, 1u);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.Get(kTypes, "Zero inside"), "196614\0"s);
}

// One row of the table below: before is stored as the profile value, apply runs on the loaded
// entry, and changes tells whether both the entry's and the table's flag must be set afterwards.
struct RuleCase {
  const char* name;
  std::vector<LONG> before;
  void (*apply)(AssocTable*, AssocEntry*);
  std::vector<LONG> after;
  bool changes;
};

// Making a handle the default swaps it with the one in front and does not shift the others:
// position 2 of 1, 2, 3, 4 gives 3, 2, 1, 4, where shifting would give 3, 1, 2, 4. Removing does
// shift, so the order of the rest stays. In the cases past the end the position equals the count,
// the first one that is out of range.
const RuleCase kRuleCases[] = {
    {"default from position 2 swaps",
     {1, 2, 3, 4},
     [](AssocTable* t, AssocEntry* e) { MakeDefaultHandle(t, e, 2); },
     {3, 2, 1, 4},
     true},
    {"default from the last position",
     {1, 2, 3},
     [](AssocTable* t, AssocEntry* e) { MakeDefaultHandle(t, e, 2); },
     {3, 2, 1},
     true},
    {"default from position 0 does nothing",
     {1, 2},
     [](AssocTable* t, AssocEntry* e) { MakeDefaultHandle(t, e, 0); },
     {1, 2},
     false},
    {"default past the end does nothing",
     {1, 2},
     [](AssocTable* t, AssocEntry* e) { MakeDefaultHandle(t, e, 2); },
     {1, 2},
     false},
    {"removing the default makes the next one default",
     {1, 2, 3},
     [](AssocTable* t, AssocEntry* e) { RemoveAssocHandle(t, e, 0); },
     {2, 3},
     true},
    {"removing from the middle keeps the order",
     {1, 2, 3, 4},
     [](AssocTable* t, AssocEntry* e) { RemoveAssocHandle(t, e, 1); },
     {1, 3, 4},
     true},
    {"removing the last one",
     {1, 2, 3},
     [](AssocTable* t, AssocEntry* e) { RemoveAssocHandle(t, e, 2); },
     {1, 2},
     true},
    {"removing the only one leaves an empty list",
     {7},
     [](AssocTable* t, AssocEntry* e) { RemoveAssocHandle(t, e, 0); },
     {},
     true},
    {"removing past the end does nothing",
     {1, 2},
     [](AssocTable* t, AssocEntry* e) { RemoveAssocHandle(t, e, 2); },
     {1, 2},
     false},
};

TEST_F(AssocTableTest, EditingRules) {
  for (const RuleCase& c : kRuleCases) {
    std::string value;
    // For 1, 2 this builds "1", a null byte, "2" and a null byte, the format the loader reads.
    for (LONG h : c.before) value += std::to_string(h) + "\0"s;
    profile.Put(kTypes, "T", value);
    Load();
    AssocEntry* e = &table->entries[0];
    c.apply(table, e);
    EXPECT_EQ(Handles(e), c.after) << c.name;
    EXPECT_EQ(e->changed, c.changes ? 1u : 0u) << c.name;
    EXPECT_EQ(table->changed, c.changes ? 1u : 0u) << c.name;
    // Removing shifts the list down, so the slot it gives up at the end has to be zero again.
    for (ULONG k = e->count; k < e->capacity; k++) ASSERT_EQ(e->handles[k], 0u) << c.name;
    // Each case needs a fresh table with its flags clear. The null pointer keeps TearDown from
    // freeing the last one again.
    FreeAssocTable(table);
    table = nullptr;
  }
}

TEST_F(AssocTableTest, DeletedEntryIsFinalAndKeepsItsSlot) {
  profile.Put(kTypes, "A",
              "1\0"s
              "2\0"s);
  profile.Put(kTypes, "B", "3\0"s);
  Load();
  AssocEntry* a = &table->entries[0];
  // Kept to show that deleting neither frees nor replaces the handle array.
  HOBJECT* handles = a->handles;
  DeleteAssocEntry(table, a);
  EXPECT_EQ(a->count, ASSOC_DELETED);
  EXPECT_EQ(a->changed, 1u);
  EXPECT_EQ(table->changed, 1u);
  EXPECT_EQ(table->count, 2u) << "never decreases";
  EXPECT_STREQ(a->name, "A");
  EXPECT_EQ(a->handles, handles);
  EXPECT_EQ(a->handles[1], 2u) << "its handles stay";

  // Positions 0 and 1 were valid in the list of two. Had either the removal or the swap been
  // carried out, handles[0] would now be 2.
  RemoveAssocHandle(table, a, 0);
  MakeDefaultHandle(table, a, 1);
  DeleteAssocEntry(table, a);
  EXPECT_EQ(a->count, ASSOC_DELETED);
  EXPECT_EQ(a->handles[0], 1u) << "no rule applies to it again";
}

TEST_F(AssocTableTest, ThirtyKeysLeaveRoomForTwentyAdditions) {
  for (int i = 0; i < 30; i++) profile.Put(kTypes, "T" + std::to_string(i), "1\0"s);
  Load();
  EXPECT_EQ(table->capacity, 50u);
  AssocEntry* first = &table->entries[0];
  for (int i = 0; i < 20; i++) {
    // 30 loaded entries and 20 additions fill the 50 slots exactly, so the last round still finds
    // slot 49 free.
    ASSERT_LT(table->count, table->capacity);
    AssocEntry* e = AddEntry(table, ("N" + std::to_string(i)).c_str());
    DeleteAssocEntry(table, e);
    DeleteAssocEntry(table, &table->entries[i]);
  }
  EXPECT_EQ(table->count, table->capacity) << "deleting frees no slot: a 21st is refused";
  // The array has not moved, so pointers to entries taken before the edits still hold.
  EXPECT_EQ(&table->entries[0], first);
}

// A type added in this run and deleted again never had a key: saving makes
// no profile call at all (any call would fail here).
TEST_F(AssocTableTest, AddedAndDeletedEntryCausesNoProfileCall) {
  profile.Put(kTypes, "A", "1\0"s);
  Load();
  AssocEntry* e = AddEntry(table, "New");
  AppendHandle(table, e, 196613);
  DeleteAssocEntry(table, e);
  std::string before = profile.FileBytes();
  // Makes the first write call from here on fail, so ASSOC_OK below means that none was made.
  PrfTestFailWriteCall(1);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(profile.FileBytes(), before);
}

// Deleted, then added again under the same name: the key is deleted first
// (the old slot comes first) and then written with the new list.
TEST_F(AssocTableTest, DeletedAndAddedAgainEndsWithTheNewList) {
  profile.Put(kTypes, "Same",
              "1\0"s
              "2\0"s);
  profile.Put(kTypes, "Other", "3\0"s);
  Load();
  DeleteAssocEntry(table, &table->entries[0]);
  // Goes into slot 2, behind both loaded entries. The save walks the slots in order; if it reached
  // this one before slot 0, the deletion would wipe out the new list.
  AssocEntry* e = AddEntry(table, "Same");
  AppendHandle(table, e, 196613);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.Get(kTypes, "Same"), "196613\0"s);
  // A key deleted and created again goes to the end of the list.
  EXPECT_EQ(profile.Keys(kTypes), "Other,Same");
}

TEST_F(AssocTableTest, DeletingAKeyRemovesItAndLeavesTheOthers) {
  profile.Put(kTypes, "A", "1\0"s);
  profile.Put(kTypes, "B", "2\0"s);
  Load();
  DeleteAssocEntry(table, &table->entries[0]);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  // No value at all means that the key is gone, whereas an entry whose last handle was removed
  // keeps its key with a single null byte.
  EXPECT_EQ(profile.Get(kTypes, "A"), std::nullopt);
  EXPECT_EQ(profile.Get(kTypes, "B"), "2\0"s);
}

// A failing write stops the save: entries before it are in the profile,
// it and the later ones are not, and the store's error information is
// left for the caller's message (the table shows none).
TEST_F(AssocTableTest, FailedWriteStopsTheSave) {
  for (int i = 0; i < 8; i++) profile.Put(kTypes, "T" + std::to_string(i), "100\0"s);
  Load();
  // Appends 201, 204 and 207 to three of the eight entries; the other five stay unchanged.
  for (int i : {1, 4, 7}) AppendHandle(table, &table->entries[i], 200 + i);
  // Unchanged entries cause no write call, so the first call is for T1 and the second, the one
  // that fails, is for T4.
  PrfTestFailWriteCall(2);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_WRITE_FAILED);
  EXPECT_EQ(profile.Get(kTypes, "T1"),
            "100\0"s
            "201\0"s);
  EXPECT_EQ(profile.Get(kTypes, "T4"), "100\0"s);
  EXPECT_EQ(profile.Get(kTypes, "T7"), "100\0"s);
  EXPECT_EQ(ERRORIDERROR(PlatQueryLastError().id), PMERR_INI_WRITE_FAIL);
  EXPECT_TRUE(boxes.empty());
  // Pressed again after the cause is gone, the same save writes the rest.
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  // The changed flags outlive a save, so the second one goes through entries 1, 4 and 7 again and
  // reaches T7 this time.
  EXPECT_EQ(profile.Get(kTypes, "T7"),
            "100\0"s
            "207\0"s);
}

TEST_F(AssocTableTest, FailedKeyDeletionStopsTheSave) {
  for (int i = 0; i < 3; i++) profile.Put(kTypes, "T" + std::to_string(i), "100\0"s);
  Load();
  DeleteAssocEntry(table, &table->entries[0]);
  AppendHandle(table, &table->entries[2], 5);
  // Deleting a key counts as a write call too. Entry 0 comes first, so the save stops before it
  // gets to entry 2, and the outcome differs from that of a failed value write.
  PrfTestFailWriteCall(1);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_DELETE_FAILED);
  EXPECT_EQ(profile.Get(kTypes, "T0"), "100\0"s);
  EXPECT_EQ(profile.Get(kTypes, "T2"), "100\0"s);
  EXPECT_TRUE(boxes.empty());
}

// A key longer than a name holds is listed under its first 50 characters
// and written back under its whole self, never under the cut name.
TEST_F(AssocTableTest, LongKeyIsWrittenUnderItsWholeName) {
  // The key has 59 characters, 9 more than the name takes. The second key, with exactly 50, tests
  // the limit from the other side.
  std::string longKey = std::string(50, 'L') + "-and-more";
  profile.Put(kTypes, longKey, "196613\0"s);
  profile.Put(kTypes, std::string(50, 'F'), "5\0"s);
  Load();
  AssocEntry* e = &table->entries[0];
  EXPECT_EQ(std::string(e->name), std::string(50, 'L'));
  // The whole key is kept apart only when the name had to be cut; otherwise this pointer stays
  // null and the name itself is the key.
  ASSERT_NE(e->key, nullptr);
  EXPECT_EQ(std::string(AssocEntryKey(e)), longKey);
  EXPECT_EQ(table->entries[1].key, nullptr) << "a key of exactly 50 fits its name";

  AppendHandle(table, e, 66001);
  AppendHandle(table, &table->entries[1], 6);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.Get(kTypes, longKey),
            "196613\0"s
            "66001\0"s);
  EXPECT_EQ(profile.Get(kTypes, std::string(50, 'F')),
            "5\0"s
            "6\0"s);
  EXPECT_EQ(profile.Keys(kTypes), longKey + "," + std::string(50, 'F'))
      << "no key under the cut name";

  // Frees the entries with the table, so e must not be used from here on. The deletion is tried on
  // a fresh load: it too has to go by the whole key, since under the cut name the long key would
  // remain.
  FreeAssocTable(table);
  Load();
  DeleteAssocEntry(table, &table->entries[0]);
  EXPECT_EQ(SaveAssocTable(table), ASSOC_OK);
  EXPECT_EQ(profile.Get(kTypes, longKey), std::nullopt);
}

}  // namespace
