// Screens kept as text files that a person can read (tests/text/screens/),
// compared by the parts that matter: the texts on the screen in reading
// order (titles, items, labels) and the state of every push button, which
// the renderer writes into the text ("[ Add ]" takes input, "[> OK <]" is
// what Enter presses, a bare "Add" is disabled). Borders, scroll marks,
// padding and the status row's hints are left out, so that a harmless
// change of the drawing does not fail a test.
#pragma once

#include <string>
#include <vector>

#include "tests/text/tmux.h"

std::vector<std::string> ScreenFacts(const Screen& screen);

// Waits until the screen shows what the kept screen `name` shows; an empty
// string when it does, else what differs with both screens. With
// TALVERIN_UPDATE_SCREENS set, the screen shown is kept instead (once the
// screen has settled).
std::string MatchScreen(Tmux& tmux, const std::string& name);
