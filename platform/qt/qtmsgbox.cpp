#include "platform/qt/qtmsgbox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "platform/pmwin.h"
#include "platform/qt/qtwidgets.h"
#include "platform/qt/qtx11.h"

namespace {

constexpr ULONG kButtonStyles = 0x000F;  // MB_OK ... MB_ENTERCANCEL
constexpr ULONG kIconStyles = 0x00F0;    // MB_ICONQUESTION ... MB_ICONHAND

// One button of a box and what pressing it returns.
struct MsgBoxButton {
  QMessageBox::StandardButton button;
  ULONG mbid;        // 0 ends the list
  const char* text;  // null for Qt's own text of the button
};

// The buttons of one MB_ style, in PM's order.
struct MsgBoxStyle {
  ULONG style;
  MsgBoxButton buttons[3];
};

const MsgBoxStyle kStyles[] = {
    {MB_OK, {{QMessageBox::Ok, MBID_OK, nullptr}}},
    {MB_OKCANCEL,
     {{QMessageBox::Ok, MBID_OK, nullptr}, {QMessageBox::Cancel, MBID_CANCEL, nullptr}}},
    {MB_RETRYCANCEL,
     {{QMessageBox::Retry, MBID_RETRY, nullptr}, {QMessageBox::Cancel, MBID_CANCEL, nullptr}}},
    {MB_ABORTRETRYIGNORE,
     {{QMessageBox::Abort, MBID_ABORT, nullptr},
      {QMessageBox::Retry, MBID_RETRY, nullptr},
      {QMessageBox::Ignore, MBID_IGNORE, nullptr}}},
    {MB_YESNO, {{QMessageBox::Yes, MBID_YES, nullptr}, {QMessageBox::No, MBID_NO, nullptr}}},
    {MB_YESNOCANCEL,
     {{QMessageBox::Yes, MBID_YES, nullptr},
      {QMessageBox::No, MBID_NO, nullptr},
      {QMessageBox::Cancel, MBID_CANCEL, nullptr}}},
    {MB_CANCEL, {{QMessageBox::Cancel, MBID_CANCEL, nullptr}}},
    // Qt has no Enter button: an OK button that says Enter.
    {MB_ENTER, {{QMessageBox::Ok, MBID_ENTER, "&Enter"}}},
    {MB_ENTERCANCEL,
     {{QMessageBox::Ok, MBID_ENTER, "&Enter"}, {QMessageBox::Cancel, MBID_CANCEL, nullptr}}},
};

struct MsgBoxIcon {
  ULONG style;
  QMessageBox::Icon icon;
};

const MsgBoxIcon kIcons[] = {
    {MB_ICONQUESTION, QMessageBox::Question},
    {MB_ICONEXCLAMATION, QMessageBox::Warning},
    {MB_ICONASTERISK, QMessageBox::Information},
    {MB_ICONHAND, QMessageBox::Critical},
};

// The row of flStyle's buttons; MB_OK's for a style PM does not define.
const MsgBoxStyle& StyleOf(ULONG flStyle) {
  for (const MsgBoxStyle& row : kStyles)
    if (row.style == (flStyle & kButtonStyles)) return row;
  return kStyles[0];
}

// The icon of flStyle's MB_ICON bits; none for none or an unknown one.
QMessageBox::Icon IconOf(ULONG flStyle) {
  for (const MsgBoxIcon& row : kIcons)
    if (row.style == (flStyle & kIconStyles)) return row.icon;
  return QMessageBox::NoIcon;
}

// A message box as PM shows one: no way out but its buttons, Esc only where
// there is a Cancel button (or a single button).
class MessageBoxWindow : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool escapeAllowed = true;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!escapeAllowed)
      event->ignore();
    else
      QMessageBox::closeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!escapeAllowed && event->key() == Qt::Key_Escape) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

}  // namespace

ULONG QtRunMessageBox(QWidget* parent, ULONG cp, PCSZ text, PCSZ caption, ULONG flStyle,
                      const std::function<void(QMessageBox*)>& hook) {
  MessageBoxWindow box(IconOf(flStyle), QtText(cp, caption ? caption : ""),
                       QtText(cp, text ? text : ""), QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);

  const MsgBoxStyle& style = StyleOf(flStyle);
  std::vector<QAbstractButton*> buttons;
  std::vector<ULONG> results;
  QAbstractButton* cancel = nullptr;
  for (const MsgBoxButton& choice : style.buttons) {
    if (!choice.mbid) break;
    // Qt lays a rejecting button (Abort) out last; PM shows Abort first.
    QAbstractButton* button = choice.button == QMessageBox::Abort
                                  ? box.addButton(QStringLiteral("Abort"), QMessageBox::AcceptRole)
                                  : box.addButton(choice.button);
    if (choice.text) button->setText(QString::fromLatin1(choice.text));
    if (choice.mbid == MBID_CANCEL) cancel = button;
    buttons.push_back(button);
    results.push_back(choice.mbid);
  }
  size_t defIndex = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
  if (defIndex >= buttons.size()) defIndex = 0;
  box.setDefaultButton(static_cast<QPushButton*>(buttons[defIndex]));
  if (cancel)
    box.setEscapeButton(cancel);
  else if (buttons.size() == 1)
    box.setEscapeButton(buttons[0]);
  else
    box.escapeAllowed = false;  // Yes and No: the person must choose

  // Not in the task list, and with its title as given, an empty one
  // included: the window manager must know both before the box is mapped.
  box.winId();
  QtX11SkipTaskList(&box);
  QtX11KeepEmptyTitle(&box, box.windowTitle());

  if (hook) {
    QMessageBox* shown = &box;
    QTimer::singleShot(0, &box, [hook, shown] { hook(shown); });
  }
  QAbstractButton* pressed = nullptr;
  while (!pressed) {
    box.exec();
    pressed = box.clickedButton();
  }
  for (size_t i = 0; i < buttons.size(); i++)
    if (buttons[i] == pressed) return results[i];
  return MBID_ERROR;
}
