// What the Qt tests share: the demo profiles in a test's sandbox, and a
// person played by a list of steps, each taken when the driver waits and
// its condition holds. A run that stalls fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "platform/qt/qtdriver.h"
#include "platform/wps/demo.h"
#include "tests/support/sandbox.h"

// Writes the demo profiles into the sandbox and points the program at them,
// its data folder at the sandbox and its help at this build's library.
inline void UseDemoProfiles(tvtest::Sandbox& sandbox) {
  std::string error;
  EXPECT_TRUE(WpsWriteDemoProfiles(sandbox.path(), &error)) << error;
  sandbox.UseProfiles();
  sandbox.UseHomeFolders("", "state");
  setenv("HELP", TALVERIN_BINARY_DIR "/app", 1);
}

// x, y, cx, cy of a stored window position (four little-endian 32-bit
// numbers), or an empty list when none is stored.
inline std::vector<LONG> StoredPos(PCSZ key) {
  PrfTestReset();
  BYTE value[16];
  ULONG cb = sizeof value;
  if (!PrfQueryProfileData(HINI_USERPROFILE, "TALVERIN", key, value, &cb) || cb != 16) return {};
  std::vector<LONG> pos;
  for (int i = 0; i < 4; i++)
    pos.push_back(LONG(ULONG(value[4 * i]) | ULONG(value[4 * i + 1]) << 8 |
                       ULONG(value[4 * i + 2]) << 16 | ULONG(value[4 * i + 3]) << 24));
  return pos;
}

struct Step {
  const char* what;
  std::function<bool()> ready;  // the state the step waits for
  std::function<void()> act;    // what the person does then
};

// Plays steps on the driver: each time the driver is idle, the next step
// acts once its condition holds. Message boxes are answered by their
// default button (and recorded). After 20 s without the next step ready
// the test fails and the process ends, so that nothing hangs.
class Person {
 public:
  Person(QtDriver* driver, std::vector<Step> steps) : driver_(driver), steps_(std::move(steps)) {
    start_ = std::chrono::steady_clock::now();
    driver_->SetIdleHook([this] { Idle(); });
    driver_->SetMessageBoxHook([this](QMessageBox* box) {
      boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
      box->defaultButton()->click();
    });
  }
  ~Person() {
    driver_->SetIdleHook(nullptr);
    driver_->SetMessageBoxHook(nullptr);
  }
  bool Done() const { return next_ == steps_.size(); }
  std::vector<std::string> boxes;

 private:
  void Idle() {
    if (!ticker_.isActive()) ticker_.start(20);  // wakes the waiting driver to look at the steps
    if (Done()) return;
    Step& step = steps_[next_];
    if (step.ready()) {
      next_++;
      start_ = std::chrono::steady_clock::now();
      step.act();
      return;
    }
    if (std::chrono::steady_clock::now() - start_ > std::chrono::seconds(20)) {
      ADD_FAILURE() << "stalled before the step: " << step.what;
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }

  QtDriver* driver_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::chrono::steady_clock::time_point start_;
  QTimer ticker_;
};
