// Checks that the records a reader returns are whole: every buffer has the
// size its record declares, every text is terminated, every slot holds what
// its index says. Each check reads the buffers it covers, so that a short
// buffer is caught by AddressSanitizer here and not far away.
#ifndef VELK_FUZZ_RECORDS_CHECK_H_
#define VELK_FUZZ_RECORDS_CHECK_H_

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "records/mode_info_list.h"

namespace velk::fuzz {

void CheckModeInfo(const orv::ModeInfo& info);
void CheckLuts(const orv::DispLuts& luts);
// `from_get_mode`: GetMode gives the mode a LUT set; ReadModes gives none.
void CheckMode(const orv::DispMode& mode, bool from_get_mode);
void CheckModes(const orv::DispModes& modes);
void CheckModeInfoList(const orv::ModeInfoList& list);

}  // namespace velk::fuzz

#endif  // VELK_FUZZ_RECORDS_CHECK_H_
