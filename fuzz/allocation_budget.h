// A resource oracle for the fuzz targets: every allocation of the process
// (malloc and its family, operator new and delete, through the sanitizer's
// hooks) is counted, and a budget fails the run when the peak of what was
// allocated while it lasted exceeds a stated multiple of the input plus a
// constant.
//
// The multiple is the parser's: a document costs TinyXML-2 up to about 48
// times its text (an empty element and a one-byte text between elements,
// "<a/>x", 5 bytes, make two nodes of about 120 bytes each), which the
// records the readers build of its elements stay within; 64 leaves room
// for the containers' growth. The constant is what one read may allocate
// whatever its input: the payloads a file declares, which cost a few bytes
// of text each (kReadConstantBytes), and the loader's buffers.
#ifndef VELK_FUZZ_ALLOCATION_BUDGET_H_
#define VELK_FUZZ_ALLOCATION_BUDGET_H_

#include <cstddef>
#include <string>

#include "xmldb/load_bounds.h"

namespace velk::fuzz {

// Bytes a read may allocate for every byte of its input.
constexpr size_t kBytesPerInputByte = 64;
// Bytes any read may allocate besides: the payloads of one read, which the
// readers bound whatever the file declares, and 16 MiB of buffers.
constexpr size_t kReadConstantBytes =
    static_cast<size_t>(orv::kMaxReadPayloadBytes) + (size_t{16} << 20);

// Starts counting (once per process; later calls do nothing).
void CountAllocations();

// The peak of the bytes allocated from its construction until Check(),
// above what was allocated at its construction. One budget at a time.
class AllocationBudget {
 public:
  // `what` names the read in the failure message; `input_size` is the size
  // of its input; `per_byte` bytes are allowed for each byte of it, and
  // `constant` bytes besides.
  AllocationBudget(std::string what, size_t input_size,
                   size_t constant = kReadConstantBytes,
                   size_t per_byte = kBytesPerInputByte);
  ~AllocationBudget();
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;

  // Fails the run when the peak so far exceeds the budget (as any
  // allocation beyond it does at once); then starts counting afresh. With
  // VELK_FUZZ_PEAKS in the environment, prints the peak and the budget.
  void Check();

 private:
  void Start();

  std::string what_;
  size_t limit_;
};

// Runs `read` within a budget for an input of `input_size` bytes and
// returns what it returns.
template <typename Read>
auto WithinBudget(const char* what, size_t input_size, Read read) {
  AllocationBudget budget(what, input_size);
  return read();
}

}  // namespace velk::fuzz

#endif  // VELK_FUZZ_ALLOCATION_BUDGET_H_
