// Where the text renderer puts things: the arithmetic of one axis, the
// labels and wrapping, the choice of renderer, and every dialog of Talverin
// laid out on terminals from 80 x 24 up.
#include "platform/text/layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os2.h"
#include "platform/renderer/choose.h"
#include "platform/text/textint.h"
#include "res/ids.h"
#include "res/resources.h"

namespace {

// ---- one axis

struct AxisCase {
  const char* name;
  std::vector<LAYSPAN> spans;
  double extent;
  int room;
  LAYFIT fit;
  int cells;
};

class AxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisTest, MapsOntoTheRoom) {
  const AxisCase& c = GetParam();
  LayAxis axis = LayFitAxis(c.spans, c.extent, LAY_CELL_CX, c.room);
  EXPECT_EQ(axis.Fit(), c.fit);
  EXPECT_EQ(axis.Cells(), c.cells);
  // Monotone, from 0 to the whole.
  int last = 0;
  for (double px = 0; px <= c.extent; px += 1) {
    int cell = axis.Cell(px);
    EXPECT_GE(cell, last) << "at " << px;
    last = cell;
  }
  EXPECT_EQ(axis.Cell(0), 0);
  EXPECT_EQ(axis.Cell(c.extent), c.cells);
  if (c.fit == LAYFIT_EXACT || c.fit == LAYFIT_WHOLE) {
    for (const LAYSPAN& s : c.spans) {
      int got = axis.Cell(s.hi) - axis.Cell(s.lo);
      int natural = int((s.hi - s.lo) / LAY_CELL_CX);
      EXPECT_GE(got, std::min(s.tight, natural)) << "span " << s.lo << "-" << s.hi;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisTest,
    ::testing::Values(
        AxisCase{"fits_a_cell_per_eight_pixels", {{16, 96, 8, 6}}, 160, 40, LAYFIT_EXACT, 20},
        // Two 10-cell buttons 10 cells apart in 22 cells: the gap gives way.
        AxisCase{"gaps_shrink_before_texts",
                 {{0, 80, 10, 8}, {160, 240, 10, 8}},
                 240,
                 22,
                 LAYFIT_WHOLE,
                 22},
        // The usual padding does not fit, the tight one does.
        AxisCase{"tight_when_the_usual_padding_does_not_fit",
                 {{0, 96, 12, 9}, {104, 200, 12, 9}},
                 200,
                 19,
                 LAYFIT_WHOLE,
                 19},
        AxisCase{"evenly_cut_when_not_even_tight_fits",
                 {{0, 160, 20, 18}, {160, 320, 20, 18}},
                 320,
                 22,
                 LAYFIT_CUT,
                 22},
        AxisCase{"too_small_when_a_control_gets_no_cell",
                 {{0, 8, 3, 3},
                  {8, 16, 3, 3},
                  {16, 24, 3, 3},
                  {24, 32, 3, 3},
                  {32, 40, 3, 3},
                  {40, 48, 3, 3}},
                 48,
                 2,
                 LAYFIT_NONE,
                 2}),
    [](const ::testing::TestParamInfo<AxisCase>& p) { return p.param.name; });

// ---- labels, cuts, wrapping

TEST(LayText, MnemonicsCutsAndWrapping) {
  LAYLABEL ok = LayLabel(U"~OK");
  EXPECT_EQ(ok.text, U"OK");
  EXPECT_EQ(ok.mnemonic, 0);
  LAYLABEL tilde = LayLabel(U"a~~b~c");
  EXPECT_EQ(tilde.text, U"a~bc");
  EXPECT_EQ(tilde.mnemonic, 3);
  EXPECT_EQ(LayLabel(U"end~").text, U"end");

  EXPECT_EQ(LayCut(U"Association", 20, U'>'), U"Association");
  EXPECT_EQ(LayCut(U"Association", 6, U'>'), U"Assoc>");
  EXPECT_EQ(LayCut(U"Association", 0, U'>'), U"");

  EXPECT_EQ(LayWrap(U"one two three", 7), (std::vector<std::u32string>{U"one two", U"three"}));
  EXPECT_EQ(LayWrap(U"abcdefghij", 4), (std::vector<std::u32string>{U"abcd", U"efgh", U"ij"}));
  EXPECT_EQ(LayWrap(U"a\n\nb", 10), (std::vector<std::u32string>{U"a", U"", U"b"}));
  EXPECT_EQ(LayWrap(U"", 10), (std::vector<std::u32string>{U""}));
}

// ---- the choice of renderer

struct ChoiceCase {
  const char* name;
  const char* setting;
  bool display, terminal, haveQt;
  RENDERER want;
  bool warns;
};

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTest, Chooses) {
  const ChoiceCase& c = GetParam();
  std::string why, warning;
  EXPECT_EQ(RendererChoose(c.setting, c.display, c.terminal, c.haveQt, &why, &warning), c.want);
  EXPECT_EQ(c.want == RENDERER_NONE, !why.empty()) << why;
  EXPECT_EQ(c.warns, !warning.empty()) << warning;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"text_asked", "text", true, true, true, RENDERER_TEXT, false},
        ChoiceCase{"text_without_a_terminal", "text", true, false, true, RENDERER_NONE, false},
        ChoiceCase{"qt_asked", "qt", false, true, true, RENDERER_QT, false},
        ChoiceCase{"qt_not_built", "qt", true, true, false, RENDERER_NONE, false},
        ChoiceCase{"display_first", nullptr, true, true, true, RENDERER_QT, false},
        ChoiceCase{"terminal_without_display", "", false, true, true, RENDERER_TEXT, false},
        // Qt then says what is wrong with the display.
        ChoiceCase{"neither", nullptr, false, false, true, RENDERER_QT, false},
        ChoiceCase{"neither_without_qt", nullptr, false, false, false, RENDERER_NONE, false},
        ChoiceCase{"unknown_setting", "curses", false, true, true, RENDERER_TEXT, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return p.param.name; });

// ---- Talverin's dialogs on terminals

// Opens the window system without input, for dialogs that are only laid out.
class NoInput : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override { return false; }
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG, ULONG) override { return MBID_ERROR; }
};

struct Terminal {
  int cols, rows;
};

class DialogLayout : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override {
    RegisterProgramResources();
    WinSetDriver(&driver_);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
  }
  void TearDown() override {
    WinTerminate(hab_);
    WinSetDriver(nullptr);
  }
  NoInput driver_;
  HAB hab_ = 0;
};

// The cells a control keeps at least: its text whole, and a push button
// its usual blanks too, where its place in the template has room for them.
int LeastCells(const WINREC& c) {
  std::u32string text(c.text.begin(), c.text.end());
  int n = int(LayLabel(text).text.size());
  switch (c.kind) {
    case WK_PUSHBUTTON:
      return std::min(n + 4, int(c.cx / LAY_CELL_CX));
    case WK_RADIOBUTTON:
    case WK_CHECKBOX:
      return n + 4;
    case WK_TEXT:
      return (c.style & DT_WORDBREAK) ? 1 : int(text.size());
    default:
      return 1;
  }
}

TEST_P(DialogLayout, EveryDialogFitsWithItsTextsWhole) {
  Terminal term = GetParam();
  int deskRows = term.rows - 1;  // the status row
  for (ULONG id : {IDD_ABOUT, IDD_ASSOC, IDD_ADDTYPE, IDD_ADDASSOC, IDD_CHECK, IDD_DEAD,
                   IDD_RESTORE, IDD_CHANGES}) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, id, nullptr);
    ASSERT_NE(dlg, 0u);
    const WINREC* rec = WinStateFind(dlg);
    TxImpl tx;
    TXFRAME f = TxLayoutFrame(tx, *rec, term.cols, deskRows);
    EXPECT_FALSE(f.tooSmall);
    EXPECT_GE(f.outer.col, 0);
    EXPECT_GE(f.outer.row, 0);
    EXPECT_LE(f.outer.col + f.outer.cols, term.cols);
    EXPECT_LE(f.outer.row + f.outer.rows, deskRows);
    std::vector<std::pair<const WINREC*, TXPLACE>> lines;
    for (const TXPLACE& p : f.controls) {
      const WINREC* c = WinStateFind(p.hwnd);
      SCOPED_TRACE("control " + std::to_string(c->id) + " \"" + c->text + "\"");
      EXPECT_EQ(TxIntersect(p.rect, f.inner).cols, p.rect.cols);
      EXPECT_EQ(TxIntersect(p.rect, f.inner).rows, p.rect.rows);
      EXPECT_GE(p.rect.cols, LeastCells(*c));
      if (c->kind == WK_LISTBOX) {
        EXPECT_GE(p.rect.rows, 3);
      }
      if (TxKind(c->kind).oneLine) lines.push_back({c, p});
    }
    // Controls on one row do not share a cell.
    for (size_t i = 0; i < lines.size(); i++)
      for (size_t j = i + 1; j < lines.size(); j++) {
        const TXPLACE &a = lines[i].second, &b = lines[j].second;
        if (a.line != b.line) continue;
        bool apart =
            a.rect.col + a.rect.cols <= b.rect.col || b.rect.col + b.rect.cols <= a.rect.col;
        EXPECT_TRUE(apart) << lines[i].first->id << " and " << lines[j].first->id;
      }
    WinDestroyWindow(dlg);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, DialogLayout,
                         ::testing::Values(Terminal{80, 24}, Terminal{100, 30}, Terminal{132, 43}),
                         [](const ::testing::TestParamInfo<Terminal>& p) {
                           return std::to_string(p.param.cols) + "x" + std::to_string(p.param.rows);
                         });

// Where it fits, a dialog unit is a quarter of a cell across and an eighth
// down: the associations dialog (359 x 130 units) takes 90 x 16 cells and
// its frame; at 80 columns its columns are compressed and its rows stay.
TEST_F(DialogLayout, AssociationsDialogExactWhereItFits) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_ASSOC, nullptr);
  ASSERT_NE(dlg, 0u);
  TxImpl tx;
  TXFRAME wide = TxLayoutFrame(tx, *WinStateFind(dlg), 132, 42);
  EXPECT_EQ(wide.outer.cols, 92);
  EXPECT_EQ(wide.outer.rows, 18);
  TXFRAME narrow = TxLayoutFrame(tx, *WinStateFind(dlg), 80, 23);
  EXPECT_EQ(narrow.outer.cols, 80);
  EXPECT_EQ(narrow.outer.rows, 18);
  // A terminal far too small says so rather than cutting silently.
  TXFRAME tiny = TxLayoutFrame(tx, *WinStateFind(dlg), 20, 7);
  EXPECT_TRUE(tiny.tooSmall);
  WinDestroyWindow(dlg);
}

}  // namespace
