#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/theme_data.h"

#include <QList>
#include <QPointer>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>

namespace kolven::ui {

// The locales the theme's fonts serve: the language setting's locale when set, then every
// locale of the platform.
[[nodiscard]] QList<QLocale> appThemeLocales(const std::optional<QString>& setting, const QList<QLocale>& platform);

// The light or the dark theme of the root element, built from the generated colour scheme of
// that brightness, the font family setting and the locales. One theme per brightness is kept
// for the life of the process: equal inputs give the very same theme object, so the root
// element's rebuilds do not restyle the tree. The caller listens to the settings read here.
// UI thread only.
[[nodiscard]] vantor_ui::ThemeDataRef watchAppTheme(reactive::ProviderContainer& container,
                                                    vantor_ui::Brightness brightness,
                                                    const QList<QLocale>& platformLocales);
[[nodiscard]] vantor_ui::ThemeDataRef watchAppTheme(reactive::ProviderContainer& container,
                                                    vantor_ui::Brightness brightness);

// Rewrites the media query for everything below it: a top inset larger than 0.3 of the view's
// height is implausible and becomes 20; all else stays as the media above says.
class AppMediaQuery final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of child.
    explicit AppMediaQuery(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void republish();

    QWidget* m_child;
    QPointer<vantor_ui::ScopeBase> m_above;
};

} // namespace kolven::ui
