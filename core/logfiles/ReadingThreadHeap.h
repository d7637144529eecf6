#pragma once

namespace Core::LogFiles {

// Every imported message owns its data bytes in a small block of its own, allocated on the
// thread that parses the file: on an import's reading threads, each of which the C library
// serves from a heap of its own. That heap is fresh memory, and the kernel hands it out one
// 4 KiB page at a time, each page a fault (under a hypervisor, a fault the host serves too): a
// million frames fill tens of megabytes of such pages, and the faults, not the parsing, bound
// the reading threads. A 2 MiB huge page costs one fault instead of 512, but the kernel only
// uses one where it was asked to and where the heap's usable part already covers the 2 MiB
// around the fault, while the C library grows a heap in steps of 128 KiB.
//
// So, once per process, heaps grow in larger steps (untouched address space costs nothing),
// and a reading thread, before its first allocation for a file, asks for huge pages over its
// own heap (the first thread, whose heap is the program's data segment, over the step it grows
// that heap by at once). The larger steps also keep that much room when memory is freed, so
// that a second load does not fault in again what the first one gave back. Both are advice:
// where either is refused, or the thread's memory is not where a thread's heap is expected, the
// import is the same, only slower. Builds with a sanitizer, which brings its own allocator,
// leave memory as it is.
//
// Call on the reading thread itself, before it allocates the records of a file; cheap after the
// first call on a thread.
void prepareReadingThreadHeap();

} // namespace Core::LogFiles
