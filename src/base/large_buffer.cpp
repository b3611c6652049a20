#include "base/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace brevaan {

namespace {

// Below this a block is a few hundred pages at most: not worth a call.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

}  // namespace

void ready_large_buffer(char* data, std::size_t size) {
  if (!data || size < kLargeBlock) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const auto end = begin + size;
  // The whole huge pages inside the block (the block's own mapping around
  // them belongs to it alone).
  const std::uintptr_t huge_begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t huge_end = end & ~(kHugePage - 1);
  if (huge_end > huge_begin) {
    (void)::madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
  }
  // Every whole page of the block mapped in one call.
  const std::uintptr_t pages_begin = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t pages_end = end & ~(page - 1);
  if (pages_end > pages_begin) {
    (void)::madvise(reinterpret_cast<void*>(pages_begin), pages_end - pages_begin, MADV_POPULATE_WRITE);
  }
}

}  // namespace brevaan
