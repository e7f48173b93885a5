// The KOLVEN launcher as a process, with a stand-in for the application library in its place.
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>

namespace {

struct Outcome {
    // Stays -1 when the launcher does not start, crashes or runs out of time, so such a run cannot
    // pass for the codes 7 or 1 that the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The launcher stays the same in each run; the stub's name only picks the directory in which the
// loader finds the application library.
Outcome launch(const char* stub, const QStringList& arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Searched before the launcher's own run path.
    QString path = QStringLiteral(KOLVEN_LAUNCHER_STUBS "/") + QLatin1String(stub);
    // Inherited directories are kept behind the stub's, so the stub wins while other libraries are
    // still found where the environment put them.
    if (env.contains(QStringLiteral("LD_LIBRARY_PATH")))
        path += QLatin1Char(':') + env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), path);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KOLVEN_LAUNCHER), arguments);
    Outcome run;
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(LauncherTest, HandsTheEntryItsArgumentsAndFontThreadAndExitsWithItsCode)
{
    const Outcome run = launch("entry", {QStringLiteral("one"), QStringLiteral("two words")});
    // The stub's entry returns 7, which neither the launcher's failure code 1 nor the default -1
    // can imitate.
    EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("arguments: one two words\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("the second part ran on the font thread before join returned")))
        << run.out.toStdString();
    // The stub prints this line only for a non-null hook, so its absence shows that the launcher
    // passes none.
    EXPECT_FALSE(run.out.contains(QStringLiteral("a hook was given")));
}

TEST(LauncherTest, ALibraryThatCannotBeUsedIsNamedWithTheLoadersReason)
{
    struct Case {
        const char* stub;
        const char* reason;
    };
    // The two stubs fail at different stages: the first cannot be bound while it loads, the second
    // loads but lacks the function looked up afterwards.
    const Case cases[] = {
        {"unresolved", "undefined symbol: kolven_stub_nowhere_defined"},
        {"no_entry", "has no entry kolven_host_main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stub);
        const Outcome run = launch(c.stub);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("libApp.so"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.reason))) << run.err.toStdString();
        // Any output would mean that an entry had run in spite of the error.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// The libraries the executable names, read from its dynamic section.
QStringList neededLibraries(const QString& path)
{
    QFile file(path);
    // Failures come back as a list holding one word, so the comparison in the test fails and
    // prints the reason.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    const QByteArray image = file.readAll();
    // Gives a pointer only when the whole range lies inside the file, so a truncated or damaged
    // image ends in an error word and not in a read past the buffer.
    const auto at = [&image](qint64 offset, qint64 size) {
        return offset >= 0 && size >= 0 && offset + size <= image.size() ? image.constData() + offset : nullptr;
    };
    Elf64_Ehdr header;
    const char* bytes = at(0, sizeof header);
    if (!bytes)
        return {QStringLiteral("not ELF")};
    // Headers are copied out because their place in the byte array need not be aligned for the
    // structure.
    std::memcpy(&header, bytes, sizeof header);
    QStringList names;
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        const char* entry = at(qint64(header.e_shoff) + qint64(i) * header.e_shentsize, sizeof section);
        if (!entry)
            return {QStringLiteral("damaged")};
        std::memcpy(&section, entry, sizeof section);
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings;
        // The sh_link of a dynamic section is the index of the string table that its name offsets
        // count from.
        const char* link = at(qint64(header.e_shoff) + qint64(section.sh_link) * header.e_shentsize, sizeof strings);
        if (!link)
            return {QStringLiteral("damaged")};
        std::memcpy(&strings, link, sizeof strings);
        // Stops when less than a whole entry is left. With 16-byte entries, a section of 40 bytes
        // is read at offsets 0 and 16, and the last 8 bytes are ignored.
        for (qint64 offset = 0; offset + qint64(sizeof(Elf64_Dyn)) <= qint64(section.sh_size); offset += sizeof(Elf64_Dyn)) {
            Elf64_Dyn dynamic;
            const char* item = at(qint64(section.sh_offset) + offset, sizeof dynamic);
            if (!item)
                return {QStringLiteral("damaged")};
            std::memcpy(&dynamic, item, sizeof dynamic);
            if (dynamic.d_tag == DT_NEEDED) {
                // Only the first byte is checked. The name ends at its own terminator or, in a
                // damaged table, at the latest at the null that QByteArray keeps behind its data.
                const char* name = at(qint64(strings.sh_offset + dynamic.d_un.d_val), 1);
                names << (name ? QString::fromLatin1(name) : QStringLiteral("damaged"));
            }
        }
    }
    return names;
}

// The whole list is compared, so one more library fails the test just as a missing one does.
TEST(LauncherTest, NeedsTheCLibraryAlone)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's runtime, linked into every executable, brings the C++ runtime with it";
#endif
#endif
    // Every object the executable brings stands in front of each symbol the loader looks up for
    // the application library and the toolkit; the C++ runtime comes with the library instead.
    EXPECT_EQ(neededLibraries(QStringLiteral(KOLVEN_LAUNCHER)), QStringList{QStringLiteral("libc.so.6")});
}

} // namespace
