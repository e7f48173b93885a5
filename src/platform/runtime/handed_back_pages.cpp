#include "platform/runtime/handed_back_pages.h"

#include <cstdint>  // also says which C library this is

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kolven::runtime {

#if defined(__linux__) && defined(__GLIBC__)
namespace {

// The table's pages lie in a read-only segment, so they only ever hold the file's bytes.
bool inReadOnlySegment(const dl_phdr_info& info, std::uintptr_t start, std::uintptr_t end)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info.dlpi_phdr[i];
        if (p.p_type != PT_LOAD)
            continue;
        const std::uintptr_t from = info.dlpi_addr + p.p_vaddr;
        if (start >= from && end <= from + p.p_filesz)
            return (p.p_flags & PF_W) == 0;
    }
    return false;
}

// The part the loader relocated and then made read-only holds its own values, not the file's.
bool overlapsRelro(const dl_phdr_info& info, std::uintptr_t start, std::uintptr_t end)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info.dlpi_phdr[i];
        if (p.p_type != PT_GNU_RELRO)
            continue;
        const std::uintptr_t from = info.dlpi_addr + p.p_vaddr;
        if (start < from + p.p_memsz && end > from)
            return true;
    }
    return false;
}

const ElfW(Dyn)* dynamicOf(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            return reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    return nullptr;
}

// Only the pages wholly inside [start, end): the pages at its edges are shared with what is
// still read.
void releaseWholePages(std::uintptr_t start, std::uintptr_t end)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (last > first)
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

int releaseTableOf(dl_phdr_info* info, size_t, void*)
{
    const ElfW(Dyn)* dynamic = dynamicOf(*info);
    if (!dynamic)
        return 0;
    std::uintptr_t table = 0, size = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_RELA)
            table = d->d_un.d_ptr;
        else if (d->d_tag == DT_RELASZ)
            size = d->d_un.d_val;
    }
    if (!table || !size)
        return 0;
    // The loader turns the entry into an address, except where the dynamic section is read-only.
    if (table < info->dlpi_addr)
        table += info->dlpi_addr;
    // Its neighbours (symbol names, the lazily bound calls' table) are still read.
    if (inReadOnlySegment(*info, table, table + size))
        releaseWholePages(table, table + size);
    return 0;
}

// The loader patches a segment marked read-only only for text relocations: those pages no longer
// hold the file's bytes.
bool hasTextRelocations(const dl_phdr_info& info)
{
    if (const ElfW(Dyn)* dynamic = dynamicOf(info))
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL)))
                return true;
    return false;
}

int releaseReadOnlyOf(dl_phdr_info* info, size_t, void* data)
{
    const auto address = *static_cast<const std::uintptr_t*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const std::uintptr_t from = info->dlpi_addr + p.p_vaddr;
        holds = p.p_type == PT_LOAD && address >= from && address < from + p.p_memsz;
    }
    if (!holds)
        return 0;
    if (hasTextRelocations(*info))
        return 1;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD || (p.p_flags & PF_W) != 0)
            continue;
        // The file's bytes only: a segment's last page may share the next one's.
        const std::uintptr_t from = info->dlpi_addr + p.p_vaddr;
        if (!overlapsRelro(*info, from, from + p.p_filesz))
            releaseWholePages(from, from + p.p_filesz);
    }
    return 1;
}

} // namespace
#endif

void releaseReadOnlyPagesOf(const void* address) noexcept
{
#if defined(__linux__) && defined(__GLIBC__)
    auto wanted = reinterpret_cast<std::uintptr_t>(address);
    (void)::dl_iterate_phdr(releaseReadOnlyOf, &wanted);
#else
    (void)address;
#endif
}

void releaseReadOnlyPagesOfLoaded(const char* soname) noexcept
{
#if defined(__linux__) && defined(__GLIBC__)
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return;
    link_map* object = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &object) == 0 && object && object->l_ld)
        releaseReadOnlyPagesOf(object->l_ld);
    ::dlclose(handle);
#else
    (void)soname;
#endif
}

void releaseRelocationTables() noexcept
{
#if defined(__linux__) && defined(__GLIBC__)
    (void)::dl_iterate_phdr(releaseTableOf, nullptr);
#endif
}

} // namespace kolven::runtime
