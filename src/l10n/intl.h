#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

// The message-lookup library: the process-wide default locale, locale-name forms and
// resolution, and the global lookup that maps locale names to catalogues.
// All of it belongs to the UI thread.
namespace kolven::l10n {

class MessageLookup;

namespace intl {

// The locale every lookup and plural choice uses; "en_US" until first set.
[[nodiscard]] QString defaultLocale();
void setDefaultLocale(const QString& name);

// "zh-cn" → "zh_CN"; names of at most 4 characters and "zh_Hans_CN" stay as they are.
[[nodiscard]] QString canonicalizedLocale(const QString& name);
// The language alone, lower-cased: "en_US" → "en".
[[nodiscard]] QString shortLocale(const QString& name);
// Drops a four-letter script between language and region: "zh_Hans_CN" → "zh_CN".
[[nodiscard]] std::optional<QString> languageAndRegion(const QString& name);
// The legacy partner of a language code (he/iw, tl/fil, id/in, nb/no).
[[nodiscard]] std::optional<QString> legacyAlias(const QString& name);

// The first candidate form of name that exists() accepts: the name, its canonical form,
// its language-and-region form, its language alone, and the legacy aliases.
[[nodiscard]] std::optional<QString> verifiedLocale(const QString& name,
                                                    const std::function<bool(const QString&)>& exists);

using CatalogueFinder = std::function<const MessageLookup*(const QString&)>;

// The lookup installed by the first registration: locale name → catalogue, with a memory
// of the last name resolved.
class CompositeMessageLookup final {
public:
    // Registers the catalogue that finder gives for the canonical form of name, under the
    // name and that form. A name registered already is left alone.
    void addLocale(const QString& name, const CatalogueFinder& finder);
    [[nodiscard]] bool localeExists(const QString& name) const { return m_available.count(name) != 0; }
    // The catalogue the name resolves to among the registered ones, or none.
    [[nodiscard]] const MessageLookup* catalogueFor(const QString& locale);
    [[nodiscard]] std::size_t registeredCount() const { return m_available.size(); }

private:
    std::map<QString, const MessageLookup*> m_available;
    std::optional<QString> m_lastLocale;
    const MessageLookup* m_lastLookup = nullptr;
};

// Absent until the first registration installs one.
[[nodiscard]] CompositeMessageLookup* messageLookup();
void initializeInternalMessageLookup(const std::function<CompositeMessageLookup*()>& factory);

// Restores the state before the first load (default locale, global lookup). Tests only.
void resetForTesting();

} // namespace intl
} // namespace kolven::l10n
