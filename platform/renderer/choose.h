// Which renderer shows the program's windows to a person. TALVERIN_RENDERER
// says it ("text" or "qt"); unset, Qt where a display works, and the text
// renderer where none does and standard input and output are a terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/win/driver.h"

enum RENDERER {
  RENDERER_NONE,  // nothing can show windows here
  RENDERER_TEXT,
  RENDERER_QT
};

// The choice from the setting (null or empty when unset) and what is
// there. *why says in one line why the choice is RENDERER_NONE; *warning
// names a setting that is not known (which then counts as unset).
RENDERER RendererChoose(const char* setting, bool displayWorks, bool terminal, bool haveQt,
                        std::string* why, std::string* warning);

// The driver for the program, as chosen above. The Qt renderer is a program
// of its own (talverin-qt, beside this one in the build, in libexec once
// installed), so that a terminal session never loads Qt: when Qt is chosen,
// this call becomes that program, with the arguments of argv (the
// program's own, argv[0] first, ended by null), and does not return. Null,
// after one line on standard error, when no renderer can show windows.
std::unique_ptr<WinDriver> RendererForProgram(char** argv);
