// List boxes: insertion and sorting, texts, handles, deletion, selection
// and the LN_SELECT that a selection by code sends.
#include "wintest.h"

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
    for (const WINLISTITEM& i : WinStateFind(list)->items) out.push_back(i.text);
    return out;
  }
  LONG Selection() {
    return (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
  }
  HWND dlg = 0, list = 0;
};

TEST_F(ListBoxTest, SortedInsertionKeepsCaseTogetherAndReturnsTheIndex) {
  struct Row {
    const char* name;
    std::vector<const char*> in;
    std::vector<std::string> out;
  } rows[] = {
      {"case does not split the list", {"beta", "Alpha", "gamma", "Delta"}, {"Alpha", "beta", "Delta", "gamma"}},
      {"prefix before longer", {"*.txt", "*.t", "*.TXT2"}, {"*.t", "*.txt", "*.TXT2"}},
      {"equal but for case: upper first, either order", {"plain text", "Plain Text"}, {"Plain Text", "plain text"}},
      {"same again, other order", {"Plain Text", "plain text"}, {"Plain Text", "plain text"}},
      {"duplicates kept", {"a", "a"}, {"a", "a"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
    for (const char* t : r.in) {
      LONG i = Insert(LIT_SORTASCENDING, t);
      ASSERT_GE(i, 0);
      EXPECT_EQ(WinStateFind(list)->items[(size_t)i].text, t) << "returned index names the new item";
    }
    EXPECT_EQ(Items(), r.out);
  }
}

TEST_F(ListBoxTest, InsertAtEndAndAtIndex) {
  EXPECT_EQ(Insert(LIT_END, "one"), 0);
  EXPECT_EQ(Insert(LIT_END, "three"), 1);
  EXPECT_EQ(Insert(1, "two"), 1);
  EXPECT_EQ(Insert(LIT_END, "four"), 3);
  EXPECT_EQ(Items(), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 4u);
  EXPECT_EQ((LONG)LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPVOID)), LIT_ERROR);
}

TEST_F(ListBoxTest, FullListRefusesMoreItems) {
  for (int i = 0; i < 0x7FFF; i++) ASSERT_EQ(Insert(LIT_END, "x"), i);
  EXPECT_EQ(Insert(LIT_END, "one too many"), LIT_MEMERROR);
  EXPECT_EQ(Insert(LIT_SORTASCENDING, "one too many"), LIT_MEMERROR);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 0x7FFFu);
}

TEST_F(ListBoxTest, QueryItemTextTakesTheBufferSizeInTheHighWord) {
  Insert(LIT_END, "Plain Text");
  char buf[16];
  memset(buf, 'x', sizeof buf);
  LONG n = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 6), MPFROMP(buf)));
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(buf, "Plain");
  EXPECT_EQ(buf[6], 'x') << "nothing written past the size given";
  n = (LONG)LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof buf), MPFROMP(buf)));
  EXPECT_EQ(n, 10);
  EXPECT_STREQ(buf, "Plain Text");
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0), MPVOID)), 10u);
  buf[0] = 'x';
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(5, sizeof buf), MPFROMP(buf))), 0u);
  EXPECT_EQ(buf[0], '\0') << "a missing item gives an empty text";
}

TEST_F(ListBoxTest, ItemHandlesCarryAPointerAndFollowTheirItem) {
  int a = 0, b = 0;
  Insert(LIT_END, "b");
  WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(0), MPFROMP(&b));
  LONG i = Insert(LIT_SORTASCENDING, "a");
  ASSERT_EQ(i, 0);
  WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(i), MPFROMP(&a));
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(0), MPVOID)), &a);
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(1), MPVOID)), &b);
  EXPECT_EQ(PVOIDFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(2), MPVOID)), nullptr);
}

TEST_F(ListBoxTest, DeleteMovesLaterItemsUpAndKeepsTheSelectionOnItsItem) {
  for (const char* t : {"a", "b", "c", "d"}) Insert(LIT_END, t);
  WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(1), MPVOID)), 3u);
  EXPECT_EQ(Items(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(Selection(), 2) << "the selected item moved up with the others";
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
  std::vector<Seen> byCode = g_seen;
  g_seen.clear();
  ASSERT_TRUE(InpSelectListItem(list, 1) == FALSE) << "the dialog is hidden: no user input";
  WinShowWindow(dlg, TRUE);
  ASSERT_TRUE(InpSelectListItem(list, 1));
  std::vector<Seen> byUser = g_seen;
  std::vector<Seen> want = {{dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_SELECT), 0}};
  EXPECT_EQ(byCode, want) << ToString(byCode);
  EXPECT_EQ(byUser, want) << ToString(byUser);
  g_seen.clear();
  ASSERT_TRUE(InpEnterListItem(list, 0));
  want = {{dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_SELECT), 0},
          {dlg, WM_CONTROL, MAKEULONG(IDL_TEST, LN_ENTER), 0}};
  EXPECT_EQ(g_seen, want) << ToString(g_seen);
}

TEST_F(ListBoxTest, SearchString) {
  for (const char* t : {"Plain Text", "Bitmap", "plain"}) Insert(LIT_END, t);
  auto find = [&](USHORT cmd, const char* s) {
    return (LONG)LONGFROMMR(WinSendMsg(list, LM_SEARCHSTRING, MPFROM2SHORT(cmd, LIT_FIRST), MPFROMP(s)));
  };
  EXPECT_EQ(find(0, "PLAIN"), 2);
  EXPECT_EQ(find(LSS_CASESENSITIVE, "PLAIN"), LIT_NONE);
  EXPECT_EQ(find(LSS_PREFIX, "bit"), 1);
  EXPECT_EQ(find(LSS_SUBSTRING, "n t"), 0);
}

}  // namespace
