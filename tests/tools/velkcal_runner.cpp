// Child processes for the velkcal tests.
#include "tests/tools/velkcal_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

// Starts a program with fork and exec, waits for it, and returns its exit status and both outputs
// in a RunResult. The public runners differ in the identity, property file and emulator they ask
// for, and all go through one internal function. Output passes through two files in a fresh
// temporary directory instead of pipes, so the parent can wait first and read afterwards without
// either side blocking on a full pipe. Arguments and environment are built before the fork and the
// child uses them as they stand.
extern char** environ;

namespace velk::test {

namespace {

#ifdef VELK_EMULATOR_ARGV
// A cross build runs its programs under the emulator that runs the tests,
// started here rather than through the kernel's binfmt registration.
constexpr const char* kEmulator[] = {VELK_EMULATOR_ARGV};
#endif

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `uid` and `gid` of -1 keep the caller's identity.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& property_file, bool emulated, int uid = -1,
              int gid = -1) {
  RunResult result;
  char dir_template[] = "/tmp/velkcal-run-XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  // Without a directory nothing is started, and the caller sees status -1 with empty output.
  if (dir == nullptr) return result;
  const std::string out_path = std::string(dir) + "/out";
  const std::string err_path = std::string(dir) + "/err";

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("VELK_PROPERTY_FILE=", 0) == 0 ||
        entry.rfind("VELK_SYSROOT=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  // The caller's own entry was dropped above, so this is the one the child finds. Without a
  // property file it names a path in the fresh directory that nothing creates.
  env.push_back("VELK_PROPERTY_FILE=" +
                (property_file.empty() ? std::string(dir) + "/no-properties"
                                       : property_file));
  std::vector<char*> envp;
  // These pointers reach into the strings of env, so env must not change until the exec.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argv_store;
#ifdef VELK_EMULATOR_ARGV
  if (emulated) argv_store.assign(std::begin(kEmulator), std::end(kEmulator));
#else
  (void)emulated;
#endif
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Groups go first and the user last: once root is given up, the process may no longer change
    // its groups.
    if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
                     ::setuid(uid) != 0)) {
      ::_exit(125);
    }
    // The emulator is named as a command; the programs by their paths.
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork, or a child ended by a signal, leaves the status at -1.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  ::rmdir(dir);
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& property_file) {
  return Run(program, args, property_file, true);
}

RunResult RunProgramAs(int uid, int gid, const std::string& program,
                       const std::vector<std::string>& args) {
  return Run(program, args, "", true, uid, gid);
}

RunResult RunHostProgram(const std::string& program,
                         const std::vector<std::string>& args) {
  return Run(program, args, "", false);
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace velk::test
