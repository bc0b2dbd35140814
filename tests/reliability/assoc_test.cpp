// Talverin's own table through hostile profiles (thousands of types, 64 KB
// values, names with control characters and bytes above 127, lying
// records, looping handle chains): loaded, every object named, saved,
// without a crash or a hang and without losing a byte of anything it did
// not change. And the table saved over and over while the companion tool
// writes other keys of the same profile.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "editor/assocdlg.h"
#include "editor/assoctable.h"
#include "msg/globals.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prftest.h"
#include "platform/script/scriptdriver.h"
#include "platform/win/driver.h"
#include "res/resources.h"
#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"
#include "wpdata/names.h"

using rel::Bytes;
using namespace std::string_literals;

namespace {

constexpr const char* kTypes = "PMWP_ASSOC_TYPE";

AssocTable* LoadTypes() {
  ULONG outcome;
  return LoadAssocTable(kTypes, &outcome);
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char(v >> 8));
}
void Put32(Bytes& b, unsigned long v) {
  for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}

// An abstract object record as the shell lays it out (length, class name,
// 16 bytes, then one class block with the title item), with lengths that
// may lie.
Bytes AbstractRecord(const std::string& title, long lengthDelta = 0, long blockDelta = 0,
                     long itemDelta = 0) {
  Bytes items;
  Put16(items, 1);
  Put16(items, 1);
  Put16(items, unsigned(title.size() + 1 + itemDelta));
  items += title;
  items.push_back('\0');
  Bytes body = "WPProgram"s + '\0' + Bytes(16, '\0');
  Put16(body, 0);
  Put16(body, unsigned(items.size() + blockDelta));
  body += "WPAbstract"s + '\0' + items;
  Bytes rec;
  Put32(rec, (unsigned long)(4 + body.size() + lengthDelta));
  return rec + body;
}

struct Node {
  unsigned id, parent;
  std::string name;
  long nameDelta;  // added to the name length field
};
// A handles block: header, a DRIV record, the NODE records, then tail.
Bytes HandlesBlock(const std::vector<Node>& nodes, const Bytes& tail = "") {
  Bytes b;
  Put32(b, 0);
  b += "DRIV" + Bytes(16, '\0') + "C:" + '\0';
  for (const Node& n : nodes) {
    b += "NODE";
    Put16(b, 0);
    Put16(b, n.id);
    Put16(b, n.parent);
    b.append(20, '\0');
    Put16(b, unsigned(n.name.size() + n.nameDelta));
    b += n.name + '\0';
  }
  return b + tail;
}

Bytes Value(const std::vector<long>& handles) {
  Bytes v;
  for (long h : handles) v += std::to_string(h) + '\0';
  return v.empty() ? Bytes(1, '\0') : v;
}

std::vector<HOBJECT> Handles(const Bytes& v) {
  ULONG n = ParseAssocValue(reinterpret_cast<const BYTE*>(v.data()), ULONG(v.size()), nullptr);
  std::vector<HOBJECT> h(n);
  ParseAssocValue(reinterpret_cast<const BYTE*>(v.data()), ULONG(v.size()), h.data());
  return h;
}

struct Hostile {
  const char* name;
  std::vector<rel::GenKey> types;  // the keys of PMWP_ASSOC_TYPE, in file order
  bool saves;                      // SaveAssocTable succeeds
  bool writable;                   // the store may write the profile back
};

// Test names in the output instead of the record's bytes.
void PrintTo(const Hostile& c, std::ostream* os) {
  *os << c.name;
}

// A repeated pattern cut to n bytes.
Bytes Fill(const Bytes& unit, size_t n) {
  Bytes v;
  while (v.size() < n) v += unit;
  v.resize(n);
  return v;
}

std::vector<Hostile> HostileCases() {
  std::vector<Hostile> cases;
  {
    Hostile c{"thousands of types", {}, true, true};
    for (int i = 0; i < 5000; ++i)
      c.types.push_back({"Type " + std::to_string(i), Value({0x30000 + i % 7, 0x10000 + i % 5})});
    cases.push_back(c);
  }
  {
    Bytes random(65535, '\0');
    unsigned x = 12345;
    for (char& ch : random) ch = char((x = x * 1103515245u + 12345u) >> 24);
    cases.push_back({"64 KB values",
                     {{"blank and plus before every handle", Fill(" +196609\0"s, 65535)},
                      {"one huge number", Bytes(65535, '9')},
                      {"random bytes", random},
                      {"all NUL", Bytes(65535, '\0')},
                      {"handles to the end", Fill("65537\0"s, 65532) + "65\0"s}},
                     true,
                     true});
    // The last text without its NUL counts as a handle, so writing the list
    // back takes one byte more than the store can hold in a value: the save
    // fails there, and the key keeps its bytes.
    cases.push_back({"a full 64 KB value whose last text has no NUL",
                     {{"written first", Value({0x30002})}, {"full", Fill("65537\0"s, 65535)}},
                     false,
                     true});
  }
  cases.push_back({"names with control characters and bytes above 127",
                   {{"\x01\x02\x03", Value({0x30002})},
                    {"\x1b[2J\x1b[31mred", Value({0x30002, 0x10001})},
                    {"tab\there, line\nfeed", Value({0x10001})},
                    {"\x7f\x80\xfe\xff", Value({0x30003})},
                    {"%s%n%s%n%x", Value({0x30004})},
                    {std::string(300, 'L'), Value({0x30002})},
                    {"\xc3\xa9\xe2\x82\xac" + std::string(60, '\xa0'), Value({0x10002})}},
                   true,
                   true});
  // An empty name cannot stand in the key list (it would end it): every
  // other key is in the table, and the empty one stays in the file untouched.
  cases.push_back(
      {"an empty key name in the middle",
       {{"before", Value({0x30002})}, {"", Value({0x30003})}, {"after", Value({0x30004})}},
       true,
       true});
  // The store cannot write such a file back exactly: the save must fail
  // and leave it alone.
  cases.push_back({"the same key twice",
                   {{"twice", Value({0x30002})}, {"twice", Value({0x30003})}},
                   false,
                   false});
  return cases;
}

// The rest of both profiles: abstract records and handles blocks whose
// lengths lie, parent chains that loop, records of unknown kinds.
std::vector<rel::GenApp> UserApps(const Hostile& c) {
  return {{kTypes, c.types},
          {"PM_Abstract:Objects",
           {{"1", AbstractRecord("A fine title")},
            {"2", AbstractRecord("Record longer than its value", 5000)},
            {"3", AbstractRecord("Record shorter than its header", -40)},
            {"4", AbstractRecord("Block past the end", 0, 300)},
            {"5", AbstractRecord("Item past the end", 0, 0, 200)},
            {"6", "\x02\0"s}}},
          {"Other", {{"kept", "\x00\x01\x02\xff"s}}}};
}

std::vector<rel::GenApp> SystemApps() {
  Bytes block = HandlesBlock({{1, 0, "C:", 0},
                              {2, 1, "TOOLS", 0},
                              {3, 4, "LOOP A", 0},  // 3 -> 4 -> 3
                              {4, 3, "LOOP B", 0},
                              {5, 5, "SELF", 0},  // its own parent
                              {6, 1, "NAME PAST END", 4000}},
                             "XXXX unknown record, then more nodes"s + '\0');
  return {{"PM_Workplace:ActiveHandles", {{"HandlesAppName", "PM_Workplace:Handles0"s + '\0'}}},
          {"PM_Workplace:Handles0", {{"BLOCK1", block}}}};
}

// Parses a profile file; fails the test when it does not.
IniFile Parse(const std::string& path) {
  Bytes bytes;
  IniFile f;
  IniParseReport rep;
  EXPECT_TRUE(rel::ReadFile(path, &bytes));
  EXPECT_TRUE(IniParse(bytes, &f, &rep)) << rep.error;
  return f;
}

// The types a table of the case holds: every key with a name.
size_t NamedTypes(const Hostile& c) {
  size_t n = 0;
  for (const rel::GenKey& k : c.types) n += !k.name.empty();
  return n;
}

class HostileProfiles : public ::testing::TestWithParam<Hostile> {
 protected:
  void SetUp() override {
    user_ = dir_.file("OS2.INI");
    system_ = dir_.file("OS2SYS.INI");
    setenv("USER_INI", user_.c_str(), 1);
    setenv("SYSTEM_INI", system_.c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    PrfTestReset();
    FreeHandlesBlock();
  }
  void TearDown() override {
    FreeHandlesBlock();
    PrfTestReset();
  }
  tvtest::Sandbox dir_;
  std::string user_, system_;
};

TEST_P(HostileProfiles, LoadListAndSaveLoseNothing) {
  const Hostile& c = GetParam();
  const std::vector<rel::GenApp> apps = UserApps(c);
  ASSERT_TRUE(rel::WriteFile(user_, rel::BuildIni(apps)));
  ASSERT_TRUE(rel::WriteFile(system_, rel::BuildIni(SystemApps())));
  Bytes userBefore, systemBefore;
  ASSERT_TRUE(rel::ReadFile(user_, &userBefore));
  ASSERT_TRUE(rel::ReadFile(system_, &systemBefore));

  AssocTable* table = LoadTypes();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, NamedTypes(c)) << "a type is missing from the table";

  // List every object of every entry, as the dialog does.
  char name[200];
  for (ULONG i = 0; i < table->count; ++i) {
    FreeHandlesBlock();
    AssocEntry* e = &table->entries[i];
    for (ULONG j = 0; j < e->count; ++j) {
      std::memset(name, 0x55, sizeof name);
      if (GetObjectName(e->handles[j], name, sizeof name)) {
        EXPECT_NE(std::memchr(name, '\0', sizeof name), nullptr) << "name without its NUL";
      }
    }
  }

  // Mark entries changed with the list as it was (default swapped there
  // and back, or a handle appended and removed again): every one of a
  // small table, every 250th of a large one, so the save writes them.
  const ULONG step = table->count > 100 ? 250 : 1;
  std::map<std::string, std::vector<HOBJECT>> saved;  // key -> handles written
  for (ULONG i = 0; i < table->count; i += step) {
    AssocEntry* e = &table->entries[i];
    if (e->count >= 2) {
      MakeDefaultHandle(table, e, 1);
      MakeDefaultHandle(table, e, 1);
    } else {
      ASSERT_LT(e->count, e->capacity);
      e->handles[e->count++] = 0x30001;
      e->changed = table->changed = 1;
      RemoveAssocHandle(table, e, e->count - 1);
    }
    saved[AssocEntryKey(e)] = std::vector<HOBJECT>(e->handles, e->handles + e->count);
  }
  ULONG ok = SaveAssocTable(table);
  FreeAssocTable(table);
  EXPECT_EQ(ok == ASSOC_OK, c.saves);

  Bytes systemAfter;
  ASSERT_TRUE(rel::ReadFile(system_, &systemAfter));
  EXPECT_TRUE(systemAfter == systemBefore) << "the system profile changed";
  if (!c.writable) {
    Bytes userAfter;
    ASSERT_TRUE(rel::ReadFile(user_, &userAfter));
    EXPECT_TRUE(userAfter == userBefore) << "a profile the store cannot write back was written";
    return;
  }

  // Every key is still there, in its place; the saved ones hold the same
  // handles, everything else the same bytes.
  IniFile after = Parse(user_);
  ASSERT_EQ(after.apps.size(), apps.size());
  for (size_t a = 0; a < apps.size(); ++a) {
    const IniApp& got = after.apps[a];
    ASSERT_EQ(IniText(after, got.name), apps[a].name);
    ASSERT_EQ(got.keys.size(), apps[a].keys.size()) << apps[a].name << ": keys added or lost";
    for (size_t k = 0; k < got.keys.size(); ++k) {
      const rel::GenKey& want = apps[a].keys[k];
      ASSERT_EQ(IniText(after, got.keys[k].name), want.name);
      Bytes value(IniText(after, got.keys[k].value));
      auto s = saved.find(want.name);
      if (a == 0 && s != saved.end()) {
        EXPECT_EQ(Handles(value), s->second) << "key " << k << " lost its handles";
        EXPECT_EQ(Handles(value), Handles(want.value)) << "key " << k << " changed its handles";
      } else {
        EXPECT_TRUE(value == want.value) << apps[a].name << " key " << k << " changed";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileProfiles, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                           std::string n;
                           for (const char* c = p.param.name; *c; ++c)
                             n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });

// The same hostile profiles through the associations dialog, driven by a
// script as a user would: every type shown (a sample of a large table),
// one plain type changed and changed back, OK, save. Only that type may
// differ afterwards, and it must hold the same handles.
//
// The case with the plain type added, first in file order so that it is
// always in the table.
Hostile WithPlainType(Hostile c) {
  c.types.insert(c.types.begin(), {"zz plain", Value({0x30002, 0x10001, 0x30003})});
  return c;
}

// The script's lines inside the associations dialog.
std::string DialogScript(const Hostile& c) {
  const size_t listed = NamedTypes(c);
  std::string script;
  const size_t step = listed > 100 ? 500 : 1;
  for (size_t i = 0; i < listed; i += step) script += "select 201 #" + std::to_string(i) + "\n";
  script += "select 201 #" + std::to_string(listed - 1) + "\n";
  script +=
      "select 201 \"zz plain\"\n"
      "expect items 202 \"C:\\\\TOOLS\" \"A fine title\" \"Unknown object 30003 (see help)\"\n"
      "select 202 #1\nclick 207\nselect 202 #1\nclick 207\n"
      "click 1\n";  // after a change, OK saves without asking
  // Only the plain type is written, so the save fails only where the store
  // refuses the whole profile; the user then answers its error box, is
  // back in the dialog with the edits, and gives up.
  if (!c.writable) {
    script +=
        "answer OK\nexpect title \"Association types\"\nclick 2\n"
        "expect msgbox \"\" \"Data has changed, Save changes ?\"\nanswer NO\n";
  }
  return script;
}

// After the run: a profile the store cannot write is as it was; otherwise
// every application and key is in its place with the same bytes, but the
// plain type (the same handles) and the window positions (added last).
void ExpectOnlyThePlainTypeSaved(const Hostile& c, const std::vector<rel::GenApp>& apps,
                                 const std::string& user, const Bytes& userBefore) {
  if (!c.writable) {
    Bytes userAfter;
    ASSERT_TRUE(rel::ReadFile(user, &userAfter));
    EXPECT_TRUE(userAfter == userBefore) << "a profile the store cannot write back was written";
    return;
  }
  IniFile after = Parse(user);
  ASSERT_GE(after.apps.size(), apps.size());
  for (size_t a = after.apps.size(); a-- > apps.size();)
    EXPECT_EQ(IniText(after, after.apps[a].name), "TALVERIN");
  for (size_t a = 0; a < apps.size(); ++a) {
    const IniApp& got = after.apps[a];
    ASSERT_EQ(IniText(after, got.name), apps[a].name);
    ASSERT_EQ(got.keys.size(), apps[a].keys.size()) << apps[a].name << ": keys added or lost";
    for (size_t k = 0; k < got.keys.size(); ++k) {
      Bytes value(IniText(after, got.keys[k].value));
      if (a == 0 && k == 0) {
        EXPECT_EQ(Handles(value), Handles(apps[0].keys[0].value));
      } else {
        EXPECT_TRUE(value == apps[a].keys[k].value) << apps[a].name << " key " << k << " changed";
      }
    }
  }
}

class HostileDialog : public HostileProfiles {
 protected:
  void TearDown() override {
    if (hmq) WinDestroyMsgQueue(hmq);
    if (hab) WinTerminate(hab);
    WinSetDriver(nullptr);
    hab = NULLHANDLE;
    hmq = NULLHANDLE;
    HostileProfiles::TearDown();
  }
  ScriptDriver drv;  // outlives WinTerminate in TearDown
};

TEST_P(HostileDialog, ShowEveryTypeChangeOneAndSave) {
  const Hostile c = WithPlainType(GetParam());
  const std::vector<rel::GenApp> apps = UserApps(c);
  ASSERT_TRUE(rel::WriteFile(user_, rel::BuildIni(apps)));
  ASSERT_TRUE(rel::WriteFile(system_, rel::BuildIni(SystemApps())));
  Bytes userBefore;
  ASSERT_TRUE(rel::ReadFile(user_, &userBefore));

  std::string error;
  ASSERT_TRUE(drv.Parse(DialogScript(c), &error)) << error;
  RegisterProgramResources();
  WinSetDriver(&drv);
  hab = WinInitialize(0);
  ASSERT_NE(hab, NULLHANDLE);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, NULLHANDLE);
  EXPECT_EQ(EditAssociations(HWND_DESKTOP, kTypes), 1u);
  EXPECT_TRUE(drv.Finish()) << drv.FailureText();
  if (!c.writable) {
    ASSERT_FALSE(drv.MessageBoxes().empty());
    EXPECT_EQ(drv.MessageBoxes().front().text.rfind("Error on PrfWriteProfileData", 0), 0u);
  }
  ExpectOnlyThePlainTypeSaved(c, apps, user_, userBefore);
}

// And through the whole program in a process of its own (talverin-script:
// start-up, the main window's menu, the dialog, quitting), so that a crash
// or a hang anywhere on the way shows.
class HostileProgram : public HostileProfiles {};

TEST_P(HostileProgram, FromTheMenuToTheBytes) {
  const Hostile c = WithPlainType(GetParam());
  const std::vector<rel::GenApp> apps = UserApps(c);
  ASSERT_TRUE(rel::WriteFile(user_, rel::BuildIni(apps)));
  ASSERT_TRUE(rel::WriteFile(system_, rel::BuildIni(SystemApps())));
  Bytes userBefore;
  ASSERT_TRUE(rel::ReadFile(user_, &userBefore));
  const std::string script = dir_.file("story.script");
  ASSERT_TRUE(rel::WriteFile(script, "menu 13\nexpect title \"Association types\"\n" +
                                         DialogScript(c) + "expect title \"Talverin\"\nclose\n"));
  int code = rel::Run({std::string(TALVERIN_BINARY_DIR) + "/app/talverin-script", script}, "",
                      nullptr, 300000);
  ASSERT_NE(code, -1) << "the program hung";
  EXPECT_EQ(code, 0) << (code > 128 ? "the program crashed" : "the script failed");
  ExpectOnlyThePlainTypeSaved(c, apps, user_, userBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileDialog, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                           std::string n;
                           for (const char* c = p.param.name; *c; ++c)
                             n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });
#ifdef TALVERIN_HAVE_SCRIPT_TOOL
INSTANTIATE_TEST_SUITE_P(Cases, HostileProgram, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                           std::string n;
                           for (const char* c = p.param.name; *c; ++c)
                             n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileProgram);
#endif

// Records the message boxes the save shows; nobody is there to answer.
class BoxRecorder : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override { return false; }
  ULONG MessageBox(HWND, PCSZ text, PCSZ caption, ULONG, ULONG) override {
    boxes.push_back({caption ? caption : "", text ? text : ""});
    return MBID_OK;
  }
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
};

// A table save that the store refuses: the user is told "Error on
// PrfWriteProfileData" with the error information, the entries before the
// failing one land (together, as one replacement), and the rest of the file
// is as it was.
struct SaveFault {
  const char* name;
  bool firstLands;  // the entry written before the failure is in the file
  // Sets the fault up; steps is the number of low-level steps one write takes.
  void (*arm)(const std::string& path, ULONG steps);
  void (*disarm)(const std::string& path);
  const char* detail;  // a word the error information must hold, or null
};

const SaveFault kSaveFaults[] = {
    {"read-only file", false, [](const std::string& p, ULONG) { chmod(p.c_str(), 0444); },
     [](const std::string& p) { chmod(p.c_str(), 0644); }, "read-only"},
    {"first write fails", false, [](const std::string&, ULONG) { PrfTestFailWriteCall(1); },
     [](const std::string&) { PrfTestFailWriteCall(0); }, nullptr},
    {"second write fails", true, [](const std::string&, ULONG) { PrfTestFailWriteCall(2); },
     [](const std::string&) { PrfTestFailWriteCall(0); }, nullptr},
    // The save's one replacement takes the steps of one write; its rename is
    // the step before the folder is flushed, the last one.
    {"rename of the save fails", false,
     [](const std::string&, ULONG steps) { PrfTestFailStep(steps - 1); },
     [](const std::string&) { PrfTestFailStep(0); }, "rename"},
};

void PrintTo(const SaveFault& f, std::ostream* os) {
  *os << f.name;
}

class TableSaveFaults : public ::testing::TestWithParam<SaveFault> {
 protected:
  ULONG steps_ = 0;  // low-level steps of one write
  void SetUp() override {
    user_ = dir_.file("OS2.INI");
    setenv("USER_INI", user_.c_str(), 1);
    setenv("SYSTEM_INI", dir_.file("OS2SYS.INI").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    PrfTestReset();
    WinSetDriver(&boxes_);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
  }
  void TearDown() override {
    if (hmq_) WinDestroyMsgQueue(hmq_);
    if (hab_) WinTerminate(hab_);
    WinSetDriver(nullptr);
    PrfTestReset();
  }
  tvtest::Sandbox dir_;
  std::string user_;
  BoxRecorder boxes_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_P(TableSaveFaults, SaveReportsTheErrorAndLosesNothing) {
  const SaveFault& f = GetParam();
  ASSERT_NE(hab_, (HAB)0);
  std::vector<rel::GenApp> apps = rel::MakeApps(3, 10, 200, 9);
  apps.insert(
      apps.begin(),
      {kTypes, {{"T0", Value({0x30001})}, {"T1", Value({0x30002})}, {"T2", Value({0x30003})}}});
  ASSERT_TRUE(rel::WriteFile(user_, rel::BuildIni(apps)));

  // Change T0 and T2: the save writes T0 first, then T2.
  AssocTable* t = LoadTypes();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 3u);
  for (ULONG i : {0u, 2u}) {
    AssocEntry* e = &t->entries[i];
    e->handles[e->count++] = 0x10007;
    e->changed = t->changed = 1;
  }

  // What the file is after the first write alone.
  Bytes before, afterFirst;
  ASSERT_TRUE(rel::ReadFile(user_, &before));
  {
    tvtest::Sandbox scratch;
    const std::string copy = scratch.file("copy.INI");
    ASSERT_TRUE(rel::WriteFile(copy, before));
    HINI h = PrfOpenProfile(hab_, copy.c_str());
    Bytes v = Value({0x30001, 0x10007});
    PrfTestFailStep(0);
    ASSERT_TRUE(PrfWriteProfileData(h, kTypes, "T0", v.data(), ULONG(v.size())));
    steps_ = PrfTestStepCount();
    PrfCloseProfile(h);
    ASSERT_TRUE(rel::ReadFile(copy, &afterFirst));
  }

  ASSERT_GE(steps_, 4u);
  f.arm(user_, steps_);
  PlatClearLastError();
  ULONG ok = SaveAssocTable(t);
  f.disarm(user_);
  FreeAssocTable(t);

  EXPECT_NE(ok, ASSOC_OK) << "the save was reported as done";
  // The table leaves the wording to the dialog, and the store's error
  // information for it.
  EXPECT_TRUE(boxes_.boxes.empty());
  PlatLastError e = PlatQueryLastError();
  EXPECT_EQ(ERRORIDSEV(e.id), SEVERITY_ERROR);
  EXPECT_NE(std::string(e.detail1).find("Prf"), std::string::npos) << e.detail1;
  if (f.detail) {
    EXPECT_NE(std::string(e.detail2).find(f.detail), std::string::npos)
        << "another failure than meant: " << e.detail2;
  }

  Bytes now;
  ASSERT_TRUE(rel::ReadFile(user_, &now));
  const Bytes& expected = f.firstLands ? afterFirst : before;
  EXPECT_TRUE(now == expected) << (f.firstLands ? "the first write is not in the file"
                                                : "the file changed");
}

INSTANTIATE_TEST_SUITE_P(Faults, TableSaveFaults, ::testing::ValuesIn(kSaveFaults),
                         [](const ::testing::TestParamInfo<SaveFault>& p) {
                           std::string n;
                           for (const char* c = p.param.name; *c; ++c)
                             n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });

// Another program changes the profile while the dialog is open (after the
// table was loaded, before OK): the save writes only what the user changed
// and keeps the other program's changes, even to other types.
TEST(TableSaveAfterOutsideChange, KeepsTheOtherProgramsChanges) {
  tvtest::Sandbox dir;
  const std::string user = dir.file("OS2.INI");
  setenv("USER_INI", user.c_str(), 1);
  setenv("SYSTEM_INI", dir.file("OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
  PrfTestReset();
  ASSERT_TRUE(rel::WriteFile(
      user, rel::BuildIni({{kTypes, {{"T0", Value({0x30001})}, {"T1", Value({0x30002})}}},
                           {"Other", {{"k", "old"}}}})));
  AssocTable* t = LoadTypes();
  ASSERT_NE(t, nullptr);

  const std::string v1 = dir.file("v1"), v2 = dir.file("v2"), v3 = dir.file("v3");
  ASSERT_TRUE(rel::WriteFile(v1, Value({0x30009})));
  ASSERT_TRUE(rel::WriteFile(v2, "new"));
  ASSERT_TRUE(rel::WriteFile(v3, Value({0x3000A})));
  ASSERT_EQ(rel::Run(
                {
                    rel::PrfTool(),
                    user,
                    "set",
                    kTypes,
                    "T1",
                },
                v1),
            0);
  ASSERT_EQ(rel::Run({rel::PrfTool(), user, "set", "Other", "k"}, v2), 0);
  ASSERT_EQ(rel::Run({rel::PrfTool(), user, "set", kTypes, "T9"}, v3), 0);

  AssocEntry* e = &t->entries[0];
  e->handles[e->count++] = 0x10007;
  e->changed = t->changed = 1;
  EXPECT_EQ(SaveAssocTable(t), ASSOC_OK);
  FreeAssocTable(t);

  IniFile after = Parse(user);
  auto value = [&](const char* app, const char* key) {
    long a = IniFindApp(after, app);
    long k = a < 0 ? -1 : IniFindKey(after, after.apps[a], key);
    return k < 0 ? Bytes("<none>") : Bytes(IniText(after, after.apps[a].keys[k].value));
  };
  EXPECT_EQ(Handles(value(kTypes, "T0")), (std::vector<HOBJECT>{0x30001, 0x10007}));
  EXPECT_EQ(Handles(value(kTypes, "T1")), (std::vector<HOBJECT>{0x30009}))
      << "the other program's change was lost";
  EXPECT_EQ(Handles(value(kTypes, "T9")), (std::vector<HOBJECT>{0x3000A}))
      << "the other program's new type was lost";
  EXPECT_EQ(value("Other", "k"), "new");
  PrfTestReset();
}

// The table is loaded, changed and saved round after round while the
// companion tool writes keys of another application: every save and every
// tool write is in the file afterwards.
TEST(ConcurrentTableSave, TableSavesAndToolWritesAllSurvive) {
  tvtest::Sandbox dir;
  const std::string user = dir.file("OS2.INI");
  setenv("USER_INI", user.c_str(), 1);
  setenv("SYSTEM_INI", dir.file("OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
  PrfTestReset();

  constexpr int kTypesCount = 20, kRounds = 150, kToolWrites = 150;
  std::vector<rel::GenApp> apps = rel::MakeApps(6, 40, 400, 5);
  rel::GenApp types{kTypes, {}};
  std::vector<std::vector<HOBJECT>> expect(kTypesCount);
  for (int i = 0; i < kTypesCount; ++i) {
    types.keys.push_back({"T" + std::to_string(i), Value({0x30000 + i})});
    expect[i] = {HOBJECT(0x30000 + i)};
  }
  apps.insert(apps.begin(), types);
  ASSERT_TRUE(rel::WriteFile(user, rel::BuildIni(apps)));
  for (int i = 0; i < kToolWrites; ++i)
    ASSERT_TRUE(rel::WriteFile(dir.file("v" + std::to_string(i)), "tool " + std::to_string(i)));

  pid_t tool = fork();
  if (tool == 0) {
    int failures = 0;
    for (int i = 0; i < kToolWrites; ++i)
      failures += rel::Run({rel::PrfTool(), user, "set", "Tool", "K" + std::to_string(i)},
                           dir.file("v" + std::to_string(i))) != 0;
    _exit(failures > 100 ? 100 : failures);
  }
  ASSERT_GT(tool, 0);

  int saveFailures = 0, rounds = 0, whileToolRan = 0, status = 0;
  bool toolDone = false;
  while (!toolDone || rounds < kRounds) {
    AssocTable* t = LoadTypes();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, ULONG(kTypesCount));
    AssocEntry* e = &t->entries[rounds % kTypesCount];
    ASSERT_LT(e->count, e->capacity);
    HOBJECT h = HOBJECT(0x10000 + rounds);
    e->handles[e->count++] = h;  // append an association, as the add dialog does
    e->changed = t->changed = 1;
    if (e->count > 5) RemoveAssocHandle(t, e, 1);  // and drop an old one now and then
    expect[rounds % kTypesCount] = std::vector<HOBJECT>(e->handles, e->handles + e->count);
    saveFailures += SaveAssocTable(t) != ASSOC_OK;
    FreeAssocTable(t);
    ++rounds;
    if (!toolDone) {
      ++whileToolRan;
      toolDone = waitpid(tool, &status, WNOHANG) == tool;
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "talverin-prf set failures";
  EXPECT_EQ(saveFailures, 0);
  EXPECT_GT(whileToolRan, 10) << "the table saves and the tool hardly overlapped";

  IniFile after = Parse(user);
  int lostTool = 0, lostSaves = 0, lostOld = 0;
  auto value = [&](const std::string& app, const std::string& key, Bytes* out) {
    long a = IniFindApp(after, app);
    if (a < 0) return false;
    long k = IniFindKey(after, after.apps[a], key);
    if (k < 0) return false;
    *out = Bytes(IniText(after, after.apps[a].keys[k].value));
    return true;
  };
  Bytes v;
  for (int i = 0; i < kToolWrites; ++i)
    lostTool += !value("Tool", "K" + std::to_string(i), &v) || v != "tool " + std::to_string(i);
  for (int i = 0; i < kTypesCount; ++i)
    lostSaves += !value(kTypes, "T" + std::to_string(i), &v) || Handles(v) != expect[i];
  for (size_t a = 1; a < apps.size(); ++a)
    for (const rel::GenKey& k : apps[a].keys)
      lostOld += !value(apps[a].name, k.name, &v) || v != k.value;
  EXPECT_EQ(lostTool, 0);
  EXPECT_EQ(lostSaves, 0);
  EXPECT_EQ(lostOld, 0);
  std::printf("%d table saves (%d while the tool ran), %d tool writes; lost %d, %d, %d\n", rounds,
              whileToolRan, kToolWrites, lostSaves, lostTool, lostOld);
  PrfTestReset();
}

}  // namespace
