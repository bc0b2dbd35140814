#include "app/summary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/codepageline.h"
#include "editor/checkdlg.h"
#include "platform/codepage/codepage.h"
#include "platform/lasterror.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"
#include "platform/wps/drives.h"
#include "res/ids.h"
#include "wpdata/names.h"

namespace {

// A file's path as a person reads it: the home folder as ~, in the code
// page the windows show.
std::string HostText(const std::string& path) {
  std::string shown = path;
  const char* home = std::getenv("HOME");
  size_t n = home ? std::strlen(home) : 0;
  if (n > 1 && shown.compare(0, n, home) == 0 && (shown.size() == n || shown[n] == '/'))
    shown = "~" + shown.substr(n);
  return CpFromHostText(CpQueryProcessCp(), shown);
}

// The path, and whether the profile can be used and written.
std::string ProfileText(HINI hini) {
  std::string text = HostText(PrfProfilePath(hini));
  ULONG cb = 0;
  // The question the start-up check asks; the store says what is wrong.
  if (!PrfQueryProfileSize(hini, NULL, NULL, &cb)) {
    std::string why = PlatQueryLastError().detail2;
    std::string path = PrfProfilePath(hini);
    if (why.compare(0, path.size() + 2, path + ": ") == 0) why = why.substr(path.size() + 2);
    return text + ": " + (why.empty() ? "cannot be read" : HostText(why));
  }
  BOOL writable = TRUE;
  if (PrfQueryProfileWritable(hini, &writable) && !writable) text += ", read-only";
  return text;
}

std::string UserProfileText() {
  return ProfileText(HINI_USERPROFILE);
}

std::string SystemProfileText() {
  return ProfileText(HINI_SYSTEMPROFILE);
}

// Whether the profile answers at all: when it does not, what it holds is
// not known, which is not to say it holds nothing.
bool Readable(HINI hini) {
  ULONG cb = 0;
  return PrfQueryProfileSize(hini, NULL, NULL, &cb);
}

// How many keys an association table of the user profile holds; -1 when the
// profile has no such application.
long CountKeys(PCSZ pszApp) {
  ULONG cb = 0;
  if (!PrfQueryProfileSize(HINI_USERPROFILE, pszApp, NULL, &cb) || cb == 0) return -1;
  std::vector<char> names(cb);
  if (!PrfQueryProfileData(HINI_USERPROFILE, pszApp, NULL, names.data(), &cb)) return -1;
  long n = 0;
  for (ULONG at = 0; at < cb && names[at]; at += ULONG(strnlen(&names[at], cb - at)) + 1) n++;
  return n;
}

// The menu item of a missing table stays as it is and opens nothing: the
// line says so, in at most 57 characters (see the layout below).
std::string TableText(PCSZ pszApp, const char* one, const char* many, const char* none) {
  if (!Readable(HINI_USERPROFILE)) return "not known, as the user profile cannot be read";
  long n = CountKeys(pszApp);
  if (n < 0) return none;
  return std::to_string(n) + " " + (n == 1 ? one : many) + " in " + pszApp;
}

std::string TypesText() {
  return TableText(WPS_ASSOC_TYPE_APP, "type", "types",
                   "no type table: Associations by file Type does nothing");
}

std::string FiltersText() {
  return TableText(WPS_ASSOC_FILTER_APP, "filter", "filters",
                   "no filter table: Associations by file Filter does nothing");
}

// Without the handles block a file's handle has no path to show.
std::string HandlesText() {
  if (!Readable(HINI_SYSTEMPROFILE)) return "not known, as the system profile cannot be read";
  char app[100];
  GetHandlesAppName(HINI_SYSTEMPROFILE, app, sizeof app);
  ULONG cb = 0;
  if (PrfQueryProfileSize(HINI_SYSTEMPROFILE, app, "BLOCK1", &cb) && cb > 0)
    return std::string(app) + " in the system profile";
  return "no handles table: files show as Unknown object";
}

std::string DrivesText() {
  std::string drives;
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    std::string folder = WpsDriveFolder(letter);
    if (folder.empty()) continue;
    drives += (drives.empty() ? "" : ", ") + std::string(1, letter) + ": " + HostText(folder);
  }
  if (drives.empty()) return "none mapped, so no OS/2 path names a file";
  std::string source = WpsDriveMapSource();
  bool named = source == "TALVERIN_DRIVES" || source == "--root";
  return drives + " (" + (named ? source : std::string("drives.map")) + ")";
}

// Which code page the profiles' texts are read in, and where that came
// from.
std::string CodePageText() {
  char line[128];
  QueryCodePageLine(line, sizeof line);
  std::string text = line;
  const std::string head = "Code page ";
  return text.compare(0, head.size(), head) == 0 ? text.substr(head.size()) : text;
}

// Whether Check finds anything wrong in the tables, and so where to look.
std::string ProblemsText() {
  char line[128];
  QueryAssocProblemsLine(line, sizeof line);
  return line;
}

struct SUMMARYLINE {
  const char* label;
  std::string (*text)();
};

// One row per line.
const SUMMARYLINE kLines[] = {
    {"User profile", UserProfileText},
    {"System profile", SystemProfileText},
    {"Types", TypesText},
    {"Filters", FiltersText},
    {"Handles", HandlesText},
    {"Drives", DrivesText},
    {"Code page", CodePageText},
    {"Problems", ProblemsText},
};
constexpr LONG kRows = 8;
static_assert(std::size(kLines) <= size_t(kRows), "the window holds kRows lines");

// The layout in dialog units: a label column wide enough for the longest
// label and two blanks (a proportional font's letters may be wider than
// the average), a text column of 58 characters (4 units each), so that
// the window leaves a terminal of 80 columns room to move it (there the
// frame's border takes a cell on each side, and the column shows 57 of
// them, which a text that is always the same must fit); lines 8 units high
// (one character), a margin of 4 around; the frame adds three lines for its
// title bar, menu bar and border, and one more for the renderers whose bars
// are higher than a line.
constexpr LONG kMargin = 4, kLabelCx = 16 * 4, kTextCx = 58 * 4, kLineCy = 8;
constexpr LONG kFrameCx = kMargin + kLabelCx + kTextCx + kMargin;
constexpr LONG kFrameCy = kMargin + kRows * kLineCy + kMargin + 4 * kLineCy;

POINTL Pixels(HWND hwnd, LONG x, LONG y) {
  POINTL p = {x, y};
  WinMapDlgPoints(hwnd, &p, 1, TRUE);
  return p;
}

}  // namespace

void QueryProfileSummarySize(HWND hwndFrame, LONG* cx, LONG* cy) {
  POINTL size = Pixels(hwndFrame, kFrameCx, kFrameCy);
  *cx = std::max<LONG>(300, size.x);
  *cy = std::max<LONG>(100, size.y);
}

void CreateProfileSummary(HWND hwndClient) {
  LONG cxFrame, cyFrame;
  QueryProfileSummarySize(WinQueryWindow(hwndClient, QW_PARENT), &cxFrame, &cyFrame);
  POINTL label = Pixels(hwndClient, kLabelCx, kLineCy), text = Pixels(hwndClient, kTextCx, kLineCy);
  POINTL margin = Pixels(hwndClient, kMargin, kMargin);
  for (LONG i = 0; i < LONG(std::size(kLines)); i++) {
    // Counted from the client's top, which stands where the frame's does.
    LONG y = cyFrame - margin.y - (i + 1) * label.y;
    WinCreateWindow(hwndClient, WC_STATIC, kLines[i].label, WS_VISIBLE | SS_TEXT | DT_LEFT,
                    margin.x, y, label.x, label.y, hwndClient, HWND_TOP, IDT_SUMMARY + 2 * i,
                    nullptr, nullptr);
    WinCreateWindow(hwndClient, WC_STATIC, "", WS_VISIBLE | SS_TEXT | DT_LEFT, margin.x + label.x,
                    y, text.x, text.y, hwndClient, HWND_TOP, IDT_SUMMARY + 2 * i + 1, nullptr,
                    nullptr);
  }
}

void RefreshProfileSummary(HWND hwndClient) {
  for (LONG i = 0; i < LONG(std::size(kLines)); i++)
    WinSetDlgItemText(hwndClient, IDT_SUMMARY + 2 * i + 1, kLines[i].text().c_str());
}
