// What the renderer draws, checked in the pixels of the widgets it made,
// offscreen: every glyph of a list item or of an entry field's text shows
// whole at each font size, and a group box encloses the controls that its
// template puts inside it.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/resdir.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/qt/harness.h"

namespace {

constexpr HMODULE kTestModule = 78;
constexpr ULONG kDlg = 510, kList = 11, kMargin = 12, kPlain = 13;

// An entry field of one line's height, as the program's templates have them.
const RESCONTROL kControls[] = {
    {WC_LISTBOX, kList, "", WS_VISIBLE | WS_TABSTOP, 8, 40, 120, 100},
    {WC_ENTRYFIELD, kMargin, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL, 10, 24, 116,
     8},
    {WC_ENTRYFIELD, kPlain, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL, 10, 8, 116, 8},
};
const RESDIALOG kDialog = {
    kDlg, "Glyphs", FCF_TITLEBAR, FS_BORDER, 10,
    10,   140,      150,          kControls, sizeof kControls / sizeof kControls[0],
    0};
RESDIR g_dir;

// Texts with glyphs that reach below the baseline or above the capitals, in
// code page 850: "ç" is 0x87, "Ç" 0x80, "É" 0x90, "│" 0xB3.
const char* const kTexts[] = {"*.DR_", "*.DRV", "gjy", "Q|", "\x87", "\x80", "\x90", "a\xB3z"};

// The first and last rows of area that hold ink: a pixel visibly darker than
// the background (antialiased edges included). {-1, -1} when there is none.
std::pair<int, int> InkRows(const QImage& image, const QRect& area, QColor background) {
  const QRgb ground = background.rgb();
  int first = -1, last = -1;
  for (int y = area.top(); y <= area.bottom(); y++)
    for (int x = area.left(); x <= area.right(); x++) {
      QRgb p = image.pixel(x, y);
      if (qGray(ground) - qGray(p) > 24) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  return {first, last};
}

int InkHeight(const QImage& image, const QRect& area, QColor background) {
  auto [first, last] = InkRows(image, area, background);
  return first < 0 ? 0 : last - first + 1;
}

// How tall the ink of text is when the list's delegate draws it with room
// to spare: the same drawing as in a row, without the row's edges. In the
// screen's device pixels, as a grab of the list has them.
int FreeListInk(QListWidget* list, const QString& text) {
  qreal dpr = list->devicePixelRatioF();
  QImage image(int(list->viewport()->width() * dpr), int(200 * dpr), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(list->palette().color(QPalette::Base));
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.font = list->font();
  option.rect = QRect(0, 0, list->viewport()->width(), 200);
  option.text = text;
  option.features = QStyleOptionViewItem::HasDisplay;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  list->style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, list);
  painter.end();
  return InkHeight(image, image.rect(), list->palette().color(QPalette::Base));
}

// The same for a line edit: one with room to spare, otherwise alike.
int FreeEditInk(QLineEdit* edit, const QString& text) {
  QLineEdit free;
  free.setFont(edit->font());
  free.setFrame(edit->hasFrame());
  free.setText(text);
  free.resize(edit->width(), 200);
  QImage image = free.grab().toImage();
  return InkHeight(image, image.rect().adjusted(4, 4, -4, -4),
                   edit->palette().color(QPalette::Base));
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDemoProfiles(profiles);
    g_dir = {};
    g_dir.dialogs = &kDialog;
    g_dir.cDialogs = 1;
    ResRegister(kTestModule, &g_dir);
    RegisterProgramResources();
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  void TearDown() override {
    QApplication::setFont(QFont());
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WinSetDriver(nullptr);
    ResRegister(kTestModule, nullptr);
  }
  template <typename T>
  T* Control(HWND dlg, ULONG id) {
    return qobject_cast<T*>(driver.WidgetOf(WinWindowFromID(dlg, id)));
  }

  tvtest::Sandbox profiles;
  QtDriver driver;
  HAB hab = 0;
  HMQ hmq = 0;
};

// In each row of a list, and in an entry field one line high, the text's ink
// is as tall as where nothing cuts it, at the font sizes of 96 and 120 dots
// per inch and larger.
TEST_F(DrawingTest, EveryGlyphShowsWhole) {
  for (int pixels : {10, 12, 13, 15, 16, 18, 20}) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    QApplication::setFont(font);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, kTestModule, kDlg, nullptr);
    ASSERT_NE(dlg, 0u);
    for (const char* text : kTexts)
      WinSendDlgItemMsg(dlg, kList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text));
    WinShowWindow(dlg, TRUE);
    driver.Sync();

    auto* list = Control<QListWidget>(dlg, kList);
    ASSERT_NE(list, nullptr);
    QImage shown = list->viewport()->grab().toImage();
    for (int row = 0; row < list->count(); row++) {
      QString text = list->item(row)->text();
      QRect rect = list->visualItemRect(list->item(row));
      EXPECT_EQ(InkHeight(shown, rect, list->palette().color(QPalette::Base)),
                FreeListInk(list, text))
          << pixels << " px, row " << row << " \"" << text.toStdString() << "\"";
    }

    for (ULONG id : {kMargin, kPlain}) {
      auto* edit = Control<QLineEdit>(dlg, id);
      ASSERT_NE(edit, nullptr);
      for (const char* text : kTexts) {
        WinSetDlgItemText(dlg, id, text);
        driver.Sync();
        QImage field = edit->grab().toImage();
        // Inside the frame and its shading, where only the text is drawn.
        int frame =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) + 1
                : 0;
        QString shownText = edit->text();
        EXPECT_EQ(InkHeight(field, field.rect().adjusted(frame, frame, -frame, -frame),
                            edit->palette().color(QPalette::Base)),
                  FreeEditInk(edit, shownText))
            << pixels << " px, field " << id << " \"" << shownText.toStdString() << "\"";
      }
    }
    WinDestroyWindow(dlg);
    driver.Sync();
  }
}

// The program's lists show whole rows only: the inside of each is a whole
// number of rows high, the last row it shows is drawn whole and the next
// one not at all. The layer's size of the list is the widget's. (Run again
// at 120 dots per inch and scaled by 1.25, see CMakeLists.txt.)
TEST_F(DrawingTest, ListsShowWholeRows) {
  struct Case {
    ULONG dlg, list;
  } cases[] = {
      {IDD_ASSOC, IDL_ASSOC_TYPES},
      {IDD_ASSOC, IDL_ASSOC_OBJECTS},
      {IDD_ADDASSOC, IDL_ADDASSOC_OBJECTS},
  };
  for (const Case& c : cases) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, c.dlg, nullptr);
    ASSERT_NE(dlg, 0u);
    HWND hwndList = WinWindowFromID(dlg, c.list);
    // More items than fit, glyphs below the baseline and above the capitals among them.
    for (int i = 0; i < 5; i++)
      for (const char* text : kTexts)
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text));
    WinShowWindow(dlg, TRUE);
    driver.Sync();
    auto* list = Control<QListWidget>(dlg, c.list);
    ASSERT_NE(list, nullptr);
    std::string what = "list " + std::to_string(c.list);

    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(hwndList, &swp));
    EXPECT_EQ(swp.cy, list->height()) << what;
    EXPECT_EQ(swp.cx, list->width()) << what;

    int row = list->visualItemRect(list->item(0)).height();
    int inside = list->viewport()->height();
    ASSERT_GT(row, 0) << what;
    EXPECT_EQ(inside % row, 0) << what << ": " << inside << " px inside, rows of " << row;
    int shown = inside / row;
    ASSERT_GE(shown, 1) << what;
    ASSERT_LT(shown, list->count()) << what;
    QRect last = list->visualItemRect(list->item(shown - 1));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << what;
    EXPECT_GE(list->visualItemRect(list->item(shown)).top(), inside) << what;
    // The grab has the screen's device pixels.
    QImage image = list->viewport()->grab().toImage();
    qreal dpr = image.devicePixelRatio();
    QRect lastInImage(
        QPoint(int(last.left() * dpr), int(last.top() * dpr)),
        QPoint(int((last.right() + 1) * dpr) - 1, int((last.bottom() + 1) * dpr) - 1));
    EXPECT_EQ(InkHeight(image, lastInImage & image.rect(), list->palette().color(QPalette::Base)),
              FreeListInk(list, list->item(shown - 1)->text()))
        << what << ": the last row shown is cut";
    WinDestroyWindow(dlg);
    driver.Sync();
  }
}

// Dialog 400 at the font sizes of 96 and 120 dots per inch and larger: the
// frame of group box "Type" runs above the radio buttons' top and below
// their bottom, with its title on the top line.
TEST_F(DrawingTest, GroupBoxEnclosesItsButtons) {
  for (int pixels : {12, 15, 18}) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    QApplication::setFont(font);
    HWND dlg =
        WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ADDASSOC, nullptr);
    ASSERT_NE(dlg, 0u);
    WinShowWindow(dlg, TRUE);
    driver.Sync();
    QWidget* window = driver.WidgetOf(dlg);
    QWidget* box = driver.WidgetOf(WinWindowFromID(dlg, IDG_ADDASSOC_TYPE));
    QWidget* object = driver.WidgetOf(WinWindowFromID(dlg, IDR_ADDASSOC_OBJECT));
    QWidget* program = driver.WidgetOf(WinWindowFromID(dlg, IDR_ADDASSOC_PROGRAM));
    ASSERT_TRUE(window && box && object && program);
    QImage image = window->grab().toImage();
    image.save(QStringLiteral(TALVERIN_BINARY_DIR "/screenshots/add-association-group-%1px.png")
                   .arg(pixels));

    // Down a column left of the title and of the buttons, just inside the
    // frame's left edge: the first ink is the top line, the last the bottom.
    QRect boxRect = box->geometry();
    int x = boxRect.left() + 3;
    ASSERT_LT(x, object->geometry().left());
    QColor ground = window->palette().color(QPalette::Window);
    auto [top, bottom] = InkRows(image, QRect(x, boxRect.top(), 1, boxRect.height()), ground);
    ASSERT_GE(top, 0) << pixels << " px: no frame drawn";
    for (QWidget* button : {object, program}) {
      EXPECT_LT(top, button->geometry().top()) << pixels << " px";
      EXPECT_GT(bottom, button->geometry().bottom()) << pixels << " px";
    }
    // The title crosses the top line: it has ink above and below it.
    QRect title(boxRect.left() + 4, boxRect.top(), boxRect.width() - 8,
                object->geometry().top() - boxRect.top());
    auto [titleTop, titleBottom] = InkRows(image, title, ground);
    EXPECT_LT(titleTop, top) << pixels << " px";
    EXPECT_GT(titleBottom, top) << pixels << " px";
    WinDestroyWindow(dlg);
    driver.Sync();
  }
}

}  // namespace
