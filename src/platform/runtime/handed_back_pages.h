#pragma once

namespace kolven::runtime {

// Hands back the mapped pages of the relocation tables of every object loaded so far. The loader
// reads an object's table once, while it loads the object, and nothing reads it again; the pages
// stay in the file's cache and are read in again should anything touch them. Any thread; calling
// it again after more objects load is cheap.
void releaseRelocationTables() noexcept;

// Hands back the mapped pages of every read-only segment (code, constants) of the loaded object
// that holds the address: for a library used in a burst and then left alone for long. Those pages
// only ever hold the file's bytes, so the next call into the object reads them in again from the
// file's cache. Nothing for an object whose code the loader patched, or an address no object holds.
// Any thread.
void releaseReadOnlyPagesOf(const void* address) noexcept;

// The same for the object loaded under `soname` (as its dependents name it, e.g. "libz.so.1"):
// nothing when no such object is loaded, and it is not loaded for this.
void releaseReadOnlyPagesOfLoaded(const char* soname) noexcept;

} // namespace kolven::runtime
