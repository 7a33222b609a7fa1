// Host stand-in for the system-property store: a map loaded from a file.
#include "platform/properties.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// A value keeps at most 91 bytes, which leaves room for the terminator in a buffer of
// PROPERTY_VALUE_MAX (92): a 100-byte string loses its last 9 bytes.
std::string Bounded(std::string v) {
  if (v.size() > PROPERTY_VALUE_MAX - 1) v.resize(PROPERTY_VALUE_MAX - 1);
  return v;
}

class Store {
 public:
  // The local static is built on the first call, and C++ makes concurrent first callers wait for
  // it, so the constructor fills the map without taking the mutex.
  static Store& Get() {
    static Store store;
    return store;
  }

  // The value is copied out under the lock; a pointer into the map could dangle once Set erases or
  // replaces the entry.
  bool Find(const std::string& key, std::string* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    *out = it->second;
    return true;
  }

  void Set(const std::string& key, const char* value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (value == nullptr) {
      values_.erase(key);
    } else {
      values_[key] = Bounded(value);
    }
  }

 private:
  Store() {
    const char* path = std::getenv("VELK_PROPERTY_FILE");
    if (path == nullptr || *path == '\0') return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::string t = Trim(line);
      if (t.empty() || t[0] == '#') continue;
      // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c".
      size_t eq = t.find('=');
      if (eq == std::string::npos) continue;
      std::string key = Trim(t.substr(0, eq));
      if (key.empty()) continue;
      // When a key is repeated, the last line wins.
      values_[key] = Bounded(Trim(t.substr(eq + 1)));
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

int CopyOut(const std::string& v, char* value) {
  // A default value has not passed through the store, so the cut is made here too.
  std::string b = Bounded(v);
  std::memcpy(value, b.c_str(), b.size() + 1);
  return static_cast<int>(b.size());
}

}  // namespace

extern "C" int property_get(const char* key, char* value,
                            const char* default_value) {
  if (value == nullptr) return 0;
  std::string found;
  if (key != nullptr && Store::Get().Find(key, &found)) {
    return CopyOut(found, value);
  }
  return CopyOut(default_value != nullptr ? default_value : "", value);
}

extern "C" int property_set(const char* key, const char* value) {
  if (key == nullptr || *key == '\0') return -1;
  Store::Get().Set(key, value);
  return 0;
}
