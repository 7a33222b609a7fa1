// Recording the calls of the file layer through its call observer.
#include "tests/robustness/fs_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace velk::test {

namespace {

using platform::FsCall;
using platform::FsOp;

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// The system may reuse the inode number of a deleted file. The generation keeps the old and new
// file apart; it is 0 for a file not created during the recording.
FileId FsRecorder::IdOf(const struct stat& st) const {
  auto g = generations_.find({st.st_dev, st.st_ino});
  return {st.st_dev, st.st_ino, g == generations_.end() ? 0 : g->second};
}

FileId FsRecorder::DirectoryIdOf(const std::string& path) const {
  struct stat st {};
  if (::stat(DirectoryOf(path).c_str(), &st) != 0) return {};
  return IdOf(st);
}

FsRecorder::FsRecorder() {
  platform::SetCallObserver([this](const FsCall& call) { Observe(call); });
}

FsRecorder::~FsRecorder() { Stop(); }

void FsRecorder::Stop() {
  // Makes a second call harmless: the destructor after an explicit Stop does not clear an observer
  // that was set in between.
  if (!recording_) return;
  recording_ = false;
  platform::SetCallObserver(nullptr);
}

void FsRecorder::Observe(const FsCall& call) {
  if (call.result < 0) return;
  RecordedCall r;
  r.op = call.op;
  r.path = call.path;
  r.from = call.from;
  r.fd = call.fd;
  r.flags = call.flags;
  r.mode = call.mode;
  r.uid = call.uid;
  r.gid = call.gid;
  struct stat st {};
  switch (call.op) {
    case FsOp::kOpen:
      // The open is still recorded, but listed as well: truncation loses bytes that no recorded
      // write shows, and O_CREAT without O_EXCL does not tell whether a file was created.
      if ((call.flags & O_TRUNC) != 0 ||
          ((call.flags & O_CREAT) != 0 && (call.flags & O_EXCL) == 0)) {
        unrecordable_.push_back("open of " + call.path + " with flags " +
                                std::to_string(call.flags));
      }
      if (::fstat(call.fd, &st) == 0) {
        // Counted before IdOf runs, so that the new file's id already carries its own generation.
        if ((call.flags & O_CREAT) != 0) ++generations_[{st.st_dev, st.st_ino}];
        r.file = IdOf(st);
        r.is_directory = S_ISDIR(st.st_mode);
      }
      if ((call.flags & O_CREAT) != 0) r.dir = DirectoryIdOf(call.path);
      break;
    case FsOp::kWrite:
      // Sized by the result, not the request, so a short write records only the bytes that were
      // taken.
      r.data.assign(static_cast<const char*>(call.data),
                    static_cast<size_t>(call.result));
      [[fallthrough]];
    case FsOp::kChmod:
    case FsOp::kChown:
    case FsOp::kFsync:
      if (::fstat(call.fd, &st) == 0) {
        r.file = IdOf(st);
        r.is_directory = S_ISDIR(st.st_mode);
      }
      break;
    case FsOp::kRename:
      r.from_dir = DirectoryIdOf(call.from);
      [[fallthrough]];
    case FsOp::kLink:
    case FsOp::kUnlink:
      r.dir = DirectoryIdOf(call.path);
      break;
    case FsOp::kClose:
      break;
    default:
      return;  // reads change nothing
  }
  calls_.push_back(std::move(r));
}

}  // namespace velk::test
