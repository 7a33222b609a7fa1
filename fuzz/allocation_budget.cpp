// The allocation count behind AllocationBudget, through the sanitizer's
// malloc and free hooks: they see every allocation of the process, operator
// new and the C library's included, with the size asked for. A budget is
// checked at every allocation, so that the run stops at the one that goes
// beyond it, with its stack, before the memory is gone.
#include "fuzz/allocation_budget.h"

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fuzz/fuzz_support.h"

namespace velk::fuzz {

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
// The budget in force: the bytes allowed above g_base (0: none).
std::atomic<size_t> g_base{0};
std::atomic<size_t> g_limit{0};
const char* g_what = "";

[[noreturn]] void OverBudget(size_t used, size_t limit) {
  // No allocation here: this runs inside the allocator's hook.
  char line[256];
  const int n = std::snprintf(
      line, sizeof(line),
      "check failed: %s allocated %zu bytes, above its budget of %zu\n", g_what,
      used, limit);
  if (n > 0) {
    ssize_t ignored = ::write(2, line, static_cast<size_t>(n));
    (void)ignored;
  }
  std::abort();
}

void OnMalloc(const volatile void*, size_t size) {
  const size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak &&
         !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  const size_t limit = g_limit.load(std::memory_order_relaxed);
  const size_t base = g_base.load(std::memory_order_relaxed);
  if (limit != 0 && live > base && live - base > limit) {
    g_limit.store(0);  // once
    OverBudget(live - base, limit);
  }
}

void OnFree(const volatile void* ptr) {
  // The hook runs before the block is released: its size is still known.
  const size_t size =
      __sanitizer_get_allocated_size(const_cast<const void*>(ptr));
  g_live.fetch_sub(size, std::memory_order_relaxed);
}

}  // namespace

void CountAllocations() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
  if (!installed) Fail("cannot install the allocation hooks");
}

AllocationBudget::AllocationBudget(std::string what, size_t input_size,
                                   size_t constant, size_t per_byte)
    : what_(std::move(what)), limit_(per_byte * input_size + constant) {
  CountAllocations();
  Start();
}

AllocationBudget::~AllocationBudget() {
  Check();
  g_limit.store(0);
}

void AllocationBudget::Start() {
  const size_t live = g_live.load(std::memory_order_relaxed);
  g_peak.store(live, std::memory_order_relaxed);
  g_what = what_.c_str();
  g_base.store(live, std::memory_order_relaxed);
  g_limit.store(limit_, std::memory_order_relaxed);
}

void AllocationBudget::Check() {
  const size_t base = g_base.load(std::memory_order_relaxed);
  const size_t peak = g_peak.load(std::memory_order_relaxed);
  if (peak > base && peak - base > limit_) OverBudget(peak - base, limit_);
  static const bool report = std::getenv("VELK_FUZZ_PEAKS") != nullptr;
  if (report) {
    std::fprintf(stderr, "peak: %s %zu of %zu\n", what_.c_str(),
                 peak > base ? peak - base : 0, limit_);
  }
  Start();
}

}  // namespace velk::fuzz
