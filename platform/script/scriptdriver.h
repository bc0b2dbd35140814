// The scripted input source for tests: an ordered list of user actions
// and expectations, taken one by one whenever the window system waits for
// input or shows a message box. The language is described in
// docs/scripts.md. A script never hangs a test: when it runs out while a
// loop waits or a box asks, it fails naming the active window, and from
// then on every loop ends (WinGetMsg FALSE, WinProcessDlg DID_CANCEL) and
// every message box returns MBID_ERROR. While a script driver lives it is
// also the Help Manager's display (unless another is set): each panel shown
// is noted for its "expect help" lines.
#pragma once

#include <string>
#include <vector>

#include "platform/win/driver.h"

// One message box as it was shown.
struct ScriptMsgBox {
  std::string caption;
  std::string text;
  ULONG style;
  HWND owner;
  ULONG answer;  // the MBID_ returned
};

class ScriptDriver : public WinDriver {
 public:
  ScriptDriver();
  ~ScriptDriver() override;

  // Reads a script file; false with the reason (file or line) in *error.
  bool LoadFile(const std::string& path, std::string* error);
  // Appends the lines of text; false with "line N: why" in *error, and
  // then nothing of text is added.
  bool Parse(const std::string& text, std::string* error);
  // Appends one line (an action or an expectation), as Parse.
  bool Add(const std::string& line, std::string* error = nullptr);

  // A line failed (or the script ran out while input was awaited).
  bool Failed() const { return !failure_.empty(); }
  // The first failure, with its line; empty when none.
  std::string FailureText() const { return failure_; }
  // Every line consumed.
  bool Finished() const;
  // After the program stopped: checks the expectations left at the end of
  // the script against the state now, and fails for any action left over.
  // True when the script ran whole without a failure.
  bool Finish();

  const std::vector<ScriptMsgBox>& MessageBoxes() const { return boxes_; }
  const std::vector<ULONG>& HelpPanels() const { return panels_; }

  // WinDriver
  bool Open() override { return true; }
  bool WaitForInput() override;
  ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                   ULONG flStyle) override;

  // A panel the Help Manager showed (ScriptNoteHelpPanel).
  void NoteHelpPanel(ULONG idPanel) { panels_.push_back(idPanel); }

  struct Line;

 private:
  bool Fail(const Line& l, const std::string& why);
  bool Expect(const Line& l, const ScriptMsgBox* box);
  bool Act(const Line& l);

  std::vector<Line> lines_;
  size_t next_ = 0;
  std::string failure_;
  std::vector<ScriptMsgBox> boxes_;
  std::vector<ULONG> panels_;
  size_t panelsSeen_ = 0;
};

// Notes a shown panel for the newest script driver, so that its script can
// expect it ("expect help 4121"); the script's help display calls it for
// every panel. Does nothing when no script driver lives.
void ScriptNoteHelpPanel(ULONG idPanel);
