// Counts every heap allocation of the process (malloc and friends; operator new ends there too), so a
// benchmark can report allocations per call. Link the `ovrano_alloc_counter` object library.
#pragma once

// Allocations so far; stays 0 when the counter is off (sanitizer builds bring their own allocator).
long AllocationCount();
// Allocations so far made by the calling thread (0 when the counter is off).
long ThreadAllocationCount();
// True when the malloc hook is in place.
bool AllocationCounterActive();
