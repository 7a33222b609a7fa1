// What the robustness tests share: small mode lists with known payloads, a
// panel's storages and old files, the names of file-layer calls and the
// process's resident memory (and, from the support code, running a piece of
// a test in a child process).
#ifndef VELK_TESTS_ROBUSTNESS_ROBUSTNESS_UTIL_H_
#define VELK_TESTS_ROBUSTNESS_ROBUSTNESS_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "records/disp_mode.h"
#include "storage/velk_host_xml_storage.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tests/support/child_process.h"

namespace velk::test {

// `count` modes with ids first_id, first_id + 1, ...; each is named
// "<prefix> <id>" and holds a PCC (type 2) and a gamma (type 8) feature of
// `payload` bytes whose values come from `salt`. The first is the default.
std::unique_ptr<orv::DispModes> MakeModes(orv::ModeType type, int first_id,
                                          int count, uint32_t payload,
                                          uint8_t salt,
                                          const std::string& prefix = "mode");

// One such mode, made with DispMode::Init (so it owns an empty LUT set).
std::unique_ptr<orv::DispMode> MakeMode(int id, const std::string& name,
                                        uint32_t payload, uint8_t salt);

// The storages of `panel`.
std::unique_ptr<orv::VelkHostXmlStorage> HostStorage(const char* panel);
std::unique_ptr<orv::VelkMobileXmlStorage> UserStorage(const char* panel);

// The old files of the storage cases, saved through the storages of
// `panel`: three modes and a LUT set in the generic file; app modes 2000
// and 2001, 2000 the default, in the user file. 0 or -22.
int WriteHostFile(const char* panel);
int WriteUserFile(const char* panel);

// The name of a call of the file layer ("open", "list directory").
const char* FsOpName(platform::FsOp op);

// The resident memory of this process now and at its peak, in kB
// (VmRSS and VmHWM of /proc/self/status).
long CurrentRssKb();
long PeakRssKb();
// Makes the peak start again from the current resident memory.
void ResetPeakRss();

}  // namespace velk::test

#endif  // VELK_TESTS_ROBUSTNESS_ROBUSTNESS_UTIL_H_
