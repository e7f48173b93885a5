#pragma once

namespace kolven::app {

// Hands back the mapped pages of this library's relocation table. The loader reads the table
// once, before the library's first code runs, and nothing reads it again; its pages stay in
// the file's cache and are read in again should anything touch them.
void releaseRelocationPages();

} // namespace kolven::app
