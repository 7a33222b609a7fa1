// Every state a crash could leave of a recorded piece of file work, built as
// a real file tree and handed to a check, after the application-level
// crash-consistency checkers: record the calls, then rebuild what each
// crash point may have made durable.
//
// The model of what survives a crash after the first k calls (for every k
// from none to all):
// - A change of a directory entry (creating a file, rename, link, unlink)
//   is durable once the directory was synced after it; until then it may
//   have reached the disk or not, each independently of the others (the
//   states where they reach it out of their order are counted apart).
// - The bytes written to a file, and its permission bits and owner, are
//   durable once the file was synced after them; until then they may all
//   be lost. A rename may thus reach the disk while the renamed file's data
//   does not.
// - A write the crash interrupts may have left any whole 4 KiB blocks of
//   its start.
// - A file whose creation did not reach the disk is there under no name.
// The state is the old tree with the durable calls, and the chosen
// undurable ones, replayed on it with real files.
#ifndef VELK_TESTS_ROBUSTNESS_CRASH_STATES_H_
#define VELK_TESTS_ROBUSTNESS_CRASH_STATES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/robustness/fs_recorder.h"

namespace velk::test {

struct CrashReport {
  size_t states = 0;     // crash states built and checked
  size_t distinct = 0;   // different trees among them
  size_t reordered = 0;  // states with directory changes out of order
  // A description of each state the check refused, with the check's words.
  std::vector<std::string> failures;
};

// Builds every crash state of `calls`, recorded on the tree under the host
// directory `root`, over `old_tree` (a copy of `root` made before the
// calls), each in a new directory, and asks `check` of the directory: ""
// when the state is sound, otherwise what is wrong. A call outside `root`
// is a failure of its own.
CrashReport ExploreCrashStates(
    const std::vector<RecordedCall>& calls, const std::string& root,
    const std::string& old_tree,
    const std::function<std::string(const std::string& state_root)>& check);

// Copies the tree under `from` to `to` (which must not exist), links as
// links, with the permission bits and (as far as the process may give them)
// the owners of the tree.
void CopyTree(const std::string& from, const std::string& to);

// One line per entry of the tree under `dir`: its relative path, its kind,
// and the target of a link or the content (as a hash), the permission bits
// and the owner of a file.
std::string TreeSignature(const std::string& dir);

}  // namespace velk::test

#endif  // VELK_TESTS_ROBUSTNESS_CRASH_STATES_H_
