#pragma once

namespace kolven::secure {

// Keeps the crypto library's process-wide state until the process ends instead of freeing it in
// an exit handler. Qt's worker and network threads are detached: one that used the library still
// releases its per-thread state after the application has ended, while the exit handlers run,
// and freeing the shared state under it corrupted the heap. Call first in main, before anything
// uses the library (its first initialisation decides).
void keepCryptoUntilProcessEnd();

} // namespace kolven::secure
