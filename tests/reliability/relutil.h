// Helpers of the reliability tests: whole-file reads, profile files built
// byte by byte in OS/2's own sequential layout (so the fixtures do not
// depend on the store they test), and child processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rel {

using Bytes = std::string;

// The whole content of a file; false when it cannot be read whole.
bool ReadFile(const std::string& path, Bytes* out);
// Writes bytes to a file, replacing it; false on any failure.
bool WriteFile(const std::string& path, const Bytes& bytes);
// Names in a folder, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

struct GenKey {
  std::string name;
  Bytes value;
};
struct GenApp {
  std::string name;
  std::vector<GenKey> keys;
};

// A profile in the layout OS/2 writes: header, then each application's
// record and name, then each of its keys' record, name and data.
Bytes BuildIni(const std::vector<GenApp>& apps);

// apps applications of keys keys each, every value valueSize bytes of a
// pattern that depends on application, key and salt.
std::vector<GenApp> MakeApps(int apps, int keys, size_t valueSize, unsigned salt);

// The companion tool of this build.
std::string PrfTool();

// Starts argv[0] with standard input from stdinPath ("" for /dev/null) and
// standard output and error to /dev/null unless keepOutput. Returns the pid,
// or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdinPath,
            bool keepOutput = false);

// Waits for pid at most timeoutMs; kills it with SIGKILL when it is later
// than that. The raw wait status, or -1 after a timeout.
int WaitFor(pid_t pid, int timeoutMs);

// Runs argv to its end (at most timeoutMs) and returns its exit code, 128 +
// signal when it was killed, or -1 after a timeout. Standard output goes to
// *out when out is given.
int Run(const std::vector<std::string>& argv, const std::string& stdinPath, Bytes* out = nullptr,
        int timeoutMs = 60000);

// Microseconds of a monotonic clock.
long long NowUs();

// Runs argv (as Spawn) so that it stops itself before the nth low-level
// write step of the profile store (TALVERIN_TEST_STOP_AT_STEP), and kills
// it there: true when it stopped and was killed; false when it ran to its
// end first (its raw wait status in *status), or hung (status -1).
bool KillAtStep(const std::vector<std::string>& argv, const std::string& stdinPath, int n,
                int* status);

}  // namespace rel

namespace rel {

// Reads a profile's bytes without the store: the header's first
// application, then each record's chain. False when an offset or length
// leaves the file or a chain loops.
bool ParseIni(const Bytes& bytes, std::vector<GenApp>* out);
// The value of app/key in parsed applications; false when absent.
bool FindValue(const std::vector<GenApp>& apps, const std::string& app, const std::string& key,
               Bytes* value);

// The handles of an association value, each decimal text up to its NUL.
std::vector<long> AssocHandles(const Bytes& value);
Bytes AssocValue(const std::vector<long>& handles);

// An abstract program object's record, titled.
Bytes ProgramRecord(const std::string& title);

// A handles table (BLOCK1, BLOCK2, ... joined): the path of each node's id
// as its parents give it ("C:\NEW\P1.EXE"), read without the store. False
// when a record is cut short or of unknown kind.
bool HandlesPaths(const Bytes& table, std::vector<std::pair<unsigned, std::string>>* out);

}  // namespace rel
