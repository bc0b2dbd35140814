// The widgets the renderer shows the layer's windows with, the record it
// keeps of each window it shows, and the text helpers every part of the
// renderer shares.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QString>
#include <QStyledItemDelegate>
#include <climits>
#include <string>
#include <vector>

#include "platform/win/winstate.h"

class QAbstractScrollArea;
class QtDriver;

// What the driver keeps of one window it shows: the widget and what it
// last took from the layer, so that a Sync touches only what changed.
struct QtWin {
  HWND hwnd = 0;
  WINKIND kind = WK_OTHER;
  bool topLevel = false;
  QPointer<QWidget> widget;   // the top-level window, the client area or the control
  QPointer<QWidget> content;  // where the children go
  LONG cut = 0;               // rows at the top of a PM frame that the window manager draws
  std::string text;
  bool textSet = false;
  std::vector<std::string> items;
  bool itemsSet = false;
  LONG selection = INT_MIN;
  LONG topIndex = INT_MIN;
  std::string menuSig;
  ULONG idIcon = 0;
  LONG x = INT_MIN, y = INT_MIN, cx = -1, cy = -1;
};

// A text of the layer (bytes in code page cp) as Qt shows it.
QString QtText(ULONG cp, const std::string& bytes);

// PM marks a mnemonic with '~'; Qt with '&', and a plain '&' is doubled.
QString QtMnemonic(const QString& text);
// The text with PM's mnemonic marks dropped, for places that show none.
QString QtWithoutMnemonic(const QString& text);

// How many pixels the glyphs of code page cp reach beyond font's line (above
// its ascent or below its descent), the most of any character the code page
// has: a row or field that shows any text whole keeps that much room on
// each side of the line.
int QtInkOverflow(const QFont& font, ULONG cp);

// How high a list box's row is in font: the line with room above and below
// for every glyph of code page cp. The same for every item, so that the
// layer can size a list box to whole rows before it holds any.
int QtListRowHeight(const QFont& font, ULONG cp);

// What of a list box's height is not rows: the frame, and with
// LS_HORZSCROLL the scroll bar (always shown, so that the rows' room does
// not depend on how wide the items are).
int QtListEdges(const QAbstractScrollArea* list, ULONG flStyle);

// Marks widget as the one that shows hwnd.
void QtTag(QWidget* widget, HWND hwnd);
// The window widget itself shows (its tag), 0 for an untagged widget.
HWND QtTagOf(const QWidget* widget);

// The behaviour every top-level window shares: the person's close, move,
// minimise and activation become input calls, never Qt's own doing.
template <typename Base>
class QtTopLevel : public Base {
 public:
  QtTopLevel(QtDriver* driver, HWND hwnd, QWidget* parent)
      : Base(parent), driver_(driver), hwnd_(hwnd) {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // True while a frame without a size border has another size than its own
  // (or is full screen), which only something else than the layer causes.
  bool OffItsSize() const;
  void changeEvent(QEvent* event) override;

  QtDriver* driver_;
  HWND hwnd_;
};
extern template class QtTopLevel<QMainWindow>;
extern template class QtTopLevel<QDialog>;

// A standard frame: the menu bar and, as the central widget, the client.
class QtFrameWindow : public QtTopLevel<QMainWindow> {
 public:
  using QtTopLevel::QtTopLevel;
};

// Dialogs are shown non-modally: the layer's WinProcessDlg is the modal
// loop. Esc reaches the layer through the key filter, so Qt's own reject
// (which would hide the dialog behind the layer's back) does nothing.
class QtDialogWindow : public QtTopLevel<QDialog> {
 public:
  using QtTopLevel::QtTopLevel;
  void reject() override {}
  void accept() override {}
};

// Buttons whose check state only the layer sets: a click is reported and
// the layer checks, clears the group and notifies.
class QtRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {}
};

class QtCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

// The rows of a list box, QtListRowHeight high: an underscore or a cedilla
// is neither cut at the row's edge nor painted over by the next row.
class QtListRows : public QStyledItemDelegate {
 public:
  QtListRows(ULONG cp, QObject* parent) : QStyledItemDelegate(parent), cp_(cp) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ULONG cp_;
};

// A group box as PM draws one: the frame around the whole rectangle, the
// title on its top line. (Qt's own puts the frame below the title, so the
// controls inside a PM template would lie across its top edge.)
class QtGroupBox : public QWidget {
 public:
  using QWidget::QWidget;
  void SetTitle(const QString& title);  // with Qt's '&' mnemonic marks
  const QString& Title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// The application style, but with the menu bar's overflow arrow drawn here:
// the style's own is an image file whose loading (Qt looks through every
// image format plugin first) costs the first window a third of its start.
class QtProgramStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override;
};
