// Profiles in code pages 866 and 932: the whole program driven by a script
// (talverin-script) through the add dialogs' checks, the cuts to a length
// and the case rules, the profile's bytes read back afterwards; and
// talverin-assoc's output on the same profiles. 866 is found in CONFIG.SYS,
// 932 is set by TALVERIN_CODEPAGE over a CONFIG.SYS that names 850; both
// are found in the CONFIG.SYS of an installation given by --root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/codepage/cpprofiles.h"
#include "tests/dialogs/fixture.h"
#include "tests/tools/json.h"

namespace {

// A text for a script line: quoted, in the code page, its backslashes and
// quotes escaped (the trail byte of a double-byte character among them).
std::string Q(ULONG cp, const std::string& utf8) {
  std::string out = "\"";
  for (char c : In(cp, utf8)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Page {
  const CpNames& names;
  std::string configSys;  // the CONFIG.SYS line
  std::string setting;    // TALVERIN_CODEPAGE, or "" for none
};

void PrintTo(const Page& p, std::ostream* os) {
  *os << "code page " << p.names.cp;
}

class CpStory : public ::testing::TestWithParam<Page> {
 protected:
  const CpNames& n() const { return GetParam().names; }
  std::string q(const std::string& utf8) const { return Q(n().cp, utf8); }
  std::vector<std::string> Env(const CpProfiles& p) const {
    std::vector<std::string> env = {"USER_INI=" + p.user,
                                    "SYSTEM_INI=" + p.system,
                                    "XDG_DATA_HOME=" + p.dir.file("data"),
                                    "XDG_STATE_HOME=" + p.dir.file("state"),
                                    "HELP=" TALVERIN_BINARY_DIR "/app",
                                    "TALVERIN_DRIVES"};
    env.push_back(GetParam().setting.empty() ? "TALVERIN_CODEPAGE"
                                             : "TALVERIN_CODEPAGE=" + GetParam().setting);
    return env;
  }
};

// Adds a type (refusing one that is there, and cutting what is typed past
// the field's 49 bytes where a character ends), gives it the object whose
// long title is listed cut, saves; then adds two filters under the ASCII
// case rules and saves.
TEST_P(CpStory, AddDialogsInTheCodePage) {
  CpProfiles p(n(), GetParam().configSys);
  ASSERT_TRUE(p.written);
  const std::vector<std::string> lines = {
      "menu 13",
      "expect title \"Association types\"",
      "expect items 201 " + q(n().type) + " " + q(n().fsType) + " " + q(n().longKeyShown),
      "select 201 " + q(n().type),
      "expect items 202 " + q(n().editor),
      "select 201 " + q(n().fsType),
      "expect items 202 " + q("C:\\" + n().folder + "\\" + n().program),
      "click 208",
      "type 301 " + q(n().type),
      "click 1",
      "expect msgbox \"ERROR\" " + q("Type " + n().type + " already exists!") + " style 48",
      "answer OK",
      "type 301 " + q(n().tooLong),
      "expect text 301 " + q(n().tooLongCut),
      "type 301 " + q(n().newType),
      "click 1",
      "expect selected 201 " + q(n().newType),
      "click 206",
      "expect title " + q("Add association for " + n().newType),
      "expect items 404 " + q(n().editor) + " " + q(n().longTitleShown),
      "select 404 " + q(n().longTitleShown),
      "click 1",
      "expect items 202 " + q(n().longTitleShown),
      "click 1",
      "menu 14",
      "expect title \"Association filters\"",
      "click 208",
      "type 301 \"*.txt\"",
      "click 1",
      "expect msgbox \"ERROR\" \"Filter *.TXT already exists!\" style 48",
      "answer OK",
      "type 301 " + q(n().otherFilter),
      "click 1",
      "expect selected 201 " + q(n().otherFilter),
      "click 208",
      "type 301 " + q(n().mixedFilter),
      "click 1",
      "expect selected 201 " + q(n().mixedFilterStored),
      "click 1",
      "menu 11",
  };
  std::string script;
  for (const std::string& l : lines) script += l + "\n";
  std::string file = p.dir.file("story.script");
  {
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_TRUE(f && fwrite(script.data(), 1, script.size(), f) == script.size() && !fclose(f));
  }
  int status =
      RunProgram({TALVERIN_SCRIPT_EXE, file}, Env(p), p.dir.file("out"), p.dir.file("err"));
  ASSERT_EQ(status, 0) << ReadWhole(p.dir.file("err"));
  EXPECT_EQ(ReadWhole(p.dir.file("err")), "");

  ULONG cp = n().cp;
  IniFile after;
  ASSERT_TRUE(ReadProfile(p.user, &after));
  std::string value;
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_TYPE", In(cp, n().newType), &value));
  EXPECT_EQ(value, AssocValue({kCpLongTitle}));
  // The long key is written back whole, never under its cut name.
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_TYPE", In(cp, n().longKey), &value));
  EXPECT_FALSE(ProfileValue(after, "PMWP_ASSOC_TYPE", In(cp, n().longKeyShown), &value));
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_FILTER", In(cp, n().otherFilter), &value));
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_FILTER", In(cp, n().mixedFilterStored), &value));
  EXPECT_TRUE(ProfileValue(after, "PMWP_ASSOC_FILTER", In(cp, n().filter), &value));
  EXPECT_EQ(ProfileKeys(after, "PMWP_ASSOC_FILTER").size(), 4u);
}

// talverin-assoc on the same profiles: every name and title in UTF-8, the
// code page in the JSON, names given in UTF-8 found and checked by the
// dialogs' rules.
TEST_P(CpStory, AssocToolInTheCodePage) {
  CpProfiles p(n(), GetParam().configSys);
  ASSERT_TRUE(p.written);
  std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc";
  auto run = [&](std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.begin(), tool);
    int status = RunProgram(args, Env(p), p.dir.file("out"), p.dir.file("err"));
    *out = ReadWhole(p.dir.file("out"));
    *err = ReadWhole(p.dir.file("err"));
    return status;
  };
  std::string out, err;

  ASSERT_EQ(run({"types"}, &out, &err), 0) << err;
  EXPECT_EQ(out, n().type + ": " + n().editor + "\n" + n().fsType + ": C:\\" + n().folder + "\\" +
                     n().program + "\n" + n().longKey + ": (no programs)\n");

  ASSERT_EQ(run({"--json", "show", n().type}, &out, &err), 0) << err;
  JsonValue v;
  std::string error;
  ASSERT_TRUE(ParseJson(out, &v, &error)) << error << "\n" << out;
  EXPECT_EQ(v["codepage"].number, double(n().cp));
  EXPECT_EQ(v["name"].text, n().type);
  EXPECT_EQ(v["programs"][0]["name"].text, n().editor);

  // A program by its title as the dialog lists it: cut where a character
  // ends.
  ASSERT_EQ(run({"link", "--dry-run", n().type, n().longTitleShown}, &out, &err), 0) << err;
  EXPECT_NE(out.find(n().longTitleShown), std::string::npos) << out;

  // Found without regard to case as the dialogs find it: never through a
  // trail byte that looks like a letter.
  EXPECT_EQ(run({"show", "--filter", n().otherFilter}, &out, &err), 1) << out;

  EXPECT_EQ(run({"add-type", n().type}, &out, &err), 1);
  EXPECT_EQ(err, "talverin-assoc: Type \"" + n().type + "\" already exists\n");
  EXPECT_EQ(run({"add-filter", "--dry-run", n().otherFilter}, &out, &err), 0) << err;
  EXPECT_EQ(run({"add-type", "a" + n().missing}, &out, &err), 1);
  EXPECT_EQ(err, "talverin-assoc: NAME holds " + n().missing + ", which code page " +
                     std::to_string(n().cp) + " cannot hold\n");

  // apply and for by the same rules, a character at a time: a filter line
  // names the filter of its own characters, not one whose trail byte looks
  // like a letter of another case; a path the handles table holds keeps
  // its handle, a trail byte that looks like a backslash within a name.
  const std::string program = "C:\\" + n().folder + "\\" + n().program;
  std::ofstream(p.dir.file("filter.txt")) << "filter '" << n().otherFilter << "'\nend\n";
  EXPECT_EQ(run({"apply", "--dry-run", p.dir.file("filter.txt")}, &out, &err), 0) << err;
  EXPECT_NE(out.find("filter \"" + n().otherFilter + "\"\n  old: (no key)\n"), std::string::npos)
      << out;
  std::ofstream(p.dir.file("path.txt"))
      << "type '" << n().type << "'\n  file '" << program << "'\nend\n";
  EXPECT_EQ(run({"apply", "--dry-run", p.dir.file("path.txt")}, &out, &err), 0) << err;
  EXPECT_NE(out.find("  new: " + n().editor + " (0x202A1), " + program + " (0x30003)\n"),
            std::string::npos)
      << out;
  // otherFilter's name matches no filter of the profile's; a ? stands for
  // one character, of one byte or two.
  EXPECT_EQ(run({"for", "x" + n().otherFilter.substr(1)}, &out, &err), 1) << out;
  size_t first = (n().type[0] & 0xF0) == 0xE0 ? 3 : 2;  // the UTF-8 of its first character
  ASSERT_EQ(run({"add-filter", "?.TXT"}, &out, &err), 0) << err;
  ASSERT_EQ(run({"for", n().type.substr(0, first) + ".TXT"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("filter \"?.TXT\": (no programs)\n"), std::string::npos) << out;
  // A path names its last name, cut at a backslash of its own.
  std::string initial = n().program.substr(0, (n().program[0] & 0xF0) == 0xE0 ? 3 : 2) + "*";
  ASSERT_EQ(run({"add-filter", initial}, &out, &err), 0) << err;
  EXPECT_EQ(run({"for", program}, &out, &err), 0) << err;
  EXPECT_EQ(out, "filter \"" + initial + "\": (no programs)\n");
}

// A mounted installation given by --root: its CONFIG.SYS names the code
// page, with no setting and no drive map.
TEST_P(CpStory, RootsConfigSysNamesTheCodePage) {
  CpProfiles p(n(), "");
  ASSERT_TRUE(p.written);
  std::string root = p.dir.file("root");
  std::filesystem::create_directories(root + "/OS2");
  std::filesystem::copy_file(p.user, root + "/OS2/OS2.INI");
  std::filesystem::copy_file(p.system, root + "/OS2/OS2SYS.INI");
  std::ofstream(root + "/config.sys") << "CODEPAGE=" << n().cp << ",850\r\n";
  std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc";
  int status =
      RunProgram({tool, "--root", root, "--json", "show", n().type},
                 {"TALVERIN_CODEPAGE", "TALVERIN_DRIVES", "USER_INI", "SYSTEM_INI",
                  "XDG_DATA_HOME=" + p.dir.file("data"), "XDG_STATE_HOME=" + p.dir.file("state")},
                 p.dir.file("out"), p.dir.file("err"));
  ASSERT_EQ(status, 0) << ReadWhole(p.dir.file("err"));
  JsonValue v;
  std::string error, out = ReadWhole(p.dir.file("out"));
  ASSERT_TRUE(ParseJson(out, &v, &error)) << error << "\n" << out;
  EXPECT_EQ(v["codepage"].number, double(n().cp));
  EXPECT_EQ(v["programs"][0]["name"].text, n().editor);
}

INSTANTIATE_TEST_SUITE_P(Pages, CpStory,
                         ::testing::Values(Page{Names866(), "CODEPAGE=866,850", ""},
                                           Page{Names932(), "CODEPAGE=850,437", "932"}),
                         [](const ::testing::TestParamInfo<Page>& p) {
                           return "CodePage" + std::to_string(p.param.names.cp);
                         });

}  // namespace
