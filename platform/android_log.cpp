// Host stand-in for the device's logging call: lines on standard error.
#include "platform/android_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Formats a printf-style message into a string of the length it needs, then hands it to the
// installed sink or, without one, to standard error. One mutex covers both replacing the sink and
// running it, so a sink must not log or call SetLogSink itself.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

velk::platform::LogSink& Sink() {
  static velk::platform::LogSink sink;
  return sink;
}

}  // namespace

namespace velk::platform {

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> guard(SinkMutex());
  Sink() = std::move(sink);
}

char LogPriorityLetter(int prio) {
  static const char kLetters[] = "VDIWEF";
  if (prio < ANDROID_LOG_VERBOSE || prio > ANDROID_LOG_FATAL) return '?';
  // The range test keeps the index within 0 to 5; priority 4 gives index 2, 'I'.
  return kLetters[prio - ANDROID_LOG_VERBOSE];
}

}  // namespace velk::platform

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt,
                                   ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // real formatting.
  va_list copy;
  va_copy(copy, args);
  int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string msg;
  if (len > 0) {
    msg.resize(static_cast<size_t>(len) + 1);
    std::vsnprintf(&msg[0], msg.size(), fmt, args);
    msg.resize(static_cast<size_t>(len));
  }
  va_end(args);
  if (tag == nullptr) tag = "";

  std::lock_guard<std::mutex> guard(SinkMutex());
  if (Sink()) {
    Sink()(prio, tag, msg.c_str());
  } else {
    std::fprintf(stderr, "%c/%s: %s\n", velk::platform::LogPriorityLetter(prio),
                 tag, msg.c_str());
  }
  return len < 0 ? 0 : len;
}
