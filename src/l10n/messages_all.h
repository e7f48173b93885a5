#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// The locale table and catalogue look-up: which locale names have a catalogue and how
// one is registered with the global message lookup. Everything completes at once,
// since every catalogue is compiled in.
namespace kolven::l10n {

class MessageLookup;

using DeferredLoader = std::function<void()>;

// The seven locale names in table order (en, es, fr, ja, ko, ru, zh_CN), one loader each.
[[nodiscard]] const std::vector<std::pair<QString, DeferredLoader>>& deferredLibraries();
[[nodiscard]] bool isInLocaleTable(const QString& name);

// Resolves name against the locale table; on a match registers its catalogue with the
// global lookup (installing that lookup first) and answers true.
bool initializeMessages(const QString& localeName);

// The catalogue of exactly one of the seven names, made at its first use; else nullptr.
[[nodiscard]] const MessageLookup* findExact(const QString& localeName);
[[nodiscard]] bool messagesExistFor(const QString& localeName);
[[nodiscard]] const MessageLookup* findGeneratedMessagesFor(const QString& localeName);

// How many catalogues have been made in this process (each is made once).
[[nodiscard]] int catalogueCreationCount();

} // namespace kolven::l10n
