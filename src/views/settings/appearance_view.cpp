/*
 * Builds the theme settings page, with a live miniature of the app above a column of setting
 * blocks, and writes the user's choices to the settings providers. A tap writes a setting, the
 * page's provider listeners call refresh, and the blocks whose key string has changed are built
 * anew from the stored state. The miniature listens for itself and animates towards the new
 * colours, bar and page. Colour dialogs run as coroutines guarded by the page's scope and apply
 * their result through updateTheme, while the font sheet writes its choice straight to the
 * settings.
 */
#include "views/settings/appearance_view.h"

#include "l10n/app_localizations.h"
#include "views/settings/setting_writer.h"
#include "views/settings/settings_page_body.h"
#include "views/settings/settings_texts.h"
#include "l10n/l10n_labels.h"
#include "manager/system_font_families.h"
#include "views/settings/font_reveal.h"
#include "providers/settings_state.h"
#include "providers/runtime_state.h"
#include "manager/desktop/color_schemes.h"
#include "ui/dialogs.h"
#include "ui/forms/selection_sheet.h"
#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/info_header.h"
#include "vantor_ui/controls/segmented_control.h"
#include "vantor_ui/controls/slider.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme_data.h"
#include "views/settings/appearance_logic.h"
#include "views/settings/appearance_palette.h"
#include "views/settings/settings_glyphs.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace kolven::views::settings {

using namespace std::chrono_literals;

namespace {

// What writes one field of the theme settings.
template <class V>
std::function<void(const V&)> themeWriter(reactive::ProviderContainer& container, V models::ThemeProps::*field)
{
    // V comes from the member pointer, so a caller names just the field and gets a callback that
    // takes that field's type. For an optional field such as primaryColor this means the callback
    // accepts both a value and std::nullopt.
    return settingWriter(container, providers::themeSettingProvider, field);
}

void paintGlyph(QPainter& p, const vantor_ui::Glyph& glyph, const QRectF& box, const vantor_ui::Color& color)
{
    // The painter is handed a size and no position, so the origin is moved to the box's corner
    // first. The save and restore pair keeps that shift from leaking into what the caller draws
    // next.
    p.save();
    p.translate(box.topLeft());
    vantor_ui::GlyphPainter(glyph, 0.0, color).paint(p, box.size());
    p.restore();
}

QWidget* transparent(QWidget* w)
{
    // Hands back the same pointer, so that a new widget can be wrapped where it is created.
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// A heading over its block, as every item of the page has.
QWidget* itemWithHeader(const QString& title, const vantor_ui::Glyph& glyph, QWidget* block,
                        std::vector<QWidget*> actions = {})
{
    // The block is reparented to the item, which makes the item its owner: deleting the item
    // deletes header and block together. refresh relies on this when it drops a section's old
    // content.
    auto* item = transparent(new QWidget);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new vantor_ui::InfoHeader({title, &glyph}, std::move(actions), item);
    column->addWidget(header);
    block->setParent(item);
    column->addWidget(block);
    return item;
}

template <class T>
struct Choice {
    // Compared with the current setting to find the selected row, and handed to the writer on a
    // tap, so T needs both operator== and copying.
    T value;
    QString label;
    MiniScreenSpec thumb;
    // A second look for the same miniature. The theme mode list fills it for its system choice,
    // with light as the main spec and dark here; the other choices leave it empty.
    std::optional<MiniScreenSpec> split;
};

// A titled list of choices, each row with its miniature and a check mark on the current one.
template <class T>
QWidget* previewChoiceGroup(const QString& title, const vantor_ui::Glyph& glyph, const std::vector<Choice<T>>& choices,
                            const T& current, std::function<void(const T&)> onChanged, const char* name)
{
    std::vector<QWidget*> rows;
    for (const auto& choice : choices) {
        // Selection is worked out once, while the row is built. A tap does not move the check mark
        // by itself: the written setting changes the section's key, and the rebuilt group marks
        // the new row.
        const bool selected = choice.value == current;
        auto* thumb = new MiniScreenThumb(choice.thumb, choice.split);
        // The miniature's own accessible name is cleared because the row below carries the
        // choice's label, which is what names the control.
        thumb->setAccessibleName(QString());
        QWidget* check = nullptr;
        if (selected) {
            auto* icon = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::check());
            icon->setColor(std::nullopt);
            check = icon;
        }
        // The value is copied into the tap handler because the choices vector belongs to the
        // caller and is gone by the time the user taps.
        QWidget* row = ui::ListItem::plain({.leading = thumb, .title = choice.label, .trailing = check,
                                            .onTap = [onChanged, value = choice.value] { onChanged(value); },
                                            .grouped = true});
        row->setAccessibleName(choice.label);
        // Exposes the state as a dynamic property, so it can be read from the plain QWidget
        // without knowing the row's type.
        row->setProperty("selected", selected);
        rows.push_back(row);
    }
    QWidget* item = itemWithHeader(title, glyph, vantor_ui::generateGroup(rows));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// One swatch: selection ring, colour dot, eyedropper badge for the system colour, check mark.
class ColorSwatch final : public vantor_ui::KitWidget {
public:
    // An empty color makes this the system swatch, which is drawn in fallback and carries the
    // eyedropper badge. Saved colours pass the same value for both.
    ColorSwatch(std::optional<std::uint32_t> color, std::uint32_t fallback, bool selected, QString label,
                std::function<void()> onTap, QWidget* parent = nullptr)
        : KitWidget(parent), m_color(color), m_fallback(fallback), m_selected(selected), m_onTap(std::move(onTap))
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setProperty("selected", selected);
    }
    [[nodiscard]] bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        // The ring, the dot and the contrast of the check mark all use this one colour, so the
        // system swatch looks like a saved one apart from its badge.
        const std::uint32_t effective = m_color.value_or(m_fallback);
        // fromRgba keeps the alpha byte, unlike QColor's fromRgb. A value of 0x00FF0000 would
        // therefore draw an invisible dot, while 0xFFFF0000 draws solid red.
        const QColor c = QColor::fromRgba(effective);
        const QPointF centre(22, 22);
        if (m_selected) {
            // The pen is centred on the outline, so radius 20.75 with width 2.5 covers 19.5 to 22,
            // ending exactly at the edge of the 44-wide widget. A larger radius or pen would be
            // clipped. The dot's radius of 16 leaves a gap of 3.5 inside the ring.
            p.setPen(QPen(c, 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 20.75, 20.75);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre, 16, 16);
        const auto sch = scheme();
        if (!m_color) {
            // The badge fills the lower right corner up to 44. Its outer disc is drawn in a
            // surface colour and the inner one 1.5 smaller on each side, which leaves a rim that
            // parts the badge from the dot. The 12-wide glyph starts at 28, so both share the
            // centre 34.
            const QRectF badge(24, 24, 20, 20);
            p.setBrush(sch.surfaceContainerLow.toQColor());
            p.drawEllipse(badge);
            p.setBrush(sch.surfaceContainerHighest.toQColor());
            p.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
            paintGlyph(p, SettingsGlyphs::eyedropper(), QRectF(28, 28, 12, 12), sch.onSurface);
        }
        if (m_selected) {
            // The check lies on the dot itself and not on the page, so its contrast depends on the
            // dot's brightness: white on a dark colour, black on a light one, whatever the app's
            // theme is.
            const bool dark = vantor_ui::ThemeData::estimateBrightnessForColor(vantor_ui::Color::fromArgb32(effective))
                              == vantor_ui::Brightness::dark;
            paintGlyph(p, vantor_ui::Glyphs::check(), QRectF(13, 13, 18, 18),
                                             dark ? vantor_ui::Color::fromArgb32(0xFFFFFFFF)
                                                  : vantor_ui::Color::fromArgb32(0xFF000000));
        }
        // Drawn last, over the selection ring. Radius 21 with a pen of 2 covers 20 to 22, so on a
        // selected swatch just the inner half pixel of the selection ring, from 19.5 to 20, stays
        // in view.
        if (hasFocus()) {
            p.setPen(QPen(sch.primary.toQColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 21, 21);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The tap counts at release and only inside the widget, so the user can still back out by
        // sliding off before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A handled key returns here and does not reach the base class; other keys go on to it, so
        // the usual key handling still works.
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_onTap) {
            m_onTap();
            return;
        }
        KitWidget::keyPressEvent(e);
    }

private:
    std::optional<std::uint32_t> m_color;
    // Takes effect only while m_color is empty.
    std::uint32_t m_fallback;
    // Fixed for the swatch's life; a new selection arrives as a new swatch when the section is
    // rebuilt.
    bool m_selected;
    std::function<void()> m_onTap;
};

// The "+" at the end of the swatches.
class AddColorButton final : public vantor_ui::KitWidget {
public:
    AddColorButton(QString tooltip, std::function<void()> onTap, QWidget* parent = nullptr)
        : KitWidget(parent), m_onTap(std::move(onTap))
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(tooltip);
        setObjectName(QStringLiteral("theme-add-color"));
        vantor_ui::Tooltip::set(this, tooltip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        p.setPen(Qt::NoPen);
        p.setBrush(sch.surfaceContainerHighest.toQColor());
        p.drawEllipse(QPointF(22, 22), 16, 16);
        // The box runs from 12 to 32, which centres the plus on the disc at 22, 22.
        paintGlyph(p, DashboardPlus(), QRectF(12, 12, 20, 20), sch.onSurfaceVariant);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    // Defined after SwatchFlow, outside the class. It returns a reference to one shared glyph.
    static const vantor_ui::Glyph& DashboardPlus();
    std::function<void()> m_onTap;
};

// Swatch cells flow left to right, 44 wide, with the gap the layout rule gives.
class SwatchFlow final : public QWidget {
public:
    explicit SwatchFlow(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* cell)
    {
        // Takes ownership through the parent but gives the cell no position. Places are dealt out
        // in resizeEvent, so cells have to be added before the flow gets its size, as
        // primaryColorItem does.
        cell->setParent(this);
        m_cells.push_back(cell);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const SwatchLayout l = swatchLayoutFor(w);
        const int perRow = std::max(1, l.perRow);
        // Rounds up, so a part-filled last row still counts. If the layout rule gives 5 per row
        // and a gap of 8, 11 cells make (11 + 4) / 5 = 3 rows, and the height is 3 * 44 + 2 * 8 =
        // 148. With no cells both terms are 0.
        const int rows = (int(m_cells.size()) + perRow - 1) / perRow;
        return rows * 44 + std::max(0, rows - 1) * l.gap;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Must use the same rule and the same lower bound of one per row as heightForWidth. If the
        // two differed, the last rows would fall outside the height the layout granted, or leave
        // it partly empty.
        const SwatchLayout l = swatchLayoutFor(width());
        const int perRow = std::max(1, l.perRow);
        // The index gives the column by remainder and the row by division. With 5 per row and a
        // gap of 8, cell 7 is in column 2 of row 1, so it sits at x = 2 * 52 = 104 and y = 52.
        for (int i = 0; i < int(m_cells.size()); ++i)
            m_cells[i]->setGeometry((i % perRow) * (44 + l.gap), (i / perRow) * (44 + l.gap), 44, 44);
    }

private:
    // Kept in the order of adding, which is the order on screen.
    std::vector<QWidget*> m_cells;
};

const vantor_ui::Glyph& AddColorButton::DashboardPlus()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for each button that paints with it.
    static const vantor_ui::Glyph g(QStringLiteral("settings.plus"),
                                    {vantor_ui::linePath(QStringLiteral("M12 5 V19")),
                                     vantor_ui::linePath(QStringLiteral("M5 12 H19"))});
    return g;
}

QString tabKey(const models::AppSettingProps& a)
{
    // Part of the section keys: the two app settings that shape the miniatures. A floating bar
    // with an animation whose enum value is 0 gives "1/0". The enums are written as numbers since
    // the key is just compared and never shown.
    return QString::number(int(a.floatingNavigationBar)) + QLatin1Char('/') + QString::number(int(a.tabAnimation));
}

QString colorKey(const models::ThemeProps& t)
{
    // No primary colour is written as -1, which cannot clash with a stored colour, because those
    // are written from unsigned 32-bit values and so are not negative. Following the system with
    // style value 2 and pure black off gives "-1/2/0".
    return QString::number(t.primaryColor.value_or(-1)) + QLatin1Char('/') + QString::number(int(t.colorStyle))
           + QLatin1Char('/') + QString::number(int(t.pureBlack));
}

} // namespace

// ---- live preview --------------------------------------------------------------------------

ThemeLivePreview::ThemeLivePreview(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("theme-live-preview"));
    const int width = 168;
    // Integer arithmetic: 168 * 17 / 9 is 317. Multiplying first matters, because 17 / 9 on its
    // own would be cut to 1 and make the screen square.
    const int height = width * 17 / 9;
    m_screen = new MiniScreen({}, QSize(width, height), 28);
    m_screen->setObjectName(QStringLiteral("theme-live-preview-screen"));
    // Taps on the miniature's own destinations move the preview alone; no setting is written.
    m_screen->setOnDestination([this](int page) { select(page); });
    auto* inner = transparent(new QWidget);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_screen->setParent(inner);
    row->addWidget(m_screen);
    row->addStretch(1);
    auto* card = new vantor_ui::Card({.inert = true, .padding = QMarginsF(16, 16, 16, 16)}, inner, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    const auto app = container.read(providers::appSettingProvider);
    // The remembered animation, bar and colours are filled in before the listeners are attached.
    // Without these starting values the first change would be compared with defaults, and the
    // preview would animate from a look it never had.
    m_animation = app.tabAnimation;
    m_bar = {app.floatingNavigationBar, container.read(providers::themeSettingProvider).liquidGlass != models::LiquidGlassMode::none};
    m_toScheme = m_fromScheme = targetScheme();
    container.listen(this, providers::themeSettingProvider, [this](const models::ThemeProps&) { retarget(true); });
    container.listen(this, providers::appSettingProvider, [this](const models::AppSettingProps& a) {
        // The app settings also change for reasons that have nothing to do with the animation, so
        // the page turns only when this field differs. It is stored before select runs, because
        // repaintScreen puts m_animation into the spec.
        if (a.tabAnimation != m_animation) {
            m_animation = a.tabAnimation;
            // The new animation shows at once on the next page.
            select((m_page + 1) % 4);
        }
        retarget(true);
    });
    // With the state filled in above there is normally no difference to find, and this call just
    // draws the first picture.
    retarget(false);
}

vantor_ui::ColorScheme ThemeLivePreview::targetScheme()
{
    const auto theme = m_container.read(providers::themeSettingProvider);
    // The platform's brightness is the starting value and stands when the mode is system; an
    // explicit light or dark mode overrides it.
    vantor_ui::Brightness brightness = vantor_ui::PlatformDispatcher::instance().platformBrightness();
    if (theme.themeMode == models::ThemeMode::light)
        brightness = vantor_ui::Brightness::light;
    else if (theme.themeMode == models::ThemeMode::dark)
        brightness = vantor_ui::Brightness::dark;
    return m_container.read(manager::desktop::genColorSchemeProvider(manager::desktop::ColorSchemeRequest{brightness, std::nullopt, std::nullopt}));
}

void ThemeLivePreview::scopeChanged(const QByteArray& key)
{
    // The platform's brightness reaches the preview through the scopes above.
    retarget(true);
    KitWidget::scopeChanged(key);
}

void ThemeLivePreview::retarget(bool animated)
{
    // Safe to call for a change that does not concern the preview: colours and bar are each
    // compared with their last target, and an animation starts only for the part that differs.
    const auto target = targetScheme();
    if (!(target == m_toScheme)) {
        // A new animation sets out from the blend on screen now, not from the old target. If the
        // theme flips back when the last change is 40% through, the colours return from that 40%
        // mix without a jump. The line has to come before m_toScheme is replaced and before
        // m_colors restarts, since it reads both.
        m_fromScheme = vantor_ui::ColorScheme::lerp(m_fromScheme, m_toScheme, m_colors.value(1.0));
        m_toScheme = target;
        if (animated)
            m_colors.start([this] { repaintScreen(); }, 0.0, 1.0, 300ms, vantor_ui::Curves::linear());
        else
            m_fromScheme = target;
    }
    // The glass mode is reduced to on or off, so a switch between two modes other than none does
    // not start a fade.
    const std::pair<bool, bool> bar{m_container.read(providers::appSettingProvider).floatingNavigationBar,
                                    m_container.read(providers::themeSettingProvider).liquidGlass != models::LiquidGlassMode::none};
    if (bar != m_bar) {
        // A docked and a floating bar cannot be blended as two colours can. The new bar is
        // therefore taken over at once, and the whole miniature fades in from opacity 0 over 300
        // ms.
        m_bar = bar;
        if (animated)
            m_barFade.start([this] { repaintScreen(); }, 0.0, 1.0, 300ms, vantor_ui::Curves::easeInOut());
    }
    // Runs even when nothing differed, because select and the constructor may have changed other
    // parts of the picture.
    repaintScreen();
}

void ThemeLivePreview::repaintScreen()
{
    // The one place where the picture is put together. The colour, bar and page animations all
    // call it and it reads the position of each, so they can overlap without one undoing another's
    // frame.
    MiniScreenSpec spec;
    spec.scheme = vantor_ui::ColorScheme::lerp(m_fromScheme, m_toScheme, m_colors.value(1.0));
    spec.floating = m_bar.first;
    spec.glass = m_bar.second;
    spec.page = m_page;
    spec.previousPage = m_previous;
    // Progress has a meaning only between two pages. With no previous page it is set to 1.0, the
    // finished state, whatever the slide last stood at.
    spec.progress = m_previous ? m_slide.value(1.0) : 1.0;
    spec.animation = m_animation;
    m_screen->setSpec(spec);
    m_screen->setOpacity(m_barFade.value(1.0));
}

void ThemeLivePreview::select(int page)
{
    // Choosing the page already shown would otherwise make it slide in over itself.
    if (page == m_page)
        return;
    const bool fade = m_container.read(providers::appSettingProvider).tabAnimation == models::TabAnimation::fade;
    // The page being left must be remembered before m_page is overwritten, since the spec needs
    // both during the transition.
    m_previous = m_page;
    m_page = page;
    // Numbers the selections so that a late timer can tell it is out of date. Tapping page 1 and
    // then page 2 gives numbers 1 and 2; a callback that still holds 1 finds 2 here and leaves the
    // newer transition alone.
    const int generation = ++m_generation;
    const auto duration = fade ? 220ms : 300ms;
    m_slide.start([this] { repaintScreen(); }, 0.0, 1.0, duration,
                  fade ? vantor_ui::Curves::easeInOut() : vantor_ui::Curves::easeOut());
    repaintScreen();
    // A newer selection overtakes this one: only the last clears the previous page.
    m_slideEnd.start(std::chrono::duration_cast<runtime::Millis>(duration), [this, generation, page] {
        if (generation != m_generation || m_page != page)
            return;
        m_previous.reset();
        repaintScreen();
    });
}

// ---- the page ------------------------------------------------------------------------------

ThemeView::ThemeView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("theme-view"));
    const auto t = settingsTexts(parent ? parent : this);
    QVBoxLayout* column = nullptr;
    // Fills in m_body and column, which the preview and the sections below are placed in, so it
    // has to come first.
    QScrollArea* scroll = settingsPageBody(m_body, column, QMargins(16, 8, 16, 32), 8, 20);
    m_body->setObjectName(QStringLiteral("theme-view-body"));

    m_preview = new ThemeLivePreview(container, m_body);
    column->addWidget(m_preview);
    // These read the provider at each call instead of holding a copy. The keys that use them are
    // kept and run again at each refresh, and a stored copy would make the old and new key equal
    // forever.
    const auto theme = [this] { return m_container.read(providers::themeSettingProvider); };
    const auto app = [this] { return m_container.read(providers::appSettingProvider); };
    // The miniatures know glass only as on or off, so the other modes share one key value and a
    // switch between them does not rebuild the sections that use this key.
    const auto glassKey = [theme] { return QString::number(int(theme().liquidGlass != models::LiquidGlassMode::none)); };
    // Sections appear on the page in the order they are added. Each key has to name whatever its
    // builder reads: this one covers the mode for the check mark, and the colours, bar and glass
    // for the miniatures. A setting left out would leave the block showing old values. The lambdas
    // are captured by copy because they are locals of this constructor, and the key outlives it.
    addSection(column, [=] { return QString::number(int(theme().themeMode)) + colorKey(theme()) + tabKey(app()) + glassKey(); },
               [this] { return themeModeItem(); });
    addSection(column, [=] { return colorKey(theme()) + tabKey(app()) + glassKey(); }, [this] { return pureBlackItem(); });
    addSection(column,
               [=] {
                   // The saved colours are appended in order, so adding, removing, editing or
                   // reordering one rebuilds the swatches. The accent and the dark flag belong
                   // here too, because the system swatch takes its colour from them.
                   QString key = colorKey(theme());
                   for (qint64 c : theme().primaryColors)
                       key += QLatin1Char(',') + QString::number(c);
                   const auto accent = m_container.read(manager::desktop::dynamicColorProvider);
                   return key + QString::number(accent.accentColor.toArgb32()) + QString::number(int(scheme().isDark()));
               },
               [this] { return primaryColorItem(); });
    // Unlike the mode and pure black sections, the next two leave colorKey out; their miniatures
    // are built with screenScheme set.
    addSection(column, [=] { return tabKey(app()) + glassKey(); }, [this] { return navigationBarItem(); });
    addSection(column, [=] { return tabKey(app()) + glassKey(); }, [this] { return tabAnimationItem(); });
    // Here the full mode is the key, not glassKey, since the check mark has to move between modes
    // that look the same in the miniatures.
    addSection(column, [=] { return QString::number(int(theme().liquidGlass)); }, [this] { return liquidGlassItem(); });
    addSection(column, [=] { return QString::number(int(theme().sidebarBlur)); }, [this] { return sidebarBlurItem(); });
    // A line break stands for no family, which keeps the default apart from a stored name, even an
    // empty one.
    addSection(column, [=] { return theme().fontFamily.value_or(QStringLiteral("\n")); }, [this] { return fontFamilyItem(); });
    addSection(column,
               [=] {
                   // The system's own factor is part of the key because the builder passes it to
                   // shownTextScale along with the setting.
                   const auto s = theme().textScale;
                   return QString::number(int(s.enable)) + QLatin1Char('/') + QString::number(s.scale)
                          + QString::number(vantor_ui::PlatformDispatcher::instance().textScaleFactor());
               },
               [this] { return textScaleItem(); });
    column->addStretch(1);

    auto* page = new ui::Scaffold(t.theme(), scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    container.listen(this, providers::themeSettingProvider, [this](const models::ThemeProps&) { refresh(false); });
    container.listen(this, providers::appSettingProvider, [this](const models::AppSettingProps&) { refresh(false); });
    // No key contains the translated texts, so after a change of language the keys would all
    // match. Forcing the rebuild is what renews the labels.
    container.listen(this, providers::loadedLocaleProvider, [this](const std::optional<l10n::Locale>&) { refresh(true); });
}

ThemeView::~ThemeView() = default;

bool ThemeView::event(QEvent* e)
{
    // Qt's own language event leads to the same full rebuild, and is then passed on to the base
    // class.
    if (e->type() == QEvent::LanguageChange)
        refresh(true);
    return KitWidget::event(e);
}

void ThemeView::addSection(QVBoxLayout* column, std::function<QString()> key, std::function<QWidget*()> build)
{
    Section s;
    // The slot stays in the column for the life of the page and only its content is exchanged.
    // That keeps a rebuilt block in its place without the page having to track positions in the
    // column.
    s.slot = transparent(new QWidget(m_body));
    s.layout = new QVBoxLayout(s.slot);
    s.layout->setContentsMargins(0, 0, 0, 0);
    s.key = std::move(key);
    s.build = std::move(build);
    column->addWidget(s.slot);
    m_sections.push_back(std::move(s));
    Section& added = m_sections.back();
    // Key and content are made together, so the first refresh compares with the state this content
    // was really built from.
    added.built = added.key();
    added.content = added.build();
    added.layout->addWidget(added.content);
}

void ThemeView::refresh(bool force)
{
    for (Section& s : m_sections) {
        // The key is worked out even when the rebuild is forced, because it is stored for the next
        // comparison.
        const QString key = s.key();
        if (!force && key == s.built)
            continue;
        s.built = key;
        // The old block may be the one whose tap is running: it goes after this turn.
        if (s.content) {
            // deleteLater leaves the old block alive until control returns to the event loop.
            // Hiding it and taking it out of the layout stops it from showing next to its
            // replacement until then.
            s.content->hide();
            s.layout->removeWidget(s.content);
            s.content->deleteLater();
        }
        s.content = s.build();
        s.layout->addWidget(s.content);
    }
}

void ThemeView::updateTheme(std::function<models::ThemeProps(models::ThemeProps)> change)
{
    // Takes a function from old settings to new rather than a finished value, so that a caller
    // states just the fields it means to change and passes the others through.
    m_container.read(providers::themeSettingProvider.notifier())->update(std::move(change));
}

MiniScreenSpec ThemeView::generatedSpec(vantor_ui::Brightness brightness, std::optional<bool> pureBlack)
{
    MiniScreenSpec spec;
    // An empty pureBlack asks for no particular variant. The pure black list passes false and true
    // instead, so that its two miniatures differ whatever the setting is.
    spec.scheme = m_container.read(
        manager::desktop::genColorSchemeProvider(manager::desktop::ColorSchemeRequest{brightness, std::nullopt, pureBlack}));
    spec.floating = m_container.read(providers::appSettingProvider).floatingNavigationBar;
    spec.glass = m_container.read(providers::themeSettingProvider).liquidGlass != models::LiquidGlassMode::none;
    return spec;
}

QWidget* ThemeView::themeModeItem()
{
    const auto t = settingsTexts(this);
    const MiniScreenSpec light = generatedSpec(vantor_ui::Brightness::light, std::nullopt);
    const MiniScreenSpec dark = generatedSpec(vantor_ui::Brightness::dark, std::nullopt);
    // The system choice shows both looks, light with dark as the split, since which one applies
    // depends on the platform.
    std::vector<Choice<models::ThemeMode>> choices{{models::ThemeMode::system, t.auto_(), light, dark},
                                                   {models::ThemeMode::light, t.light(), light, std::nullopt},
                                                   {models::ThemeMode::dark, t.dark(), dark, std::nullopt}};
    return previewChoiceGroup<models::ThemeMode>(
        t.themeMode(), SettingsGlyphs::themeMode(), choices, m_container.read(providers::themeSettingProvider).themeMode,
        themeWriter(m_container, &models::ThemeProps::themeMode),
        "theme-mode-item");
}

QWidget* ThemeView::pureBlackItem()
{
    const auto t = settingsTexts(this);
    // Both miniatures are dark, as the choice is between two forms of the dark theme; a light pair
    // would not show it.
    std::vector<Choice<bool>> choices{{false, t.standard(), generatedSpec(vantor_ui::Brightness::dark, false), std::nullopt},
                                      {true, t.pureBlack(), generatedSpec(vantor_ui::Brightness::dark, true), std::nullopt}};
    return previewChoiceGroup<bool>(
        t.pureBlackMode(), SettingsGlyphs::pureBlack(), choices, m_container.read(providers::themeSettingProvider).pureBlack,
        themeWriter(m_container, &models::ThemeProps::pureBlack),
        "pure-black-item");
}

QWidget* ThemeView::primaryColorItem()
{
    const auto t = settingsTexts(this);
    const auto props = m_container.read(providers::themeSettingProvider);
    const ThemeColorsSelectorState state = themeColorsSelectorStateOf(props);
    const auto accent = m_container.read(manager::desktop::dynamicColorProvider);
    const bool dark = scheme().isDark();
    // Takes the seed that matches the current brightness, and the plain accent colour when the
    // platform gives no such seed. This is what the system swatch shows, also while another colour
    // is selected.
    const vantor_ui::Color system = (dark ? accent.darkSeed : accent.lightSeed).value_or(accent.accentColor);

    auto* block = transparent(new QWidget);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* flow = new SwatchFlow;
    QPointer<ThemeView> self(this);
    // The field is optional, so the one writer serves both kinds of swatch: std::nullopt follows
    // the system, a number picks that colour.
    const auto select = themeWriter(m_container, &models::ThemeProps::primaryColor);
    // Counts as selected when no primary colour is stored. In that case the comparison in the loop
    // below is false for every saved colour, because an empty optional equals no value, so a
    // single swatch carries the ring.
    auto* follow = new ColorSwatch(std::nullopt, system.toArgb32(), !state.primaryColor, t.followSystem(),
                                   [select] { select(std::nullopt); });
    follow->setObjectName(QStringLiteral("theme-swatch-system"));
    flow->add(follow);
    for (qint64 color : state.primaryColors) {
        // Settings keep colours as signed 64-bit numbers and painting needs 32 bits: 4278190335
        // becomes 0xFF0000FF. The handlers below keep the 64-bit value, which is the one the
        // settings are searched by.
        const auto argb = std::uint32_t(color);
        auto* swatch = new ColorSwatch(argb, argb, state.primaryColor == color, colorHexText(argb),
                                       [select, color] { select(color); });
        swatch->setObjectName(QStringLiteral("theme-swatch-") + colorHexDigits(argb));
        // The region wraps the swatch to give it a menu for editing and deleting, while a plain
        // tap still selects. The labels are copied in because the texts object is a local of this
        // method.
        auto* region = new vantor_ui::ContextMenuRegion(
            [this, color, edit = t.edit(), remove = t.delete_()] {
                return std::vector<vantor_ui::PopupMenuItemRef>{
                    vantor_ui::PopupMenuItem::make({.label = edit, .onPressed = [this, color] { editColor(color); }}),
                    vantor_ui::PopupMenuItem::make(
                        {.label = remove, .onPressed = [this, color] { deleteColor(color); }, .destructive = true})};
            },
            swatch);
        // The region and not the swatch is the flow's cell here, so it gets the same 44 by 44.
        region->setFixedSize(44, 44);
        flow->add(region);
    }
    flow->add(new AddColorButton(t.add(), [this] { addColor(); }));
    auto* swatchCard = new vantor_ui::Card({.inert = true, .padding = QMarginsF(16, 16, 16, 16)}, flow);
    column->addWidget(swatchCard);

    // The labels below must stay in the same order as these styles, since the row reports a
    // position and that position is looked up here.
    const std::vector<models::ColorStyle> styles{models::ColorStyle::vivid, models::ColorStyle::tinted,
                                                 models::ColorStyle::soft, models::ColorStyle::monochrome};
    const QStringList labels{t.vividStyle(), t.tintedStyle(), t.softStyle(), t.monochromeScheme()};
    // The position of the stored style in the list. If it were none of the four, find would return
    // the end and current would be 4, one past the last label.
    const int current = int(std::find(styles.begin(), styles.end(), state.colorStyle) - styles.begin());
    const auto setStyle = themeWriter(m_container, &models::ThemeProps::colorStyle);
    QWidget* styleRow = ui::ListItem::options({.title = t.colorStyle(), .grouped = true}, labels, current,
                                              [styles, setStyle](int i) { setStyle(styles.at(i)); });
    styleRow->setObjectName(QStringLiteral("theme-color-style"));
    column->addWidget(vantor_ui::generateGroup({styleRow}));

    std::vector<QWidget*> actions;
    // The reset button is offered only when there is something to reset; the section's rebuild
    // makes it appear or vanish after a change.
    if (!state.isDefault) {
        auto* reset = new vantor_ui::IconButton(
            {.glyph = &SettingsGlyphs::circularArrows(), .onPressed = [this] { resetColors(); }, .tooltip = t.reset()});
        reset->setObjectName(QStringLiteral("theme-colors-reset"));
        reset->setAccessibleName(t.reset());
        actions.push_back(reset);
    }
    QWidget* item = itemWithHeader(t.themeColor(), SettingsGlyphs::palette(), block, std::move(actions));
    item->setObjectName(QStringLiteral("primary-color-item"));
    return item;
}

QWidget* ThemeView::navigationBarItem()
{
    const auto t = settingsTexts(this);
    MiniScreenSpec floating = generatedSpec(vantor_ui::Brightness::light, std::nullopt);
    // Both choices have screenScheme set, and the docked one is a copy, so the pair differs only
    // in the bar. Glass follows the setting for the floating bar and is switched off for the
    // docked one.
    floating.screenScheme = true;
    floating.floating = true;
    MiniScreenSpec docked = floating;
    docked.floating = false;
    docked.glass = false;
    std::vector<Choice<bool>> choices{{true, t.floating(), floating, std::nullopt}, {false, t.docked(), docked, std::nullopt}};
    return previewChoiceGroup<bool>(
        t.navigationBarStyle(), SettingsGlyphs::bottomBar(), choices,
        m_container.read(providers::appSettingProvider).floatingNavigationBar,
        settingWriter(m_container, providers::appSettingProvider, &models::AppSettingProps::floatingNavigationBar),
        "navigation-bar-item");
}

QWidget* ThemeView::tabAnimationItem()
{
    const auto t = settingsTexts(this);
    MiniScreenSpec slide = generatedSpec(vantor_ui::Brightness::light, std::nullopt);
    slide.screenScheme = true;
    slide.page = 1;
    slide.previousPage = 0;
    // Freezes the miniature a little past the middle of the change from page 0 to page 1, where
    // both pages are in view and the kind of movement can be told from a still picture.
    slide.progress = 0.55;
    MiniScreenSpec fade = slide;
    fade.animation = models::TabAnimation::fade;
    std::vector<Choice<models::TabAnimation>> choices{{models::TabAnimation::slide, t.slide(), slide, std::nullopt},
                                                      {models::TabAnimation::fade, t.fade(), fade, std::nullopt}};
    return previewChoiceGroup<models::TabAnimation>(
        t.tabAnimation(), SettingsGlyphs::tabAnimation(), choices, m_container.read(providers::appSettingProvider).tabAnimation,
        settingWriter(m_container, providers::appSettingProvider, &models::AppSettingProps::tabAnimation),
        "tab-animation-item");
}

QWidget* ThemeView::liquidGlassItem()
{
    const auto t = settingsTexts(this);
    MiniScreenSpec none = generatedSpec(vantor_ui::Brightness::light, std::nullopt);
    none.screenScheme = true;
    // Set whatever the user's bar setting is, so that the miniatures compare glass and nothing
    // else.
    none.floating = true;
    none.page = 1;
    none.glass = false;
    MiniScreenSpec glassy = none;
    glassy.glass = true;
    // The last two modes share one miniature, because the spec can only say whether there is
    // glass; their labels tell them apart.
    std::vector<Choice<models::LiquidGlassMode>> choices{{models::LiquidGlassMode::none, t.none(), none, std::nullopt},
                                                         {models::LiquidGlassMode::standard, t.standard(), glassy, std::nullopt},
                                                         {models::LiquidGlassMode::ultra, t.ultra(), glassy, std::nullopt}};
    return previewChoiceGroup<models::LiquidGlassMode>(
        t.liquidGlass(), SettingsGlyphs::glass(), choices, m_container.read(providers::themeSettingProvider).liquidGlass,
        themeWriter(m_container, &models::ThemeProps::liquidGlass),
        "liquid-glass-item");
}

QWidget* ThemeView::sidebarBlurItem()
{
    const auto t = settingsTexts(this);
    // The toggle has its value passed in at construction, and a tap goes through the writer; the
    // new value then changes this section's key.
    QWidget* row = ui::ListItem::toggle({.title = t.backgroundBlur(), .grouped = true},
                                        m_container.read(providers::themeSettingProvider).sidebarBlur,
                                        themeWriter(m_container, &models::ThemeProps::sidebarBlur));
    row->setObjectName(QStringLiteral("theme-sidebar-blur"));
    row->setAccessibleName(t.backgroundBlur());
    QWidget* item = itemWithHeader(t.sidebar(), SettingsGlyphs::dotGrid(), vantor_ui::generateGroup({row}));
    item->setObjectName(QStringLiteral("sidebar-blur-item"));
    return item;
}

QWidget* ThemeView::fontFamilyItem()
{
    const auto t = settingsTexts(this);
    const std::optional<QString> family = m_container.read(providers::themeSettingProvider).fontFamily;
    auto* inner = transparent(new QWidget);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* sample = new vantor_ui::TextLabel(QStringLiteral("Aa"), {}, inner);
    sample->setRole(vantor_ui::AppTextStyle::headline, true);
    auto* name = new vantor_ui::TextLabel(family.value_or(t.defaultText()), {}, inner);
    name->setRole(vantor_ui::AppTextStyle::subheadline);
    name->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    name->setMaxLines(1);
    name->setObjectName(QStringLiteral("theme-font-family-name"));
    // With a family chosen, both the sample and the name are drawn in it. Without one they keep
    // the app's own font, and the name reads as the default text.
    if (family) {
        vantor_ui::TextStyle style;
        style.fontFamily = *family;
        sample->setStyle(style);
        name->setStyle(style);
    }
    row->addWidget(sample);
    row->addWidget(name, 1);
    auto* chevron = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight(), inner);
    chevron->setIconSize(20);
    row->addWidget(chevron);
    auto* card = new vantor_ui::Card({.onPressed = [this] { openFontFamilies(); }, .padding = QMarginsF(16, 14, 16, 14)}, inner);
    card->setObjectName(QStringLiteral("theme-font-family"));
    card->setAccessibleName(t.fontFamily());
    QWidget* item = itemWithHeader(t.fontFamily(), SettingsGlyphs::fontFamily(), card);
    item->setObjectName(QStringLiteral("font-family-item"));
    return item;
}

QWidget* ThemeView::textScaleItem()
{
    const auto t = settingsTexts(this);
    const models::TextScale setting = m_container.read(providers::themeSettingProvider).textScale;
    const double system = vantor_ui::PlatformDispatcher::instance().textScaleFactor();
    // Combines the stored setting, a drag that is not yet stored and the system's factor into the
    // one number that the sample, the percentage and the slider all start from.
    const double shown = shownTextScale(setting, m_textScaleDrag, system);
    // The single way this block stores a change. The drag value is cleared before the update, so
    // the rebuild that follows shows what was stored and not the last position of the thumb.
    const auto store = [this](std::function<models::TextScale(models::TextScale)> change) {
        m_textScaleDrag.reset();
        updateTheme([change](models::ThemeProps p) {
            p.textScale = change(p.textScale);
            return p;
        });
    };

    auto* block = transparent(new QWidget);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* segments = new vantor_ui::SegmentedControl<bool>(
        {{false, t.followSystem()}, {true, t.custom()}}, setting.enable,
        [store](const bool& on) {
            store([on](models::TextScale s) {
                s.enable = on;
                return s;
            });
        },
        block);
    segments->setObjectName(QStringLiteral("theme-text-scale-mode"));
    column->addWidget(segments);

    auto* panelInner = transparent(new QWidget);
    auto* panel = new QVBoxLayout(panelInner);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    auto* sampleRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* big = new vantor_ui::TextLabel(QStringLiteral("Aa"), {}, panelInner);
    big->setRole(vantor_ui::AppTextStyle::title3, true);
    auto* line = new vantor_ui::TextLabel(t.textScalePreview(), {}, panelInner);
    line->setRole(vantor_ui::AppTextStyle::subheadline);
    line->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    line->setMaxLines(3);
    // The sample is drawn at the factor shown, whatever the window's own scale is.
    const double windowScale = std::max(0.1, vantor_ui::MediaQuery::of(this).textScale);
    const auto sized = [shown, windowScale](vantor_ui::AppTextStyle role) {
        vantor_ui::TextStyle style;
        // Dividing by the window's scale cancels the scaling the label gets later. For a role of
        // size 20, a shown factor of 1.2 and a window scale of 1.5 the style asks for 16, and 16 *
        // 1.5 = 24 is the wanted 20 * 1.2.
        style.fontSize = vantor_ui::specOf(role).size * shown / windowScale;
        return style;
    };
    big->setStyle(sized(vantor_ui::AppTextStyle::title3));
    line->setStyle(sized(vantor_ui::AppTextStyle::subheadline));
    texts->addWidget(big);
    texts->addWidget(line);
    sampleRow->addLayout(texts, 1);
    auto* percent = new vantor_ui::TextLabel(textScalePercent(shown), {}, panelInner);
    percent->setRole(vantor_ui::AppTextStyle::subheadline, true);
    percent->setObjectName(QStringLiteral("theme-text-scale-percent"));
    sampleRow->addWidget(percent, 0, Qt::AlignTop);
    panel->addLayout(sampleRow);

    auto* sliderRow = new QHBoxLayout;
    auto* small = new vantor_ui::TextLabel(QStringLiteral("A"), {}, panelInner);
    small->setRole(vantor_ui::AppTextStyle::footnote);
    auto* large = new vantor_ui::TextLabel(QStringLiteral("A"), {}, panelInner);
    large->setRole(vantor_ui::AppTextStyle::title2);
    vantor_ui::Slider::Args args;
    args.value = shown;
    args.min = kMinTextScale;
    args.max = kMaxTextScale;
    args.divisions = 12;
    args.label = textScalePercent(shown);
    // The slider's callback may run after the label has been deleted in a rebuild; the guarded
    // pointer is then null and the text is skipped.
    QPointer<vantor_ui::TextLabel> percentGuard(percent);
    // While the system's scale is followed the slider gets no callbacks, so it shows the factor
    // but has nothing to report a change to.
    if (setting.enable) {
        args.onChanged = [this, percentGuard](double v) {
            // During a drag only this value and the percentage move. The setting is written once,
            // at the end, since a write changes the section's key and would replace the slider
            // under the user's finger.
            m_textScaleDrag = v;
            if (percentGuard)
                percentGuard->setText(textScalePercent(v));
        };
        args.onChangeEnd = [store](double v) {
            store([v](models::TextScale s) {
                s.scale = v;
                return s;
            });
        };
    }
    auto* slider = new vantor_ui::Slider(args, panelInner);
    slider->setObjectName(QStringLiteral("theme-text-scale-slider"));
    slider->setAccessibleName(t.textScale());
    sliderRow->addWidget(small);
    sliderRow->addWidget(slider, 1);
    sliderRow->addWidget(large);
    panel->addLayout(sliderRow);
    column->addWidget(new vantor_ui::Card({.inert = true, .padding = QMarginsF(16, 14, 16, 14)}, panelInner));

    std::vector<QWidget*> actions;
    // Resetting puts the scale back to 1.0 and leaves the enable switch as it is, so the user
    // stays in custom mode.
    if (textScaleResettable(setting)) {
        auto* reset = new vantor_ui::IconButton({.glyph = &SettingsGlyphs::circularArrows(),
                                                 .onPressed =
                                                     [store] {
                                                         store([](models::TextScale s) {
                                                             s.scale = 1.0;
                                                             return s;
                                                         });
                                                     },
                                                 .tooltip = t.reset()});
        reset->setObjectName(QStringLiteral("theme-text-scale-reset"));
        reset->setAccessibleName(t.reset());
        actions.push_back(reset);
    }
    QWidget* item = itemWithHeader(t.textScale(), SettingsGlyphs::textScale(), block, std::move(actions));
    item->setObjectName(QStringLiteral("text-scale-item"));
    return item;
}

// ---- colour operations ---------------------------------------------------------------------

void ThemeView::addColor()
{
    const auto props = m_container.read(providers::themeSettingProvider);
    // The sheet opens on the colour now in use, which is the system's accent when none is chosen.
    const std::uint32_t initial = props.primaryColor ? std::uint32_t(*props.primaryColor)
                                                     : m_container.read(manager::desktop::dynamicColorProvider).accentColor.toArgb32();
    (void)showColorSheet(initial, [this](std::uint32_t v) {
        // The colour joins the settings as they are at confirmation, not as they were when the
        // sheet was opened.
        updateTheme([v](models::ThemeProps p) { return themeWithAddedColor(std::move(p), qint64(v)); });
    });
}

void ThemeView::editColor(qint64 color)
{
    (void)showColorSheet(std::uint32_t(color), [this, color](std::uint32_t v) {
        // Both colours are needed: the old one says which saved entry is meant, the new one what
        // it becomes.
        updateTheme([color, v](models::ThemeProps p) { return themeWithEditedColor(std::move(p), color, qint64(v)); });
    });
}

void ThemeView::deleteColor(qint64 color)
{
    (void)confirmDelete(color);
}

void ThemeView::resetColors()
{
    (void)confirmReset();
}

QCoro::Task<void> ThemeView::showColorSheet(std::uint32_t initial, std::function<void(std::uint32_t)> onConfirm)
{
    // A pointer is taken so that the sheet's builder can copy it instead of holding on to this
    // page.
    reactive::ProviderContainer* container = &m_container;
    // The parameters are taken by value because a coroutine outlives the call that started it:
    // onConfirm is used after the wait, when the caller's temporary is long gone. The result is
    // empty when the sheet is closed without confirming, and then nothing is written.
    const auto result = co_await m_scope.guard(vantor_ui::showSheet<std::uint32_t>(
        [container, initial](QWidget*) -> QWidget* { return new CustomColorSheet(*container, initial); }, this,
        {.detents = {0.9}}));
    // Only while the page is still shown (the guard dropped us otherwise).
    if (result)
        onConfirm(*result);
}

QCoro::Task<void> ThemeView::confirmDelete(qint64 color)
{
    const auto t = settingsTexts(this);
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        t.deleteColorTip(), {.title = t.tip(), .confirmText = t.delete_(), .destructive = true}));
    // Compared with true outright, so a refusal leaves the colours alone. The deletion works on
    // the settings at the time of the answer.
    if (answer == true)
        updateTheme([color](models::ThemeProps p) { return themeWithDeletedColor(std::move(p), color); });
}

QCoro::Task<void> ThemeView::confirmReset()
{
    const auto t = settingsTexts(this);
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        t.resetTip(), {.title = t.tip(), .confirmText = t.reset(), .destructive = true}));
    // As with deleting, nothing changes without a clear yes. What counts as the default set is
    // decided in themeWithResetColors.
    if (answer == true)
        updateTheme([](models::ThemeProps p) { return themeWithResetColors(std::move(p)); });
}

// ---- font families -------------------------------------------------------------------------

namespace {

// The picker's page: "Default", then the installed families once read; the check follows the
// setting and the sheet stays open.
class FontFamilySheet final : public vantor_ui::KitWidget {
public:
    FontFamilySheet(reactive::ProviderContainer& container, QWidget* parent = nullptr)
        : KitWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("font-family-sheet"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The sheet is built once before the families are read, so "Default" can be chosen at
        // once, and a second time when load has finished.
        rebuild();
        // Listens to the family alone, so other theme changes do not touch the list. The check
        // marks are refreshed in place rather than by a rebuild.
        container.listen(this, providers::themeSettingProvider.select([](const models::ThemeProps& p) { return p.fontFamily; }),
                         [this](const std::optional<QString>&) {
                             if (m_view)
                                 m_view->refreshCurrent();
                         });
        (void)load();
    }

private:
    QCoro::Task<void> load()
    {
        // If the sheet is closed while the families are being read, the guard ends the coroutine
        // here and the members below are not touched.
        const QStringList families = co_await m_scope.guard(manager::loadSystemFontFamilies());
        m_families = families;
        // Set even when the list came back empty. The rebuild then drops the status and leaves
        // just the "Default" row, with no heading over an empty section.
        m_loaded = true;
        rebuild();
    }
    void rebuild()
    {
        const auto t = settingsTexts(this);
        ui::SelectionSheetView::Args args;
        args.title = t.fontFamily();
        // "Default" must stay section 0 and the families section 1, since the callbacks below tell
        // them apart by number.
        args.sections.push_back({std::nullopt, {{t.defaultText(), std::nullopt}}});
        if (!m_families.isEmpty()) {
            ui::SelectionSheetView::Section installed{t.installedFonts(), {}};
            for (const QString& f : m_families)
                installed.items.push_back({f, std::nullopt});
            args.sections.push_back(std::move(installed));
        }
        // Each view keeps its own copy of the list, so the row numbers it reports always match the
        // rows it was built with, even after m_families has been replaced.
        const QStringList families = m_families;
        reactive::ProviderContainer* c = &m_container;
        // A position is a section and a row: {0, 0} is "Default" and {1, 3} the fourth family.
        // "Default" is current when no family is stored. A stored family that is not in the list
        // matches no row, so nothing is checked.
        args.isCurrent = [c, families](const ui::SelectionSheetView::Position& at) {
            const auto chosen = c->read(providers::themeSettingProvider).fontFamily;
            if (at.first == 0)
                return !chosen.has_value();
            return chosen && at.second < families.size() && families.at(at.second) == *chosen;
        };
        args.onSelected = [c, families](const ui::SelectionSheetView::Position& at) {
            // Stays empty for section 0, and writing the empty value is how "Default" is stored.
            std::optional<QString> family;
            if (at.first == 1 && at.second < families.size())
                family = families.at(at.second);
            c->read(providers::themeSettingProvider.notifier())->update([family](models::ThemeProps p) {
                p.fontFamily = family;
                return p;
            });
        };
        args.titleBuilder = [families](const ui::SelectionSheetView::Position& at, QWidget* label) -> QWidget* {
            // Each family's name is drawn in that family once revealed.
            auto* text = qobject_cast<vantor_ui::TooltipText*>(label);
            // The "Default" row and labels of another type are returned as they came.
            if (text && at.first == 1 && at.second < families.size())
                FontReveal::attach(text->label(), families.at(at.second),
                                   vantor_ui::BuildContextExtension::listTitleStyle(label));
            return label;
        };
        // The status is there only until the families have been read; the second rebuild passes
        // none.
        if (!m_loaded) {
            auto* status = new vantor_ui::TextLabel(QString(), {});
            args.status = status;
        }
        auto* view = new ui::SelectionSheetView(std::move(args), this);
        // False at the first build, when there is no view yet. Later the old view is taken out of
        // the layout at once but deleted afterwards, in case one of its own handlers is still
        // running.
        if (m_view) {
            m_layout->removeWidget(m_view);
            m_view->deleteLater();
        }
        m_view = view;
        m_layout->addWidget(view);
    }

    reactive::ProviderContainer& m_container;
    QVBoxLayout* m_layout;
    // Becomes null by itself if the view is deleted, which the listener and rebuild both check
    // for.
    QPointer<ui::SelectionSheetView> m_view;
    QStringList m_families;
    bool m_loaded = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace

QWidget* makeFontFamilySheet(reactive::ProviderContainer& container)
{
    // Made without a parent, so the caller takes charge of it. The class itself is local to this
    // file, and this function is the way to get one.
    return new FontFamilySheet(container);
}

void ThemeView::openFontFamilies()
{
    // Unlike the colour sheet there is no result to wait for: the sheet writes each choice itself,
    // and the page's font section follows through the provider.
    reactive::ProviderContainer* container = &m_container;
    (void)vantor_ui::showSheet<bool>([container](QWidget*) -> QWidget* { return makeFontFamilySheet(*container); }, this);
}

// ---- rows that open the page ---------------------------------------------------------------

QWidget* settingsThemeItem(reactive::ProviderContainer& container)
{
    const auto t = settingsTexts(nullptr);
    reactive::ProviderContainer* c = &container;
    // The page is created when the row is opened, not along with the row. The lambda holds a
    // pointer to the container, which therefore has to outlive the row.
    QWidget* row = ui::ListItem::open({.leading = new vantor_ui::GlyphIcon(SettingsGlyphs::brush()), .title = t.theme(), .grouped = true},
                                      [c]() -> QWidget* { return new ThemeView(*c); });
    row->setObjectName(QStringLiteral("settings-theme"));
    return row;
}

} // namespace kolven::views::settings
