// Differences between two profiles' contents, on a table of small pairs and
// on the real files.

#include "platform/prf/inidiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prf/initext.h"
#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

namespace {

// The cases are written without the dump's last line, 'end'.
IniFile FromText(const std::string& text) {
  IniFile f;
  std::string why;
  // Appending the end line makes an empty case text parse as a profile with no applications, which
  // the "from nothing" case relies on. A parse failure marks the test as failed with the parser's
  // reason, but execution goes on and returns f as it stands.
  EXPECT_TRUE(IniParseText(text + "end\n", &f, &why)) << why;
  return f;
}

// Takes the binary route through IniParse, where FromText goes through the text dump. The report's
// error is printed only if parsing fails.
IniFile FromFixture(const std::string& name) {
  IniFile f;
  IniParseReport report;
  EXPECT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture(name)), &f, &report)) << report.error;
  return f;
}

// One line per item: its kind, application and key, and the values (a NUL
// written as |).
std::string Describe(const std::vector<IniDiffItem>& items) {
  std::string out;
  for (const IniDiffItem& it : items) {
    // There is no default branch, so an item of a kind not listed here would come out as an empty
    // line and fail the comparison.
    switch (it.kind) {
      case IniDiffKind::kAppsReordered:
        out += "apps reordered";
        break;
      case IniDiffKind::kAppAdded:
        out += "+app " + it.app;
        break;
      case IniDiffKind::kAppRemoved:
        out += "-app " + it.app;
        break;
      case IniDiffKind::kKeyAdded:
        // An empty value leaves nothing after the equals sign, as in "+key A/k=".
        out += "+key " + it.app + "/" + it.key + "=" + it.newValue;
        break;
      case IniDiffKind::kKeyRemoved:
        out += "-key " + it.app + "/" + it.key + "=" + it.oldValue;
        break;
      case IniDiffKind::kKeyChanged:
        out += "~key " + it.app + "/" + it.key + "=" + it.oldValue + ">" + it.newValue;
        break;
      case IniDiffKind::kKeysReordered:
        out += "keys reordered " + it.app;
        break;
    }
    out += "\n";
  }
  // The expected texts are C strings, which end at their first NUL, so a NUL left in a value could
  // never match. "196612\0196613\0" becomes "196612|196613|".
  for (char& ch : out)
    if (ch == '\0') ch = '|';
  return out;
}

// The three numbers in each group are added, removed and changed. An application counts as changed
// when it is in both profiles and its keys differ, in their order too; a new order of the
// applications themselves changes no count.
std::string Counts(const IniDiffCounts& c) {
  char text[128];
  snprintf(text, sizeof text, "apps +%zu -%zu ~%zu keys +%zu -%zu ~%zu", c.appsAdded, c.appsRemoved,
           c.appsChanged, c.keysAdded, c.keysRemoved, c.keysChanged);
  return text;
}

TEST(IniDiff, TableOfPairs) {
  // The doubled backslash leaves the four characters \x00 in the text, and IniParseText turns them
  // into a NUL. Z has to stay the last application, because the "key added" case appends a key
  // line to this text and expects it under Z.
  const std::string base =
      "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"2\"\n"
      "app \"PMWP_ASSOC_TYPE\"\nkey \"Plain Text\" \"196612\\x00196613\\x00\"\n"
      "app \"Z\"\nkey \"z\" \"z\"\n";
  // Here a is the old profile and b the new one. An added or removed application is followed by an
  // item for each of its keys, and these enter the key counts: adding N with n1 and n2 while z
  // goes from 2 to 3 gives apps +1 ~1 and keys +2 ~1.
  struct Case {
    const char* name;
    std::string a, b;
    const char* items;
    const char* counts;
  } cases[] = {
      {"same", base, base, "", "apps +0 -0 ~0 keys +0 -0 ~0"},
      {"key added", base, base + "key \"z2\" \"new\"\n", "+key Z/z2=new\n",
       "apps +0 -0 ~1 keys +1 -0 ~0"},
      {"key removed", base,
       "app \"A\"\nkey \"k2\" \"2\"\napp \"PMWP_ASSOC_TYPE\"\n"
       "key \"Plain Text\" \"196612\\x00196613\\x00\"\napp \"Z\"\nkey \"z\" \"z\"\n",
       "-key A/k1=1\n", "apps +0 -0 ~1 keys +0 -1 ~0"},
      {"key changed", base,
       "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"two\"\napp \"PMWP_ASSOC_TYPE\"\n"
       "key \"Plain Text\" \"196612\\x00196613\\x00\"\napp \"Z\"\nkey \"z\" \"z\"\n",
       "~key A/k2=2>two\n", "apps +0 -0 ~1 keys +0 -0 ~1"},
      {"association default swapped", base,
       "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"2\"\napp \"PMWP_ASSOC_TYPE\"\n"
       "key \"Plain Text\" \"196613\\x00196612\\x00\"\napp \"Z\"\nkey \"z\" \"z\"\n",
       "~key PMWP_ASSOC_TYPE/Plain Text=196612|196613|>196613|196612|\n",
       "apps +0 -0 ~1 keys +0 -0 ~1"},
      {"application added in the middle, where the second file has it",
       "app \"A\"\nkey \"a\" \"1\"\napp \"Z\"\nkey \"z\" \"2\"\n",
       "app \"A\"\nkey \"a\" \"1\"\napp \"N\"\nkey \"n1\" \"x\"\nkey \"n2\" \"y\"\n"
       "app \"Z\"\nkey \"z\" \"3\"\n",
       "+app N\n+key N/n1=x\n+key N/n2=y\n~key Z/z=2>3\n", "apps +1 -0 ~1 keys +2 -0 ~1"},
      {"application removed, where the first file had it",
       "app \"A\"\nkey \"a\" \"1\"\napp \"R\"\nkey \"r\" \"x\"\napp \"Z\"\nkey \"z\" \"2\"\n",
       "app \"A\"\nkey \"a\" \"0\"\napp \"Z\"\nkey \"z\" \"2\"\n",
       "~key A/a=1>0\n-app R\n-key R/r=x\n", "apps +0 -1 ~1 keys +0 -1 ~1"},
      {"an application without keys added", "app \"A\"\nkey \"a\" \"1\"\n",
       "app \"A\"\nkey \"a\" \"1\"\napp \"E\"\n", "+app E\n", "apps +1 -0 ~0 keys +0 -0 ~0"},
      {"keys in another order", "app \"A\"\nkey \"a\" \"1\"\nkey \"b\" \"2\"\n",
       "app \"A\"\nkey \"b\" \"2\"\nkey \"a\" \"1\"\n", "keys reordered A\n",
       "apps +0 -0 ~1 keys +0 -0 ~0"},
      {"applications in another order", "app \"A\"\nkey \"a\" \"1\"\napp \"B\"\nkey \"b\" \"2\"\n",
       "app \"B\"\nkey \"b\" \"2\"\napp \"A\"\nkey \"a\" \"1\"\n", "apps reordered\n",
       "apps +0 -0 ~0 keys +0 -0 ~0"},
      {"names differ only in case", "app \"A\"\nkey \"k\" \"1\"\n", "app \"a\"\nkey \"k\" \"1\"\n",
       "-app A\n-key A/k=1\n+app a\n+key a/k=1\n", "apps +1 -1 ~0 keys +1 -1 ~0"},
      {"from nothing", "", "app \"A\"\nkey \"k\" \"\"\n", "+app A\n+key A/k=\n",
       "apps +1 -0 ~0 keys +1 -0 ~0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IniDiffItem> items = IniDiff(FromText(c.a), FromText(c.b));
    // The text keeps the items in the order IniDiff returned them, so this checks their order as
    // well as their content.
    EXPECT_EQ(Describe(items), c.items);
    EXPECT_EQ(Counts(IniDiffCount(items)), c.counts);
  }
}

TEST(IniDiff, RealFiles) {
  for (const char* name : {"CDDB.INI", "KR2.INI", "LANG.INI", "FOOTBALL.INI"}) {
    SCOPED_TRACE(name);
    IniFile f = FromFixture(name);
    EXPECT_TRUE(IniDiff(f, f).empty());
    // Against nothing: every application and key of the file.
    size_t keys = 0;
    // The expected total comes from the parsed model, independently of the diff being tested.
    for (const IniApp& app : f.apps) keys += app.keys.size();
    IniDiffCounts c = IniDiffCount(IniDiff(IniFile{}, f));
    EXPECT_EQ(c.appsAdded, f.apps.size());
    EXPECT_EQ(c.keysAdded, keys);
    // With the arguments swapped, what was added must now be removed.
    c = IniDiffCount(IniDiff(f, IniFile{}));
    EXPECT_EQ(c.appsRemoved, f.apps.size());
    EXPECT_EQ(c.keysRemoved, keys);
  }
  // One edit of each kind on a real file.
  IniFile a = FromFixture("LANG.INI"), b = FromFixture("LANG.INI");
  // The names are copied out first because the edits below change b, the model they are read from.
  std::string app(IniText(b, b.apps[0].name));
  std::string first(IniText(b, b.apps[0].keys[0].name));
  std::string last(IniText(b, b.apps[1].keys.back().name));
  std::string second(IniText(b, b.apps[1].name));
  IniSetValue(b, app, first, "changed");
  IniSetValue(b, app, "added", "x");
  // The second application needs at least one more key: deleting its only key would remove the
  // application too, and the counts below would differ.
  ASSERT_TRUE(IniDeleteKey(b, second, last));
  std::vector<IniDiffItem> items = IniDiff(a, b);
  // Stops here on a wrong size, since the lines below index three items. They follow the file's
  // order: the changed key, the new one at the end of the first application, then the deletion in
  // the second.
  ASSERT_EQ(items.size(), 3u) << Describe(items);
  EXPECT_EQ(items[0].kind, IniDiffKind::kKeyChanged);
  EXPECT_EQ(items[0].key, first);
  EXPECT_EQ(items[1].kind, IniDiffKind::kKeyAdded);
  EXPECT_EQ(items[2].kind, IniDiffKind::kKeyRemoved);
  EXPECT_EQ(items[2].key, last);
  // Three edits give only two changed applications, because the first holds two of them and is
  // counted once.
  EXPECT_EQ(Counts(IniDiffCount(items)), "apps +0 -0 ~2 keys +1 -1 ~1");
}

}  // namespace
