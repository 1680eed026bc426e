#include "platform/memory_release.hpp"

#include <malloc.h>

namespace kestrum {

void release_free_memory() {
  // glibc trims every arena and hands back free pages from the middle of a heap, too.
  malloc_trim(0);
}

}  // namespace kestrum
