/*
 * Starts a program with posix_spawn, collects its output through a pipe until the end of file, and
 * only then waits for it, so that a child with much to print cannot block on a full pipe.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tvtest {

std::string RunProgram(const std::vector<std::string>& args, const std::vector<std::string>* env,
                       bool withErrors, int* status) {
  *status = -1;
  std::vector<std::string> argStore = args, envStore = env ? *env : std::vector<std::string>();
  std::vector<char*> argv, envp;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  // argv already ends in a null pointer, so a size below 2 means that no program was given.
  if (argv.size() < 2 || pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Both streams share one pipe, which keeps their output in the order it was written.
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  int st = 0;
  // A child ended by a signal leaves *status at -1, though the text it printed is still returned.
  if (rc == 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) *status = WEXITSTATUS(st);
  return text;
}

}  // namespace tvtest
