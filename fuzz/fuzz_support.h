// What every fuzz target shares: a private filesystem root, quiet log
// channels, and a check that stops the run with a message.
#ifndef VELK_FUZZ_FUZZ_SUPPORT_H_
#define VELK_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "service/velk_kez_interface.h"

namespace velk::fuzz {

// Device paths of the files the targets write.
constexpr char kGenericPath[] = "/data/vendor/display/velk_calib_data.xml";
constexpr char kFactoryPath[] = "/persist/display/velk_calib_data.xml";
constexpr char kUserPath[] = "/data/vendor/display/disp_user_calib_data.xml";

// Prepares the process once (later calls do nothing): a new temporary
// directory (under /dev/shm when it exists and is writable, for speed) becomes
// the filesystem root, holding the directories of the paths above; the debug
// handler formats every message, information messages included, and drops
// it; the service log goes nowhere.
void SetUpOnce();

// From now on the debug handler keeps every message, with its level
// ("E", "W", "I" or "D") and a space before it and a line end after it,
// until TakeMessages() returns them.
void RecordMessages();
std::string TakeMessages();

// Writes `size` bytes to the device path, replacing the file.
void WriteDeviceFile(const char* device_path, const uint8_t* data, size_t size);

// Removes the device file if it exists.
void RemoveDeviceFile(const char* device_path);

// The marker at which the targets that read a panel split their input.
constexpr char kFactoryMarker[] = "<!--factory-->";

// Writes the input of such a target as the panel's files: the bytes before
// the first kFactoryMarker as the generic file, those after it as the
// factory file (no marker: no factory file).
void WritePanelFiles(const uint8_t* data, size_t size);

// ProcessOps of `op` for `mode` with its output into `out`: the result.
int ModeOps(velk::VelkKezInterface* service, velk::VelkKezOps op,
            const velk::ColorMode& mode, velk::HwConfigOutputParams* out);

// GetProperty of `prop` into `out`, the payload's length that of *out: the
// result.
template <typename Record>
int GetPropertyInto(velk::VelkKezInterface* service, velk::VelkKezProperty prop,
                    Record* out) {
  velk::VelkKezPayload payload;
  payload.len = sizeof(*out);
  payload.prop = prop;
  payload.payload = out;
  return service->GetProperty(&payload);
}

// Prints "check failed: <what>" and aborts, so that libFuzzer keeps the
// input that led here.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

}  // namespace velk::fuzz

#endif  // VELK_FUZZ_FUZZ_SUPPORT_H_
