// The three standard files, open whatever the caller left closed.
#pragma once

// Opens /dev/null in place of standard input, output or error where the
// program was started with one closed: the first file the program opens
// would otherwise take its number, and what is read from standard input
// or written to standard output or error would go to that file (a
// profile being written, a file watch). Called first in every main.
void PlatOpenStandardFiles();
