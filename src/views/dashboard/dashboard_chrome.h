#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

class QAbstractScrollArea;
class QScrollArea;

namespace vantor_ui {
class Glyph;
class GlyphMark;
class Switch;
class IconButton;
} // namespace vantor_ui
namespace vantor_ui::shapes {
class RoundedPolygon;
} // namespace vantor_ui::shapes

namespace kolven::views::dashboard {

using vantor_ui::AppTextStyle;
using vantor_ui::Color;
using vantor_ui::TextStyle;

// Only the mobile density is in effect; the others carry no behaviour.
enum class DashboardDensity { regular, compact, mobile };

inline constexpr double kDashboardCardRadius = 34;
[[nodiscard]] double dashboardCardRadius(DashboardDensity density);
[[nodiscard]] QMarginsF dashboardCardInsets(DashboardDensity density);

// The density and scale a card is laid out at: the card editor's drag image installs one.
class DashboardDensityScope final {
public:
    struct Value {
        DashboardDensity density = DashboardDensity::mobile;
        double scale = 1.0;
        bool operator==(const Value&) const = default;
    };
    static void install(QWidget* host, Value value);
    [[nodiscard]] static DashboardDensity of(QWidget* context);
    [[nodiscard]] static double scaleOf(QWidget* context);
};

struct DashboardColors {
    Color page;
    Color card;
    Color block;
    Color inset;
    Color accent;
    Color successContainer;
    Color onSuccessContainer;
    Color warning;
    Color warningContainer;
    Color onWarningContainer;

    [[nodiscard]] static DashboardColors of(QWidget* context);
};

namespace DashboardText {
[[nodiscard]] TextStyle label(QWidget* context);
[[nodiscard]] TextStyle figure(QWidget* context, AppTextStyle style, std::optional<Color> color = std::nullopt);
[[nodiscard]] TextStyle cardTitle(QWidget* context);
[[nodiscard]] TextStyle mobileCardTitle(QWidget* context);
[[nodiscard]] TextStyle unit(QWidget* context, AppTextStyle style = AppTextStyle::subheadline);
} // namespace DashboardText

// Counts: grouped below 100000, compact from there.
[[nodiscard]] QString dashboardCount(qint64 n);
[[nodiscard]] double dashboardTrafficShare(qint64 part, qint64 total);
[[nodiscard]] QString dashboardTrafficPercent(double share);

// Text painting shared by the cards: one line at the context's text scale, cut with an ellipsis.
[[nodiscard]] double dashboardTextScale(QWidget* context);
[[nodiscard]] double textWidthOf(QWidget* context, const TextStyle& style, const QString& text);
[[nodiscard]] double lineHeightOf(QWidget* context, const TextStyle& style);
// A transparent, vertical-only scroll area whose bar is a thin pill in the kit's manner
// instead of the platform's stock bar.
[[nodiscard]] QScrollArea* makeDashboardScrollArea();
// Gives an area's own two bars that pill look. The style goes on the bars alone: on the area it
// would reach every widget inside, and a text field there would paint the style's white base.
void styleDashboardScrollBars(QAbstractScrollArea* area);

void paintLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, const Color* color = nullptr);
// Scales the text down to fit the box (never up); cuts it when even 0.75 of it does not fit.
void paintFitLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
                  const Color* color = nullptr);

// A one-line text widget drawn with paintLine; a fit text shrinks instead of cutting.
class DashboardLabel final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(QWidget*)>;
    DashboardLabel(QString text, StyleFn style, QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    void setStyleFn(StyleFn style);
    void setFit(bool fit);
    void setAlignment(Qt::Alignment align);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    QString m_text;
    StyleFn m_style;
    bool m_fit = false;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};

// The card surface: the palette's card fill under a soft shadow, the density's insets, an
// optional press action over the whole shape and an optional outline over the content.
class DashboardCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<QMarginsF> insets;
        std::function<void()> onTap;
        QString semanticLabel;
        std::optional<Color> side;
    };
    // Room left around the outline for the shadow.
    static constexpr double kShadowMargin = 6;

    DashboardCard(Args args, QWidget* content, QWidget* parent = nullptr);
    [[nodiscard]] const Args& args() const { return m_args; }
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] QRectF outline() const;
    [[nodiscard]] bool pressed() const { return m_pressed; }
    // Whether the card fills its shape with the press look (for tests).
    [[nodiscard]] bool isTappable() const { return static_cast<bool>(m_args.onTap); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    Args m_args;
    QWidget* m_content;
    vantor_ui::ShadowCache m_shadow;
    bool m_pressed = false;
    bool m_hovered = false;
};

// Glyph, title and what follows it; the trailing part and the chevron at the end.
class DashboardCardHeader final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    DashboardCardHeader(const vantor_ui::Glyph& glyph, QString title, std::vector<QWidget*> titleTrailing = {},
                        std::vector<QWidget*> trailing = {}, bool chevron = false, QWidget* parent = nullptr);
    // Where the title starts: after the glyph and its gap.
    static constexpr double kTitleStart = 26;
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    [[nodiscard]] bool hasChevron() const { return m_chevron; }
    // Shows or hides the chevron made at construction (a header made without one keeps none).
    void setChevronShown(bool shown);
    // Whether the whole title and a trailing part of trailingWidth fit on one header line of width.
    [[nodiscard]] static bool fitsBeside(QWidget* context, const QString& title, double trailingWidth, bool chevron,
                                         double width);
    // The row that holds the title's followers (chips that come and go).
    [[nodiscard]] QHBoxLayout* titleTrailingLayout() const { return m_titleTrailing; }
    [[nodiscard]] QHBoxLayout* trailingLayout() const { return m_trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    vantor_ui::GlyphMark* m_glyph;
    vantor_ui::GlyphMark* m_chevronMark = nullptr;
    std::optional<vantor_ui::Color> m_markColor;
    DashboardLabel* m_title;
    QHBoxLayout* m_titleTrailing;
    QHBoxLayout* m_trailing;
    bool m_chevron;
};

// A 32-pixel icon button in the on-surface-variant colour.
[[nodiscard]] vantor_ui::IconButton* makeDashboardIconButton(const vantor_ui::Glyph& glyph, const QString& tooltip,
                                                            std::function<void()> onPressed,
                                                            QWidget* parent = nullptr);

enum class DashboardChipTone { idle, ok, warn };

class DashboardChip final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    DashboardChip(QString label, DashboardChipTone tone, bool dot = false, bool large = false,
                  QWidget* parent = nullptr);
    void set(const QString& label, DashboardChipTone tone);
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] DashboardChipTone tone() const { return m_tone; }
    void setDot(bool dot);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The chip drawn into a box (vertically centred in it) without a widget of its own.
    [[nodiscard]] static double widthOf(QWidget* context, const QString& label, bool dot, bool large);
    static void paint(QPainter& p, QWidget* context, const QRectF& box, const QString& label, DashboardChipTone tone,
                      bool dot, bool large);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    DashboardChipTone m_tone;
    bool m_dot;
    bool m_large;
};

// An inner block: a superellipse of the palette's block colour around a padded child.
class DashboardBlock final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    DashboardBlock(double radius, QMarginsF insets, QWidget* child, std::function<void()> onTap = {},
                   std::optional<Color> color = std::nullopt, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    double m_radius;
    std::function<void()> m_onTap;
    std::optional<Color> m_color;
    bool m_pressed = false;
};

// The path of a polygon in the unit square, built once per polygon.
[[nodiscard]] const QPainterPath& shapePathOf(const vantor_ui::shapes::RoundedPolygon& polygon);
// Fills a polygon over box, turned by rotation (radians) about its centre.
void paintShape(QPainter& p, const vantor_ui::shapes::RoundedPolygon& polygon, const QRectF& box, const Color& color,
                double rotation = 0);

// A polygon badge with a glyph on it.
class ShapeBadge final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ShapeBadge(const vantor_ui::shapes::RoundedPolygon* shape, Color color, double size, const vantor_ui::Glyph* glyph = nullptr,
               Color glyphColor = {}, double glyphSize = 0, QWidget* parent = nullptr);
    void set(const vantor_ui::shapes::RoundedPolygon* shape, Color color, Color glyphColor);
    // Colours that follow the theme: asked at every paint.
    struct Look {
        const vantor_ui::shapes::RoundedPolygon* shape;
        Color color;
        Color glyphColor;
    };
    void setLook(std::function<Look(QWidget*)> look);
    void setRotation(double radians);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const vantor_ui::shapes::RoundedPolygon* m_shape;
    Color m_color;
    double m_size;
    const vantor_ui::Glyph* m_glyph;
    Color m_glyphColor;
    double m_glyphSize;
    double m_rotation = 0;
    std::function<Look(QWidget*)> m_look;
};

// A block with a state badge, a title over an optional state line and a switch.
class DashboardSwitchRow final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Metrics {
        double iconSize = 38;
        QMarginsF padding {10, 10, 12, 10};
        double radius = 20;
        bool subtitle = true;
        double titleStart = 14;
    };
    DashboardSwitchRow(const vantor_ui::Glyph& glyph, QString title, Metrics metrics,
                       std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setValue(bool value, const QString& subtitle);
    [[nodiscard]] bool value() const { return m_value; }
    [[nodiscard]] bool showsIcon() const { return m_showIcon; }
    [[nodiscard]] vantor_ui::Switch* switchControl() const { return m_switch; }
    [[nodiscard]] const QString& subtitle() const { return m_subtitle; }
    // Whether every title fits beside a badge of iconSize in width.
    [[nodiscard]] static bool iconFits(QWidget* context, const QMarginsF& insets, const QStringList& titles,
                                       double iconSize, double width);
    // Shows or hides the badge; a caller decides it for a group of rows together.
    void setShowIcon(bool show);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void place();

    const vantor_ui::Glyph& m_glyph;
    QString m_title;
    QString m_subtitle;
    Metrics m_metrics;
    std::function<void(bool)> m_onChanged;
    vantor_ui::Switch* m_switch;
    bool m_value = false;
    bool m_showIcon = true;
};

// A row of connected toggle buttons; the pressed one paints above its neighbours.
class DashboardConnectedButton;
class DashboardConnectedGroup final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardConnectedGroup(QWidget* parent = nullptr);
    void addButton(DashboardConnectedButton* button);
    [[nodiscard]] const std::vector<DashboardConnectedButton*>& buttons() const { return m_buttons; }
    [[nodiscard]] DashboardConnectedButton* raised() const { return m_raised; }
    void raise(DashboardConnectedButton* button);

private:
    std::vector<DashboardConnectedButton*> m_buttons;
    QPointer<DashboardConnectedButton> m_raised;
};

class DashboardConnectedButton final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<bool> selected;
        bool isFirst = false;
        bool isLast = false;
        double outerRadius = 26;
        double innerRadius = 12;
        const vantor_ui::Glyph* glyph = nullptr;
        QString label;
        std::function<void()> onPressed;
    };
    explicit DashboardConnectedButton(Args args, QWidget* parent = nullptr);
    void setSelected(std::optional<bool> selected);
    [[nodiscard]] std::optional<bool> selected() const { return m_args.selected; }
    [[nodiscard]] const QString& label() const { return m_args.label; }
    // The selection value of the corner and fill animation (0 unselected, 1 selected).
    [[nodiscard]] double selection() const { return m_t; }
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void animateTo(double target);
    Args m_args;
    double m_t = 0;
    bool m_pressed = false;
    bool m_hovered = false;
    vantor_ui::SimpleAnimation m_anim;
};

} // namespace kolven::views::dashboard
