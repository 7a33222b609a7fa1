// Running a piece of a test in a forked child process.
#include "tests/support/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace velk::test {

ChildResult RunInChild(const std::function<std::string()>& fn) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) {
    result.text = "pipe failed";
    return result;
  }
  // fork copies unflushed stdio buffers, and a flush in the child would print them a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    result.text = "fork failed";
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string text = fn();
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  // Read to end of file before waiting: a child whose text overfills the pipe blocks in write
  // until someone reads. End of file needs the parent's write end closed too.
  while ((n = ::read(fds[0], buf, sizeof(buf))) > 0) {
    result.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  // Text sent before a fatal signal is kept; the signal is named only without it.
  if (!result.exited && result.text.empty()) {
    result.text = "child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

std::string DropRoot() {
  if (::geteuid() != 0) return "";
  // Groups go first: after setuid the process lacks the privilege to change them.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 ||
      ::setuid(kOtherUser) != 0) {
    return "cannot change identity";
  }
  return "";
}

std::string WhyOtherUserCannotRun(const std::string& program) {
  if (::geteuid() != 0) return "";
  // setuid by root also changes the real user id, which access checks, and cannot be undone, hence
  // the child.
  ChildResult r = RunInChild([&program]() -> std::string {
    const std::string dropped = DropRoot();
    if (!dropped.empty()) return dropped;
    return ::access(program.c_str(), X_OK) == 0 ? "" : "no access";
  });
  if (r.exited && r.text.empty()) return "";
  return "user " + std::to_string(kOtherUser) + " cannot run " + program +
         " (a directory above it is closed to other users)";
}

}  // namespace velk::test
