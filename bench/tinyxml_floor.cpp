// TinyXML-2 used directly, as a lower bound for the library's file work.
#include "bench/tinyxml_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fs.h"
#include "xmldb/hex_codec.h"

namespace velk::bench {

namespace {

// DecodeTexts matches the same two names by hand; keep both lists in step, or the two baselines
// work on different payloads.
bool IsPayloadElement(const tinyxml2::XMLElement* e) {
  const char* name = e->Name();
  return std::strcmp(name, "Feature") == 0 || std::strcmp(name, "Lut") == 0;
}

// Walks the tree with its own stack, so nesting depth does not use up the call stack. Elements
// come off in no document order, which is fine for a count. The root must not be null.
int64_t ReadPayloadTexts(const tinyxml2::XMLElement* root) {
  int64_t texts = 0;
  std::vector<const tinyxml2::XMLElement*> stack{root};
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    // TinyXML-2 finishes a text only when it is first asked for, so this call is real work beyond
    // the load. It gives null for an element without text.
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

// The whole file at the device path, or false.
bool ReadWhole(const std::string& device_path, std::unique_ptr<char[]>* text,
               size_t* size) {
  const int fd = open(platform::HostPath(device_path.c_str()).c_str(),
                      O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool read_all = fstat(fd, &st) == 0;
  if (read_all) {
    *size = static_cast<size_t>(st.st_size);
    // The extra byte is for the terminator, and new char[] leaves the buffer unzeroed, which saves
    // a pass over it.
    text->reset(new char[*size + 1]);
    size_t done = 0;
    while (read_all && done < *size) {
      const ssize_t n = read(fd, text->get() + done, *size - done);
      // A short read goes on from done; an error or an end before the size from fstat makes the
      // whole read fail.
      read_all = n > 0;
      if (n > 0) done += static_cast<size_t>(n);
    }
    (*text)[*size] = '\0';
  }
  close(fd);
  return read_all;
}

// The text after each "<Feature" or "<Lut" start tag of `text`, up to the
// next '<', decoded into a new buffer of half its length.
int64_t DecodeTexts(const char* text, size_t size,
                    std::vector<std::unique_ptr<uint8_t[]>>* buffers) {
  int64_t texts = 0;
  const char* end = text + size;
  // There is no step expression: the body moves p forward, and memchr ends the loop with null.
  for (const char* p = text;
       (p = static_cast<const char*>(
            std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr;) {
    ++p;
    const size_t left = static_cast<size_t>(end - p);
    // The length test keeps p[7] inside the buffer, and the character after the name rejects
    // longer names such as "FeatureSet".
    const bool feature = left > 7 && std::memcmp(p, "Feature", 7) == 0 &&
                         (p[7] == ' ' || p[7] == '>');
    const bool lut = left > 3 && std::memcmp(p, "Lut", 3) == 0 &&
                     (p[3] == ' ' || p[3] == '>');
    if (!feature && !lut) continue;
    const char* gt = static_cast<const char*>(
        std::memchr(p, '>', static_cast<size_t>(end - p)));
    if (gt == nullptr || gt[-1] == '/') continue;
    const char* begin = gt + 1;
    const char* stop = static_cast<const char*>(
        std::memchr(begin, '<', static_cast<size_t>(end - begin)));
    // Without another '<' there can be no further tag either.
    if (stop == nullptr) break;
    // Two characters make a byte, so 10 characters need 5 bytes.
    const size_t bytes = static_cast<size_t>(stop - begin) / 2;
    buffers->emplace_back(new uint8_t[bytes]);
    orv::HexDecode(begin, bytes, buffers->back().get());
    ++texts;
    p = stop;
  }
  return texts;
}

}  // namespace

// The buffers of all files stay alive until the return, while each file's text is freed before the
// next is read. One unreadable file gives -1.
int64_t DecodePayloadsPlain(const std::vector<std::string>& device_paths) {
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  int64_t texts = 0;
  for (const std::string& path : device_paths) {
    std::unique_ptr<char[]> text;
    size_t size = 0;
    if (!ReadWhole(path, &text, &size)) return -1;
    texts += DecodeTexts(text.get(), size, &buffers);
  }
  return texts;
}

int64_t LoadDocuments(const std::vector<std::string>& device_paths,
                      bool read_texts) {
  int64_t texts = 0;
  for (const std::string& path : device_paths) {
    // Declared inside the loop, so one tree is freed before the next file is loaded.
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

// Members are initialised in their declaration order, so host_path_ must be declared before
// temp_path_, and both host_path_ and doc_ before loaded_.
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

// Writes a temporary beside the target, syncs it and renames it over the target, so the old file
// stays whole until the new one is on disk.
bool SavedDocument::SaveDurably() {
  if (!loaded_) return false;
  FILE* fp = std::fopen(temp_path_.c_str(), "w");
  if (fp == nullptr) return false;
  // fflush has to come first, as fsync does not see what is still in the stdio buffer.
  bool saved = doc_->SaveFile(fp, false) == tinyxml2::XML_SUCCESS &&
               std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
  // fclose stands on the left so that it runs even after a failure.
  saved = std::fclose(fp) == 0 && saved;
  if (!saved || std::rename(temp_path_.c_str(), host_path_.c_str()) != 0) {
    std::remove(temp_path_.c_str());
    return false;
  }
  // The rename itself is an entry in the directory, which needs its own fsync. For "/a/b.xml" this
  // is "/a". A failure from here on returns false with the new file already in place.
  const std::string dir = host_path_.substr(0, host_path_.rfind('/'));
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  const bool synced = fsync(dir_fd) == 0;
  return close(dir_fd) == 0 && synced;
}

}  // namespace velk::bench
