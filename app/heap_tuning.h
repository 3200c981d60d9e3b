// The allocator settings of the process, shared by the program and the
// benchmarks that measure its repaints.
#pragma once

// Every pointer motion repaints the whole window, and the rounded look reads
// boxes back with XGetImage: buffers of up to megabytes allocated and freed
// per frame. Served by mmap they would be faulted in and unmapped on every
// repaint; this keeps them on the heap and the heap untrimmed, so their pages
// are reused. Called once at start-up, before the first allocation of size.
void keep_large_buffers_on_the_heap();
