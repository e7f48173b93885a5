#pragma once

namespace kolven::runtime {

// Hands back the mapped pages of the relocation tables of every object loaded so far. The loader
// reads an object's table once, while it loads the object, and nothing reads it again; the pages
// stay in the file's cache and are read in again should anything touch them. Any thread; calling
// it again after more objects load is cheap.
void releaseRelocationTables() noexcept;

} // namespace kolven::runtime
