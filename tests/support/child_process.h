// Running a piece of a test in a forked child process: for what must not
// touch the test process itself (another identity, a mount namespace, a
// crash).
#ifndef VELK_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VELK_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace velk::test {

// What a child process reports: the text it wrote (empty when all went
// well) and whether it ended normally.
struct ChildResult {
  std::string text;
  bool exited = false;
};

// Runs `fn` in a forked child. The child writes fn's result to a pipe and
// leaves with _exit(0); the parent waits and collects it.
ChildResult RunInChild(const std::function<std::string()>& fn);

// The identity a test that needs permission bits to count takes in a
// child: permission bits do not stop root, who runs the tests here and in
// CI.
constexpr uid_t kOtherUser = 1000;
constexpr gid_t kOtherGroup = 1000;

// In a child: becomes kOtherUser when the process is root (a process that
// is not root stays itself: permission bits stop it already). "" when that
// worked, else why not.
std::string DropRoot();

// Why kOtherUser cannot run `program` (a directory above it closed to other
// users, as a checkout under /root is), or "" when it can or the process is
// not root. Tests that run a program under that identity skip with it.
std::string WhyOtherUserCannotRun(const std::string& program);

}  // namespace velk::test

#endif  // VELK_TESTS_SUPPORT_CHILD_PROCESS_H_
