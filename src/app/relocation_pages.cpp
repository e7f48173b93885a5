#include "app/relocation_pages.h"

#include <cstdint>  // also says which C library this is

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kolven::app {

void releaseRelocationPages()
{
#if defined(__linux__) && defined(__GLIBC__)
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&releaseRelocationPages), &info) || !info.dli_fbase)
        return;
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
    const auto* phdrs = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < header->e_phnum; ++i)
        if (phdrs[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + phdrs[i].p_vaddr);
    if (!dynamic)
        return;
    std::uintptr_t table = 0, size = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_RELA)
            table = d->d_un.d_ptr;
        else if (d->d_tag == DT_RELASZ)
            size = d->d_un.d_val;
    }
    if (!table || !size)
        return;
    // The loader may have turned the entry into an address already.
    if (table < base)
        table += base;
    // Only pages wholly inside the table: its neighbours (symbol names, the lazily bound
    // calls' table) are still read.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (table + page - 1) & ~(page - 1);
    const std::uintptr_t end = (table + size) & ~(page - 1);
    if (end > first)
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#endif
}

} // namespace kolven::app
