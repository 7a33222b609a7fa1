// Starting the benchmark executable again as a child and reading its report.
#include "bench/fresh_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace velk::bench {

namespace {

// The child's whole standard output.
std::string ReadAll(int fd) {
  std::string out;
  char buf[256];
  for (;;) {
    // A read of 0 means that every write end of the pipe is closed. An interrupted read is tried
    // again; another error ends the loop with what has arrived so far.
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

// Whether the "NAME=value" entry `entry` sets the variable of `setting`.
bool SameName(const char* entry, const std::string& setting) {
  // The length includes the equals sign, so that a longer name with the same start does not match:
  // for "TMPDIR=/x" it is 7, and "TMPDIR2=/y" differs at the seventh character.
  const size_t name = setting.find('=') + 1;
  return std::strncmp(entry, setting.c_str(), name) == 0;
}

// This process's environment with the entries of `env` replacing or added
// to its own.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& setting : env) {
      replaced = replaced || SameName(*e, setting);
    }
    // An inherited entry is left out rather than followed by its replacement, since a lookup in
    // the child could otherwise stop at the old value.
    if (!replaced) out.push_back(*e);
  }
  out.insert(out.end(), env.begin(), env.end());
  return out;
}

// The null-terminated array of pointers into `words`, for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>* words) {
  std::vector<char*> out;
  // The pointers lead into the strings themselves, so `words` must stay alive and unchanged until
  // the spawn has returned.
  for (std::string& w : *words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool RunChild(const std::string& kind, const std::vector<std::string>& args,
              const std::vector<std::string>& env, double* seconds) {
  // The flag has to be the first argument after the program name, because main looks for it only
  // in argv[1].
  std::vector<std::string> words{"velk-bench", kChildFlag + kind};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(&words);
  std::vector<std::string> settings = ChildEnvironment(env);
  std::vector<char*> envp = Pointers(&settings);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order added: the write end becomes standard output first,
  // and only then are both original descriptors closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  pid_t pid = 0;
  // /proc/self/exe names the running binary whatever the working directory or argv[0] is.
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr,
                                  argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end must be closed before reading, or ReadAll would never see the end
  // of the pipe and would hang.
  close(pipe_fds[1]);
  std::string out;
  // Reading comes before waitpid: a child that filled the pipe would block, and waiting first
  // would then never end.
  if (spawned == 0) out = ReadAll(pipe_fds[0]);
  close(pipe_fds[0]);
  if (spawned != 0) return false;

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal counts as failed even if it had already printed a time.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::sscanf(out.c_str(), "%lf", seconds) == 1;
}

void ReportToParent(double seconds) {
  // Nine decimals carry whole nanoseconds: 0.0012345678 is sent as 0.001234568.
  std::printf("%.9f\n", seconds);
  std::fflush(stdout);
}

}  // namespace velk::bench
