#pragma once
// Gives the heap's free memory back to the system: after a window that drew big
// images closes (the stage view), the allocator keeps the freed pages for later use
// unless asked, and the process stays as big as it was with the window open.
//
//   stage.hide();  images.clear();  vendrel::ReturnFreeMemory();
//
// Any thread; it takes the allocator's locks for a few milliseconds, so never on the
// player's timer path.

namespace vendrel {

// Returns the free pages of every heap arena (glibc malloc_trim). No effect where
// the allocator offers nothing of the kind.
void ReturnFreeMemory();

} // namespace vendrel
