// Look-up-table records: the PCC LUT, the typed slot record and the slot set
// of a mode or of a calibration file's top level.
#ifndef VELK_RECORDS_DISP_LUTS_H_
#define VELK_RECORDS_DISP_LUTS_H_

#include <cstdint>

#include "records/export.h"

namespace orv {

enum LutType : int32_t {
  kLutTypePcc = 0,
  // 1 to 4 have slots in every DispLuts but no record type: they stay empty.
  kLutTypeMax = 5,
};

// Size of one PCC packet: four 32-bit words, never looked inside.
constexpr int kPccPacketSize = 16;

struct PccPacket {
  uint32_t words[4];
};
static_assert(sizeof(PccPacket) == kPccPacketSize, "PCC packet is 16 bytes");

// The packets of a PCC look-up table. Owns `packets` only when
// `owns_packets` is set (Init does that).
class VELK_EXPORT PccLut {
 public:
  PccLut();
  ~PccLut();
  PccLut(const PccLut&) = delete;
  PccLut& operator=(const PccLut&) = delete;

  // A new LUT with `num_packets` zeroed, owned packets (0 gives an owned,
  // zero-length array). A negative count throws the allocator's array-length
  // exception; nothing leaks. The caller owns the result.
  static PccLut* Init(int num_packets);

  // Sets `num_packets` from `src` (always), then copies its packets. Returns
  // 0, or -22 when either array is null. This LUT's array must hold the
  // source's count.
  int CopyData(PccLut* src);

  int32_t num_packets;
  PccPacket* packets;
  bool owns_packets;
};

// A slot record holding one LUT of `type`. Whoever creates it sets the three
// fields; with `owns_lut` set, destroying the slot record destroys `lut`.
template <typename T>
class DispLut {
 public:
  DispLut() = default;
  ~DispLut() {
    if (owns_lut && lut != nullptr) {
      delete lut;
      lut = nullptr;
    }
  }
  DispLut(const DispLut&) = delete;
  DispLut& operator=(const DispLut&) = delete;

  LutType type = kLutTypePcc;
  T* lut = nullptr;
  bool owns_lut = false;
};

// The LUT slots of a mode or of a file's top level. Owns every slot record.
class VELK_EXPORT DispLuts {
 public:
  // Stores `num_luts`; all five slots null.
  explicit DispLuts(int num_luts);
  // Releases slots 0 to 4 in order.
  ~DispLuts();
  DispLuts(const DispLuts&) = delete;
  DispLuts& operator=(const DispLuts&) = delete;

  // A new set of kLutTypeMax empty slots. The caller owns the result.
  static DispLuts* Init();

  // Fills the empty slot of `type` with an owning slot record over a new LUT
  // of `num_packets` zeroed packets. Returns 0, or -22 (no change) for a type
  // other than kLutTypePcc. A slot record already there is not released.
  int AddLut(LutType type, int num_packets);

  // Releases the slot record of `type` and its LUT; other types are ignored.
  void RemoveLut(LutType type);

  int32_t num_luts;
  // Slot t holds the slot record of LutType t. Only PCC LUTs have a record
  // type, so only slot 0 is ever filled; slots 1 to 4 stay null.
  DispLut<PccLut>* luts[kLutTypeMax];
};

}  // namespace orv

#endif  // VELK_RECORDS_DISP_LUTS_H_
