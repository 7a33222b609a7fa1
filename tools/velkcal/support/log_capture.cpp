// Recording of the library's log lines.
#include "tools/velkcal/support/log_capture.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/android_log.h"
#include "platform/debug_handler.h"

namespace velkcal {

namespace {

// Records log lines from two sources in one vector. The constructor puts a Handler and a log sink
// into the library's global hooks; both pass what they receive to Add, under channel 'D' or 'S',
// and the destructor takes them out again. A caller notes a Mark before an operation and
// afterwards gets the first matching line from FirstText.
constexpr uint64_t kInfoMaskBit = uint64_t{1} << 7;

std::string Format(const char* format, va_list args) {
  va_list copy;
  // The measuring pass works on a copy because vsnprintf consumes its va_list, and the second pass
  // still needs args.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // The extra byte is for the terminator vsnprintf writes; resize drops it, so "abc" is formatted
  // in 4 bytes and returned with size 3.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

class LogCapture::Handler : public display::DebugHandler {
 public:
  explicit Handler(LogCapture* owner) : owner_(owner) {}
  void ErrorV(const char* format, va_list args) override {
    owner_->Add('D', 'E', Format(format, args));
  }
  void WarningV(const char* format, va_list args) override {
    owner_->Add('D', 'W', Format(format, args));
  }
  void InfoV(const char* format, va_list args) override {
    owner_->Add('D', 'I', Format(format, args));
  }
  void DebugV(const char* format, va_list args) override {
    owner_->Add('D', 'D', Format(format, args));
  }

  display::DebugHandler* previous = nullptr;
  uint64_t previous_mask = 0;

 private:
  LogCapture* owner_;
};

LogCapture::LogCapture(bool echo)
    : handler_(std::make_unique<Handler>(this)), echo_(echo) {
  handler_->previous = display::DebugHandler::debug_handler_;
  handler_->previous_mask = display::DebugHandler::log_mask_;
  display::DebugHandler::debug_handler_ = handler_.get();
  display::DebugHandler::log_mask_ |= kInfoMaskBit;
  velk::platform::SetLogSink([this](int prio, const char*, const char* msg) {
    Add('S', velk::platform::LogPriorityLetter(prio), msg);
  });
}

LogCapture::~LogCapture() {
  // Both hooks lead back to this object, so they are detached before the members they write to are
  // destroyed.
  velk::platform::SetLogSink(nullptr);
  display::DebugHandler::debug_handler_ = handler_->previous;
  display::DebugHandler::log_mask_ = handler_->previous_mask;
}

void LogCapture::Add(char channel, char level, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (echo_) {
    std::fprintf(stderr, "%c/%s: %s\n", level,
                 channel == 'S' ? "ORV" : "display", text.c_str());
  }
  lines_.push_back({channel, level, std::move(text)});
}

std::string LogCapture::FirstText(size_t mark, char channel, char level) const {
  for (size_t i = mark; i < lines_.size(); ++i) {
    const LogLine& l = lines_[i];
    if (l.channel == channel && l.level == level) return l.text;
  }
  // A recorded line with empty text gives the same result as no match.
  return "";
}

std::string WithoutSourceLine(const std::string& service_text) {
  size_t at = service_text.find("():");
  if (at == std::string::npos) return service_text;
  // For "VelkModeParser::Init():88 Failed", at is 20; end starts at 23, passes the digits to 25
  // and one space to 26.
  size_t end = at + 3;
  while (end < service_text.size() && service_text[end] >= '0' &&
         service_text[end] <= '9') {
    ++end;
  }
  if (end < service_text.size() && service_text[end] == ' ') ++end;
  return service_text.substr(0, at) + ": " + service_text.substr(end);
}

}  // namespace velkcal
