/*
 * Builds a fixed chain of nested layer widgets once and afterwards only refreshes the values
 * installed on them. The constructor makes the layers from the outside in, runs build() to fill
 * them, and lets the optional builder wrap the innermost part last. Each setter stores its option
 * and calls build(), which works out the locale, theme and text scale again and installs the
 * results on their layers. Platform changes refresh the media data first and then take the same
 * path, while resizing and showing refresh the media alone.
 */
#include "vantor_ui/app/vantor_app.h"

#include "vantor_ui/app/theme_cross_fade.h"
#include "vantor_ui/focus/remote_focus_adapter.h"
#include "vantor_ui/runtime/inherited_property.h"
#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/theme/theme.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace vantor_ui {

namespace {
constexpr const char* kAppProperty = "vantor_ui.app";
}

VantorApp::VantorApp(VantorAppOptions options, QWidget* parent)
    : LayerWidget(parent, "VantorApp"), m_options(std::move(options))
{
    // themeOf ends with this theme when no dark one applies and then dereferences it, so it must
    // not stay null.
    if (!m_options.theme)
        m_options.theme = ThemeData::fallback();
    setProperty(kAppProperty, QVariant::fromValue(static_cast<void*>(this)));
    new ScrollBehaviorScope(this, BaseScrollBehavior{});
    // build() reads the media back from this widget, so a first value has to be in place before it
    // runs.
    MediaQuery::install(this, MediaData::fromPlatform());

    m_theme = new LayerWidget(this, "Theme");
    setChild(m_theme);
    // The cross-fade looks for its theme scope in its constructor, so the theme is installed
    // before that widget is made.
    Theme::install(m_theme, m_options.theme);
    m_selection = new LayerWidget(m_theme, "SelectionStyle");
    m_theme->setChild(m_selection);
    m_crossFade = new ThemeCrossFade(std::chrono::milliseconds(200), m_selection);
    m_selection->setChild(m_crossFade);
    m_textScale = new LayerWidget(m_crossFade, "TextScale");
    m_crossFade->setChild(m_textScale);
    m_glassScope = new LayerWidget(m_textScale, "LiquidGlassScope");
    m_textScale->setChild(m_glassScope);
    m_glassHost = new LayerWidget(m_glassScope, "LiquidGlassHost");
    m_glassScope->setChild(m_glassHost);
    m_emoji = new LayerWidget(m_glassHost, "EmojiFont");
    m_glassHost->setChild(m_emoji);
    m_bannerHost = new LayerWidget(m_emoji, "BannerHost");
    m_emoji->setChild(m_bannerHost);
    m_focusAdapter = new RemoteFocusAdapter(false);
    m_overlay = new LayerWidget(m_focusAdapter, "RootOverlay");
    m_focusAdapter->setChild(m_overlay);
    m_overlay->setChild(m_options.home ? m_options.home : new QWidget());
    // The overlay holds the page from here on; clearing the pointer keeps options() from handing
    // out one that may later dangle.
    m_options.home = nullptr;

    build();
    // The builder sees the banner host and everything above it.
    if (m_options.builder) {
        QWidget* wrapped = m_options.builder(m_bannerHost, m_focusAdapter);
        m_bannerHost->setChild(wrapped ? wrapped : m_focusAdapter);
    } else {
        m_bannerHost->setChild(m_focusAdapter);
    }

    connect(&PlatformDispatcher::instance(), &PlatformDispatcher::changed, this, [this] {
        // Media goes first: build() picks the theme from the brightness installed here.
        updateMedia();
        build();
    });
    connect(&MotionPolicy::instance(), &MotionPolicy::changed, this, [this] { updateMedia(); });
}

VantorApp::~VantorApp() = default;

VantorApp* VantorApp::of(const QWidget* context)
{
    // The constructor stored a VantorApp* as void*, so the cast goes back to exactly that type. An
    // empty variant gives null.
    return static_cast<VantorApp*>(inheritedProperty(context, kAppProperty).value.value<void*>());
}

ThemeDataRef VantorApp::themeOf(const MediaData& media) const
{
    ThemeDataRef chosen;
    if (m_options.themeMode == ThemeMode::dark ||
        (m_options.themeMode == ThemeMode::system && media.platformBrightness == Brightness::dark))
        chosen = m_options.darkTheme;
    if (!chosen)
        chosen = m_options.theme;
    // The style follows the theme chosen, not the mode: dark mode without a dark theme, on a light
    // main theme, still gets the dark overlay style. Choosing a theme thus has a side effect,
    // although the method is const.
    SystemChrome::setSystemUiOverlayStyle(chosen->colorScheme().isDark() ? SystemUiOverlayStyle::light
                                                                        : SystemUiOverlayStyle::dark);
    return chosen;
}

QLocale VantorApp::resolveLocale() const
{
    if (m_options.locale)
        return *m_options.locale;
    const QList<QLocale>& supported = m_options.supportedLocales;
    if (supported.isEmpty())
        return QLocale::system();
    // The user's order of preference wins over the order of the supported list, and only the
    // language is compared. With de_AT, fr_FR preferred and en_US, fr_CA, de_DE supported, the
    // result is de_DE; with no match it is en_US.
    for (const QLocale& preferred : PlatformDispatcher::instance().locales())
        for (const QLocale& s : supported)
            if (s.language() == preferred.language())
                return s;
    return supported.first();
}

void VantorApp::updateMedia()
{
    MediaData media = MediaData::fromPlatform();
    // The widget's own size and pixel ratio replace whatever the platform data held.
    media.size = size();
    media.devicePixelRatio = devicePixelRatioF();
    MediaQuery::install(this, media);
}

void VantorApp::build()
{
    const MediaData media = MediaQuery::of(this, false);
    setWindowTitle(m_options.title);
    m_resolvedLocale = resolveLocale();
    // The class name is needed: a plain setLocale would pick this class's overload, which stores
    // the option and calls build() again, without end.
    LayerWidget::setLocale(m_resolvedLocale);
    if (m_options.uiLocalizations)
        UiLocalizations::install(this, m_options.uiLocalizations);

    const ThemeDataRef theme = themeOf(media);
    Theme::install(m_theme, theme); // a different object cross-fades
    publishMenuLook(*theme);
    SelectionStyleScope::install(m_selection, theme->colorScheme());

    double scale = m_options.textScale.value_or(PlatformDispatcher::instance().textScaleFactor());
    // An app limit of 1.3 turns a user scale of 1.5 into 1.3; the default bounds change no
    // ordinary scale. std::clamp requires that the minimum is not above the maximum.
    scale = std::clamp(scale, m_options.minTextScale, m_options.maxTextScale);
    m_effectiveScale = scale;
    // The user's scale replaces the platform's; everything below, the measurer too, uses it.
    MediaData scaled = media;
    scaled.textScale = scale;
    MediaQuery::install(m_textScale, scaled);
    MeasureScope::install(m_textScale, std::make_shared<Measure>(m_textScale, scale));

    LiquidGlassScope::install(m_glassScope, m_options.glassQuality);
    // Not "enabled": that is the widget property that would disable every page below.
    m_glassHost->setProperty("glassEnabled", m_options.glassQuality.has_value());
    if (m_options.emojiFont)
        EmojiFont::install(m_emoji, *m_options.emojiFont);
    m_bannerHost->setProperty("stacked", m_options.stackBanners);
    m_bannerHost->setProperty("topOffset", m_options.bannerTopOffset);
}

ThemeDataRef VantorApp::currentTheme() const
{
    return Theme::of(m_theme, false);
}

void VantorApp::setTheme(ThemeDataRef theme)
{
    m_options.theme = theme ? std::move(theme) : ThemeData::fallback();
    build();
}

void VantorApp::setDarkTheme(ThemeDataRef darkTheme)
{
    // Null is allowed; themeOf then uses the main theme in dark mode too.
    m_options.darkTheme = std::move(darkTheme);
    build();
}

void VantorApp::setThemeMode(ThemeMode mode)
{
    m_options.themeMode = mode;
    build();
}

// Stores all three values before a single build(), so the theme is installed once. Separate setter
// calls would install each state in between and could start a fade for it.
void VantorApp::setThemes(ThemeDataRef theme, ThemeDataRef darkTheme, ThemeMode mode)
{
    m_options.theme = theme ? std::move(theme) : ThemeData::fallback();
    m_options.darkTheme = std::move(darkTheme);
    m_options.themeMode = mode;
    build();
}

void VantorApp::setTextScale(std::optional<double> scale)
{
    m_options.textScale = scale;
    build();
}

void VantorApp::setLocale(std::optional<QLocale> locale)
{
    m_options.locale = std::move(locale);
    build();
}

void VantorApp::setGlassQuality(std::optional<LiquidGlassQuality> quality)
{
    // Without a value, build() also sets the glass host's glassEnabled property to false.
    m_options.glassQuality = quality;
    build();
}

void VantorApp::setBanners(bool stacked, double topOffset)
{
    m_options.stackBanners = stacked;
    m_options.bannerTopOffset = topOffset;
    build();
}

void VantorApp::resizeEvent(QResizeEvent* e)
{
    LayerWidget::resizeEvent(e);
    updateMedia();
}

void VantorApp::showEvent(QShowEvent* e)
{
    LayerWidget::showEvent(e);
    updateMedia(); // the screen, and so the pixel ratio, is known once shown
}

} // namespace vantor_ui
