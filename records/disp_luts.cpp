// Look-up-table records.
#include "records/disp_luts.h"

#include <cstring>
#include <memory>

#include "records/array_count.h"

namespace orv {

PccLut::PccLut() : num_packets(0), packets(nullptr), owns_packets(false) {}

PccLut::~PccLut() {
  if (owns_packets && packets != nullptr) {
    delete[] packets;
    packets = nullptr;
  }
}

PccLut* PccLut::Init(int num_packets) {
  std::unique_ptr<PccLut> lut(new PccLut());
  // A count of 0 still yields a non-null pointer, so CopyData between two empty LUTs passes its
  // null check and returns 0. If the allocation throws, the unique_ptr destroys the LUT.
  lut->packets = new PccPacket[ArrayCount(num_packets)]();
  lut->owns_packets = true;
  lut->num_packets = num_packets;
  return lut.release();
}

int PccLut::CopyData(PccLut* src) {
  num_packets = src->num_packets;
  if (packets == nullptr || src->packets == nullptr) return -22;
  // The count is widened before multiplying, so the product is not computed in int; 3 packets copy
  // 48 bytes.
  std::memcpy(packets, src->packets,
              static_cast<size_t>(static_cast<uint32_t>(num_packets)) *
                  kPccPacketSize);
  return 0;
}

DispLuts::DispLuts(int num_luts) : num_luts(num_luts), luts{} {}

DispLuts::~DispLuts() {
  for (int t = 0; t < kLutTypeMax; ++t) RemoveLut(static_cast<LutType>(t));
}

DispLuts* DispLuts::Init() { return new DispLuts(kLutTypeMax); }

int DispLuts::AddLut(LutType type, int num_packets) {
  if (type != kLutTypePcc) return -22;
  // The slot record enters the array only once its LUT exists: when PccLut::Init throws, the
  // unique_ptr frees the record and luts[type] is unchanged.
  std::unique_ptr<DispLut<PccLut>> slot(new DispLut<PccLut>());
  slot->type = kLutTypePcc;
  slot->lut = PccLut::Init(num_packets);
  slot->owns_lut = true;
  luts[type] = slot.release();
  return 0;
}

void DispLuts::RemoveLut(LutType type) {
  if (type != kLutTypePcc) return;
  if (luts[type] == nullptr) return;
  delete luts[type];  // the slot record frees its LUT when it owns it
  luts[type] = nullptr;
}

}  // namespace orv
