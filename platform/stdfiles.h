// The three standard files, open whatever the caller left closed.
#pragma once

// Holds the number of standard input, output or error where the program
// was started with one closed: the first file the program opens would
// otherwise take it, and what is read from standard input or written to
// standard output or error would go to that file (a profile being
// written, a file watch). /dev/null is opened for writing on 0 and for
// reading on 1 and 2, so that using a closed one still fails as it did.
// Called first in every main.
void PlatOpenStandardFiles();
