// List boxes: insertion and sorting, texts, handles, deletion, selection
// and the LN_SELECT that a selection by code sends.
#include <algorithm>
#include <random>

#include "platform/win/listorder.h"
#include "tests/win/wintest.h"

namespace {

class ListBoxTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, RecordingDlgProc, HMOD_TEST, IDD_TEST, nullptr);
    ASSERT_NE(dlg, 0u);
    list = WinWindowFromID(dlg, IDL_TEST);
    g_seen.clear();
  }
  LONG Insert(LONG at, const char* text) {
    return (LONG)LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(at), MPFROMP(text)));
  }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (const WINLISTITEM& i : WinStateListItems(list)) out.push_back(i.text);
    return out;
  }
  LONG Selection() {
    return (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
  }
  HWND dlg = 0, list = 0;
};

// The order other code lists by (talverin-assoc's lists, say) is the list
// box's own: a list filled by sorted insertions is a stable sort by the
// shared comparison.
TEST_F(ListBoxTest, SortedOrderIsTheSharedComparison) {
  std::vector<std::string> texts = {"*.DRV",
                                    "*.DR_",
                                    "*.drv",
                                    "*.DR",
                                    "*.dr_",
                                    "Plain Text",
                                    "plain text",
                                    "Plain_Text",
                                    "PLAIN",
                                    "a",
                                    "A",
                                    "[x]",
                                    "\x9A"
                                    "ber",
                                    "~",
                                    "*.DRV"};
  std::mt19937 random(7);
  for (int round = 0; round < 20; round++) {
    std::shuffle(texts.begin(), texts.end(), random);
    WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
    for (const std::string& t : texts) Insert(LIT_SORTASCENDING, t.c_str());
    std::vector<std::string> sorted = texts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return WinCompareListItemTexts(a, b) < 0;
    });
    ASSERT_EQ(Items(), sorted) << "round " << round;
  }
  EXPECT_LT(WinCompareListItemTexts("*.DR_", "*.DRV"), 0);
  EXPECT_EQ(WinCompareListItemTexts("*.DRV", "*.DRV"), 0);
}

TEST_F(ListBoxTest, SortedInsertionKeepsCaseTogetherAndReturnsTheIndex) {
  struct Row {
    const char* name;
    std::vector<const char*> in;
    std::vector<std::string> out;
  } rows[] = {
      {"case does not split the list",
       {"beta", "Alpha", "gamma", "Delta"},
       {"Alpha", "beta", "Delta", "gamma"}},
      {"prefix before longer", {"*.txt", "*.t", "*.TXT2"}, {"*.t", "*.txt", "*.TXT2"}},
      {"equal but for case: upper first, either order",
       {"plain text", "Plain Text"},
       {"Plain Text", "plain text"}},
      {"same again, other order", {"Plain Text", "plain text"}, {"Plain Text", "plain text"}},
      {"duplicates kept", {"a", "a"}, {"a", "a"}},
      // Longer than a machine word, where equal bytes are skipped in bulk.
      {"case differs early, the letters decide late",
       {"Program 000124", "Program 000123", "program 000122"},
       {"program 000122", "Program 000123", "Program 000124"}},
      {"equal but for case past the first word",
       {"Program files", "Program Files"},
       {"Program Files", "Program files"}},
      {"long prefix before longer",
       {"Program 0001x", "Program 0001"},
       {"Program 0001", "Program 0001x"}},
      {"every letter's case differs",
       {"ABCDEFGHIJ2", "abcdefghij1"},
       {"abcdefghij1", "ABCDEFGHIJ2"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
    for (const char* t : r.in) {
      LONG i = Insert(LIT_SORTASCENDING, t);
      ASSERT_GE(i, 0);
      EXPECT_EQ(WinStateListItems(list)[(size_t)i].text, t) << "returned index names the new item";
    }
    EXPECT_EQ(Items(), r.out);
  }
}

TEST_F(ListBoxTest, InsertAtEndAndAtIndex) {
  EXPECT_EQ(Insert(LIT_END, "one"), 0);
  EXPECT_EQ(Insert(LIT_END, "three"), 1);
  // Inserting at 1 pushes "three" to 2, so the next insertion at the end gets index 3.
  EXPECT_EQ(Insert(1, "two"), 1);
  EXPECT_EQ(Insert(LIT_END, "four"), 3);
  EXPECT_EQ(Items(), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 4u);
  // A null text is refused, unlike an empty one, and adds no item.
  EXPECT_EQ((LONG)LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPVOID)),
            LIT_ERROR);
}

TEST_F(ListBoxTest, FullListRefusesMoreItems) {
  // 0x7FFF is 32767, the largest index that a signed 16-bit value can count up to, and item
  // indexes travel in the messages as shorts.
  for (int i = 0; i < 0x7FFF; i++) ASSERT_EQ(Insert(LIT_END, "x"), i);
  EXPECT_EQ(Insert(LIT_END, "one too many"), LIT_MEMERROR);
  // The limit has to hold on the sorted path as well, and the count below shows that neither
  // refusal added anything.
  EXPECT_EQ(Insert(LIT_SORTASCENDING, "one too many"), LIT_MEMERROR);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 0x7FFFu);
}

TEST_F(ListBoxTest, QueryItemTextTakesTheBufferSizeInTheHighWord) {
  Insert(LIT_END, "Plain Text");
  char buf[16];
  memset(buf, 'x', sizeof buf);
  // The low word is the item and the high word the buffer size, terminator included. A size of 6
  // leaves room for 5 characters, so "Plain" fills buf[0] to buf[4], buf[5] ends it and buf[6]
  // keeps its 'x'. The reply counts characters without the terminator.
  LONG n = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 6), MPFROMP(buf)));
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(buf, "Plain");
  EXPECT_EQ(buf[6], 'x') << "nothing written past the size given";
  n = (LONG)LONGFROMMR(
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof buf), MPFROMP(buf)));
  EXPECT_EQ(n, 10);
  EXPECT_STREQ(buf, "Plain Text");
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), MPVOID)), 10u);
  // Puts a known character where the terminator must appear, so the check can tell a written empty
  // text from an untouched buffer.
  buf[0] = 'x';
  EXPECT_EQ(
      LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(5, sizeof buf), MPFROMP(buf))),
      0u);
  EXPECT_EQ(buf[0], '\0') << "a missing item gives an empty text";
}

TEST_F(ListBoxTest, ItemHandlesCarryAPointerAndFollowTheirItem) {
  int a = 0, b = 0;
  Insert(LIT_END, "b");
  WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(0), MPFROMP(&b));
  // "a" sorts before "b" and moves it to index 1; the handle set at index 0 must move along with
  // it.
  LONG i = Insert(LIT_SORTASCENDING, "a");
  ASSERT_EQ(i, 0);
  WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(i), MPFROMP(&a));
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(0), MPVOID)), &a);
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(1), MPVOID)), &b);
  // Index 2 is past the end and gives null, the same answer as an item whose handle is null.
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(2), MPVOID)), nullptr);
}

TEST_F(ListBoxTest, DeleteMovesLaterItemsUpAndKeepsTheSelectionOnItsItem) {
  for (const char* t : {"a", "b", "c", "d"}) Insert(LIT_END, t);
  WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
  // The reply to a deletion is the number of items left, here 3 of 4.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(1), MPVOID)), 3u);
  EXPECT_EQ(Items(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(Selection(), 2) << "the selected item moved up with the others";
  // Index 2 is now "d", the selected item, so this deletion must clear the selection and not pass
  // it to a neighbour.
  WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(2), MPVOID);
  EXPECT_EQ(Selection(), LIT_NONE) << "deleting the selected item leaves none";
  WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
  EXPECT_TRUE(Items().empty());
}

TEST_F(ListBoxTest, QuerySelectionIsNoneUntilSomethingIsSelected) {
  EXPECT_EQ(Selection(), LIT_NONE);
  Insert(LIT_END, "a");
  Insert(LIT_END, "b");
  EXPECT_EQ(Selection(), LIT_NONE);
  WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
  EXPECT_EQ(Selection(), 1);
  // The first parameter is the item to search after, so starting from 1 leaves out the selected
  // item 1 itself. LIT_FIRST starts before the first item.
  EXPECT_EQ((LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(1), MPVOID)), LIT_NONE)
      << "no selection after position 1";
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(7), MPFROMSHORT(TRUE))), 0u);
  EXPECT_EQ(Selection(), 1) << "a bad index changes nothing";
}

// The associations dialog refills its object list from LN_SELECT alone, so
// a selection by code must notify the owner exactly as a user's choice does.
TEST_F(ListBoxTest, SelectItemByCodeNotifiesLikeTheUser) {
  Insert(LIT_END, "a");
  Insert(LIT_END, "b");
  WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
  // Copied before the shared list is emptied for the second half.
  std::vector<Seen> byCode = g_seen;
  g_seen.clear();
  // The list was emptied just before, so the exact comparison of byUser also proves that this
  // refused attempt sent nothing.
  ASSERT_TRUE(InpSelectListItem(list, 1) == FALSE) << "the dialog is hidden: no user input";
  WinShowWindow(dlg, TRUE);
  // Item 1 is already selected by the code above; choosing it again must still notify.
  ASSERT_TRUE(InpSelectListItem(list, 1));
  std::vector<Seen> byUser = g_seen;
  // The low word of mp1 is the control's id and the high word the notification code.
  std::vector<Seen> want = {{dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_SELECT), 0}};
  EXPECT_EQ(byCode, want) << ToString(byCode);
  EXPECT_EQ(byUser, want) << ToString(byUser);
  g_seen.clear();
  // Entering item 0 while item 1 is selected first moves the selection, so LN_SELECT comes before
  // LN_ENTER.
  ASSERT_TRUE(InpEnterListItem(list, 0));
  want = {{dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_SELECT), 0},
          {dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_ENTER), 0}};
  EXPECT_EQ(g_seen, want) << ToString(g_seen);
}

// As in PM's single-selection list, the cursor keys move the selection,
// from the first item when none is selected, and notify only when it moves.
TEST_F(ListBoxTest, CursorKeysMoveTheSelectionFromTheFirstItem) {
  for (int i = 0; i < 20; i++) Insert(LIT_END, ("item " + std::to_string(i)).c_str());
  WinShowWindow(dlg, TRUE);  // a hidden window takes no keys
  // 40 dialog units high: 5 rows of the font's height, so a page is 4.
  ASSERT_EQ(driver.QueryListRowsShown(list), 5);
  struct Row {
    const char* name;
    LONG from;
    ULONG vk;
    LONG to;
  } rows[] = {
      {"down from none: the first", LIT_NONE, VK_DOWN, 0},
      {"up from none: the first", LIT_NONE, VK_UP, 0},
      {"home from none", LIT_NONE, VK_HOME, 0},
      {"end from none", LIT_NONE, VK_END, 19},
      {"page down from none: a page from the first", LIT_NONE, VK_PAGEDOWN, 4},
      {"page up from none", LIT_NONE, VK_PAGEUP, 0},
      {"down", 5, VK_DOWN, 6},
      {"up", 5, VK_UP, 4},
      {"page down", 5, VK_PAGEDOWN, 9},
      {"page down near the end stops at the last", 18, VK_PAGEDOWN, 19},
      {"page up", 9, VK_PAGEUP, 5},
      {"page up near the top stops at the first", 2, VK_PAGEUP, 0},
      {"home", 7, VK_HOME, 0},
      {"end", 7, VK_END, 19},
      {"up at the first stays", 0, VK_UP, 0},
      {"down at the last stays", 19, VK_DOWN, 19},
  };
  for (const Row& r : rows) {
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(r.from), MPFROMLONG(r.from != LIT_NONE));
    g_seen.clear();
    ASSERT_TRUE(InpPressKey(list, r.vk)) << r.name;
    EXPECT_EQ(Selection(), r.to) << r.name;
    std::vector<Seen> want;
    if (r.to != r.from) want = {{dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_SELECT), 0}};
    EXPECT_EQ(ToString(g_seen), ToString(want)) << r.name;
  }
  // An empty list has nothing to move to.
  WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
  g_seen.clear();
  InpPressKey(list, VK_DOWN);
  EXPECT_EQ(Selection(), LIT_NONE);
  EXPECT_EQ(ToString(g_seen), "");
}

TEST_F(ListBoxTest, SearchString) {
  for (const char* t : {"Plain Text", "Bitmap", "plain"}) Insert(LIT_END, t);
  auto find = [&](USHORT cmd, const char* s) {
    return (LONG)LONGFROMMR(
        WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(cmd, LIT_FIRST), MPFROMP(s)));
  };
  // Without flags the whole text must match, ignoring case: "Plain Text" at 0 merely begins with
  // it, so the answer is 2.
  EXPECT_EQ(find(0, "PLAIN"), 2);
  EXPECT_EQ(find(LSS_CASESENSITIVE, "PLAIN"), LIT_NONE);
  EXPECT_EQ(find(LSS_PREFIX, "bit"), 1);
  // Substring search ignores case too: "n t" is found in the middle of "Plain Text".
  EXPECT_EQ(find(LSS_SUBSTRING, "n t"), 0);
}

// A driver whose list rows are 16 pixels high, with 4 pixels of frame and
// 20 of scroll bar; or, with rows off, one that reports none.
class RowsDriver : public ScriptDriver {
 public:
  void QueryListRows(ULONG flStyle, LONG* cyRow, LONG* cyEdges) override {
    // Falls back on the base class, whose answer stands for a driver that has no rows.
    if (!rows) return ScriptDriver::QueryListRows(flStyle, cyRow, cyEdges);
    *cyRow = 16;
    *cyEdges = 4 + ((flStyle & LS_HORZSCROLL) ? 20 : 0);
  }
  bool rows = true;
};

class ListRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestResources();
    // The driver must be set before WinInitialize, which fails when there is none that opens.
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, HMOD_TEST, IDD_TESTEMPTY, nullptr);
    ASSERT_NE(dlg, 0u);
  }
  void TearDown() override {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    // Done last, after the queue and the library have been shut down, and while the driver member
    // still exists.
    WinSetDriver(nullptr);
    ResRegister(HMOD_TEST, nullptr);
  }
  RowsDriver driver;
  HAB hab = 0;
  HMQ hmq = 0;
  HWND dlg = 0;
};

// A list box is made, and sized, to whole rows of the driver's with its top
// edge where it was asked for, unless LS_NOADJUSTPOS keeps the size given.
// One too low for a row, or on a driver without rows, stays as it is.
TEST_F(ListRowsTest, HeightShrinksToWholeRowsKeepingTheTop) {
  // Each height is the edges plus as many 16-pixel rows as fit. Made 99 high, 95 pixels remain
  // inside the 4 of edges: 5 rows, so 84. Sized to 139, 135 remain: 8 rows, so 132. With a scroll
  // bar the edges are 24, and 100 leaves 76: 4 rows, so 88. At 12 high only 8 pixels remain, less
  // than one row, and the height stays.
  struct Row {
    ULONG style;
    bool rows;
    LONG cy;      // made this high, then sized to cy + 40
    LONG cyMade;  // the heights it gets
    LONG cySized;
  } rows[] = {
      {0, true, 100, 4 + 96, 4 + 128},
      {0, true, 4 + 95, 4 + 80, 4 + 128},
      {0, true, 4 + 111, 4 + 96, 4 + 144},
      {0, true, 12, 12, 4 + 48},
      {LS_HORZSCROLL, true, 100, 24 + 64, 24 + 112},
      {LS_NOADJUSTPOS, true, 100, 100, 140},
      {0, false, 100, 100, 140},
  };
  for (const Row& r : rows) {
    // Set before the list is created, because its height is already fitted at creation.
    driver.rows = r.rows;
    std::string what = "style " + std::to_string(r.style) + (r.rows ? "" : ", no rows") +
                       ", made " + std::to_string(r.cy) + " high";
    HWND list = WinCreateWindow(dlg, WC_LISTBOX, "", WS_VISIBLE | r.style, 10, 20, 80, r.cy, dlg,
                                HWND_TOP, 900, nullptr, nullptr);
    ASSERT_NE(list, 0u) << what;
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(list, &swp));
    EXPECT_EQ(swp.cy, r.cyMade) << what;
    // Coordinates start at the bottom, so the top edge is y + cy and a shrinking list must raise
    // its y. Made 99 high at y 20, it becomes 84 high at y 35, and the top stays at 119.
    EXPECT_EQ(swp.y + swp.cy, 20 + r.cy) << what << ": the top moved";

    // Sized from where it stands: the top is where the size asked for puts it.
    LONG y = swp.y;
    // With SWP_SIZE alone the two zeros are ignored as a place, and the new top is reckoned from
    // the y just saved.
    WinSetWindowPos(list, HWND_TOP, 0, 0, 80, r.cy + 40, SWP_SIZE);
    ASSERT_TRUE(WinQueryWindowPos(list, &swp));
    EXPECT_EQ(swp.cy, r.cySized) << what << ", sized";
    EXPECT_EQ(swp.y + swp.cy, y + r.cy + 40) << what << ", sized: the top moved";
    // The next row creates its list in the same dialog under the same id, 900.
    WinDestroyWindow(list);
  }
}

// Thousands of insertions and deletions, sorted and at places, checked
// against a plain vector after every step. Texts are lower case, where the
// list's order is byte order, so std::upper_bound on the vector gives the
// place a sorted insertion must take, even once insertions at places have
// left the list unsorted.
TEST_F(ListBoxTest, LongListsMatchAPlainVectorThroughInsertsAndDeletes) {
  struct Item {
    std::string text;
    uintptr_t handle;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> model;
  LONG selected = LIT_NONE;  // in the model
  std::mt19937 rng(7);
  uintptr_t serial = 0;
  auto randomText = [&] {
    std::string t(1 + rng() % 4, 'a');
    for (char& c : t) c = (char)('a' + rng() % 6);  // short: many duplicates
    return t;
  };
  auto check = [&](int step) {
    SCOPED_TRACE(step);
    const WINLISTITEMS& items = WinStateListItems(list);
    ASSERT_EQ(items.size(), model.size());
    std::vector<Item> got;
    for (const WINLISTITEM& i : items) got.push_back({i.text, i.handle});
    ASSERT_EQ(got, model) << "iteration";
    for (size_t i = 0; i < model.size(); i += 37) {
      ASSERT_EQ(items[i].text, model[i].text) << "index " << i;
      ASSERT_EQ((uintptr_t)WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(i), MPVOID),
                model[i].handle);
    }
    ASSERT_EQ(Selection(), selected);
  };
  auto insert = [&](LONG at, const std::string& t) {
    LONG want = at == LIT_SORTASCENDING
                    ? (LONG)(std::upper_bound(
                                 model.begin(), model.end(), t,
                                 [](const std::string& v, const Item& e) { return v < e.text; }) -
                             model.begin())
                : at == LIT_END ? (LONG)model.size()
                                : at;
    ASSERT_EQ(Insert(at, t.c_str()), want) << t;
    WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(want), MPFROMLONG(++serial));
    model.insert(model.begin() + want, Item{t, serial});
    if (selected != LIT_NONE && selected >= want) selected++;
  };
  auto erase = [&](LONG i) {
    ASSERT_EQ(LONGFROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(i), MPVOID)),
              model.size() - 1);
    model.erase(model.begin() + i);
    if (selected == i)
      selected = LIT_NONE;
    else if (selected > i)
      selected--;
  };

  for (int step = 0; step < 3000; step++) {
    ASSERT_NO_FATAL_FAILURE(insert(LIT_SORTASCENDING, randomText()));
    if (step % 500 == 0) {
      selected = (LONG)(rng() % model.size());
      WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(selected), MPFROMSHORT(TRUE));
    }
    if (step % 100 == 0) {
      ASSERT_NO_FATAL_FAILURE(check(step));
    }
  }
  // Mixed: sorted, at places (which unsorts the list), at the end, deletes.
  for (int step = 0; step < 6000; step++) {
    unsigned r = unsigned(rng() % 10);
    if (r < 2) {
      ASSERT_NO_FATAL_FAILURE(insert(LIT_SORTASCENDING, randomText()));
    } else if (r < 4) {
      ASSERT_NO_FATAL_FAILURE(insert((LONG)(rng() % (model.size() + 1)), randomText()));
    } else if (r < 5) {
      ASSERT_NO_FATAL_FAILURE(insert(LIT_END, randomText()));
    } else if (!model.empty()) {
      ASSERT_NO_FATAL_FAILURE(erase((LONG)(rng() % model.size())));
    }
    if (step % 100 == 0) {
      ASSERT_NO_FATAL_FAILURE(check(step));
    }
  }
  while (!model.empty()) ASSERT_NO_FATAL_FAILURE(erase((LONG)(rng() % model.size())));
  ASSERT_NO_FATAL_FAILURE(check(-1));
  EXPECT_EQ(Insert(LIT_SORTASCENDING, "again"), 0) << "an emptied list takes items again";
}

}  // namespace
