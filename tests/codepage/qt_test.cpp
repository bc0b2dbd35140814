// The Qt renderer in code page 932, through real widgets offscreen: the
// list shows the profile's bytes as the characters they are, and typing
// stops at the field's limit in bytes, where a character takes two.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include "platform/codepage/codepage.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "tests/codepage/cpprofiles.h"
#include "tests/qt/harness.h"

namespace {

// One key that types the whole text, as an input method gives it.
void Press(QWidget* widget, const std::string& utf8) {
  // The text travels in the event itself, so the key code is left unknown. sendEvent delivers
  // before it returns, which lets the event live on the stack.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(utf8));
  QApplication::sendEvent(widget, &key);
}

// Both dialogs run on WinDefDlgProc, so none of the program's own dialog code takes part: the test
// fills the list and sets the limit itself, then checks the widgets against the window layer's
// state.
TEST(CpQt, DoubleByteTextsShownAndTyped) {
  tvtest::Sandbox sandbox;
  UseDemoProfiles(sandbox);
  QtDriver driver;
  WinSession932 session(&driver);
  ASSERT_NE(session.hab, 0u);

  const CpNames& n = Names932();
  HWND types =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ASSOC, nullptr);
  HWND add = WinLoadDlg(HWND_DESKTOP, types, WinDefDlgProc, NULLHANDLE, IDD_ADDTYPE, nullptr);
  ASSERT_TRUE(types && add);
  // Appended in this order, which the row numbers checked below rely on. The converted string is a
  // temporary that lives until the send returns.
  for (const std::string* name : {&n.type, &n.longKeyShown})
    WinSendDlgItemMsg(types, IDL_ASSOC_TYPES, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                      MPFROMP(In(932, *name).c_str()));
  // An odd limit, so that double-byte characters alone can never fill it: after 48 bytes one is
  // free, and a character of two would make 50.
  WinSendDlgItemMsg(add, IDE_ADDTYPE_NAME, EM_SETTEXTLIMIT, MPFROMSHORT(49), MPVOID);
  WinSetWindowPos(types, HWND_TOP, 0, 0, 0, 0, SWP_SHOW);
  // Shown last and activated, since this dialog is the one typed into.
  WinSetWindowPos(add, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);

  auto widget = [&](HWND dlg, ULONG id) { return driver.WidgetOf(WinWindowFromID(dlg, id)); };
  auto layerText = [&] { return WinStateFind(WinWindowFromID(add, IDE_ADDTYPE_NAME))->text; };
  Person person(
      &driver, {
                   {"both shown",
                    [&] { return widget(add, IDE_ADDTYPE_NAME) && widget(types, IDL_ASSOC_TYPES); },
                    [&] {
                      auto* list = qobject_cast<QListWidget*>(widget(types, IDL_ASSOC_TYPES));
                      // A failed ASSERT here leaves only the lambda, not the test.
                      ASSERT_NE(list, nullptr);
                      ASSERT_EQ(list->count(), 2);
                      EXPECT_EQ(list->item(0)->text().toStdString(), n.type);
                      EXPECT_EQ(list->item(1)->text().toStdString(), n.longKeyShown);
                      auto* edit = qobject_cast<QLineEdit*>(widget(add, IDE_ADDTYPE_NAME));
                      ASSERT_NE(edit, nullptr);
                      edit->setFocus();
                      // 48 bytes, then a character of two more than the field\'s 49.
                      Press(edit, n.tooLongCut);
                      Press(edit, "亜");
                    }},
                   {"the typed characters that fit reached the layer",
                    [&] { return layerText() == In(932, n.tooLongCut); },
                    [&] {
                      // The widget must agree with the layer: the character that did not fit is in
                      // neither, and the driver keeps the reason.
                      auto* edit = qobject_cast<QLineEdit*>(widget(add, IDE_ADDTYPE_NAME));
                      EXPECT_EQ(edit->text().toStdString(), n.tooLongCut);
                      EXPECT_EQ(driver.LastRefusal(),
                                "The field holds at most 49 bytes of code page 932");
                      // Posted rather than sent: WinGetMsg returns FALSE on fetching it, which
                      // ends the loop below.
                      WinPostMsg(add, WM_QUIT, MPVOID, MPVOID);
                    }},
               });
  QMSG qmsg;
  while (WinGetMsg(session.hab, &qmsg, 0, 0, 0)) WinDispatchMsg(session.hab, &qmsg);
  // The loop's end alone does not show that both steps ran.
  EXPECT_TRUE(person.Done());
  // The owned dialog goes before its owner.
  WinDestroyWindow(add);
  WinDestroyWindow(types);
}

}  // namespace
