// The INI file model: real OS/2 files read and saved byte for byte, broken
// files refused, files that could not be saved exactly marked read-only.

#include "prf/inifile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "prfutil.h"

namespace {

void Put32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = char(v >> (8 * i));
}
void Put16(std::string& b, size_t off, uint16_t v) {
  b[off] = char(v);
  b[off + 1] = char(v >> 8);
}

// Two applications in the sequential layout:
//   0 header; 20 app "A" (name at 40); 42 key "k1" (name 66, data "v1" 69);
//   71 key "k2" (name 95, empty value at 98); 98 app "B" (name 118);
//   120 key "x" (name 144, data "yz" 146); 148 bytes in all.
std::string Base() {
  IniFile f;
  IniSetValue(f, "A", "k1", "v1");
  IniSetValue(f, "A", "k2", "");
  IniSetValue(f, "B", "x", "yz");
  std::string b;
  EXPECT_TRUE(IniSerialize(f, &b));
  EXPECT_EQ(b.size(), 148u);
  return b;
}

std::string Value(const IniFile& f, const char* app, const char* key) {
  long a = IniFindApp(f, app);
  if (a < 0) return "<no app>";
  long k = IniFindKey(f, f.apps[size_t(a)], key);
  if (k < 0) return "<no key>";
  return std::string(IniText(f, f.apps[size_t(a)].keys[size_t(k)].value));
}

TEST(IniFile, RealFilesParseAndSaveByteForByte) {
  for (const std::string& name : prftest::RealFiles()) {
    SCOPED_TRACE(name);
    std::string bytes;
    ASSERT_TRUE(prftest::ReadFile(prftest::Fixture(name), &bytes));
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(bytes, &f, &r)) << r.error;
    EXPECT_TRUE(r.writable) << r.readOnlyReason;
    std::string again;
    ASSERT_TRUE(IniSerialize(f, &again));
    EXPECT_EQ(again, bytes);
  }
}

TEST(IniFile, RealFilesContent) {
  IniFile f;
  IniParseReport r;
  ASSERT_TRUE(IniParse(prftest::Slurp(prftest::Fixture("KR2.INI")), &f, &r));
  ASSERT_EQ(f.apps.size(), 1u);
  EXPECT_EQ(IniText(f, f.apps[0].name), "KR2");
  EXPECT_EQ(f.apps[0].keys.size(), 13u);
  EXPECT_EQ(Value(f, "KR2", "HINT"), "");  // the zero-length value is a real key
  EXPECT_EQ(Value(f, "KR2", "DB"), "H:\\UTL\\KR2\\tandes5.pwx");
  EXPECT_EQ(Value(f, "kr2", "DB"), "<no app>");  // case matters

  ASSERT_TRUE(IniParse(prftest::Slurp(prftest::Fixture("CDDB.INI")), &f, &r));
  EXPECT_EQ(Value(f, "cddb", "usecddb"), std::string("1\0", 2));
  ASSERT_TRUE(IniParse(prftest::Slurp(prftest::Fixture("LANG.INI")), &f, &r));
  EXPECT_EQ(f.apps.size(), 2u);
  size_t keys = 0;
  for (const IniApp& a : f.apps) keys += a.keys.size();
  EXPECT_EQ(keys, 48u);
}

TEST(IniFile, EditsKeepOrderAndSaveSequentially) {
  IniFile f;
  IniParseReport r;
  std::string original = prftest::Slurp(prftest::Fixture("KR2.INI"));
  ASSERT_TRUE(IniParse(original, &f, &r));
  IniSetValue(f, "KR2", "MainTop", "2000");  // existing key keeps its place
  IniSetValue(f, "KR2", "ZNEW", "n");        // new key goes last
  IniSetValue(f, "NEWAPP", "a", std::string("\0\1", 2));
  std::string saved;
  ASSERT_TRUE(IniSerialize(f, &saved));
  IniFile g;
  ASSERT_TRUE(IniParse(saved, &g, &r));
  EXPECT_TRUE(r.writable);
  ASSERT_EQ(g.apps.size(), 2u);
  const IniApp& kr2 = g.apps[0];
  EXPECT_EQ(IniText(g, kr2.keys[4].name), "MainTop");
  EXPECT_EQ(IniText(g, kr2.keys.back().name), "ZNEW");
  EXPECT_EQ(Value(g, "KR2", "MainTop"), "2000");
  EXPECT_EQ(Value(g, "NEWAPP", "a"), std::string("\0\1", 2));

  // Undoing the edits gives the original bytes again.
  IniSetValue(g, "KR2", "MainTop", "1000");
  EXPECT_TRUE(IniDeleteKey(g, "KR2", "ZNEW"));
  EXPECT_TRUE(IniDeleteKey(g, "NEWAPP", "a"));
  EXPECT_EQ(IniFindApp(g, "NEWAPP"), -1) << "an application goes with its last key";
  EXPECT_FALSE(IniDeleteKey(g, "KR2", "ZNEW"));
  ASSERT_TRUE(IniSerialize(g, &saved));
  EXPECT_EQ(saved, original);
}

TEST(IniFile, EmptyProfileAndApplicationWithoutKeys) {
  IniFile f;
  std::string b;
  ASSERT_TRUE(IniSerialize(f, &b));
  EXPECT_EQ(b, std::string("\xFF\xFF\xFF\xFF\0\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0", 20));
  IniAddApp(f, "EMPTY");
  ASSERT_TRUE(IniSerialize(f, &b));
  IniFile g;
  IniParseReport r;
  ASSERT_TRUE(IniParse(b, &g, &r));
  EXPECT_TRUE(r.writable);
  ASSERT_EQ(g.apps.size(), 1u);
  EXPECT_TRUE(g.apps[0].keys.empty());
  std::string again;
  ASSERT_TRUE(IniSerialize(g, &again));
  EXPECT_EQ(again, b);
}

TEST(IniFile, SerializeRefusesWhatTheFormatCannotHold) {
  IniFile f;
  IniSetValue(f, "A", "k", std::string(65535, 'v'));
  std::string b;
  EXPECT_TRUE(IniSerialize(f, &b));
  IniSetValue(f, "A", "k", std::string(65536, 'v'));
  EXPECT_FALSE(IniSerialize(f, &b));
  IniFile g;
  IniSetValue(g, std::string(65535, 'n'), "k", "v");
  EXPECT_FALSE(IniSerialize(g, &b));
}

TEST(IniFile, CutFilesAreRefused) {
  std::vector<std::pair<std::string, std::string>> files = {{"base", Base()}};
  for (const std::string& name : prftest::RealFiles())
    files.push_back({name, prftest::Slurp(prftest::Fixture(name))});
  for (const auto& [name, bytes] : files) {
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::string cut = bytes.substr(0, n);
      IniFile f;
      IniParseReport r;
      EXPECT_FALSE(IniParse(cut, &f, &r)) << name << " cut to " << n;
      EXPECT_FALSE(r.error.empty());
      // Also with a header that agrees with the cut length, so that the
      // records themselves must show it.
      if (n >= kIniHeaderSize) {
        Put32(cut, 8, uint32_t(n));
        EXPECT_FALSE(IniParse(cut, &f, &r)) << name << " cut to " << n << " with its length fixed";
      }
    }
  }
}

struct Broken {
  const char* name;
  std::function<void(std::string&)> patch;
  const char* says;  // part of the error text
};

TEST(IniFile, BrokenFilesAreRefusedWithTheOffset) {
  const Broken cases[] = {
      {"wrong signature", [](std::string& b) { Put32(b, 0, 0x12345678); },
       "offset 0x0: the signature"},
      {"length beyond the file", [](std::string& b) { Put32(b, 8, 1000); }, "cut short"},
      {"first application outside", [](std::string& b) { Put32(b, 4, 5000); },
       "offset 0x4: the application record at 0x1388 runs past"},
      {"first application in the header", [](std::string& b) { Put32(b, 4, 8); },
       "lies in the header"},
      {"key chain outside", [](std::string& b) { Put32(b, 24, 147); },
       "key record at 0x93 runs past"},
      {"application name outside", [](std::string& b) { Put32(b, 36, 147); },
       "application name at 0x93"},
      {"application name without NUL", [](std::string& b) { b[41] = 'x'; },
       "does not end in a NUL"},
      {"key name without NUL", [](std::string& b) { b[68] = 'x'; },
       "key name at 0x42 does not end in a NUL"},
      {"name of length 0",
       [](std::string& b) {
         Put16(b, 32, 0);
         Put16(b, 34, 0);
       },
       "length 0"},
      {"value outside", [](std::string& b) { Put32(b, 140, 147); },
       "the value at 0x93 (2 bytes) runs past"},
      {"application chain loops", [](std::string& b) { Put32(b, 98, 20); },
       "reached a second time"},
      {"key chain loops", [](std::string& b) { Put32(b, 71, 42); }, "reached a second time"},
      {"key points to itself", [](std::string& b) { Put32(b, 42, 42); }, "reached a second time"},
      {"keys shared by two applications", [](std::string& b) { Put32(b, 102, 42); },
       "reached a second time"},
  };
  const std::string base = Base();
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = base;
    c.patch(b);
    IniFile f;
    IniParseReport r;
    EXPECT_FALSE(IniParse(b, &f, &r));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.writable);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST(IniFile, FilesThatCannotBeSavedExactlyAreReadOnly) {
  const Broken cases[] = {
      {"two name lengths differ", [](std::string& b) { Put16(b, 34, 3); }, "two name lengths"},
      {"two data lengths differ", [](std::string& b) { Put16(b, 60, 5); }, "two data lengths"},
      {"application given twice", [](std::string& b) { b[118] = 'A'; }, "given twice"},
      {"key given twice", [](std::string& b) { b[96] = '1'; }, "given twice in its application"},
      {"bytes after the records",
       [](std::string& b) {
         b += "junk";
         Put32(b, 8, uint32_t(b.size()));
       },
       "belong to no record"},
      {"header length short of the file", [](std::string& b) { b += "junk"; },
       "header gives a length"},
      {"reserved word set", [](std::string& b) { Put32(b, 28, 1); }, "reserved word"},
      {"reserved header word set", [](std::string& b) { Put32(b, 16, 7); },
       "reserved words of the header"},
      {"NUL inside a name", [](std::string& b) { b[67] = '\0'; }, "holds a NUL"},
      {"value shared with another", [](std::string& b) { Put32(b, 140, 69); }, "overlap"},
  };
  const std::string base = Base();
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = base;
    c.patch(b);
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(b, &f, &r)) << r.error;
    EXPECT_FALSE(r.writable);
    EXPECT_NE(r.readOnlyReason.find(c.says), std::string::npos) << r.readOnlyReason;
    // Everything is still read: the second application's value.
    ASSERT_EQ(f.apps.size(), 2u);
    EXPECT_EQ(IniText(f, f.apps[1].keys[0].value),
              c.name == std::string("value shared with another") ? "v1" : "yz");
  }
}

// A file whose records are in another order than OS/2 writes them loses
// nothing by being saved in order, so it stays writable.
TEST(IniFile, RecordsOutOfOrderAreReadAndSavedInOrder) {
  std::string b = Base();
  Put32(b, 4, 98);  // B first
  Put32(b, 98, 20);
  Put32(b, 20, 0);
  IniFile f;
  IniParseReport r;
  ASSERT_TRUE(IniParse(b, &f, &r)) << r.error;
  EXPECT_TRUE(r.writable) << r.readOnlyReason;
  ASSERT_EQ(f.apps.size(), 2u);
  EXPECT_EQ(IniText(f, f.apps[0].name), "B");
  EXPECT_EQ(Value(f, "A", "k1"), "v1");
  std::string saved;
  ASSERT_TRUE(IniSerialize(f, &saved));
  IniFile g;
  ASSERT_TRUE(IniParse(saved, &g, &r));
  EXPECT_EQ(IniText(g, g.apps[0].name), "B");
  EXPECT_EQ(Value(g, "A", "k2"), "");
}

}  // namespace

namespace {

// The index must answer exactly as the plain searches do, the first of a
// name included, and describe the model again once reset after an edit.
void ExpectIndexAgrees(IniIndex& index, const IniFile& f, const std::vector<std::string>& extra) {
  std::vector<std::string> appNames(extra);
  for (const IniApp& a : f.apps) appNames.emplace_back(IniText(f, a.name));
  std::string appList;
  for (const IniApp& a : f.apps)
    if (a.name.len) appList.append(IniText(f, a.name)).push_back('\0');
  appList.push_back('\0');
  EXPECT_EQ(IniIndexNameList(index, f, -1), appList);
  for (const std::string& app : appNames) {
    long a = IniFindApp(f, app);
    ASSERT_EQ(IniIndexFindApp(index, f, app), a) << app;
    if (a < 0) continue;
    const IniApp& rec = f.apps[size_t(a)];
    std::vector<std::string> keyNames(extra);
    std::string keyList;
    for (const IniKey& k : rec.keys) {
      keyNames.emplace_back(IniText(f, k.name));
      if (k.name.len) keyList.append(IniText(f, k.name)).push_back('\0');
    }
    keyList.push_back('\0');
    EXPECT_EQ(IniIndexNameList(index, f, a), keyList) << app;
    for (const std::string& key : keyNames)
      EXPECT_EQ(IniIndexFindKey(index, f, size_t(a), key), IniFindKey(f, rec, key))
          << app << " " << key;
  }
}

}  // namespace

TEST(IniIndex, AnswersAsThePlainSearchesThroughEdits) {
  const std::vector<std::string> absent = {"",     "kr2",     "KR",
                                           "KR2 ", "mainTop", std::string("KR2\0", 4)};
  for (const std::string& name : prftest::RealFiles()) {
    SCOPED_TRACE(name);
    IniFile f;
    IniParseReport report;
    ASSERT_TRUE(IniParse(prftest::Slurp(prftest::Fixture(name)), &f, &report));
    IniIndex index;
    ExpectIndexAgrees(index, f, absent);

    // Edits that move keys and applications, the arena growing under them.
    IniApp& first = f.apps[0];
    std::string firstName(IniText(f, first.name));
    std::string second(IniText(f, first.keys[first.keys.size() > 1 ? 1 : 0].name));
    IniDeleteKey(f, firstName, second);
    IniSetValue(f, firstName, "added", std::string(100, 'x'));
    IniSetValue(f, "NEWAPP", "k", "v");
    IniDeleteApp(f, firstName);
    IniSetValue(f, firstName, second, "back");  // now last, with one key
    IniSetValue(f, "", "in an application without a name", "1");
    IniSetValue(f, "NEWAPP", "", "a key without a name");
    IniIndexReset(index);
    ExpectIndexAgrees(index, f, absent);
  }

  // A read-only file may give a name twice: the first is the one found.
  IniFile d;
  IniSetValue(d, "A", "k", "first");
  IniSetValue(d, "A", "j", "other");
  d.apps[0].keys.push_back(IniKey{IniStore(d, "k"), IniStore(d, "second")});
  d.apps.push_back(IniApp{IniStore(d, "A"), {}});
  IniIndex index;
  ExpectIndexAgrees(index, d, {"k", "A"});
  EXPECT_EQ(IniIndexFindApp(index, d, "A"), 0);
  EXPECT_EQ(IniIndexFindKey(index, d, 0, "k"), 0);
}
