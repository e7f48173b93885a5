#pragma once

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QLocale>

#include <functional>
#include <limits>
#include <optional>

namespace vantor_ui {

class RemoteFocusAdapter;
class ThemeCrossFade;

struct VantorAppOptions {
    // The first page; owned by the root overlay.
    QWidget* home = nullptr;
    // Wraps the application's managers around what lies below the banner host; gets its context
    // (a widget that sees every scope above) and the child to place inside what it returns.
    std::function<QWidget*(QWidget* context, QWidget* child)> builder;
    QString title;
    ThemeDataRef theme; // required; also the fallback without a dark theme
    ThemeDataRef darkTheme;
    ThemeMode themeMode = ThemeMode::system;
    std::optional<QLocale> locale;
    QList<QLocale> supportedLocales;
    UiLocalizations::Ref uiLocalizations;
    std::optional<double> textScale;
    double minTextScale = 0.0;
    double maxTextScale = std::numeric_limits<double>::infinity();
    std::optional<LiquidGlassQuality> glassQuality;
    std::optional<EmojiFontData> emojiFont;
    bool stackBanners = false;
    double bannerTopOffset = 0.0;
};

// The one widget an application builds at its root. It picks the light or dark theme, applies
// the text-scale policy and installs, outermost first, the theme, the selection colours, the
// theme cross-fade, the text scale with the measurer, the glass scope, the glass host, the emoji
// font, the banner host, the application's builder, the focus adapter and the root overlay that
// holds the pages. Each of these is one layer widget, so a widget sees exactly the scopes above
// it. UI thread only.
class VantorApp final : public LayerWidget {
    Q_OBJECT
public:
    explicit VantorApp(VantorAppOptions options, QWidget* parent = nullptr);
    ~VantorApp() override;

    [[nodiscard]] const VantorAppOptions& options() const { return m_options; }

    void setTheme(ThemeDataRef theme);
    void setDarkTheme(ThemeDataRef darkTheme);
    void setThemeMode(ThemeMode mode);
    void setThemes(ThemeDataRef theme, ThemeDataRef darkTheme, ThemeMode mode);
    void setTextScale(std::optional<double> scale);
    void setLocale(std::optional<QLocale> locale);
    void setGlassQuality(std::optional<LiquidGlassQuality> quality);
    void setBanners(bool stacked, double topOffset);

    // The theme shown now and the effective text scale.
    [[nodiscard]] ThemeDataRef currentTheme() const;
    [[nodiscard]] double effectiveTextScale() const { return m_effectiveScale; }
    [[nodiscard]] QLocale resolvedLocale() const { return m_resolvedLocale; }

    // The layers, outermost first; the emoji layer carries a scope only with an emoji font.
    [[nodiscard]] LayerWidget* themeLayer() const { return m_theme; }
    [[nodiscard]] LayerWidget* selectionLayer() const { return m_selection; }
    [[nodiscard]] ThemeCrossFade* crossFade() const { return m_crossFade; }
    [[nodiscard]] LayerWidget* textScaleLayer() const { return m_textScale; }
    [[nodiscard]] LayerWidget* glassScopeLayer() const { return m_glassScope; }
    [[nodiscard]] LayerWidget* glassHostLayer() const { return m_glassHost; }
    [[nodiscard]] LayerWidget* emojiLayer() const { return m_emoji; }
    [[nodiscard]] LayerWidget* bannerHostLayer() const { return m_bannerHost; }
    [[nodiscard]] RemoteFocusAdapter* focusAdapter() const { return m_focusAdapter; }
    // The outermost overlay: pages, and later routes, popups and sheets, live here.
    [[nodiscard]] LayerWidget* rootOverlay() const { return m_overlay; }

    // The root element above a widget, if any.
    [[nodiscard]] static VantorApp* of(const QWidget* context);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void updateMedia();
    [[nodiscard]] ThemeDataRef themeOf(const MediaData& media) const;
    [[nodiscard]] QLocale resolveLocale() const;

    VantorAppOptions m_options;
    LayerWidget* m_theme;
    LayerWidget* m_selection;
    ThemeCrossFade* m_crossFade;
    LayerWidget* m_textScale;
    LayerWidget* m_glassScope;
    LayerWidget* m_glassHost;
    LayerWidget* m_emoji;
    LayerWidget* m_bannerHost;
    RemoteFocusAdapter* m_focusAdapter;
    LayerWidget* m_overlay;
    double m_effectiveScale = 1.0;
    QLocale m_resolvedLocale;
};

} // namespace vantor_ui
