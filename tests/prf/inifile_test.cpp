// The INI file model: real OS/2 files read and saved byte for byte, broken
// files refused, files that could not be saved exactly marked read-only.

#include "platform/prf/inifile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/prf/iniindex.h"
#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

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
    ASSERT_TRUE(prftest::ReadFile(tvtest::IniFixture(name), &bytes));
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
  ASSERT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture("KR2.INI")), &f, &r));
  ASSERT_EQ(f.apps.size(), 1u);
  EXPECT_EQ(IniText(f, f.apps[0].name), "KR2");
  EXPECT_EQ(f.apps[0].keys.size(), 13u);
  EXPECT_EQ(Value(f, "KR2", "HINT"), "");  // the zero-length value is a real key
  EXPECT_EQ(Value(f, "KR2", "DB"), "H:\\UTL\\KR2\\tandes5.pwx");
  EXPECT_EQ(Value(f, "kr2", "DB"), "<no app>");  // case matters

  ASSERT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture("CDDB.INI")), &f, &r));
  EXPECT_EQ(Value(f, "cddb", "usecddb"), std::string("1\0", 2));
  ASSERT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture("LANG.INI")), &f, &r));
  EXPECT_EQ(f.apps.size(), 2u);
  size_t keys = 0;
  for (const IniApp& a : f.apps) keys += a.keys.size();
  EXPECT_EQ(keys, 48u);
}

TEST(IniFile, EditsKeepOrderAndSaveSequentially) {
  IniFile f;
  IniParseReport r;
  std::string original = prftest::Slurp(tvtest::IniFixture("KR2.INI"));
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
    files.push_back({name, prftest::Slurp(tvtest::IniFixture(name))});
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
      {"free list in the header", [](std::string& b) { Put32(b, 16, 7); },
       "offset 0x10: the free-list block at 0x7 lies in the header"},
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
      {"free bytes without a free list", [](std::string& b) { Put32(b, 12, 7); },
       "7 free bytes but no free-list block"},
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

// A file may be written as it is only when it is byte for byte what saving
// it gives: never with free space, records out of order or anything that
// makes it read-only.
TEST(IniFile, AsWrittenOnlyWhenSavingGivesTheSameBytes) {
  struct Case {
    std::string name, bytes;
    bool asWritten;
  };
  std::vector<Case> cases = {{"in order", Base(), true}};
  for (const std::string& name : prftest::RealFiles())
    cases.push_back({name, prftest::Slurp(tvtest::IniFixture(name)), true});
  for (const char* name : {"FOOTBALL.INI", "INPLACE.INI"})  // free space
    cases.push_back({name, prftest::Slurp(tvtest::IniFixture(name)), false});
  std::string b = Base();
  Put32(b, 4, 98);  // B first
  Put32(b, 98, 20);
  Put32(b, 20, 0);
  cases.push_back({"applications out of order", b, false});
  b = Base();
  Put32(b, 28, 1);
  cases.push_back({"reserved word set", b, false});
  b = Base();
  Put32(b, 12, 7);
  cases.push_back({"free bytes without a free list", b, false});
  b = Base() + "junk";
  Put32(b, 8, uint32_t(b.size()));
  cases.push_back({"bytes after the records", b, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(c.bytes, &f, &r)) << r.error;
    std::string saved;
    ASSERT_TRUE(IniSerialize(f, &saved));
    EXPECT_EQ(r.asWritten, c.asWritten);
    EXPECT_EQ(r.asWritten, saved == c.bytes);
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

uint32_t Get32(const std::string& b, size_t off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[off + i])) << (8 * i);
  return v;
}
uint16_t Get16(const std::string& b, size_t off) {
  return uint16_t(uint8_t(b[off]) | uint8_t(b[off + 1]) << 8);
}

// Whether a file is in the layout OS/2 gives a new file, checked apart from
// the parser: every record, name and value exactly where the one before
// ended, nothing after the last, no free space. Empty when it is; else what
// is not so.
std::string NotSequential(const std::string& b) {
  if (b.size() < kIniHeaderSize) return "shorter than the header";
  if (Get32(b, 0) != 0xFFFFFFFFu || Get32(b, 8) != b.size()) return "header";
  if (Get32(b, 12) || Get32(b, 16)) return "free-space words not zero";
  size_t at = kIniHeaderSize;
  auto next = [&](size_t off, size_t len) {
    if (off != at || off > b.size() || b.size() - off < len) return false;
    at = off + len;
    return true;
  };
  for (size_t a = Get32(b, 4), field = 4; a; field = a, a = Get32(b, a)) {
    (void)field;
    if (!next(a, kIniAppRecordSize) || !next(Get32(b, a + 16), Get16(b, a + 12)))
      return "application at " + std::to_string(a);
    for (size_t k = Get32(b, a + 4); k; k = Get32(b, k)) {
      if (!next(k, kIniKeyRecordSize) || !next(Get32(b, k + 12), Get16(b, k + 8)) ||
          !next(Get32(b, k + 20), Get16(b, k + 16)))
        return "key at " + std::to_string(k);
    }
  }
  return at == b.size() ? "" : "bytes after the last record";
}

// Every application, key and value, in order, as one comparable text.
std::vector<std::string> Content(const IniFile& f) {
  std::vector<std::string> out;
  for (const IniApp& a : f.apps) {
    out.push_back("app " + std::string(IniText(f, a.name)));
    for (const IniKey& k : a.keys)
      out.push_back(std::string(IniText(f, k.name)) + "=" + std::string(IniText(f, k.value)));
  }
  return out;
}

TEST(IniFile, SequentialLayoutCheckSeesTheFault) {
  EXPECT_EQ(NotSequential(Base()), "");
  std::string b = Base();
  b += "x";
  Put32(b, 8, uint32_t(b.size()));
  EXPECT_NE(NotSequential(b), "");
  b = Base();
  Put32(b, 16, 148);
  EXPECT_NE(NotSequential(b), "");
}

// OS/2 left FOOTBALL.INI with a free-list block between two records, naming
// no hole: the profile is writable, and what is written is the sequential
// layout of the same content with the one change.
TEST(IniFile, FreeListOfARealFileIsUnderstood) {
  const std::string original = prftest::Slurp(tvtest::IniFixture("FOOTBALL.INI"));
  ASSERT_EQ(Get32(original, 16), 0x21Bu);
  IniFile f;
  IniParseReport r;
  ASSERT_TRUE(IniParse(original, &f, &r)) << r.error;
  EXPECT_TRUE(r.writable) << r.readOnlyReason;
  std::vector<std::string> before = Content(f);
  ASSERT_EQ(before.size(), 6u + 28u);
  EXPECT_EQ(Value(f, "AFC Western", "Kansas City"), std::string("10-6\0", 5));
  EXPECT_EQ(Value(f, "AFC Western", "Denver"), std::string("8-8\0", 4));

  IniSetValue(f, "AFC Western", "Denver", std::string("9-7\0", 4));
  std::string saved;
  ASSERT_TRUE(IniSerialize(f, &saved));
  EXPECT_EQ(NotSequential(saved), "");
  EXPECT_EQ(saved.size(), original.size() - 13) << "only the free-list block goes";
  IniFile g;
  ASSERT_TRUE(IniParse(saved, &g, &r)) << r.error;
  EXPECT_TRUE(r.writable) << r.readOnlyReason;
  std::vector<std::string> after = Content(g);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].starts_with("Denver="))
      EXPECT_EQ(after[i], std::string("Denver=9-7\0", 11));
    else
      EXPECT_EQ(after[i], before[i]);
  }
}

// A file built as OS/2 leaves one whose value it rewrote longer in place:
// the new value at the end, the old one a 38-byte hole at 0x97, a free-list
// block at 0x185 naming it, 0x26 free bytes. The old value is no content.
TEST(IniFile, HoleWithAnOldValueIsDroppedBySaving) {
  const std::string original = prftest::Slurp(tvtest::IniFixture("INPLACE.INI"));
  ASSERT_EQ(original.size(), 402u);
  ASSERT_EQ(Get32(original, 12), 0x26u);
  ASSERT_EQ(Get32(original, 16), 0x185u);
  ASSERT_EQ(Get32(original, 0x185 + 4), 0x97u);
  ASSERT_EQ(original.substr(0x97, 6), "Aster ");
  IniFile f;
  IniParseReport r;
  ASSERT_TRUE(IniParse(original, &f, &r)) << r.error;
  EXPECT_TRUE(r.writable) << r.readOnlyReason;
  EXPECT_EQ(Value(f, "SETUP", "Scores"),
            std::string("Brin 1340 Aster 1200 Brin 1100 Cole 950\0", 40));
  EXPECT_EQ(Content(f).size(), 2u + 7u);
  std::string saved;
  ASSERT_TRUE(IniSerialize(f, &saved));
  EXPECT_EQ(NotSequential(saved), "");
  EXPECT_EQ(saved.size(), original.size() - 51);
  EXPECT_EQ(saved.find("Dax 870"), std::string::npos) << "the old value is not written";
  IniFile g;
  ASSERT_TRUE(IniParse(saved, &g, &r));
  EXPECT_EQ(Content(g), Content(f));
}

// Base() with the key A/k2 deleted in place: k1 ends its chain, and k2's
// record, name and value (71 to 97) are a hole named by a block at 148.
// Records and free space follow each other as in a fresh file.
TEST(IniFile, KeyDeletedInPlaceLeavesAHoleBetweenRecords) {
  struct Row {
    const char* name;
    uint32_t holeLen;
    const char* readOnly;  // part of the reason, or null: writable
  } rows[] = {
      {"hole exactly where the key was", 27, nullptr},
      {"hole running into the next record", 29, "overlaps the record at 0x62"},
      {"hole a byte short", 26, "the bytes at 0x61 to 0x61 belong to no record"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string b = Base();
    Put32(b, 42, 0);
    b += std::string(13, '\0');
    Put32(b, 152, 71);
    Put32(b, 156, row.holeLen);
    Put32(b, 8, uint32_t(b.size()));
    Put32(b, 12, row.holeLen);
    Put32(b, 16, 148);
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(b, &f, &r)) << r.error;
    EXPECT_EQ(Value(f, "A", "k2"), "<no key>");
    EXPECT_EQ(Value(f, "B", "x"), "yz");
    if (row.readOnly) {
      EXPECT_FALSE(r.writable);
      EXPECT_NE(r.readOnlyReason.find(row.readOnly), std::string::npos) << r.readOnlyReason;
      continue;
    }
    EXPECT_TRUE(r.writable) << r.readOnlyReason;
    IniFile fresh;
    IniSetValue(fresh, "A", "k1", "v1");
    IniSetValue(fresh, "B", "x", "yz");
    std::string saved, expected;
    ASSERT_TRUE(IniSerialize(f, &saved));
    ASSERT_TRUE(IniSerialize(fresh, &expected));
    EXPECT_EQ(saved, expected);
  }
}

// Base() with the value of B/x rewritten as "yzw" in place: the new value at
// 148, the old "yz" a hole at 146, the free-list block at 151 (next 151,
// hole 155, size 159, one byte 163), 2 free bytes; 164 bytes in all.
std::string WithFreeSpace() {
  std::string b = Base();
  b += "yzw";
  Put16(b, 136, 3);
  Put16(b, 138, 3);
  Put32(b, 140, 148);
  b += std::string(13, '\0');
  Put32(b, 155, 146);
  Put32(b, 159, 2);
  b[163] = 1;
  Put32(b, 8, uint32_t(b.size()));
  Put32(b, 12, 2);
  Put32(b, 16, 151);
  return b;
}

// A second block at 164 naming the given hole; the free bytes counted again.
void AddBlock(std::string& b, uint32_t holeOff, uint32_t holeLen) {
  size_t blk = b.size();
  b += std::string(13, '\0');
  Put32(b, 151, uint32_t(blk));
  Put32(b, blk + 4, holeOff);
  Put32(b, blk + 8, holeLen);
  Put32(b, 8, uint32_t(b.size()));
  Put32(b, 12, 2 + holeLen);
}

TEST(IniFile, FreeSpaceThatCannotBeExplainedKeepsTheFileReadOnly) {
  {
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(WithFreeSpace(), &f, &r)) << r.error;
    EXPECT_TRUE(r.writable) << r.readOnlyReason;
    EXPECT_EQ(Value(f, "B", "x"), "yzw");
  }
  const Broken cases[] = {
      {"free bytes other than the holes", [](std::string& b) { Put32(b, 12, 3); },
       "the header gives 3 free bytes, the free list names 2"},
      {"hole short of the bytes no record holds",
       [](std::string& b) {
         Put32(b, 159, 1);
         Put32(b, 12, 1);
       },
       "the bytes at 0x93 to 0x93 belong to no record"},
      {"hole on a record", [](std::string& b) { Put32(b, 155, 140); },
       "the free space at 0x8C named by the free-list block at 0x97 overlaps the record at 0x78"},
      {"hole in the header", [](std::string& b) { Put32(b, 155, 10); }, "lies in the header"},
      {"hole past the end", [](std::string& b) { Put32(b, 155, 163); },
       "the free space at 0xA3 (2 bytes) named by the free-list block at 0x97 runs past"},
      {"hole on its block", [](std::string& b) { Put32(b, 155, 150); },
       "overlaps other free space"},
      {"hole on another hole", [](std::string& b) { AddBlock(b, 147, 1); },
       "the free space at 0x93 (1 bytes) named by the free-list block at 0xA4 overlaps other"},
      {"free list left out of the header", [](std::string& b) { Put32(b, 16, 0); },
       "2 free bytes but no free-list block"},
  };
  const std::string base = WithFreeSpace();
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = base;
    c.patch(b);
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(b, &f, &r)) << r.error;
    EXPECT_FALSE(r.writable);
    EXPECT_NE(r.readOnlyReason.find(c.says), std::string::npos) << r.readOnlyReason;
    EXPECT_EQ(Value(f, "B", "x"), "yzw");
  }
}

TEST(IniFile, BrokenFreeListIsRefused) {
  const Broken cases[] = {
      {"block past the end", [](std::string& b) { Put32(b, 16, 5000); },
       "offset 0x10: the free-list block at 0x1388 runs past the end of the file (164 bytes)"},
      {"block cut by the end", [](std::string& b) { Put32(b, 16, 152); },
       "the free-list block at 0x98 runs past"},
      {"next block past the end", [](std::string& b) { Put32(b, 151, 170); },
       "offset 0x97: the free-list block at 0xAA runs past"},
      {"block pointing to itself", [](std::string& b) { Put32(b, 151, 151); },
       "offset 0x97: the free-list block at 0x97 is reached a second time"},
      {"two blocks looping",
       [](std::string& b) {
         AddBlock(b, 0, 0);
         Put32(b, 164, 151);
       },
       "offset 0xA4: the free-list block at 0x97 is reached a second time"},
      {"blocks overlapping",
       [](std::string& b) {
         AddBlock(b, 0, 0);
         b[163] = 0;  // the second block's next word: the chain ends there
         Put32(b, 151, 160);
       },
       "the free-list blocks at 0x97 and 0xA0 overlap"},
      {"block on a record", [](std::string& b) { Put32(b, 16, 120); },
       "the free-list block at 0x78 overlaps the record at 0x78"},
      {"block inside a record", [](std::string& b) { Put32(b, 16, 124); },
       "the free-list block at 0x7C overlaps the record at 0x78"},
      {"block on the first record", [](std::string& b) { Put32(b, 16, 20); },
       "the free-list block at 0x14 overlaps the record at 0x14"},
  };
  const std::string base = WithFreeSpace();
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = base;
    c.patch(b);
    IniFile f;
    IniParseReport r;
    EXPECT_FALSE(IniParse(b, &f, &r));
    EXPECT_FALSE(r.writable);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
  // A chain as long as the file can hold blocks ends; one block more loops.
  std::string b = Base();
  size_t first = b.size();
  for (size_t i = 0; i < 6; ++i) {
    b += std::string(13, '\0');
    if (i) Put32(b, b.size() - 26, uint32_t(b.size() - 13));
  }
  Put32(b, 8, uint32_t(b.size()));
  Put32(b, 16, uint32_t(first));
  IniFile f;
  IniParseReport r;
  ASSERT_TRUE(IniParse(b, &f, &r)) << r.error;
  EXPECT_TRUE(r.writable) << r.readOnlyReason;
  Put32(b, b.size() - 13, uint32_t(first));
  EXPECT_FALSE(IniParse(b, &f, &r));
  EXPECT_NE(r.error.find("reached a second time"), std::string::npos) << r.error;
}

// Keys chained against their order in the file: each key is an ascending
// run of pieces below the one before, few runs and many.
TEST(IniFile, KeysChainedBackwardsAreReadInChainOrder) {
  for (size_t n : {2, 9, 33, 200}) {
    SCOPED_TRACE(n);
    IniFile f;
    for (size_t i = 0; i < n; ++i) IniSetValue(f, "A", "k" + std::to_string(i), std::to_string(i));
    std::string b;
    ASSERT_TRUE(IniSerialize(f, &b));
    std::vector<size_t> at;
    for (size_t k = Get32(b, 24); k; k = Get32(b, k)) at.push_back(k);
    ASSERT_EQ(at.size(), n);
    Put32(b, 24, uint32_t(at.back()));
    for (size_t i = 0; i < n; ++i) Put32(b, at[i], i ? uint32_t(at[i - 1]) : 0);
    IniFile g;
    IniParseReport r;
    ASSERT_TRUE(IniParse(b, &g, &r)) << r.error;
    EXPECT_TRUE(r.writable) << r.readOnlyReason;
    ASSERT_EQ(g.apps.size(), 1u);
    ASSERT_EQ(g.apps[0].keys.size(), n);
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(IniText(g, g.apps[0].keys[i].value), std::to_string(n - 1 - i));
    // The same with the first key's value shared with the last's: the bytes
    // it leaves are found wherever they sort.
    char left[64];
    snprintf(left, sizeof left, "the bytes at 0x%X to ", Get32(b, at[0] + 20));
    Put32(b, at[0] + 20, uint32_t(Get32(b, at[n - 1] + 20)));
    ASSERT_TRUE(IniParse(b, &g, &r)) << r.error;
    EXPECT_FALSE(r.writable);
    EXPECT_NE(r.readOnlyReason.find(left), std::string::npos) << r.readOnlyReason;
  }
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
    ASSERT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture(name)), &f, &report));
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
