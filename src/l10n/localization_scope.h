#pragma once

#include "l10n/app_localizations.h"
#include "l10n/app_ui_localizations.h"

#include <QObject>

#include <optional>
#include <vector>

class QWidget;

namespace kolven::l10n {

// The localisation scope of one root window: it settles on a supported locale, loads it
// through both delegates (facade first, then the kit adapter) and announces the change to
// the window and every widget inside it with QEvent::LanguageChange, on which widgets read
// their texts again through currentAppLocalizations(). Lives on the UI thread, owned by its root.
class LocalizationScope final : public QObject {
    Q_OBJECT
public:
    // Attaches a scope to root (which owns it) and loads the resolved locale at once.
    explicit LocalizationScope(QWidget* root, std::vector<Locale> preferred = {},
                               std::optional<Locale> chosen = std::nullopt);

    // The scope attached to widget or to the nearest ancestor that has one.
    [[nodiscard]] static LocalizationScope* find(const QWidget* widget);

    // The locale chosen in the settings (none: follow the preferred list).
    void setChosenLocale(std::optional<Locale> chosen);
    // The system's preferred locales, most wanted first.
    void setPreferredLocales(std::vector<Locale> preferred);

    [[nodiscard]] const Locale& locale() const { return m_locale; }
    [[nodiscard]] AppLocalizations localizations() const { return m_l10n; }
    [[nodiscard]] const UiLocalizations& uiLocalizations() const { return m_ui; }

    // The supported locale for the wishes: an exact match, else the same language and
    // country, else the same language, else the first supported locale (English).
    [[nodiscard]] static Locale resolve(const std::optional<Locale>& chosen, const std::vector<Locale>& preferred);

signals:
    void localeChanged();

private:
    void apply(bool force);

    QWidget* m_root;
    std::vector<Locale> m_preferred;
    std::optional<Locale> m_chosen;
    Locale m_locale;
    AppLocalizationDelegate m_delegate;
    AppUiLocalizationsDelegate m_uiDelegate;
    AppLocalizations m_l10n;
    AppUiLocalizations m_ui{AppLocalizations()};
};

} // namespace kolven::l10n
