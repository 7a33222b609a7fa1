// TinyXML-2 used directly, as a lower bound for the library's file work.
#include "bench/tinyxml_floor.h"

#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fs.h"

namespace velk::bench {

namespace {

bool IsPayloadElement(const tinyxml2::XMLElement* e) {
  const char* name = e->Name();
  return std::strcmp(name, "Feature") == 0 || std::strcmp(name, "Lut") == 0;
}

// Walks the tree with its own stack, so nesting depth costs no call stack; the visiting order does
// not matter for a count. TinyXML-2 resolves entities and line ends only when a text is first
// asked for, so GetText itself is the work being measured.
int64_t ReadPayloadTexts(const tinyxml2::XMLElement* root) {
  int64_t texts = 0;
  std::vector<const tinyxml2::XMLElement*> stack{root};
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    if (IsPayloadElement(e)) {
      // The text's length is not taken: that would be a pass of our own.
      if (e->GetText() != nullptr) ++texts;
    }
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement()) {
      stack.push_back(c);
    }
  }
  return texts;
}

}  // namespace

// Stops at the first file that fails and returns -1, whatever was counted before. Each document is
// freed before the next file is loaded. Without `read_texts` success is 0.
int64_t LoadDocuments(const std::vector<std::string>& device_paths,
                      bool read_texts) {
  int64_t texts = 0;
  for (const std::string& path : device_paths) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.LoadFile(platform::HostPath(path.c_str()).c_str()) !=
            tinyxml2::XML_SUCCESS ||
        doc.RootElement() == nullptr) {
      return -1;
    }
    if (read_texts) texts += ReadPayloadTexts(doc.RootElement());
  }
  return texts;
}

// Members are initialised in their order in the class: host_path_ must come before temp_path_ and
// loaded_, and doc_ before loaded_.
SavedDocument::SavedDocument(const std::string& device_path)
    : host_path_(platform::HostPath(device_path.c_str())),
      temp_path_(host_path_ + ".floor.tmp"),
      doc_(new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE)),
      loaded_(doc_->LoadFile(host_path_.c_str()) == tinyxml2::XML_SUCCESS) {}

SavedDocument::~SavedDocument() { delete doc_; }

bool SavedDocument::Save() {
  return loaded_ &&
         doc_->SaveFile(host_path_.c_str(), false) == tinyxml2::XML_SUCCESS;
}

bool SavedDocument::SaveDurably() {
  if (!loaded_) return false;
  FILE* fp = std::fopen(temp_path_.c_str(), "w");
  if (fp == nullptr) return false;
  // fflush must precede fsync, which only reaches data the kernel already has.
  bool saved = doc_->SaveFile(fp, false) == tinyxml2::XML_SUCCESS &&
               std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
  // fclose stands first so that it runs after a failure too.
  saved = std::fclose(fp) == 0 && saved;
  if (!saved || std::rename(temp_path_.c_str(), host_path_.c_str()) != 0) {
    std::remove(temp_path_.c_str());
    return false;
  }
  // The rename is durable only once its directory is synced; a false from here on leaves the file
  // already replaced.
  const std::string dir = host_path_.substr(0, host_path_.rfind('/'));
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  const bool synced = fsync(dir_fd) == 0;
  return close(dir_fd) == 0 && synced;
}

}  // namespace velk::bench
