/*
 * Keeps the single support entry, empty until set.
 */
#include "ui/shell_support.h"

namespace kolven::ui {

namespace {

ShellSupportEntry& installedEntry()
{
    static ShellSupportEntry entry;
    return entry;
}

} // namespace

void setShellSupportEntry(ShellSupportEntry entry)
{
    // Replaces all four functions together; references handed out earlier see the new entry.
    installedEntry() = std::move(entry);
}

const ShellSupportEntry& shellSupportEntry()
{
    return installedEntry();
}

} // namespace kolven::ui
