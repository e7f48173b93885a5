/*
 * Ties locale names to the compiled-in catalogues and registers them with the global message
 * lookup. initializeMessages() resolves a name against the locale table, runs its loader and hands
 * over findGeneratedMessagesFor() as the source of the catalogue. That leads to findExact(), which
 * makes a catalogue at its first request and keeps it.
 */
#include "l10n/messages_all.h"

#include "l10n/catalogue_tables.h"
#include "l10n/intl.h"
#include "l10n/message_lookup.h"

#include <memory>

namespace kolven::l10n {

namespace {

int g_creations = 0;

} // namespace

const std::vector<std::pair<QString, DeferredLoader>>& deferredLibraries()
{
    static const auto kTable = [] {
        std::vector<std::pair<QString, DeferredLoader>> t;
        for (int i = 0; i < tables::localeCount(); ++i)
            t.emplace_back(QString::fromLatin1(tables::localeName(i)), [] {});
        return t;
    }();
    return kTable;
}

bool isInLocaleTable(const QString& name)
{
    for (const auto& [n, loader] : deferredLibraries()) {
        if (n == name)
            return true;
    }
    return false;
}

const MessageLookup* findExact(const QString& localeName)
{
    // Indexed by position in the locale table, so localeCount() must not exceed 16. The array
    // keeps ownership, and callers get plain pointers.
    static std::unique_ptr<MessageLookup> catalogues[16];
    for (int i = 0; i < tables::localeCount(); ++i) {
        if (localeName != QLatin1String(tables::localeName(i)))
            continue;
        if (!catalogues[i]) {
            catalogues[i] = std::make_unique<MessageLookup>(i);
            ++g_creations;
        }
        return catalogues[i].get();
    }
    return nullptr;
}

// Asking also makes the catalogue if it is not there yet; an exception while making it counts as
// "none".
bool messagesExistFor(const QString& localeName)
{
    try {
        return findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

const MessageLookup* findGeneratedMessagesFor(const QString& localeName)
{
    const auto actual = intl::verifiedLocale(localeName, messagesExistFor);
    return actual ? findExact(*actual) : nullptr;
}

bool initializeMessages(const QString& localeName)
{
    const auto available = intl::verifiedLocale(localeName, isInLocaleTable);
    if (!available)
        return false;
    for (const auto& [n, loader] : deferredLibraries()) {
        if (n == *available)
            loader();
    }
    // The lookup has to be installed before messageLookup() is used to add the locale.
    intl::initializeInternalMessageLookup([] { return new intl::CompositeMessageLookup(); });
    intl::messageLookup()->addLocale(*available, findGeneratedMessagesFor);
    return true;
}

int catalogueCreationCount() { return g_creations; }

} // namespace kolven::l10n
