/*
 * Fixes glibc's malloc thresholds, which also stops their automatic adjustment.
 */
#include "app/heap_tuning.h"

#include <malloc.h>

void keep_large_buffers_on_the_heap() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
