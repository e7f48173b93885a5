#pragma once

#include "l10n/app_localizations.h"

#include <QString>

namespace kolven::l10n {

// The label interface through which the UI kit's own controls read their words. The kit
// declares the same getters; until it is linked here this is the interface it is
// answered through.
class UiLocalizations {
public:
    virtual ~UiLocalizations() = default;
    [[nodiscard]] virtual QString back() const = 0;
    [[nodiscard]] virtual QString cancel() const = 0;
    [[nodiscard]] virtual QString clearSearch() const = 0;
    [[nodiscard]] virtual QString close() const = 0;
    [[nodiscard]] virtual QString dialog() const = 0;
    [[nodiscard]] virtual QString hidePassword() const = 0;
    [[nodiscard]] virtual QString more() const = 0;
    [[nodiscard]] virtual QString noSearchResults() const = 0;
    [[nodiscard]] virtual QString reset() const = 0;
    [[nodiscard]] virtual QString search() const = 0;
    [[nodiscard]] virtual QString select() const = 0;
    [[nodiscard]] virtual QString showLess() const = 0;
    [[nodiscard]] virtual QString showMore() const = 0;
    [[nodiscard]] virtual QString showPassword() const = 0;
    [[nodiscard]] virtual QString sort() const = 0;
    [[nodiscard]] virtual QString submit() const = 0;
};

// Answers the kit's labels from the application's facade, read at every call, so an
// adapter made before a change of locale answers in the new one.
class AppUiLocalizations final : public UiLocalizations {
public:
    explicit AppUiLocalizations(AppLocalizations l10n) : m_l10n(l10n) {}

    QString back() const override { return m_l10n.back(); }
    QString cancel() const override { return m_l10n.cancel(); }
    QString clearSearch() const override { return m_l10n.clearSearch(); }
    QString close() const override { return m_l10n.close(); }
    QString dialog() const override { return m_l10n.dialog(); }
    QString hidePassword() const override { return m_l10n.hidePassword(); }
    QString more() const override { return m_l10n.more(); }
    QString noSearchResults() const override { return m_l10n.noSearchResults(); }
    QString reset() const override { return m_l10n.reset(); }
    QString search() const override { return m_l10n.search(); }
    QString select() const override { return m_l10n.select(); }
    QString showLess() const override { return m_l10n.showLess(); }
    QString showMore() const override { return m_l10n.showMore(); }
    QString showPassword() const override { return m_l10n.showPassword(); }
    QString sort() const override { return m_l10n.sort(); }
    QString submit() const override { return m_l10n.submit(); }

private:
    AppLocalizations m_l10n;
};

// The kit adapter's delegate: the same language check, the same load, the facade wrapped.
class AppUiLocalizationsDelegate final {
public:
    [[nodiscard]] bool isSupported(const Locale& locale) const { return isSupportedLanguage(locale); }
    [[nodiscard]] AppUiLocalizations load(const Locale& locale) const
    {
        return AppUiLocalizations(AppLocalizations::load(locale));
    }
    [[nodiscard]] bool shouldReload(const AppUiLocalizationsDelegate&) const { return false; }
};

} // namespace kolven::l10n
