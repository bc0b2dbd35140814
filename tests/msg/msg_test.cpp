// The two reporters: the texts they compose and what they show.
#include "msg/msg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/lasterror.h"
#include "tests/msg/boxrecorder.h"

namespace {

// An ERRINFO block laid out as PM lays it out: the fixed part, the array of
// 16-bit offsets, then the messages one behind the other.
std::vector<char> MakeErrInfo(ERRORID id, const std::vector<std::string>& messages) {
  // Room for the fixed part and one 16-bit offset per message is reserved first, so the messages
  // can be appended behind it and the two gaps filled in at the end.
  std::vector<char> block(sizeof(ERRINFO) + 2 * messages.size());
  std::vector<USHORT> offsets;
  for (const std::string& m : messages) {
    // The offset is taken before the text goes in, so it counts from the start of the block to the
    // message's first byte.
    offsets.push_back((USHORT)block.size());
    block.insert(block.end(), m.begin(), m.end());
    block.push_back('\0');
  }
  // Filled in after the loop, because the last field takes the block's final size. The third
  // argument is the number of messages, the fourth places the offset array right behind the fixed
  // part.
  ERRINFO fixed = {sizeof(ERRINFO), id, (ULONG)messages.size(), sizeof(ERRINFO),
                   (ULONG)block.size()};
  memcpy(block.data(), &fixed, sizeof fixed);
  if (!offsets.empty()) memcpy(block.data() + sizeof(ERRINFO), offsets.data(), 2 * offsets.size());
  return block;
}

// Runs MsgAppendErrorInfo on a buffer said to hold cbText bytes and returns the text it left. The
// message must fit into cbText with its NUL, since strcpy puts it there unchecked.
std::string Appended(PCSZ message, ERRORID id, const std::vector<std::string>& messages,
                     size_t cbText = MSG_TEXT_MAX) {
  std::vector<char> block = MakeErrInfo(id, messages);
  // The eight extra '#' bytes lie beyond the size passed on; the loop below finds any of them that
  // was overwritten.
  std::vector<char> text(cbText + 8, '#');
  strcpy(text.data(), message);
  MsgAppendErrorInfo(text.data(), cbText, reinterpret_cast<const ERRINFO*>(block.data()));
  for (size_t i = cbText; i < text.size(); i++) EXPECT_EQ(text[i], '#') << "wrote past the buffer";
  return text.data();
}

// One error id, given as severity and code, with the lines expected for it.
struct InfoCase {
  const char* name;
  USHORT severity;
  USHORT code;
  const char* tail;  // the last two lines
};

// The code appears in decimal and in unpadded lower-case hex: 5897 is 0x1709, since 0x1700 is
// 5888. Severities without a name of their own, such as 7 or 0xFFFF, read "None" just as 0 does.
const InfoCase kInfoCases[] = {
    {"invalid object", SEVERITY_ERROR, 5897, "Error No = 5897  (0x1709)\nSeverity = Error"},
    {"code zero", SEVERITY_WARNING, 0, "Error No = 0  (0x0)\nSeverity = Warning"},
    {"lower-case hex digits", SEVERITY_SEVERE, 0xABCD,
     "Error No = 43981  (0xabcd)\nSeverity = Severe"},
    {"largest code", SEVERITY_UNRECOVERABLE, 0xFFFF,
     "Error No = 65535  (0xffff)\nSeverity = Unrecoverable"},
    {"severity zero", 0, 1, "Error No = 1  (0x1)\nSeverity = None"},
    {"unknown severity", 7, 16, "Error No = 16  (0x10)\nSeverity = None"},
    {"highest severity word", 0xFFFF, 10, "Error No = 10  (0xa)\nSeverity = None"},
};

TEST(MsgAppendErrorInfo, AddsTheFourLines) {
  for (const InfoCase& c : kInfoCases) {
    EXPECT_EQ(
        Appended("Error on PrfWriteProfileData", MAKEERRORID(c.severity, c.code),
                 {"PrfWriteProfileData", "disk full"}),
        std::string("Error on PrfWriteProfileData\nPrfWriteProfileData\ndisk full\n") + c.tail)
        << c.name;
  }
}

// An absent message still takes up its line, so the error number stays on the fourth line whether
// two, one or no messages came with the error.
TEST(MsgAppendErrorInfo, MissingDetailMessagesGiveEmptyLines) {
  ERRORID id = MAKEERRORID(SEVERITY_ERROR, 5897);
  EXPECT_EQ(Appended("m", id, {"only"}), "m\nonly\n\nError No = 5897  (0x1709)\nSeverity = Error");
  EXPECT_EQ(Appended("m", id, {}), "m\n\n\nError No = 5897  (0x1709)\nSeverity = Error");
}

// The second message is the one behind the first, not the array's second
// entry.
TEST(MsgAppendErrorInfo, TakesTheSecondMessageFromBehindTheFirst) {
  std::vector<char> block = MakeErrInfo(MAKEERRORID(SEVERITY_ERROR, 1), {"one", "two"});
  USHORT bogus = 0;
  // Overwrites the second entry of the offset array. Offset 0 is the start of the block, so code
  // that followed it would print bytes of the fixed part instead of "two".
  memcpy(block.data() + sizeof(ERRINFO) + 2, &bogus, 2);
  char text[64] = "m";
  MsgAppendErrorInfo(text, sizeof text, reinterpret_cast<const ERRINFO*>(block.data()));
  EXPECT_STREQ(text, "m\none\ntwo\nError No = 1  (0x1)\nSeverity = Error");
}

TEST(MsgAppendErrorInfo, StaysWithinTheBuffer) {
  ERRORID id = MAKEERRORID(SEVERITY_ERROR, 5897);
  std::string full = "m\nd1\nd2\nError No = 5897  (0x1709)\nSeverity = Error";
  // The full text has 50 characters. At cb 2 only "m" and its NUL fit, at 51 everything fits
  // exactly, and 52 shows that a spare byte changes nothing. In between the text is cut at cb - 1
  // characters, even in the middle of a line.
  for (size_t cb = 2; cb <= full.size() + 2; cb++) {
    EXPECT_EQ(Appended("m", id, {"d1", "d2"}, cb), full.substr(0, cb - 1)) << cb;
  }
  // The same cut at the default size: 1020 characters and the three of "\nd1" make 1023, which
  // with the NUL fill 1024 bytes.
  std::string longMessage(1020, 'x');
  EXPECT_EQ(Appended(longMessage.c_str(), id, {"d1", "d2"}), longMessage + "\nd1");
}

// "Unrecoverable" has 13 letters and needs the 14th byte for its NUL. The shorter name then goes
// into the same buffer and must end properly over the remains of the longer one.
TEST(MsgSeverityName, FitsItsFourteenBytes) {
  char name[14];
  EXPECT_STREQ(MsgSeverityName(SEVERITY_UNRECOVERABLE, name), "Unrecoverable");
  EXPECT_STREQ(MsgSeverityName(SEVERITY_ERROR, name), "Error");
}

// Each test gets a new session, so its list of boxes starts empty and the answer is MBID_OK. The
// session is built before SetUp runs, so an error left by starting the window system is cleared as
// well.
class ReporterTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatClearLastError(); }
  BoxSession session;
};

TEST_F(ReporterTest, ShowErrorBoxAppendsTheLastErrorOnRequest) {
  PlatSetLastError(SEVERITY_ERROR, WPERR_INVALID_OBJECT, "WinSetObjectData", "no such object");
  // The flag stands between the format and its arguments: 1 asks for the error lines, and the path
  // and the 3 fill %s and %d.
  EXPECT_EQ(ShowErrorBox("Warning", "Cannot query %s (%d)", 1, "C:\\X.EXE", 3), 1u);
  ASSERT_EQ(session.driver.boxes.size(), 1u);
  const RecordedBox& box = session.driver.boxes[0];
  EXPECT_EQ(box.caption, "Warning");
  EXPECT_EQ(box.text,
            "Cannot query C:\\X.EXE (3)\nWinSetObjectData\nno such object\n"
            "Error No = 5897  (0x1709)\nSeverity = Error");
  EXPECT_EQ(box.style, (ULONG)(MB_OK | MB_ICONASTERISK));
  // The number is checked beside the names, so a changed constant does not go unnoticed.
  EXPECT_EQ(box.style, 48u);
  EXPECT_EQ(box.owner, HWND_DESKTOP);
  EXPECT_EQ(box.id, 0u);
}

// With the flag 0 the text is the formatted message alone, and the error
// information is fetched and released all the same: it is gone afterwards.
TEST_F(ReporterTest, ShowErrorBoxWithoutTheFlagStillTakesTheError) {
  PlatSetLastError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, "PrfWriteProfileData", "x");
  EXPECT_EQ(ShowErrorBox("ERROR", "Not enough memory!", 0), 1u);
  ASSERT_EQ(session.driver.boxes.size(), 1u);
  EXPECT_EQ(session.driver.boxes[0].text, "Not enough memory!");
  EXPECT_EQ(PlatQueryLastError().id, 0u);

  // This call does ask for the error lines, but the call before used the error up, so nothing is
  // appended.
  EXPECT_EQ(ShowErrorBox("ERROR", "Error on PrfWriteProfileData", 1), 1u);
  EXPECT_EQ(session.driver.boxes[1].text, "Error on PrfWriteProfileData")
      << "no error left to show";
}

// The formatted text alone fills the buffer, so the error lines asked for with flag 1 find no
// room.
TEST_F(ReporterTest, TextsAreCutToTheirBuffers) {
  std::string huge(3000, 'y');
  PlatSetLastError(SEVERITY_ERROR, 1, "a", "b");
  ShowErrorBox("ERROR", "%s", 1, huge.c_str());
  DisplayMessage("GetProfileData", "%s", huge.c_str());
  ASSERT_EQ(session.driver.boxes.size(), 2u);
  EXPECT_EQ(session.driver.boxes[0].text, huge.substr(0, MSG_TEXT_MAX - 1));
  EXPECT_EQ(session.driver.boxes[1].text, huge.substr(0, MSG_TEXT_MAX - 1));
}

TEST_F(ReporterTest, BothReturnOneWhateverTheAnswer) {
  // MBID_ERROR is left out on purpose: it sends DisplayMessage to the text screen, where it waits
  // for a key.
  for (ULONG answer : {(ULONG)MBID_OK, (ULONG)MBID_CANCEL, (ULONG)MBID_NO}) {
    session.driver.answer = answer;
    EXPECT_EQ(ShowErrorBox("Message", "m", 0), 1u);
    EXPECT_EQ(DisplayMessage("GetProfileData", "m"), 1u);
  }
}

TEST_F(ReporterTest, DisplayMessageKeepsItsTextInOneBuffer) {
  EXPECT_EQ(DisplayMessage("ERROR!", "Version %d.%d is not supported!", 2, 0), 1u);
  ASSERT_EQ(session.driver.boxes.size(), 1u);
  EXPECT_EQ(session.driver.boxes[0].caption, "ERROR!");
  EXPECT_EQ(session.driver.boxes[0].text, "Version 2.0 is not supported!");
  EXPECT_EQ(session.driver.boxes[0].style, 48u);
  EXPECT_EQ(session.driver.boxes[0].owner, HWND_DESKTOP);
  EXPECT_STREQ(MsgLastDisplayText(), "Version 2.0 is not supported!");
  // Compares the two addresses, not the texts.
  EXPECT_EQ(MsgLastDisplayText(), MsgLastDisplayText()) << "static";
}

// Runs DisplayMessage in a child on a pseudo-terminal; answer is what its
// message box returns. Gives back what reached the terminal and the exit
// status after one key was typed.
struct PopUpRun {
  // The raw bytes, escape sequences included.
  std::string screen;
  int status = 0;
  bool keyNeeded = false;
};

PopUpRun RunDisplayMessage(ULONG answer) {
  PopUpRun run;
  int master;
  pid_t pid = forkpty(&master, NULL, NULL, NULL);
  if (pid == 0) {
    // A fixed terminal type keeps the escape sequences the same wherever the tests run.
    setenv("TERM", "xterm", 1);
    unsetenv("TALVERIN_POPUP_STDERR");
    BoxSession session;
    session.driver.answer = answer;
    ULONG r = DisplayMessage("GetProfileData", "Error while retrieving %s!", "profile data");
    // _exit ends the child here, so it never runs the rest of the parent's tests; the result
    // travels in the exit status.
    _exit(r == 1 ? 0 : 1);
  }
  // Read until the prompt shows or the child ends; 10 seconds at most.
  for (int waited = 0; waited < 10000;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      // On Linux the read fails once the child has closed its side of the terminal; the wait below
      // then collects it.
      if (n <= 0) break;
      run.screen.append(buf, (size_t)n);
      // The whole text so far is searched, as the prompt may arrive split over two reads.
      if (run.screen.find("Press any key...") != std::string::npos) {
        run.keyNeeded = true;
        write(master, "k", 1);
        break;
      }
    } else {
      waited += 50;
      if (waitpid(pid, &run.status, WNOHANG) == pid) {
        close(master);
        // The child is already collected here, so the waits below must not run.
        return run;
      }
    }
  }
  for (int i = 0; i < 1000 && waitpid(pid, &run.status, WNOHANG) != pid; i++) usleep(10000);
  // A collected child no longer exists and kill fails. One still there after 10 seconds is killed,
  // and its status then fails the WIFEXITED checks.
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  close(master);
  return run;
}

TEST(DisplayMessage, FallsBackToTheTextScreenWhenNoBoxCanBeShown) {
  PopUpRun run = RunDisplayMessage(MBID_ERROR);
  ASSERT_TRUE(run.keyNeeded) << run.screen;
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << "returns 1";
  // The sequence sets row and column, counted from 1: caption, message and prompt stand in rows
  // 13, 15 and 17, all from column 6.
  EXPECT_NE(run.screen.find("\x1b[13;6HGetProfileData"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("\x1b[15;6HError while retrieving profile data!"), std::string::npos);
  EXPECT_NE(run.screen.find("\x1b[17;6HPress any key..."), std::string::npos);
}

TEST(DisplayMessage, NeverTouchesTheTextScreenWhenTheBoxIsShown) {
  PopUpRun run = RunDisplayMessage(MBID_OK);
  EXPECT_FALSE(run.keyNeeded);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // Not even an escape sequence may reach the terminal.
  EXPECT_EQ(run.screen, "");
}

}  // namespace
