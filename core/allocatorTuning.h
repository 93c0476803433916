#pragma once

// Keeps large blocks on the heap instead of fresh kernel mappings. Every
// Fourier transform allocates and releases its buffers (and its result), so
// without this an image of 128 x 128 or more maps new pages at every call and
// pays for them again at first touch and at release, several times the cost of
// the transform itself. Call once at program start, before any allocation that
// matters; calling it again is harmless. Does nothing outside glibc's
// allocator: the programs are normally linked with tcmalloc, whose mallopt
// does nothing, and this keeps builds without it (QORV_TCMALLOC=OFF) fast.
void tuneAllocator();
