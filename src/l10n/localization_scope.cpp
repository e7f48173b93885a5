/*
 * Keeps the language of one window: it reduces the chosen and preferred locales to one supported
 * locale, loads its texts and announces the change. The constructor and both setters store their
 * input and then call apply(), which asks resolve() for the locale. The texts are replaced before
 * the announcement, so a handler that reads this scope finds the new ones.
 */
#include "l10n/localization_scope.h"


#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kolven::l10n {

LocalizationScope::LocalizationScope(QWidget* root, std::vector<Locale> preferred, std::optional<Locale> chosen)
    : QObject(root)
    , m_root(root)
    , m_preferred(std::move(preferred))
    , m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("kolven-localization-scope"));
    apply(true);
}

LocalizationScope* LocalizationScope::find(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Looking at direct children only keeps a scope attached deeper in the tree from answering
        // for a widget outside it.
        if (auto* scope = w->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

void LocalizationScope::setChosenLocale(std::optional<Locale> chosen)
{
    m_chosen = std::move(chosen);
    apply(false);
}

void LocalizationScope::setPreferredLocales(std::vector<Locale> preferred)
{
    m_preferred = std::move(preferred);
    apply(false);
}

Locale LocalizationScope::resolve(const std::optional<Locale>& chosen, const std::vector<Locale>& preferred)
{
    std::vector<Locale> wishes;
    if (chosen)
        wishes.push_back(*chosen);
    wishes.insert(wishes.end(), preferred.begin(), preferred.end());
    const auto& supported = supportedLocales();
    // Each wish goes through all three tests before the next wish is tried. With fr and en
    // supported, the wishes fr_CA and en give fr, although en would match exactly.
    for (const Locale& wish : wishes) {
        for (const Locale& s : supported) {
            if (s.toString() == wish.toString())
                return s;
        }
        for (const Locale& s : supported) {
            if (s.languageCode() == wish.languageCode() && s.countryCode() && wish.countryCode()
                && *s.countryCode() == *wish.countryCode())
                return s;
        }
        for (const Locale& s : supported) {
            if (s.languageCode() == wish.languageCode())
                return s;
        }
    }
    return supported.front();
}

void LocalizationScope::apply(bool force)
{
    const Locale next = resolve(m_chosen, m_preferred);
    // Different wishes can resolve to the same locale; the window is then not told to read its
    // texts again.
    if (!force && next == m_locale)
        return;
    m_locale = next;
    if (m_delegate.isSupported(next))
        m_l10n = m_delegate.load(next);
    if (m_uiDelegate.isSupported(next))
        m_ui = m_uiDelegate.load(next);
    if (force)
        return;
    // QWidget hands LanguageChange on to its children, so the root reaches the whole window.
    QEvent event(QEvent::LanguageChange);
    // sendEvent() returns after the event has been handled, so localeChanged() follows the
    // widgets' own update.
    QCoreApplication::sendEvent(m_root, &event);
    emit localeChanged();
}

} // namespace kolven::l10n
