// Changes to a panel's user file through the library's user storage, so
// that its rules apply and its messages are the reasons given for a
// refusal. A dry run makes the same change on a copy of the user file in a
// scratch root; the device tree is not touched.
#ifndef VELK_TOOLS_VELKCAL_MODEL_USER_EDIT_H_
#define VELK_TOOLS_VELKCAL_MODEL_USER_EDIT_H_

#include <functional>
#include <string>

#include "records/disp_mode.h"
#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

// The user file every change is written to: its first candidate path; ""
// when the library refuses the panel name.
std::string UserEditPath(const std::string& panel);

// Whether `name` can be an app mode's name: 1 to 255 bytes, no NUL.
bool AppModeNameFits(const std::string& name);

// Names `mode` `name` and makes it a new app mode, which the user storage
// gives its id when it saves it.
void MakeAppMode(const std::string& name, bool make_default,
                 orv::DispMode* mode);

// Why a change was not made: the file or panel it is about, and the reason.
struct EditRefusal {
  std::string subject;
  std::string reason;
  int status = 0;  // the storage's result; 0 when it was not asked
};

// Runs `change` (which returns the storage's result) on the user storage of
// `panel` under the library's current root, or with `dry_run` in a scratch
// root holding a copy of the user file. True when the storage accepted it;
// false with `refusal`: the storage's first error line (with what stands in
// the way of writing the file, which it does not say), or why the scratch
// copy could not be made. The library's root is the one it was before.
bool RunUserChange(const std::string& panel, bool dry_run, LogCapture* logs,
                   const std::function<int(orv::VelkMobileXmlStorage*)>& change,
                   EditRefusal* refusal);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_USER_EDIT_H_
