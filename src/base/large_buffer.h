// Memory for a large text that is about to be written from start to end
// (a list answer of megabytes).
#pragma once

#include <cstddef>

namespace brevaan {

// Readies `size` bytes from `data` for writing: the kernel is asked for huge
// pages where the block covers whole ones and to map the pages at once, so
// filling the block takes a few page faults instead of one for every 4 KB
// (on a virtual machine each fault is a costly trip). Only advice: a kernel
// that declines leaves the block as it was. Small blocks are left alone.
void ready_large_buffer(char* data, std::size_t size);

}  // namespace brevaan
