// The renderer on a small dialog of its own and on message boxes, through
// real widgets offscreen: what the layer holds is what a person sees, and
// what a person does reaches the layer as PM input.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "platform/resdir.h"
#include "platform/win/winstate.h"
#include "tests/qt/harness.h"

namespace {

// Builds a dialog, a menu frame and message boxes from resource tables defined here, and checks
// both directions between the layer and Qt. Each test changes the layer through Win calls and
// reads the widgets, or acts on the widgets and reads the layer back. Window procedures write the
// messages they get into global lists, which serve both as conditions for a Person's next step and
// as results to check. Where a message loop runs, the steps are played from inside it; where none
// runs, the test calls driver.Sync() itself before it looks at the widgets.
constexpr HMODULE kTestModule = 77;
// The notes carry these ids as plain numbers: "control 12 1" comes from kList, "command 13" from
// kGo and "command 14" would come from kOff.
constexpr ULONG kDlg = 500, kEntry = 11, kList = 12, kGo = 13, kOff = 14, kOne = 15, kTwo = 16;

// The order is the tab order, and the tests rely on it: after kGo the next tab stop is kOne,
// because kOff is disabled and has no WS_TABSTOP. WS_GROUP on kOne alone puts kOne and kTwo in one
// radio group. The y values count from the bottom: the list reaches from 20 to 56, so the entry
// field at 64 lies above it.
const RESCONTROL kControls[] = {
    {WC_ENTRYFIELD, kEntry, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL, 10, 64, 100,
     10},
    {WC_LISTBOX, kList, "", WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL, 10, 20, 100, 36},
    {WC_BUTTON, kGo, "~Go", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 120, 4, 40, 14},
    {WC_BUTTON, kOff, "Off", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 120, 22, 40, 14},
    {WC_BUTTON, kOne, "One", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 120, 60, 50,
     10},
    {WC_BUTTON, kTwo, "Two", WS_VISIBLE | BS_AUTORADIOBUTTON, 120, 48, 50, 10},
};
// The title is in code page 850, where \x82 is "é"; the window has to show "Café".
const RESDIALOG kDialog = {kDlg,
                           "Caf\x82",
                           FCF_TITLEBAR | FCF_SYSMENU,
                           FS_BORDER,
                           10,
                           10,
                           180,
                           90,
                           kControls,
                           sizeof kControls / sizeof kControls[0],
                           0};

// One id for both the frame and its menu: WinCreateStdWindow is given a single number to find the
// resources by.
constexpr ULONG kMenuFrame = 600;
// The first number is the depth: 0 stands in the bar, 1 in the submenu opened by the last item of
// depth 0 before it. The cases are a disabled item, a checked one, a disabled submenu, a bar item
// without a submenu, and a text with a plain "&", which Qt needs doubled to show it.
const RESMENUITEM kMenuItems[] = {
    {0, MIS_TEXT | MIS_SUBMENU, 0, 0, "~File"},
    {1, MIS_TEXT, 0, 1, "~Open"},
    {1, MIS_SEPARATOR, MIA_DISABLED, 65535, nullptr},
    {1, MIS_TEXT, MIA_DISABLED, 2, "~Locked"},
    {1, MIS_TEXT, MIA_CHECKED, 3, "Save & ~wrap"},
    {0, MIS_TEXT | MIS_SUBMENU, MIA_DISABLED, 0, "~Off"},
    {1, MIS_TEXT, 0, 4, "Inside"},
    {0, MIS_TEXT, 0, 5, "~Now"},
};
const RESMENU kMenu = {kMenuFrame, kMenuItems, sizeof kMenuItems / sizeof kMenuItems[0]};
RESDIR g_dir;

// Global because a dialog procedure is a plain function and cannot capture a test's locals. SetUp
// empties it, so notes do not pass from one test to the next.
std::vector<std::string> g_notes;  // WM_CONTROL and WM_COMMAND as the dialog got them

// Control messages are noted and still go on to the default procedure. Commands stop here, and
// only kGo ends the dialog, so a stray command shows up in the notes instead of closing the
// dialog.
MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CONTROL)
    g_notes.push_back("control " + std::to_string(SHORT1FROMMP(mp1)) + " " +
                      std::to_string(SHORT2FROMMP(mp1)));
  if (msg == WM_COMMAND) {
    g_notes.push_back("command " + std::to_string(SHORT1FROMMP(mp1)));
    // The second argument becomes the result of WinProcessDlg, which the tests compare with kGo.
    if (SHORT1FROMMP(mp1) == kGo) WinDismissDlg(hwnd, kGo);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Types text as a keyboard would, character by character (QTest's own
// typing knows only ASCII).
void Type(QWidget* widget, const QString& text) {
  // sendEvent delivers each event before it returns, so the widget has handled one character when
  // the next is sent. The key code is unknown on purpose: the character travels in the event's
  // text. Each QChar makes one key press, which fits the characters used here.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Compares whole notes, so "control 12 1" does not match "control 12 10".
bool Has(const std::string& note) {
  for (const std::string& n : g_notes)
    if (n == note) return true;
  return false;
}

// The bytes come back in code page 850, not UTF-8, so they are compared with escapes such as
// "\x82" and not with literals such as "é".
std::string LayerText(HWND dlg, ULONG id) {
  char buf[64];
  WinQueryDlgItemText(dlg, id, sizeof buf, buf);
  return buf;
}

class RendererTest : public ::testing::Test {
 protected:
  // The resources and the driver are set before any window is made, and the queue is created only
  // once WinInitialize has given an anchor block. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    UseDemoProfiles(profiles);
    // Cleared first, so the fields not set below are zero in each test.
    g_dir = {};
    g_dir.dialogs = &kDialog;
    g_dir.cDialogs = 1;
    g_dir.menus = &kMenu;
    g_dir.cMenus = 1;
    ResRegister(kTestModule, &g_dir);
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    g_notes.clear();
  }
  // Takes things down in the reverse order: the queue before its anchor block, and the driver
  // while the member still exists.
  void TearDown() override {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WinSetDriver(nullptr);
    ResRegister(kTestModule, nullptr);
  }
  // Gives nullptr when the control has no widget and also when its widget is not a T, so a use of
  // Control checks the kind of widget as well.
  template <typename T>
  T* Control(HWND dlg, ULONG id) {
    return qobject_cast<T*>(driver.WidgetOf(WinWindowFromID(dlg, id)));
  }

  tvtest::Sandbox profiles;
  QtDriver driver;
  HAB hab = 0;
  HMQ hmq = 0;
};

TEST_F(RendererTest, DialogShowsTheLayerAndReportsThePerson) {
  // What is set from here to WinProcessDlg goes to the layer alone, before the person sees the
  // dialog; the first step then checks that the widgets show it.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  // The limit has to leave room for the typing below: "été" and "xä" make 5 characters of the 8
  // allowed.
  WinSendDlgItemMsg(dlg, kEntry, EM_SETTEXTLIMIT, MPFROMSHORT(8), 0);
  WinSetDlgItemText(dlg, kEntry, "\x82t\x82");  // "été" in code page 850
  WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Caf\x82"));
  WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("\x99l"));  // "Öl"
  WinSendDlgItemMsg(dlg, kOne, BM_SETCHECK, MPFROMSHORT(1), 0);

  // Set by the first step and used by the later ones, so it lives outside the lambdas.
  QLineEdit* edit = nullptr;
  Person person(&driver,
                {
                    {"the dialog shows",
                     [&] { return driver.WidgetOf(dlg) && driver.WidgetOf(dlg)->isVisible(); },
                     [&] {
                       QWidget* window = driver.WidgetOf(dlg);
                       const WINREC* rec = WinStateFind(dlg);
                       EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Café"));
                       // The layer's width and the widget's must agree.
                       EXPECT_EQ(window->width(), rec->cx);
                       EXPECT_EQ(window->minimumSize(), window->maximumSize());
                       edit = Control<QLineEdit>(dlg, kEntry);
                       ASSERT_NE(edit, nullptr);
                       EXPECT_EQ(edit->text(), QString::fromUtf8("été"));
                       EXPECT_EQ(edit->maxLength(), 8);
                       // PM counts from the lower left, Qt from the top: the entry field
                       // lies above the list.
                       EXPECT_LT(edit->geometry().bottom(),
                                 Control<QListWidget>(dlg, kList)->geometry().top());
                       QListWidget* list = Control<QListWidget>(dlg, kList);
                       ASSERT_EQ(list->count(), 2);
                       EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("Café"));
                       EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("Öl"));
                       EXPECT_FALSE(Control<QPushButton>(dlg, kOff)->isEnabled());
                       EXPECT_TRUE(Control<QPushButton>(dlg, kGo)->isDefault());
                       EXPECT_EQ(Control<QPushButton>(dlg, kGo)->text(), "&Go");
                       EXPECT_TRUE(Control<QRadioButton>(dlg, kOne)->isChecked());
                       edit->setFocus();
                       // Puts the cursor at the end without a selection, so that the typed
                       // characters follow "été" and do not replace it.
                       edit->end(false);
                       // Of the three characters "x" and "ä" are in code page 850, as 78 and 84 in
                       // hex, and "€" is not. The layer's text therefore grows from 82 74 82 to 82
                       // 74 82 78 84, which the next step waits for.
                       Type(edit, QString::fromUtf8("x€ä"));
                     }},
                    {"the typed text reached the layer",
                     [&] { return LayerText(dlg, kEntry) == "\x82t\x82x\x84"; },
                     [&] {
                       // "€" is not in code page 850: refused and said, the rest kept.
                       EXPECT_EQ(edit->text(), QString::fromUtf8("étéxä"));
                       // Looks only for the code page's number, so the wording of the message may
                       // change.
                       EXPECT_NE(driver.LastRefusal().find("850"), std::string::npos)
                           << driver.LastRefusal();
                       QListWidget* list = Control<QListWidget>(dlg, kList);
                       // An item view takes mouse input on its viewport, and visualItemRect is in
                       // the viewport's coordinates, so both belong together.
                       QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                         list->visualItemRect(list->item(1)).center());
                     }},
                    {"the choice reached the layer", [&] { return Has("control 12 1"); },
                     [&] {
                       // Positions count from 0, so the second item, "Öl", is 1.
                       EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kList, LM_QUERYSELECTION,
                                                              MPFROMSHORT(LIT_FIRST), 0)),
                                 1u);
                       QTest::mouseClick(Control<QRadioButton>(dlg, kTwo), Qt::LeftButton);
                     }},
                    {"the radio group changed in the layer", [&] { return Has("control 16 1"); },
                     [&] {
                       // The click was on kTwo only; the layer has to clear kOne itself, as both
                       // are automatic buttons of one group.
                       EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kOne, BM_QUERYCHECK, 0, 0)), 0u);
                       EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, kTwo, BM_QUERYCHECK, 0, 0)), 1u);
                       // Nothing can be waited for after a click that does nothing, so the proof
                       // comes after the dialog: there must be no "command 14".
                       QTest::mouseClick(Control<QPushButton>(dlg, kOff), Qt::LeftButton);  // deaf
                       // Return in the entry field presses kGo, whose command ends the dialog and
                       // lets WinProcessDlg return.
                       QTest::keyClick(edit, Qt::Key_Return);  // the default button
                     }},
                });
  // Blocks until the dialog is dismissed; the steps above are played in the meantime. Dismissing
  // does not destroy the dialog, so its widgets can still be looked at below.
  ULONG result = WinProcessDlg(dlg);
  EXPECT_EQ(result, kGo);
  EXPECT_TRUE(person.Done());
  EXPECT_FALSE(Has("command 14"));
  // A control destroyed on its own leaves the dialog's window.
  QPointer<QWidget> off = driver.WidgetOf(WinWindowFromID(dlg, kOff));
  // A QPointer turns null when its object is deleted. It must be set at first, or the check after
  // Sync() would pass without proving anything.
  ASSERT_FALSE(off.isNull());
  WinDestroyWindow(WinWindowFromID(dlg, kOff));
  // No loop runs any more, so the driver is told to bring the widgets up to date with the layer.
  driver.Sync();
  EXPECT_TRUE(off.isNull());
  QPointer<QWidget> window = driver.WidgetOf(dlg);
  WinDestroyWindow(dlg);
  driver.Sync();
  EXPECT_TRUE(window.isNull());
}

// A list that gets the focus shows a cursor on its first item, as Qt's
// item views do; PM selects nothing until the person chooses, so the
// layer must hear of no selection.
TEST_F(RendererTest, FocusOnAListSelectsNothing) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("one"));
  WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("two"));
  // Drops what the setup above may have caused, so that the notes hold only what follows from the
  // focus.
  g_notes.clear();
  // A selection that must not happen gives no event to wait for, so the test lets time pass: the
  // condition counts its own calls and holds at the 11th.
  int idles = 0;
  Person person(&driver,
                {
                    {"the dialog shows",
                     [&] { return driver.WidgetOf(dlg) && driver.WidgetOf(dlg)->isVisible(); },
                     [&] { Control<QListWidget>(dlg, kList)->setFocus(Qt::TabFocusReason); }},
                    {"the focus change had time to reach the layer", [&] { return ++idles > 10; },
                     [&] {
                       // The cast brings LIT_NONE to the 16 unsigned bits that SHORT1FROMMR takes
                       // out of the result.
                       EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(dlg, kList, LM_QUERYSELECTION,
                                                                MPFROMSHORT(LIT_FIRST), 0)),
                                 (USHORT)LIT_NONE);
                       EXPECT_FALSE(Has("control 12 1"));
                       QTest::mouseClick(Control<QPushButton>(dlg, kGo), Qt::LeftButton);
                     }},
                });
  EXPECT_EQ(WinProcessDlg(dlg), kGo);
  EXPECT_TRUE(person.Done());
  WinDestroyWindow(dlg);
}

// Go disables itself when pressed, as the program's Delete buttons do once
// nothing is left to delete; any other command ends the dialog.
MRESULT DisableGoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // No command reaches the default procedure. Esc arrives as command 2, DID_CANCEL, and as it is
  // not kGo it ends the dialog with 2 as the result.
  if (msg == WM_COMMAND) {
    g_notes.push_back("command " + std::to_string(SHORT1FROMMP(mp1)));
    if (SHORT1FROMMP(mp1) == kGo)
      WinEnableWindow(WinWindowFromID(hwnd, kGo), FALSE);
    else
      WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The button that had the focus is disabled: the focus goes on to the next
// tab stop in the window too, and Esc still reaches the dialog.
TEST_F(RendererTest, FocusLeavesAButtonDisabledWhenPressed) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DisableGoDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  // Both are filled in by the first step; the second step's condition reads go, which is fine
  // because Person asks for it only after the first step has acted.
  QWidget* go = nullptr;
  QWidget* one = nullptr;
  Person person(&driver,
                {
                    {"the dialog shows",
                     [&] { return driver.WidgetOf(dlg) && driver.WidgetOf(dlg)->isVisible(); },
                     [&] {
                       go = Control<QPushButton>(dlg, kGo);
                       one = Control<QRadioButton>(dlg, kOne);
                       QTest::mouseClick(go, Qt::LeftButton);
                     }},
                    {"Go was disabled", [&] { return !go->isEnabled(); },
                     [&] {
                       // First the layer's own focus: it passes over the disabled kOff and stops
                       // at kOne. The window's focus must then agree.
                       EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, kOne));
                       // Offscreen, no window is active: the window's own focus.
                       QWidget* focus = one->window()->focusWidget();
                       EXPECT_EQ(focus, one);
                       // Sends Esc even if the window has no focus widget, so that the dialog can
                       // still end.
                       QTest::keyClick(focus ? focus : one, Qt::Key_Escape);
                     }},
                    // Only waits, so that an Esc that never arrives fails.
                    {"Esc reached the dialog", [] { return false; }, [] {}},
                });
  // Done() is not checked here, as the last step is not meant to become ready; the result and the
  // notes show that Esc arrived.
  EXPECT_EQ(WinProcessDlg(dlg), (ULONG)DID_CANCEL);
  // The exact list also rules out a second command from Go: 13 once for the click, then 2 for Esc.
  EXPECT_EQ(g_notes, (std::vector<std::string>{"command 13", "command 2"}));
  WinDestroyWindow(dlg);
}

// The cursor keys in a list are the layer's: they move its selection, from
// the first item when none is selected, where Qt would move a cursor of its
// own (on the first item from the start, so that Down would select the
// second).
TEST_F(RendererTest, CursorKeysInAListMoveTheLayersSelection) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  // Four items, at positions 0 to 3, leave room to tell the first, the last and the one before it
  // apart.
  for (const char* item : {"one", "two", "three", "four"})
    WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
  QListWidget* list = nullptr;
  // Asks the layer and not the widget, since the layer's selection is what the keys have to move.
  auto selection = [dlg] {
    return SHORT1FROMMR(
        WinSendDlgItemMsg(dlg, kList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
  };
  Person person(&driver,
                {
                    {"the dialog shows",
                     [&] { return driver.WidgetOf(dlg) && driver.WidgetOf(dlg)->isVisible(); },
                     [&] {
                       list = Control<QListWidget>(dlg, kList);
                       list->setFocus(Qt::TabFocusReason);
                     }},
                    {"the focus reached the layer",
                     [&] { return WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(dlg, kList); },
                     [&] {
                       // Where Qt puts its cursor when a list gets the focus
                       // in an active window.
                       list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                               QItemSelectionModel::NoUpdate);
                       QTest::keyClick(list, Qt::Key_Down);
                     }},
                    {"Down selected the first item", [&] { return selection() == 0; },
                     [&] { QTest::keyClick(list, Qt::Key_End); }},
                    {"End selected the last", [&] { return selection() == 3; },
                     [&] { QTest::keyClick(list, Qt::Key_Up); }},
                    {"Up selected the one before", [&] { return selection() == 2; },
                     [&] {
                       // The widget must follow the layer: from position 3, Up leads to 2 in both.
                       EXPECT_EQ(list->currentRow(), 2);
                       QTest::mouseClick(Control<QPushButton>(dlg, kGo), Qt::LeftButton);
                     }},
                });
  EXPECT_EQ(WinProcessDlg(dlg), kGo);
  EXPECT_TRUE(person.Done());
  WinDestroyWindow(dlg);
}

TEST_F(RendererTest, PointerAndSuspendedDrawing) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  // No message loop runs in this test. The pointer is expected to change within the call, while
  // the drawing state below is looked at after a Sync().
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  // The arrow removes the override and does not set an arrow as a new one, so each widget shows
  // its own cursor again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Holds back the list's drawing in the layer; the widget has to take it over as Qt's
  // updatesEnabled, and get it back below.
  WinEnableWindowUpdate(WinWindowFromID(dlg, kList), FALSE);
  driver.Sync();
  EXPECT_FALSE(driver.WidgetOf(WinWindowFromID(dlg, kList))->updatesEnabled());
  WinEnableWindowUpdate(WinWindowFromID(dlg, kList), TRUE);
  driver.Sync();
  EXPECT_TRUE(driver.WidgetOf(WinWindowFromID(dlg, kList))->updatesEnabled());
  WinDestroyWindow(dlg);
}

// A dialog owned by another keeps its own state when its owner is disabled
// (as a modal loop disables it), whatever order the windows are drawn in.
TEST_F(RendererTest, OwnedDialogIsNotGreyedWithItsOwner) {
  HWND owner = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDlgProc, kTestModule, kDlg, nullptr);
  // The second argument is the owner: the dialog is a child of the desktop but belongs to the
  // first one. Both come from the same template, so only the handles tell their controls apart.
  HWND owned = WinLoadDlg(HWND_DESKTOP, owner, TestDlgProc, kTestModule, kDlg, nullptr);
  ASSERT_TRUE(owner && owned);
  WinShowWindow(owner, TRUE);
  WinShowWindow(owned, TRUE);
  // The second round repeats the change on widgets that have already been disabled and enabled
  // once.
  for (int round = 0; round < 2; round++) {
    WinEnableWindow(owner, FALSE);
    driver.Sync();
    EXPECT_FALSE(driver.WidgetOf(owner)->isEnabled());
    EXPECT_TRUE(driver.WidgetOf(owned)->isEnabled());
    // Qt disables a widget's children along with it, so a control inside the owned dialog is
    // checked as well as the dialog.
    EXPECT_TRUE(driver.WidgetOf(WinWindowFromID(owned, kGo))->isEnabled());
    WinEnableWindow(owner, TRUE);
    driver.Sync();
    EXPECT_TRUE(driver.WidgetOf(owner)->isEnabled());
  }
  WinDestroyWindow(owned);
  WinDestroyWindow(owner);
}

// One box to open, how it is answered, and what WinMessageBox must return for it.
struct BoxCase {
  const char* name;
  ULONG style;
  const char* defaultText;  // the default button
  int key;                  // pressed on the box, 0 for a click on the default
  ULONG result;
};

TEST_F(RendererTest, MessageBoxButtonsDefaultsAndEsc) {
  // The last two cases differ in whether there is a Cancel button: with one, Esc gives
  // MBID_CANCEL; without one, the box stays and its default button gives MBID_YES.
  const BoxCase cases[] = {
      {"OK", MB_OK | MB_ICONASTERISK, "OK", 0, MBID_OK},
      {"OK by Esc", MB_OK, "OK", Qt::Key_Escape, MBID_OK},
      {"Yes No, second default", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, "&No", 0, MBID_NO},
      {"Yes No Cancel, third default", MB_YESNOCANCEL | MB_DEFBUTTON3, "Cancel", 0, MBID_CANCEL},
      {"Yes No Cancel by Esc", MB_YESNOCANCEL, "&Yes", Qt::Key_Escape, MBID_CANCEL},
      {"Yes No ignores Esc", MB_YESNO, "&Yes", Qt::Key_Escape, MBID_YES},
  };
  for (const BoxCase& c : cases) {
    std::string defaultText;
    // WinMessageBox does not return until the box is answered, so the answer has to come from this
    // hook, which also keeps the default button's text for the check afterwards.
    driver.SetMessageBoxHook([&](QMessageBox* box) {
      defaultText = box->defaultButton()->text().toStdString();
      if (c.key) QTest::keyClick(box, Qt::Key(c.key));
      // A box that Esc did not end is ended by its default button.
      if (box->isVisible())
        QTimer::singleShot(0, box, [box] {
          if (box->isVisible()) box->defaultButton()->click();
        });
      if (!c.key) box->defaultButton()->click();
    });
    ULONG result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Caf\x82?", "Title", 0, c.style);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(defaultText, c.defaultText) << c.name;
  }
  // The hook refers to locals of the loop, so it is removed before anything else can show a box.
  driver.SetMessageBoxHook(nullptr);
}

// Every style's buttons in PM's order, each pressed in turn with what it
// returns, and the icon of each icon style.
TEST_F(RendererTest, MessageBoxEveryStyle) {
  struct Press {
    const char* text;
    ULONG result;
  };
  struct StyleCase {
    const char* name;
    ULONG style;
    std::vector<Press> buttons;
    QMessageBox::Icon icon;
  };
  // The last case has bits that match none of the styles before it: it must fall back to a single
  // OK button and no icon.
  const StyleCase cases[] = {
      {"OK", MB_OK, {{"OK", MBID_OK}}, QMessageBox::NoIcon},
      {"OK Cancel, question",
       MB_OKCANCEL | MB_ICONQUESTION,
       {{"OK", MBID_OK}, {"Cancel", MBID_CANCEL}},
       QMessageBox::Question},
      {"Retry Cancel, exclamation",
       MB_RETRYCANCEL | MB_ICONEXCLAMATION,
       {{"Retry", MBID_RETRY}, {"Cancel", MBID_CANCEL}},
       QMessageBox::Warning},
      {"Abort Retry Ignore, hand",
       MB_ABORTRETRYIGNORE | MB_ICONHAND,
       {{"Abort", MBID_ABORT}, {"Retry", MBID_RETRY}, {"Ignore", MBID_IGNORE}},
       QMessageBox::Critical},
      {"Yes No, asterisk",
       MB_YESNO | MB_ICONASTERISK,
       {{"&Yes", MBID_YES}, {"&No", MBID_NO}},
       QMessageBox::Information},
      {"Yes No Cancel",
       MB_YESNOCANCEL,
       {{"&Yes", MBID_YES}, {"&No", MBID_NO}, {"Cancel", MBID_CANCEL}},
       QMessageBox::NoIcon},
      {"Cancel", MB_CANCEL, {{"Cancel", MBID_CANCEL}}, QMessageBox::NoIcon},
      {"Enter", MB_ENTER, {{"&Enter", MBID_ENTER}}, QMessageBox::NoIcon},
      {"Enter Cancel",
       MB_ENTERCANCEL,
       {{"&Enter", MBID_ENTER}, {"Cancel", MBID_CANCEL}},
       QMessageBox::NoIcon},
      {"an unknown style shows OK", 0x000F | 0x0070, {{"OK", MBID_OK}}, QMessageBox::NoIcon},
  };
  for (const StyleCase& c : cases) {
    std::vector<std::string> expected;  // left to right, as PM shows them
    for (const Press& p : c.buttons) expected.push_back(p.text);
    // A press ends the box, so a style is opened once for each of its buttons: three times for Yes
    // No Cancel.
    for (const Press& press : c.buttons) {
      std::vector<std::string> texts;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
      driver.SetMessageBoxHook([&](QMessageBox* box) {
        icon = box->icon();
        QList<QAbstractButton*> shown = box->buttons();
        // buttons() does not promise the order on the screen, so they are sorted by their x. It is
        // mapped to the box because a button's own position counts from its direct parent.
        std::sort(shown.begin(), shown.end(), [box](QAbstractButton* a, QAbstractButton* b) {
          return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        // Stays null when the expected button is missing. The default button is then clicked, so
        // that the box still ends and the checks below report the difference.
        QAbstractButton* target = nullptr;
        for (QAbstractButton* button : shown) {
          texts.push_back(button->text().toStdString());
          if (button->text() == press.text) target = button;
        }
        (target ? target : box->defaultButton())->click();
      });
      ULONG result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Text", "Title", 0, c.style);
      EXPECT_EQ(texts, expected) << c.name;
      EXPECT_EQ(result, press.result) << c.name << ", " << press.text;
      EXPECT_EQ(icon, c.icon) << c.name;
    }
  }
  driver.SetMessageBoxHook(nullptr);
}

// The menu bar as Qt shows it: "!" after a disabled item, "*" after a
// checked one, submenus as "title[items]".
std::string MenuShape(const QList<QAction*>& actions) {
  // Unlike MenuText, this also shows each item's state. The marks come before the submenu, so the
  // disabled submenu reads "&Off![Inside]"; its item has no "!" because it is not disabled itself.
  std::string out;
  for (QAction* action : actions) {
    if (!out.empty()) out += "|";
    if (action->isSeparator()) {
      out += "-";
      // The template marks the separator as disabled; leaving here keeps a "!" from being put
      // after the "-".
      continue;
    }
    out += action->text().toStdString();
    if (!action->isEnabled()) out += "!";
    if (action->isChecked()) out += "*";
    if (action->menu()) out += "[" + MenuShape(action->menu()->actions()) + "]";
  }
  return out;
}

// Holds only the ids of the commands, as text. SetUp does not empty it; the test that uses it
// does.
std::vector<std::string> g_commands;

// Notes the commands and passes each message on, those too, to the default window procedure.
MRESULT MenuClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) g_commands.push_back(std::to_string(SHORT1FROMMP(mp1)));
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(RendererTest, MenuBarShowsTheItemsAndReportsAChoice) {
  // The class has to be registered before WinCreateStdWindow can make a client of it by name.
  ASSERT_TRUE(WinRegisterClass(hab, "MenuClient", MenuClientProc, 0, 0));
  ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU;
  HWND client = 0;
  // FCF_MENU has the frame load the menu with the id kMenuFrame from kTestModule, the resources
  // SetUp registered.
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "MenuClient", "Menu", 0,
                                  kTestModule, kMenuFrame, &client);
  ASSERT_NE(frame, 0u);
  // The loop has not started yet, so this makes the widgets that are examined next.
  driver.Sync();
  auto* window = qobject_cast<QMainWindow*>(driver.WidgetOf(frame));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(driver.WidgetOf(client), window->centralWidget());
  EXPECT_EQ(MenuShape(window->menuBar()->actions()),
            "&File[&Open|-|&Locked!|Save && &wrap*]|&Off![Inside]|&Now");
  // Only commands from the person's choice may count, as the loop below ends at the first one.
  g_commands.clear();
  // The second step only waits, so that a choice that never arrives fails.
  Person person(&driver, {
                             {"the frame shows", [&] { return window->isVisible(); },
                              [&] {
                                // Looks at the bar's own items only, which is enough because
                                // "&Now" is at depth 0.
                                for (QAction* action : window->menuBar()->actions())
                                  if (action->text() == "&Now") action->trigger();
                              }},
                             {"the choice reached the client", [] { return false; }, [] {}},
                         });
  // Stops as soon as a command has arrived, without waiting for the window to close. While nothing
  // arrives, WinGetMsg waits and the driver's idle hook plays the steps.
  QMSG qmsg;
  while (g_commands.empty() && WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
  // 5 is the id of "~Now" in kMenuItems, and it must have come exactly once.
  EXPECT_EQ(g_commands, std::vector<std::string>{"5"});
  WinDestroyWindow(frame);
}

}  // namespace
