// Handing memory that the program has freed back to the system.
#pragma once

namespace kestrum {

// Returns the whole free pages that the allocator still holds, in the pools of every thread, to
// the system. For after a large piece of work whose memory is all freed again: each thread that
// allocates gets a pool of its own, and a pool keeps what was freed in it, so the next such piece
// on another thread would otherwise add its own pool's worth on top.
void release_free_memory();

}  // namespace kestrum
