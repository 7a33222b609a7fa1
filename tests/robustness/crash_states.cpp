// Building the crash states of recorded file work as real trees.
#include "tests/robustness/crash_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/robustness/robustness_util.h"

namespace velk::test {

namespace {

namespace stdfs = std::filesystem;
using platform::FsOp;

// Beyond this many undurable directory changes (or unsynced files) at one
// crash point, only the states that keep their order are built.
constexpr size_t kMaxSubsetBits = 12;
// The unit in which a write that a crash interrupts reaches the disk.
constexpr size_t kBlockSize = 4096;

// An open without O_CREAT adds no name, so Replay treats it as having reached the disk and it is
// not held as pending.
bool ChangesEntries(const RecordedCall& c) {
  return (c.op == FsOp::kOpen && (c.flags & O_CREAT) != 0) ||
         c.op == FsOp::kRename || c.op == FsOp::kLink || c.op == FsOp::kUnlink;
}

// What a file's fsync makes durable: its bytes and its attributes.
bool ChangesData(const RecordedCall& c) {
  return c.op == FsOp::kWrite || c.op == FsOp::kChmod || c.op == FsOp::kChown;
}

// Paths under the root are shortened to their relative part. A call that carries no path is told
// by its descriptor number instead.
std::string Describe(const RecordedCall& c, const std::string& root) {
  auto rel = [&](const std::string& p) {
    return p.compare(0, root.size(), root) == 0 ? p.substr(root.size()) : p;
  };
  std::string text = FsOpName(c.op);
  if (c.op == FsOp::kRename || c.op == FsOp::kLink) {
    text += " " + rel(c.from) + " -> " + rel(c.path);
  } else if (!c.path.empty()) {
    text += " " + rel(c.path);
  } else {
    text += " fd " + std::to_string(c.fd);
  }
  if (c.op == FsOp::kWrite)
    text += " (" + std::to_string(c.data.size()) + " bytes)";
  return text;
}

// A write may take fewer bytes than asked, so the loop goes on from where the last one stopped.
// Empty data succeeds without any call.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One crash state: the first `prefix` calls, of which the undurable
// directory changes in `kept` reached the disk and the files in `lost`
// lost their unsynced data.
struct Choice {
  // A count, not an index: with prefix 3 calls 0 to 2 are replayed, and the call the crash may
  // interrupt is number 2.
  size_t prefix;
  std::set<size_t> kept;  // indices of calls
  std::set<FileId> lost;
  // When the last call is a write that reached the disk only in part: the
  // bytes of it that did; npos for all of them.
  size_t torn = std::string::npos;
};

// Replays `choice` over a copy of the old tree in `dir`. False when the
// choice is not a state a disk could hold (a rename of a name that never
// reached it), or `error` when the replay itself failed.
bool Replay(const std::vector<RecordedCall>& calls, const std::string& root,
            const std::string& old_tree, const Choice& choice,
            const std::vector<bool>& durable,
            const std::map<FileId, size_t>& last_sync, const std::string& dir,
            std::string* error) {
  CopyTree(old_tree, dir);
  // Moves a recorded path to the same place in the copy. Cutting off root.size() characters relies
  // on ExploreCrashStates having refused paths outside the root before any replay.
  auto host = [&](const std::string& p) { return dir + p.substr(root.size()); };
  // From the recorded descriptor to the one open in this replay, or -1 where the open failed.
  // Close erases the entry, so a number used again later finds its new file.
  std::map<int, int> fds;
  bool possible = true;
  for (size_t i = 0; i < choice.prefix && possible; ++i) {
    const RecordedCall& c = calls[i];
    const bool reached =
        !ChangesEntries(c) || durable[i] || choice.kept.count(i) > 0;
    switch (c.op) {
      case FsOp::kOpen: {
        int fd;
        if (!reached) {
          // A file created under no name: its data goes nowhere visible.
          fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
          if (fd < 0)
            *error = "O_TMPFILE: " + std::string(std::strerror(errno));
        } else {
          // O_EXCL is dropped because the name may still be in this tree, for example when the
          // choice lost an earlier unlink of it.
          fd = ::open(host(c.path).c_str(), (c.flags & ~O_EXCL) | O_CLOEXEC,
                      c.mode);
          // A failed read-only open does not rule the state out by itself; -1 is stored, and only
          // a later change through that descriptor makes the state impossible.
          if (fd < 0 && (c.flags & O_ACCMODE) != O_RDONLY) possible = false;
        }
        fds[c.fd] = fd;
        break;
      }
      case FsOp::kWrite:
      case FsOp::kChmod:
      case FsOp::kChown: {
        auto sync = last_sync.find(c.file);
        // Being in `lost` costs a file only what follows its last sync. With writes at calls 1 and
        // 4 and an fsync at 2, call 1 is still replayed and call 4 is skipped.
        const bool synced = sync != last_sync.end() && sync->second > i;
        if (!synced && choice.lost.count(c.file) > 0) break;
        auto fd = fds.find(c.fd);
        if (fd == fds.end() || fd->second < 0) {
          possible = false;
          break;
        }
        // Only the last call of the prefix can be torn. For a write of 10000 bytes and torn 8192,
        // substr keeps the first 8192; npos keeps them all.
        const size_t part =
            i + 1 == choice.prefix ? choice.torn : std::string::npos;
        const bool ok =
            c.op == FsOp::kWrite ? WriteAll(fd->second, c.data.substr(0, part))
            : c.op == FsOp::kChmod ? ::fchmod(fd->second, c.mode) == 0
                                   : ::fchown(fd->second, c.uid, c.gid) == 0;
        // The descriptor is good here, so a failure comes from the replay itself. It goes to
        // `error` to be reported, not silently dropped as an impossible state.
        if (!ok) {
          *error = std::string(FsOpName(c.op)) +
                   " failed in the replay: " + std::strerror(errno);
        }
        break;
      }
      // Nothing to replay: what a sync achieves is already in `durable` and `last_sync`, which the
      // caller worked out for this prefix.
      case FsOp::kFsync:
        break;
      case FsOp::kClose: {
        auto fd = fds.find(c.fd);
        if (fd != fds.end()) {
          if (fd->second >= 0) ::close(fd->second);
          fds.erase(fd);
        }
        break;
      }
      case FsOp::kRename:
        // Failing here means that the choice needs a name which an earlier lost change never put
        // there, so the combination is dropped without an error.
        if (reached &&
            ::rename(host(c.from).c_str(), host(c.path).c_str()) != 0)
          possible = false;
        break;
      case FsOp::kLink:
        if (reached && ::link(host(c.from).c_str(), host(c.path).c_str()) != 0)
          possible = false;
        break;
      case FsOp::kUnlink:
        if (reached && ::unlink(host(c.path).c_str()) != 0) possible = false;
        break;
      default:
        break;
    }
    if (!error->empty()) possible = false;
  }
  // Files that the calls had not yet closed at the crash point are still open. One replay runs per
  // choice, so leaving them open would use up the process's descriptors.
  for (const auto& fd : fds) {
    if (fd.second >= 0) ::close(fd.second);
  }
  return possible;
}

// mkdtemp writes the final name over the X's, hence the writable, null-terminated buffer. An empty
// TMPDIR counts as unset. The caller has to remove the directory.
std::string MakeTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ =
      std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/velk-crash-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return buf.data();
}

// The subsets of `n` items to try: all of them when there are few, else
// those that take the first j items, in order.
std::vector<std::vector<bool>> Subsets(size_t n) {
  std::vector<std::vector<bool>> subsets;
  if (n <= kMaxSubsetBits) {
    // Bit b of m says whether item b is taken, so m = 5 takes items 0 and 2. For n = 0 there is
    // still one empty subset, which keeps the caller's nested loops running once.
    for (uint32_t m = 0; m < (1u << n); ++m) {
      std::vector<bool> taken(n);
      for (size_t b = 0; b < n; ++b) taken[b] = (m >> b & 1u) != 0;
      subsets.push_back(taken);
    }
  } else {
    // Grows linearly where the full set would double with each item: 12 items give 4096 subsets,
    // 13 items only these 14.
    for (size_t j = 0; j <= n; ++j) {
      std::vector<bool> taken(n);
      for (size_t b = 0; b < j; ++b) taken[b] = true;
      subsets.push_back(taken);
    }
  }
  return subsets;
}

}  // namespace

void CopyTree(const std::string& from, const std::string& to) {
  stdfs::copy(
      from, to,
      stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks);
  // The empty name stands for the top directory itself, which the iterator does not list, so that
  // its owner and mode are copied too.
  std::vector<std::string> names = {""};
  for (auto it = stdfs::recursive_directory_iterator(from);
       it != stdfs::recursive_directory_iterator(); ++it) {
    names.push_back(it->path().string().substr(from.size()));
  }
  for (const std::string& name : names) {
    struct stat st;
    if (::lstat((from + name).c_str(), &st) != 0) continue;
    (void)::lchown((to + name).c_str(), st.st_uid, st.st_gid);
    // The mode comes after the owner because a change of owner can clear the set-user-ID and
    // set-group-ID bits. Links are left out since chmod would follow them to their target.
    if (!S_ISLNK(st.st_mode)) ::chmod((to + name).c_str(), st.st_mode & 07777);
  }
}

std::string TreeSignature(const std::string& dir) {
  std::vector<std::string> lines;
  for (auto it = stdfs::recursive_directory_iterator(dir);
       it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().string().substr(dir.size());
    // Links have to be tested first: is_regular_file follows a link and would describe its target
    // instead.
    if (it->is_symlink()) {
      lines.push_back(rel + " -> " + stdfs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      struct stat st {};
      ::stat(it->path().c_str(), &st);
      lines.push_back(
          rel + " = " + std::to_string(std::hash<std::string>()(ss.str())) +
          " mode " + std::to_string(st.st_mode & 07777) + " owner " +
          std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
    } else {
      lines.push_back(rel + "/");
    }
  }
  // Directory iteration has no fixed order; sorting makes equal trees give equal text, which the
  // search for duplicates relies on.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

CrashReport ExploreCrashStates(
    const std::vector<RecordedCall>& calls, const std::string& root,
    const std::string& old_tree,
    const std::function<std::string(const std::string& state_root)>& check) {
  CrashReport report;
  for (const RecordedCall& c : calls) {
    for (const std::string* p : {&c.path, &c.from}) {
      // The slash is part of the comparison so that with root /tmp/a a path such as /tmp/ab/x does
      // not pass as inside it.
      if (!p->empty() && p->compare(0, root.size() + 1, root + "/") != 0) {
        report.failures.push_back("a call outside the root: " +
                                  Describe(c, root));
      }
    }
  }
  if (!report.failures.empty()) return report;

  const std::string scratch = MakeTempDir();
  std::set<std::string> seen;
  size_t state_number = 0;
  // Runs up to and including calls.size(): prefix 0 is the untouched old tree, the last one a
  // crash after every call had returned.
  for (size_t prefix = 0; prefix <= calls.size(); ++prefix) {
    // What the first `prefix` calls made durable.
    std::vector<bool> durable(calls.size(), false);
    std::map<FileId, size_t> last_sync;
    for (size_t j = 0; j < prefix; ++j) {
      const RecordedCall& s = calls[j];
      if (s.op != FsOp::kFsync) continue;
      if (!s.is_directory) {
        // A later sync overwrites an earlier one, so the map ends with the index of the file's
        // last sync within the prefix.
        last_sync[s.file] = j;
        continue;
      }
      for (size_t i = 0; i < j; ++i) {
        const RecordedCall& c = calls[i];
        // One sync must cover both ends of a rename. A rename between two directories matches no
        // single sync and so stays pending.
        if (ChangesEntries(c) && c.dir == s.file &&
            (c.op != FsOp::kRename || c.from_dir == s.file)) {
          durable[i] = true;
        }
      }
    }
    std::vector<size_t> pending;
    std::set<FileId> unsynced;
    // Indices are collected in call order. Both the in-order subsets and the search for reordered
    // changes below depend on that.
    for (size_t i = 0; i < prefix; ++i) {
      const RecordedCall& c = calls[i];
      if (ChangesEntries(c) && !durable[i]) pending.push_back(i);
      if (ChangesData(c)) {
        auto sync = last_sync.find(c.file);
        if (sync == last_sync.end() || sync->second < i)
          unsynced.insert(c.file);
      }
    }
    const std::vector<FileId> files(unsynced.begin(), unsynced.end());
    // A crash in the middle of a write may leave any whole blocks of it.
    std::vector<size_t> tears = {std::string::npos};
    if (prefix > 0 && calls[prefix - 1].op == FsOp::kWrite) {
      // The cut stays below the full size, as npos already covers the whole write: 10000 bytes
      // give cuts at 4096 and 8192, 4096 bytes give none.
      for (size_t cut = kBlockSize; cut < calls[prefix - 1].data.size();
           cut += kBlockSize) {
        tears.push_back(cut);
      }
    }
    for (size_t torn : tears) {
      // The choices multiply: 3 pending changes and 2 unsynced files make 8 * 4 = 32 replays for
      // each tear.
      for (const std::vector<bool>& kept : Subsets(pending.size())) {
        for (const std::vector<bool>& lost : Subsets(files.size())) {
          Choice choice{prefix, {}, {}, torn};
          for (size_t b = 0; b < pending.size(); ++b) {
            if (kept[b]) choice.kept.insert(pending[b]);
          }
          for (size_t b = 0; b < files.size(); ++b) {
            if (lost[b]) choice.lost.insert(files[b]);
          }
          // The number also advances for impossible choices, since CopyTree needs a directory that
          // does not exist yet.
          const std::string dir =
              scratch + "/" + std::to_string(state_number++);
          std::string error;
          const bool possible = Replay(calls, root, old_tree, choice, durable,
                                       last_sync, dir, &error);
          std::string describe = "crash after " + std::to_string(prefix) +
                                 " of " + std::to_string(calls.size()) +
                                 " calls";
          if (prefix > 0)
            describe += " (last: " + Describe(calls[prefix - 1], root) + ")";
          for (size_t i : pending) {
            describe +=
                choice.kept.count(i) > 0 ? "; reached the disk: " : "; lost: ";
            describe += Describe(calls[i], root);
          }
          if (!choice.lost.empty()) describe += "; unsynced data lost";
          if (choice.torn != std::string::npos) {
            describe += "; only " + std::to_string(choice.torn) +
                        " bytes of the last write reached the disk";
          }
          // The error is tested first because Replay returns false for a failed replay as well as
          // for an impossible state.
          if (!error.empty()) {
            report.failures.push_back(describe + ": replay failed: " + error);
          } else if (possible) {
            ++report.states;
            // Directory changes kept out of order: a later one without an
            // earlier one.
            bool gap = false;
            bool reordered = false;
            for (size_t i : pending) {
              // With calls 2, 5 and 7 pending and 2 and 7 kept, 5 opens the gap and 7 marks the
              // state reordered. Keeping 2 and 5 leaves it in order.
              if (choice.kept.count(i) == 0) {
                gap = true;
              } else if (gap) {
                reordered = true;
              }
            }
            if (reordered) ++report.reordered;
            // Different choices often end in the same tree, which is checked once. A failure
            // therefore carries the description of the first choice that led to it.
            if (seen.insert(TreeSignature(dir)).second) {
              ++report.distinct;
              const std::string verdict = check(dir);
              if (!verdict.empty()) {
                report.failures.push_back(describe +
                                          (reordered ? " [out of order]" : "") +
                                          ": " + verdict);
              }
            }
          }
          std::error_code ec;
          // Each tree goes before the next is built, so the scratch directory does not fill up.
          // The error_code form keeps a failed removal from throwing.
          stdfs::remove_all(dir, ec);
        }
      }
    }
  }
  std::error_code ec;
  stdfs::remove_all(scratch, ec);
  return report;
}

}  // namespace velk::test
