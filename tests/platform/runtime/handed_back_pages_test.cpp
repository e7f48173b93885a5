/*
 * Checks that pages of a loaded library can be given back to the kernel and still work afterwards.
 * Each test reads a byte to bring a page in, confirms through the kernel's page map that it is
 * there, releases it and confirms that it is gone. Only then is the memory used again, since any
 * access faults the page back in from the library's file. Qt Core serves as the subject because
 * the test program links it.
 */
#include "platform/runtime/handed_back_pages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QFile>

#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {

// One page wholly inside the relocation table of Qt Core (which this test links), and where the
// same bytes lie in the library's file.
struct TablePage {
    std::uintptr_t address = 0;
    qint64 fileOffset = -1;
    QString file;
};

// A callback for dl_iterate_phdr: 0 moves on to the next loaded object, while 1 ends the search
// and becomes the result the test checks for.
int findQtCorePage(dl_phdr_info* info, size_t, void* out)
{
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libQt6Core.so"))
        return 0;
    std::uintptr_t table = 0, size = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr); d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_RELA)
                table = d->d_un.d_ptr;
            else if (d->d_tag == DT_RELASZ)
                size = d->d_un.d_val;
        }
    }
    // Some loaders leave an offset in the dynamic section and others have already turned it into
    // an address. A value below the load base can only be an offset, so the base is added.
    if (table && table < info->dlpi_addr)
        table += info->dlpi_addr;
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to the next page boundary: with 4096-byte pages a table at 0x1234 gives 0x1234 +
    // 0xfff = 0x2233, cut down to 0x2000. The page must also end inside the table, or there is no
    // whole page to test.
    const std::uintptr_t first = (table + pageSize - 1) & ~(pageSize - 1);
    if (!table || first + pageSize > table + size)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const std::uintptr_t from = info->dlpi_addr + p.p_vaddr;
        // Measured against p_filesz and not the size in memory, because bytes beyond it have no
        // place in the file to compare with.
        if (p.p_type == PT_LOAD && first >= from && first + pageSize <= from + p.p_filesz) {
            auto* page = static_cast<TablePage*>(out);
            page->address = first;
            page->fileOffset = qint64(p.p_offset + (first - from));
            page->file = QString::fromLocal8Bit(info->dlpi_name);
            return 1;
        }
    }
    return 0;
}

// The page map holds one 64-bit entry per virtual page, and bit 63 says that the page is present.
// With 4096-byte pages, address 0x5000 is page 5 and its entry lies at byte 40. A failed open or
// read also gives false, so tests assert true before a release and only then trust a false after
// it.
bool mapped(std::uintptr_t address)
{
    const int fd = ::open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return false;
    std::uint64_t entry = 0;
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const bool read = ::pread(fd, &entry, sizeof entry, off_t((address / pageSize) * sizeof entry)) == sizeof entry;
    ::close(fd);
    return read && (entry >> 63) != 0;
}

TEST(RelocationTables, HandedBackPagesLeaveTheProcessAndReadBackAsTheFile)
{
    TablePage page;
    ASSERT_EQ(::dl_iterate_phdr(findQtCorePage, &page), 1) << "Qt Core has no whole page of relocations";
    const auto pageSize = static_cast<qint64>(::sysconf(_SC_PAGESIZE));
    QFile file(page.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(page.fileOffset));
    const QByteArray onDisk = file.read(pageSize);
    ASSERT_EQ(onDisk.size(), pageSize);
    // Volatile, so that the compiler keeps the bare read below, which is there to fault the page
    // in.
    const auto* bytes = reinterpret_cast<const volatile char*>(page.address);

    (void)bytes[0];
    ASSERT_TRUE(mapped(page.address));
    kolven::runtime::releaseRelocationTables();
    // Must come before the comparison, because copying the bytes brings the page back.
    EXPECT_FALSE(mapped(page.address));
    EXPECT_EQ(QByteArray(const_cast<const char*>(bytes), pageSize), onDisk);
    // Everything loaded still runs, and calling again after that is harmless.
    kolven::runtime::releaseRelocationTables();
    EXPECT_EQ(QCoreApplication::translate("RelocationTables", "still here"), QStringLiteral("still here"));
}

// The code and constants of Qt Core go; what the loader relocated stays, so virtual calls,
// its tables and its strings still work, and an address no object holds changes nothing.
TEST(HandedBackPages, AnObjectsReadOnlySegmentsGoAndItRunsOn)
{
    // The function itself, not a call stub in this program.
    const auto* code = static_cast<const volatile char*>(::dlsym(RTLD_DEFAULT, "qVersion"));
    Dl_info where{};
    // Makes sure the symbol was found in Qt Core itself; otherwise the release would hit another
    // object.
    ASSERT_TRUE(code && ::dladdr(const_cast<const char*>(code), &where) && std::strstr(where.dli_fname, "libQt6Core"));
    (void)code[0];
    ASSERT_TRUE(mapped(reinterpret_cast<std::uintptr_t>(code)));
    kolven::runtime::releaseReadOnlyPagesOf(const_cast<const char*>(code));
    EXPECT_FALSE(mapped(reinterpret_cast<std::uintptr_t>(code)));

    QObject parent;
    auto* child = new QObject(&parent);
    child->setObjectName(QString::number(42).repeated(3));
    EXPECT_EQ(parent.findChild<QObject*>()->objectName(), QStringLiteral("424242"));
    EXPECT_STREQ(child->metaObject()->className(), "QObject");
    // A stack address belongs to no loaded object, so this call and the one with null must do
    // nothing.
    int onStack = 0;
    kolven::runtime::releaseReadOnlyPagesOf(&onStack);
    kolven::runtime::releaseReadOnlyPagesOf(nullptr);
    // Runs the very function whose page was released, so its code has to come back from the file
    // intact.
    EXPECT_STREQ(qVersion(), QT_VERSION_STR);
}

} // namespace

// By the name its dependents load it under; a name not loaded is left unloaded.
TEST(HandedBackPages, AnObjectIsFoundByItsLoadedName)
{
    const auto* code = static_cast<const volatile char*>(::dlsym(RTLD_DEFAULT, "qVersion"));
    ASSERT_NE(code, nullptr);
    (void)code[0];
    ASSERT_TRUE(mapped(reinterpret_cast<std::uintptr_t>(code)));
    kolven::runtime::releaseReadOnlyPagesOfLoaded("libQt6Core.so.6");
    EXPECT_FALSE(mapped(reinterpret_cast<std::uintptr_t>(code)));
    EXPECT_STREQ(qVersion(), QT_VERSION_STR);

    kolven::runtime::releaseReadOnlyPagesOfLoaded("libkolven-not-loaded.so.1");
    // RTLD_NOLOAD only looks for a library that is already loaded, so the check can't load it
    // itself.
    EXPECT_EQ(::dlopen("libkolven-not-loaded.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}
