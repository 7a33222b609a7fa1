// Process set-up shared by the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/android_log.h"
#include "platform/debug_handler.h"
#include "platform/fs.h"

namespace velk::fuzz {

namespace {

// Formats like the real handler, so that a message whose arguments do not
// match its format is caught by the sanitizers, and then drops the text or,
// while recording, keeps it.
class QuietHandler : public display::DebugHandler {
 public:
  void ErrorV(const char* format, va_list args) override {
    Format('E', format, args);
  }
  void WarningV(const char* format, va_list args) override {
    Format('W', format, args);
  }
  void InfoV(const char* format, va_list args) override {
    Format('I', format, args);
  }
  void DebugV(const char* format, va_list args) override {
    Format('D', format, args);
  }

  // Stays false until RecordMessages() sets it; until then messages are formatted but not kept.
  bool recording = false;
  std::string recorded;

 private:
  void Format(char level, const char* format, va_list args) {
    // Longer messages are cut to 1023 characters, so recorded texts that differ only beyond that
    // point compare equal.
    char buf[1024];
    std::vsnprintf(buf, sizeof(buf), format, args);
    if (!recording) return;
    recorded += level;
    recorded += ' ';
    recorded += buf;
    recorded += '\n';
  }
};

// One handler, built on first use and kept for the whole process, because SetUpOnce() stores its
// address and the recording functions work on the same object.
QuietHandler& Handler() {
  static QuietHandler handler;
  return handler;
}

// Creates each prefix in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the empty path
// before the leading slash. A directory that already exists only makes its mkdir fail, which is
// ignored.
void MakeDirs(const std::string& host_path) {
  for (size_t pos = 1; pos <= host_path.size(); ++pos) {
    if (pos == host_path.size() || host_path[pos] == '/') {
      ::mkdir(host_path.substr(0, pos).c_str(), 0755);
    }
  }
}

std::string ParentOf(const char* device_path) {
  std::string p = device_path;
  return p.substr(0, p.rfind('/'));
}

}  // namespace

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  struct stat st;
  const char* base =
      ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
              ::access("/dev/shm", W_OK | X_OK) == 0
          ? "/dev/shm"
          : (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
  std::string templ = std::string(base) + "/velk-fuzz-XXXXXX";
  // mkdtemp replaces the six X's in place, so from here on templ holds the real directory name.
  if (::mkdtemp(templ.data()) == nullptr) Fail("cannot create " + templ);
  platform::SetSysroot(templ);
  // Static, so that the lambda below can use it without a capture. It is constructed before atexit
  // is called, so the handler runs before its destructor. Fail() aborts, which skips exit handlers
  // and leaves the directory behind.
  static std::string root = templ;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  for (const char* p : {kGenericPath, kFactoryPath, kUserPath}) {
    MakeDirs(platform::HostPath(ParentOf(p).c_str()));
  }
  display::DebugHandler::debug_handler_ = &Handler();
  display::DebugHandler::log_mask_ = 128;
  platform::SetLogSink([](int, const char*, const char* msg) {
    volatile char sink = msg[0];  // the message is formatted; read it once
    (void)sink;
  });
}

void RecordMessages() {
  Handler().recording = true;
  Handler().recorded.clear();
}

std::string TakeMessages() {
  std::string messages;
  // The swap leaves the record empty with recording still on, so the next call returns only newer
  // messages.
  messages.swap(Handler().recorded);
  return messages;
}

void WriteDeviceFile(const char* device_path, const uint8_t* data,
                     size_t size) {
  std::string host = platform::HostPath(device_path);
  FILE* f = std::fopen(host.c_str(), "wb");
  if (f == nullptr) Fail("cannot write " + host);
  // With no bytes, data is not touched and the opened file is left empty.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) Fail("short write");
  std::fclose(f);
}

void RemoveDeviceFile(const char* device_path) {
  std::remove(platform::HostPath(device_path).c_str());
}

void WritePanelFiles(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  const char* end = begin + size;
  // The "- 1" leaves out the marker's terminating NUL. Without a match, search returns end and the
  // generic file gets the whole input. For "ab<!--factory-->cd" the generic file gets "ab" and the
  // factory file "cd"; a later marker stays in the factory part.
  const char* marker = std::search(begin, end, kFactoryMarker,
                                   kFactoryMarker + sizeof(kFactoryMarker) - 1);
  WriteDeviceFile(kGenericPath, data, static_cast<size_t>(marker - begin));
  if (marker == end) {
    // The directory outlives one input, so a factory file from an earlier one must go.
    RemoveDeviceFile(kFactoryPath);
  } else {
    const char* factory = marker + sizeof(kFactoryMarker) - 1;
    WriteDeviceFile(kFactoryPath, reinterpret_cast<const uint8_t*>(factory),
                    static_cast<size_t>(end - factory));
  }
}

int ModeOps(velk::VelkKezInterface* service, velk::VelkKezOps op,
            const velk::ColorMode& mode, velk::HwConfigOutputParams* out) {
  velk::ModeRenderInputParams in;
  in.mode = mode;
  velk::VelkKezPayload input;
  input.len = sizeof(in);
  input.payload = &in;
  velk::VelkKezPayload output;
  output.len = sizeof(*out);
  output.payload = out;
  return service->ProcessOps(op, input, &output);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace velk::fuzz
