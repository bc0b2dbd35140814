// Help from the user's side: the real program entry on the demo profiles,
// driven by scripts, with the help library present, missing or malformed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main.h"
#include "msg/globals.h"
#include "platform/help/helpdisplay.h"
#include "platform/os2.h"
#include "platform/script/scriptdriver.h"
#include "platform/wps/demo.h"
#include "res/resources.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

class HelpFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(WpsWriteDemoProfiles(dir_.file("demo"), &error)) << error;
    ASSERT_TRUE(dir_.UseProfiles("demo/OS2.INI", "demo/OS2SYS.INI"));
    dir_.UseHomeFolders();
    fs::create_directories(dir_.file("help"));
    // HELP names an empty folder first, so the search has to go on.
    fs::create_directories(dir_.file("empty"));
    setenv("HELP", (dir_.file("empty") + ";" + dir_.file("help")).c_str(), 1);
    RegisterProgramResources();
  }
  void TearDown() override { unsetenv("HELP"); }

  void InstallLibrary() {
    fs::copy_file(fs::path(TALVERIN_SOURCE_DIR) / "res/talverin.hlp",
                  dir_.file("help/talverin.hlp"));
  }

  // Runs the program on the script; the driver keeps what was shown.
  void Run(ScriptDriver* driver, const std::string& script) {
    std::string error;
    ASSERT_TRUE(driver->Parse(script, &error)) << error;
    WinSetDriver(driver);
    EXPECT_EQ(TalverinMain(), 0);
    bool whole = driver->Finish();
    WinSetDriver(nullptr);
    std::string boxes;
    for (const ScriptMsgBox& box : driver->MessageBoxes())
      boxes += "\n  box \"" + box.caption + "\" \"" + box.text + "\"";
    EXPECT_TRUE(whole) << driver->FailureText() << boxes;
  }

  tvtest::Sandbox dir_;
};

const char kWarning[] =
    "expect msgbox \"WARNING\" \"Cannot find helpfile, no help available!\" style 0x30\n"
    "answer OK\n";

}  // namespace

TEST_F(HelpFlow, WithoutTheLibraryOneWarningAndTheHelpItemsDoNothing) {
  ScriptDriver driver;
  Run(&driver, std::string(kWarning) +
                   "menu 15\nmenu 16\nmenu 17\nmenu 18\nkey F1\n"
                   "menu 13\nfocus 201\nkey F1\nclick 65535\nkey ESC\n"
                   "expect active 10\nclose\n");
  EXPECT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_TRUE(driver.HelpPanels().empty());
  EXPECT_EQ(fHelpAvailable, 0u);
}

TEST_F(HelpFlow, AMalformedLibraryIsReportedAsAMissingOne) {
  const char* libraries[] = {
      "talverin-help 1\npanel 4110 Talverin\nSee [[9999]].\n",  // a link to nowhere
      "not a help library\n",
      "",
  };
  for (const char* text : libraries) {
    std::ofstream(dir_.file("help/talverin.hlp"), std::ios::binary | std::ios::trunc) << text;
    ScriptDriver driver;
    Run(&driver, std::string(kWarning) + "menu 16\nclose\n");
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << text;
    EXPECT_TRUE(driver.HelpPanels().empty()) << text;
  }
}

TEST_F(HelpFlow, TheHelpMenu) {
  InstallLibrary();
  ScriptDriver driver;
  Run(&driver,
      "menu 15\nexpect help 65534\n"  // the index
      "menu 16\nexpect help 4110\n"   // general help: the main window's extended help
      "menu 17\nexpect help 4119\n"   // keys help, as the main window answers
      "menu 18\nexpect help 65535\n"  // the Help Manager's own panel on using help
      "key F1\nexpect help 4110\n"
      // The About box has no entry of its own: its owner's panel serves it.
      "menu 19\nexpect title \"About Talverin\"\nkey F1\nexpect help 4110\nkey ESC\n"
      "close\n");
  EXPECT_TRUE(driver.MessageBoxes().empty());
  EXPECT_EQ(driver.HelpPanels().size(), 6u);
}

TEST_F(HelpFlow, F1AndTheHelpButtonsOfTheDialogs) {
  InstallLibrary();
  ScriptDriver driver;
  Run(&driver,
      "menu 13\nexpect active 200\n"
      "click 65535\nexpect help 4121\n"  // the focus is on the first list when it opens
      "focus 201\nkey F1\nexpect help 4121\n"
      "focus 202\nkey F1\nexpect help 4127\n"
      "click 65535\nexpect help 4127\n"  // the Help button asks about the focus
      "focus 208\nkey F1\nexpect help 4122\n"
      // the add type or filter dialog
      "click 208\nexpect active 300\n"
      "key F1\nexpect help 4140\n"
      "click 303\nexpect help 4140\n"
      "key ESC\nexpect active 200\n"
      // the add association dialog, on the first type
      "select 201 #0\nclick 206\nexpect active 400\n"
      "click 408\nexpect help 4131\n"
      "click 402\nfocus 405\nkey F1\nexpect help 4134\n"
      "key ESC\nexpect active 200\n"
      "key ESC\nexpect active 10\n"
      "close\n");
  EXPECT_TRUE(driver.MessageBoxes().empty());
}
