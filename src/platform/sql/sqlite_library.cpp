#include "platform/sql/sqlite_functions.h"

#include "platform/runtime/handed_back_pages.h"
#include "platform/runtime/loader_error.h"

#include <dlfcn.h>

namespace kolven::sql {

namespace {

// SQLite 3 has kept this name since its first shared library.
#if defined(__APPLE__)
constexpr const char* kSqliteFile = "libsqlite3.0.dylib";
#else
constexpr const char* kSqliteFile = "libsqlite3.so.0";
#endif

// The library calls its own exported functions through its symbol table, some 1,200 of them bound
// as it loads: looked up in the library first, each is found at once instead of after every
// object of the process. The sanitizers' runtimes must stay in front of what they intercept.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOLVEN_SQLITE_SHARED_SCOPE
#endif
#endif
#if defined(RTLD_DEEPBIND) && !defined(KOLVEN_SQLITE_SHARED_SCOPE)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

struct Loaded {
    SqliteFunctions functions;
    bool ready = false;
    QString error;
};

// Loaded once; a library that is missing now stays missing for this process.
const Loaded& loaded()
{
    static const Loaded once = [] {
        Loaded out;
        out.ready = loadSqliteFunctions(kSqliteFile, out.functions, out.error);
        // The library comes after the start has handed back the tables of the others.
        if (out.ready)
            runtime::releaseRelocationTables();
        return out;
    }();
    return once;
}

} // namespace

bool loadSqliteFunctions(const char* file, SqliteFunctions& functions, QString& error)
{
    // Kept for the process: connections and statements may outlive anything that would close it.
    void* library = ::dlopen(file, kOpenFlags);
    if (!library) {
        error = QStringLiteral("SQLite could not be loaded: ") + runtime::lastLoaderError();
        return false;
    }
    SqliteFunctions f;
#define KOLVEN_SQLITE_RESOLVE(name)                                                                        \
    f.name = reinterpret_cast<decltype(f.name)>(::dlsym(library, #name));                                  \
    if (!f.name) {                                                                                         \
        error = QStringLiteral("SQLite lacks " #name ": ") + runtime::lastLoaderError();                   \
        ::dlclose(library);                                                                                \
        return false;                                                                                      \
    }
    KOLVEN_SQLITE_FUNCTIONS(KOLVEN_SQLITE_RESOLVE)
#undef KOLVEN_SQLITE_RESOLVE
    functions = f;
    return true;
}

void handBackSqlitePages() noexcept
{
    const Loaded& once = loaded();
    if (once.ready)
        runtime::releaseReadOnlyPagesOf(reinterpret_cast<const void*>(once.functions.sqlite3_step));
}

const SqliteFunctions* sqliteFunctions(QString* error)
{
    const Loaded& once = loaded();
    if (!once.ready && error)
        *error = once.error;
    return once.ready ? &once.functions : nullptr;
}

} // namespace kolven::sql
