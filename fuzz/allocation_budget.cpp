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

// Bytes allocated and not yet freed since the hooks came in, and their
// peak. Signed: a block allocated before them may be freed after.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
// The budget in force: the bytes allowed above g_base (0: none).
std::atomic<long long> g_base{0};
std::atomic<long long> g_limit{0};
const char* g_what = "";

[[noreturn]] void OverBudget(long long used, long long limit) {
  // No allocation here: this may run inside the allocator's hook.
  char line[256];
  const int n = std::snprintf(
      line, sizeof(line),
      "check failed: %s allocated %lld bytes, above its budget of %lld\n",
      g_what, used, limit);
  if (n > 0) {
    ssize_t ignored = ::write(2, line, static_cast<size_t>(n));
    (void)ignored;
  }
  std::abort();
}

void OnMalloc(const volatile void*, size_t size) {
  const auto bytes = static_cast<long long>(size);
  const long long live =
      g_live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak &&
         !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  const long long limit = g_limit.load(std::memory_order_relaxed);
  const long long used = live - g_base.load(std::memory_order_relaxed);
  if (limit != 0 && used > limit) {
    g_limit.store(0);  // once
    OverBudget(used, limit);
  }
}

void OnFree(const volatile void* ptr) {
  // The hook runs before the block is released: its size is still known.
  g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(
                       const_cast<const void*>(ptr))),
                   std::memory_order_relaxed);
}

// At start-up, so that nearly every block is counted from its allocation.
const bool g_counting = [] {
  CountAllocations();
  return true;
}();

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
  const long long live = g_live.load(std::memory_order_relaxed);
  g_peak.store(live, std::memory_order_relaxed);
  g_what = what_.c_str();
  g_base.store(live, std::memory_order_relaxed);
  g_limit.store(static_cast<long long>(limit_), std::memory_order_relaxed);
}

void AllocationBudget::Check() {
  const long long used = g_peak.load(std::memory_order_relaxed) -
                         g_base.load(std::memory_order_relaxed);
  const auto limit = static_cast<long long>(limit_);
  if (used > limit) OverBudget(used, limit);
  static const bool report = std::getenv("VELK_FUZZ_PEAKS") != nullptr;
  if (report) {
    std::fprintf(stderr, "peak: %s %lld of %lld\n", what_.c_str(),
                 used > 0 ? used : 0, limit);
  }
  Start();
}

}  // namespace velk::fuzz
