// The help library reader, the library search and the help tables.
#include "platform/help/helplib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/help/helpdisplay.h"
#include "platform/help/helptable.h"
#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Parse(const std::string& text, HELPLIBRARY* lib, std::string* error) {
  // The length goes along with the pointer so that a NUL inside the text reaches the parser; the
  // NUL byte case depends on it.
  return HelpLibParse(text.data(), text.size(), lib, error);
}

// Plain text of a block, links shown as {id:text}.
std::string BlockText(const HELPBLOCK& b) {
  // An idLink of 0 marks plain text, which works because the parser refuses 0 as a panel id. A
  // link given without a text comes out as {30:}.
  std::string s;
  for (const HELPSPAN& span : b.spans)
    s += span.idLink ? "{" + std::to_string(span.idLink) + ":" + span.text + "}" : span.text;
  return s;
}

}  // namespace

TEST(HelpLib, ShippedLibraryHoldsEveryPanelTheProgramNames) {
  std::string text = ReadAll(fs::path(TALVERIN_SOURCE_DIR) / "res/talverin.hlp");
  HELPLIBRARY lib;
  std::string error;
  ASSERT_TRUE(Parse(text, &lib, &error)) << error;
  // The ids are written out here, so a panel dropped from the library fails by its number even
  // when no help table leads to it.
  const ULONG ids[] = {4110, 4111, 4112, 4113, 4114, 4115, 4119, 4120, 4121, 4122, 4123,
                       4124, 4125, 4126, 4127, 4130, 4131, 4132, 4133, 4134, 4140};
  for (ULONG id : ids) {
    const HELPPANEL* panel = HelpLibFindPanel(&lib, id);
    ASSERT_NE(panel, nullptr) << "panel " << id;
    EXPECT_FALSE(panel->title.empty()) << id;
    EXPECT_FALSE(panel->blocks.empty()) << id;
  }
  // Every panel the help tables lead to is there.
  RegisterProgramResources();
  const RESHELPTABLE* table = ResFindHelpTable(NULLHANDLE, IDH_TABLE);
  ASSERT_NE(table, nullptr);
  for (ULONG i = 0; i < table->cEntries; i++) {
    EXPECT_NE(HelpLibFindPanel(&lib, table->entries[i].idExtPanel), nullptr);
    const RESHELPSUBTABLE* sub = ResFindHelpSubtable(NULLHANDLE, table->entries[i].idSubtable);
    ASSERT_NE(sub, nullptr);
    for (ULONG j = 0; j < sub->cItems; j++)
      EXPECT_NE(HelpLibFindPanel(&lib, sub->items[j].idPanel), nullptr) << sub->items[j].idPanel;
  }
  EXPECT_FALSE(lib.index.empty());
}

TEST(HelpLib, ParagraphsListsLinksAndIndex) {
  // The input mixes CRLF and LF line ends and puts a comment and a blank line before the header;
  // none of these may change the result.
  const std::string text =
      "# comment before the header\r\n"
      "\n"
      "talverin-help 1\r\n"
      "title  Test   Help\n"
      "panel 20 Second panel\n"
      "index zebra\n"
      "index Apple\n"
      "First   line\tof a\n"
      "  paragraph, see [[30]].\n"
      "\n"
      "* one item [[30|with a   link]]\n"
      "  running on\n"
      "* second item\n"
      "\\panel is a word here\n"
      "\n"
      "\\* not an item\n"
      "panel 30 Third\n"
      "index banana\n"
      "[[20|Back]] at the start.\n";
  HELPLIBRARY lib;
  std::string error;
  ASSERT_TRUE(Parse(text, &lib, &error)) << error;
  // In the title the blanks after the keyword go but the inner ones stay, while in running text
  // each run of blanks or tabs shrinks to one.
  EXPECT_EQ(lib.title, "Test   Help");
  ASSERT_EQ(lib.panels.size(), 2u);
  const HELPPANEL& p = lib.panels[0];
  EXPECT_EQ(p.id, 20);
  EXPECT_EQ(p.title, "Second panel");
  // A blank line ends a block and "* " starts an item; a line of plain text runs on in the current
  // block. So "running on" joins the first item, and the \panel line joins the second, its
  // backslash making the keyword plain text. After the next blank line, "\* not an item" opens a
  // paragraph for the same reason.
  ASSERT_EQ(p.blocks.size(), 4u);
  EXPECT_EQ(p.blocks[0].kind, (ULONG)HLB_PARAGRAPH);
  EXPECT_EQ(BlockText(p.blocks[0]), "First line of a paragraph, see {30:}.");
  EXPECT_EQ(p.blocks[1].kind, (ULONG)HLB_ITEM);
  EXPECT_EQ(BlockText(p.blocks[1]), "one item {30:with a link} running on");
  EXPECT_EQ(p.blocks[2].kind, (ULONG)HLB_ITEM);
  EXPECT_EQ(BlockText(p.blocks[2]), "second item panel is a word here");
  EXPECT_EQ(p.blocks[3].kind, (ULONG)HLB_PARAGRAPH);
  EXPECT_EQ(BlockText(p.blocks[3]), "* not an item");
  EXPECT_EQ(BlockText(lib.panels[1].blocks[0]), "{20:Back} at the start.");

  // The terms of all panels are gathered into one sorted list, so banana from panel 30 lands
  // between the two from panel 20.
  ASSERT_EQ(lib.index.size(), 3u);
  EXPECT_EQ(lib.index[0].term, "Apple");
  EXPECT_EQ(lib.index[1].term, "banana");
  EXPECT_EQ(lib.index[1].idPanel, 30);
  EXPECT_EQ(lib.index[2].term, "zebra");
}

TEST(HelpLib, MalformedLibrariesAreRefusedWithTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // expected start of the message
  };
  const std::string H = "talverin-help 1\n";
  // Ids are plain decimals from 1 up without sign or leading zero, and 65534 is taken by the Help
  // Manager's index. A missing link target can be known only after the last panel, yet the message
  // must name the line of the link: header, panel, blank line, link gives 4. Of the UTF-8 cases,
  // C3 lacks its second byte, C0 AF is a slash in two bytes, ED A0 80 is the surrogate U+D800 and
  // E2 82 lacks its third byte.
  const Case cases[] = {
      {"empty file", "", "line 1: not a help library"},
      {"wrong header", "talverin-help 2\npanel 1 A\n", "line 1: not a help library"},
      {"no panel", H + "# nothing\n", "line 2: the library holds no panel"},
      {"text before a panel", H + "hello\n", "line 2: text before the first panel"},
      {"index before a panel", H + "index a\n", "line 2: text before the first panel"},
      {"id zero", H + "panel 0 A\n", "line 2: a panel without a valid id"},
      {"id of the Help Manager", H + "panel 65534 A\n", "line 2: a panel without a valid id"},
      {"id too large", H + "panel 99999 A\n", "line 2: a panel without a valid id"},
      {"leading zero", H + "panel 07 A\n", "line 2: a panel without a valid id"},
      {"signed id", H + "panel -1 A\n", "line 2: a panel without a valid id"},
      {"id not a number", H + "panel x A\n", "line 2: a panel without a valid id"},
      {"no title", H + "panel 5\n", "line 2: a panel without a title"},
      {"long title", H + "panel 5 " + std::string(201, 'a') + "\n", "line 2: the panel title"},
      {"duplicate id", H + "panel 5 A\npanel 5 B\n", "line 3: a second panel"},
      {"unclosed link", H + "panel 5 A\nsee [[5\n", "line 3: a link \"[[\" is not closed"},
      {"link without id", H + "panel 5 A\nsee [[|x]]\n", "line 3: a link names no valid"},
      {"empty link text", H + "panel 5 A\nsee [[5|]]\n", "line 3: a link has an empty text"},
      {"link to a missing panel", H + "panel 5 A\n\nsee [[6]]\n", "line 4: a link to panel 6"},
      {"empty index term", H + "panel 5 A\nindex\n", "line 3: an empty index term"},
      {"control character", H + "panel 5 A\nbell\a\n", "line 3: a control character"},
      {"NUL byte", H + "panel 5 A\nab" + std::string(1, '\0') + "c\n", "line 3: a control"},
      {"bad UTF-8", H + "panel 5 A\n\xC3(\n", "line 3: text that is not UTF-8"},
      {"overlong UTF-8", H + "panel 5 A\n\xC0\xAF\n", "line 3: text that is not UTF-8"},
      {"surrogate", H + "panel 5 A\n\xED\xA0\x80\n", "line 3: text that is not UTF-8"},
      {"cut UTF-8 at the end", H + "panel 5 A\n\xE2\x82", "line 3: text that is not UTF-8"},
      {"long line", H + "panel 5 A\n" + std::string(5000, 'x') + "\n", "line 3: the line is too"},
      {"second title", H + "title A\ntitle B\npanel 5 A\n", "line 3: a second library title"},
  };
  for (const Case& c : cases) {
    HELPLIBRARY lib;
    // A failed parse must empty the library it was given, not leave the former contents in it.
    lib.title = "left over";
    std::string error;
    EXPECT_FALSE(Parse(c.text, &lib, &error)) << c.name;
    // rfind from position 0 finds the text only at the very start, so this compares a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    EXPECT_TRUE(lib.panels.empty() && lib.title.empty()) << c.name;
  }
}

TEST(HelpLib, BoundOnTheSize) {
  // Lines of 70 characters keep the line length check out of the way, and the loop stops at the
  // first size over the limit, at most 71 bytes beyond it.
  std::string text = "talverin-help 1\npanel 1 A\n";
  while (text.size() <= HELPLIB_MAX_BYTES) text += std::string(70, 'x') + "\n";
  HELPLIBRARY lib;
  std::string error;
  EXPECT_FALSE(Parse(text, &lib, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(HelpLib, LoadReadsOnlyRegularFiles) {
  tvtest::Sandbox dir;
  HELPLIBRARY lib;
  std::string error;
  WriteAll(dir.file("ok.hlp"), "talverin-help 1\npanel 7 Seven\ntext\n");
  EXPECT_TRUE(HelpLibLoad(dir.file("ok.hlp").c_str(), &lib, &error)) << error;
  EXPECT_NE(HelpLibFindPanel(&lib, 7), nullptr);

  WriteAll(dir.file("bad.hlp"), "talverin-help 1\nno panel\n");
  // The message gives the file and the line. lib still holds panel 7 from the load before, so the
  // empty list below shows that a failed load clears it too.
  EXPECT_FALSE(HelpLibLoad(dir.file("bad.hlp").c_str(), &lib, &error));
  EXPECT_NE(error.find("bad.hlp: line 2"), std::string::npos) << error;
  EXPECT_TRUE(lib.panels.empty());

  EXPECT_FALSE(HelpLibLoad(dir.file("missing.hlp").c_str(), &lib, &error));
  EXPECT_FALSE(HelpLibLoad(dir.path().c_str(), &lib, &error));
  // A FIFO must neither hang the reader nor be taken for a library.
  ASSERT_EQ(mkfifo(dir.file("fifo.hlp").c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer by default, and none ever comes here. The
  // message asked for below shows that it was turned down for its type, not for its contents.
  EXPECT_FALSE(HelpLibLoad(dir.file("fifo.hlp").c_str(), &lib, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(HelpLib, SearchFollowsHelpThenTheProgramFolders) {
  tvtest::Sandbox a, b, c, d;
  WriteAll(b.file("talverin.hlp"), "b");
  WriteAll(c.file("TALVERIN.HLP"), "c");
  WriteAll(d.file("talverin.hlp"), "d");
  fs::create_directory(a.file("talverin.hlp"));  // a folder of that name is no library
  std::string found;

  // The search has to pass over the blank entry and the folder in a, then stop at b although c and
  // d hold a match too.
  std::string help = " ;" + a.path() + ";" + b.path() + ";" + c.path();
  ASSERT_TRUE(HelpLibSearch("talverin.hlp", help.c_str(), {d.path()}, &found));
  EXPECT_EQ(found, b.file("talverin.hlp"));

  // Names differ only in case, as on OS/2.
  help = c.path() + ";" + b.path();
  // With c in front its file wins, so the order of HELP decides, not the exactness of the match;
  // the path found keeps the name as it is on disk.
  ASSERT_TRUE(HelpLibSearch("talverin.hlp", help.c_str(), {d.path()}, &found));
  EXPECT_EQ(found, c.file("TALVERIN.HLP"));

  // HELP unset or of no use: the program's folders.
  ASSERT_TRUE(HelpLibSearch("talverin.hlp", nullptr, {a.path(), d.path()}, &found));
  EXPECT_EQ(found, d.file("talverin.hlp"));

  // Both places offer only the folder of that name, so nothing is found.
  EXPECT_FALSE(HelpLibSearch("talverin.hlp", a.path().c_str(), {a.path()}, &found));
  EXPECT_FALSE(HelpLibSearch("other.hlp", help.c_str(), {d.path()}, &found));

  // A name with a folder is taken as it is.
  std::string full = d.file("talverin.hlp");
  // HELP leads to another talverin.hlp here and no program folder is given, so only the name
  // itself can lead to d.
  ASSERT_TRUE(HelpLibSearch(full.c_str(), b.path().c_str(), {}, &found));
  EXPECT_EQ(found, full);
}

TEST(HelpLib, DefaultFoldersAreTheProgramsOwnThenTheDataFolder) {
  std::vector<std::string> dirs = HelpLibDefaultDirs();
  ASSERT_EQ(dirs.size(), 2u);
  // For a program at /x/bin/prog these are /x/bin and /x/share/talverin. canonical follows the
  // link in /proc to the real file of the running test.
  EXPECT_EQ(fs::path(dirs[0]), fs::canonical("/proc/self/exe").parent_path());
  // Found from the program's folder, not fixed at build time.
  EXPECT_EQ(fs::path(dirs[1]),
            fs::canonical("/proc/self/exe").parent_path().parent_path() / "share/talverin");
}

TEST(HelpTables, RequestsResolveAsTabled) {
  RegisterProgramResources();
  struct Case {
    ULONG idWindow, idItem, idPanel;
  };
  // Item 0, and an item without an entry, get the window's extended help panel. Items are looked
  // up only in their own window's subtable: 201 leads to 4121 in window 200 but to 4130 in window
  // 400. A window without an entry gives 0. Items 20 and 21 of window 10 lead to 4150 and 4170,
  // the extended help panels of dialogs 500 and 700.
  const Case cases[] = {
      // main window: the help menu's items, and extended help for the rest
      {10, 0, 4110},
      {10, 16, 4111},
      {10, 18, 4112},
      {10, 15, 4113},
      {10, 17, 4114},
      {10, 19, 4115},
      {10, 11, 4110},
      {10, 14, 4110},
      {10, FID_CLIENT, 4110},
      {10, 20, 4150},
      {10, 21, 4170},
      // associations dialog
      {200, 0, 4120},
      {200, 201, 4121},
      {200, 208, 4122},
      {200, 204, 4123},
      {200, 206, 4124},
      {200, 205, 4125},
      {200, 207, 4126},
      {200, 202, 4127},
      {200, 0xFFFF, 4120},
      {200, 1, 4120},
      {200, 203, 4120},
      // add association dialog
      {400, 0, 4130},
      {400, 403, 4131},
      {400, 402, 4132},
      {400, 404, 4133},
      {400, 405, 4134},
      {400, 408, 4130},
      {400, 201, 4130},
      // add type or filter dialog: its one item has the dialog's own panel
      {300, 0, 4140},
      {300, 301, 4140},
      {300, 303, 4140},
      {300, 2, 4140},
      // the check and restore dialogs and the two they open
      {500, 0, 4150},
      {500, 502, 4151},
      {500, 504, 4152},
      {500, 505, 4153},
      {500, 506, 4154},
      {500, 2, 4150},
      {600, 602, 4161},
      {600, 1, 4160},
      {700, 701, 4171},
      {700, 702, 4171},
      {700, 704, 4172},
      {700, 706, 4173},
      {700, 707, 4174},
      {700, 2, 4170},
      {800, 802, 4181},
      {800, 2, 4180},
      // windows without an entry
      {100, 0, 0},
      {100, 1, 0},
      {0, 0, 0},
      {201, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpResolvePanel(NULLHANDLE, IDH_TABLE, c.idWindow, c.idItem), c.idPanel)
        << "window " << c.idWindow << " item " << c.idItem;
  // The table of another module, or another id, does not answer.
  EXPECT_EQ(HelpResolvePanel(77, IDH_TABLE, 10, 0), 0);
  EXPECT_EQ(HelpResolvePanel(NULLHANDLE, 41, 10, 0), 0);
}

TEST(HelpTables, OrderAsTabled) {
  // The order is part of the resource: table 40 lists 10, 200, 400, 300,
  // then the dialogs added since, in the order of their ids.
  RegisterProgramResources();
  const RESHELPTABLE* table = ResFindHelpTable(NULLHANDLE, IDH_TABLE);
  ASSERT_NE(table, nullptr);
  // Asserted, not expected, because the loop below would read past the entries of a shorter table.
  ASSERT_EQ(table->cEntries, 8u);
  // Each row holds the window, its subtable and its extended help panel. The subtables are
  // numbered in table order, not by window id: 400 comes third and has 43.
  const USHORT expect[8][3] = {{10, 41, 4110},  {200, 42, 4120}, {400, 43, 4130}, {300, 44, 4140},
                               {500, 45, 4150}, {600, 46, 4160}, {700, 47, 4170}, {800, 48, 4180}};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(table->entries[i].idWindow, expect[i][0]);
    EXPECT_EQ(table->entries[i].idSubtable, expect[i][1]);
    EXPECT_EQ(table->entries[i].idExtPanel, expect[i][2]);
  }
  const RESHELPSUBTABLE* sub41 = ResFindHelpSubtable(NULLHANDLE, 41);
  ASSERT_NE(sub41, nullptr);
  // These run by rising panel number, not by item id: 16 leads to 4111, 18 to 4112, 15 to 4113.
  // The same holds for subtables 42 and 43.
  const USHORT ids41[] = {16, 18, 15, 17, 19, 20, 21};
  ASSERT_EQ(sub41->cItems, 7u);
  for (int i = 0; i < 7; i++) EXPECT_EQ(sub41->items[i].id, ids41[i]);
  const RESHELPSUBTABLE* sub42 = ResFindHelpSubtable(NULLHANDLE, 42);
  ASSERT_NE(sub42, nullptr);
  const USHORT ids42[] = {201, 208, 204, 206, 205, 207, 202};
  ASSERT_EQ(sub42->cItems, 7u);
  for (int i = 0; i < 7; i++) EXPECT_EQ(sub42->items[i].id, ids42[i]);
  const RESHELPSUBTABLE* sub43 = ResFindHelpSubtable(NULLHANDLE, 43);
  ASSERT_NE(sub43, nullptr);
  const USHORT ids43[] = {403, 402, 404, 405};
  ASSERT_EQ(sub43->cItems, 4u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(sub43->items[i].id, ids43[i]);
  const RESHELPSUBTABLE* sub44 = ResFindHelpSubtable(NULLHANDLE, 44);
  ASSERT_NE(sub44, nullptr);
  ASSERT_EQ(sub44->cItems, 1u);
  EXPECT_EQ(sub44->items[0].id, 301);
}
