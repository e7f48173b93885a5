/*
 * Lets the user choose a colour by grid, spectrum, HSV sliders or hex digits, with a light and a
 * dark preview. A ColorHolder owned by the sheet is the one source of the current colour: each
 * input writes to it, and its changed signal brings the other inputs and the previews up to date.
 * The setters called on that way back do not report a pick, and the holder ignores an equal
 * colour, so an update does not circle. The palette also keeps an HSV copy, because ARGB cannot
 * hold the hue of a grey. Confirming closes the route with the colour as its result.
 */
#include "views/settings/appearance_palette.h"

#include "vantor_ui/surfaces/animated_height.h"

#include "l10n/app_localizations.h"
#include "views/settings/settings_page_body.h"
#include "views/settings/settings_texts.h"
#include "providers/settings_state.h"
#include "manager/desktop/color_schemes.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/segmented_control.h"
#include "vantor_ui/controls/slider.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/settings/appearance_mini_screen.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::settings {

namespace {

// Decides whether a white or a black outline shows on the colour. The test holds up to a luminance
// of about 0.337, since 0.387 squared is 0.15: pure red (0.2126) counts as dark, pure green
// (0.7152) as light. Alpha plays no part.
bool isDarkColor(std::uint32_t argb)
{
    const QColor c = QColor::fromRgba(argb);
    // Relative luminance against the midpoint the kit's brightness estimate uses.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

// The thumb of the spectrum and the sliders: a soft shadow, a white ring and the colour.
void paintColorThumb(QPainter& p, QPointF centre, QColor color, double radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Widest and faintest circle first: alphas 17, 23 and 35 at 2.4, 1.6 and 0.8 beyond the
    // radius. They overlap, so the shadow darkens towards the ring.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, int(0.28 * 255 / (i + 1))));
        p.drawEllipse(centre + QPointF(0, 1), radius + i * 0.8, radius + i * 0.8);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(color);
    // The 3 pixels left uncovered form the white ring.
    p.drawEllipse(centre, radius - 3, radius - 3);
    p.restore();
}

QPainterPath roundedArea(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// The sliders' track: a pill of the track colours from thumb centre to thumb centre.
struct HsvSliderColors {
    // Gradient stops, spread evenly from left to right.
    std::vector<QColor> track;
    QColor thumb;
    QColor outline;
};

namespace {
// Paints from a colour set it shares with HsvSliders, which rewrites the set in place. The slider
// does not notice such a change, so whoever writes the colours must also ask for a repaint.
class GradientSliderShape final : public vantor_ui::SliderShape {
public:
    explicit GradientSliderShape(std::shared_ptr<HsvSliderColors> colors) : m_colors(std::move(colors)) {}
    void paint(QPainter& p, const QSizeF& size, std::optional<int>, bool, bool rightToLeft, double activation,
               double value) const override
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, size.height() / 2 - 10, size.width(), 20);
        // Starts and ends 14 in from the edges, the range the thumb's centre travels, so a stop
        // lies where the thumb stands for that value. Beyond it the end colours continue.
        QLinearGradient g(14, 0, size.width() - 14, 0);
        const auto& colors = m_colors->track;
        // Seven colours land at 0, 1/6, 2/6 and so on to 1; a single one goes to 0, which avoids
        // dividing by zero.
        for (std::size_t i = 0; i < colors.size(); ++i)
            g.setColorAt(colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0.0, colors[i]);
        p.setBrush(g);
        QColor outline = m_colors->outline;
        outline.setAlphaF(0.6f);
        p.setPen(QPen(outline, 1));
        p.drawRoundedRect(track, 10, 10);
        const double f = rightToLeft ? 1.0 - value : value;
        // value is a fraction of the range here. In a width of 228 a value of 0.5 puts the centre
        // at 14 + 200 * 0.5 = 114. The radius grows from 14 to 16 as activation goes from 0 to 1.
        paintColorThumb(p, QPointF(14 + (size.width() - 28) * f, size.height() / 2), m_colors->thumb, 14 + 2 * activation);
        p.restore();
    }

private:
    std::shared_ptr<HsvSliderColors> m_colors;
};
} // namespace

// Announces real changes only. Inputs write here and are themselves updated from changed, so
// without the test on equality they could keep setting each other off. The colour is stored before
// the signal, because listeners read it back from the holder.
void ColorHolder::setColor(std::uint32_t color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

// ---- hex field -----------------------------------------------------------------------------

HexColorField::HexColorField(std::uint32_t color, std::function<void(std::uint32_t)> onChanged, QWidget* parent)
    : KitWidget(parent), m_controller(new vantor_ui::TextEditingController(colorHexDigits(color), this)),
      m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("hex-color-field"));
    const auto t = settingsTexts(parent ? parent : this);
    vantor_ui::TextField::Options options;
    options.controller = m_controller;
    vantor_ui::InputDecoration decoration;
    decoration.hintText = t.hex();
    decoration.prefixText = QStringLiteral("#");
    options.decoration = decoration;
    options.textCapitalization = vantor_ui::TextCapitalization::characters;
    options.autocorrect = false;
    options.enableSuggestions = false;
    // Runs on each edit and decides what the field keeps. Text still being composed by an input
    // method passes untouched, since changing it would disturb the composition.
    options.inputFormatters = {[](const vantor_ui::TextEditingValue& oldValue, const vantor_ui::TextEditingValue& next) {
        if (next.composing)
            return next;
        vantor_ui::TextEditingValue out = next;
        out.text = filteredHexInput(next.text);
        // A refused character leaves the old value and its caret.
        if (out.text.size() != next.text.size() && out.text == filteredHexInput(oldValue.text))
            return oldValue;
        // Dropped characters may leave the caret past the end: pasting #12ab34 into an empty field
        // gives 12AB34, and the caret moves from 7 to 6. A negative extent becomes 0.
        const int caret = std::min<int>(next.selection.extent, int(out.text.size()));
        out.selection = vantor_ui::TextSelection::collapsed(std::max(0, caret));
        return out;
    }};
    // Fewer than six digits report nothing, so the colour stays as it was until the text is
    // complete.
    options.onChanged = [this](const QString& text) {
        if (const auto color = parseHexColor(text); color && m_onChanged)
            m_onChanged(*color);
    };
    auto* field = new vantor_ui::TextField(options, this);
    field->setAccessibleName(t.hex());
    m_field = field;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
}

// Text that already means this colour is left alone. Typing the sixth digit changes the holder,
// which calls back here, and rewriting the text then could move the caret under the user. An
// incomplete text matches no colour and is replaced.
void HexColorField::setColor(std::uint32_t color)
{
    if (parseHexColor(m_controller->text()) == color)
        return;
    m_controller->setText(colorHexDigits(color));
}

QString HexColorField::text() const
{
    return m_controller->text();
}

// Sends one key press per character to the inner line edit instead of setting the text, so the
// input takes the route of real typing. Does nothing when there is no line edit inside.
void HexColorField::typeText(const QString& text)
{
    QWidget* editor = m_field->findChild<QLineEdit*>();
    if (!editor)
        return;
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

// ---- picking area --------------------------------------------------------------------------

ColorAreaPicker::ColorAreaPicker(const QString& name, std::uint32_t color, std::function<void(std::uint32_t)> onPick,
                                 QWidget* parent)
    : KitWidget(parent), m_color(color), m_onPick(std::move(onPick))
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Shows a colour set from outside. m_onPick is not called, so an update from the holder does not
// return to it as a pick.
void ColorAreaPicker::setColor(std::uint32_t color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorAreaPicker::mousePressEvent(QMouseEvent* e)
{
    pickAt(e->position());
}

void ColorAreaPicker::mouseMoveEvent(QMouseEvent* e)
{
    // A drag goes on picking while the left button is held, also beyond the widget's edge; pickAt
    // clamps the position.
    if (e->buttons() & Qt::LeftButton)
        pickAt(e->position());
}

// ---- grid ----------------------------------------------------------------------------------

ColorGridPicker::ColorGridPicker(std::uint32_t color, std::function<void(std::uint32_t)> onPick, QWidget* parent)
    : ColorAreaPicker(QStringLiteral("palette-grid"), color, std::move(onPick), parent)
{
}

void ColorGridPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area(rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(roundedArea(area, 8));
    // Cell edges rarely fall on whole pixels. Filling without antialiasing, and half a pixel too
    // large, leaves no seams between cells.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double cw = area.width() / kGridColumns;
    const double ch = area.height() / kGridRows;
    const auto& table = colorGridTable();
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            p.fillRect(QRectF(c * cw, r * ch, cw + 0.5, ch + 0.5), QColor::fromRgba(table[r][c]));
    // A colour that is not in the table, as from the spectrum or the hex field, gets no outline.
    if (const auto cell = colorGridCellOf(m_color)) {
        p.setRenderHint(QPainter::Antialiasing);
        // The pair is row first, then column, so x comes from second.
        const QRectF box(cell->second * cw, cell->first * ch, cw, ch);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(isDarkColor(m_color) ? Qt::white : Qt::black, 3));
        // Inset by half of the pen's 3 pixels, which keeps the stroke inside its cell.
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}

// Reports the cell's colour but leaves m_color as it is: the outline moves when the owner sends
// the colour back through setColor. Positions outside count as the nearest cell, so x = 250 in a
// width of 240 picks the last column.
void ColorGridPicker::pickAt(QPointF position)
{
    const double x = std::clamp(position.x(), 0.0, double(width()));
    const double y = std::clamp(position.y(), 0.0, double(height()));
    const std::uint32_t color = colorGridPick(x, y, width(), height());
    if (m_onPick)
        m_onPick(color);
}


// ---- spectrum ------------------------------------------------------------------------------

SpectrumPicker::SpectrumPicker(std::uint32_t color, std::function<void(std::uint32_t)> onPick, QWidget* parent)
    : ColorAreaPicker(QStringLiteral("palette-spectrum"), color, std::move(onPick), parent)
{
}

RelativePoint SpectrumPicker::thumb() const
{
    // The colour alone may not tell where it was picked: the whole bottom edge is black, and black
    // maps back to x = 0. A pick at x = 0.7 therefore keeps its place until another colour is set.
    if (m_lastPick && m_lastPick->first == m_color)
        return m_lastPick->second;
    return spectrumPositionOf(m_color);
}

void SpectrumPicker::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const QRectF area(rect());
    p.save();
    p.setClipPath(roundedArea(area, 8));
    QLinearGradient hues(0, 0, area.width(), 0);
    // The seventh stop takes hue 0 again, so the right edge closes the circle in red.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHslF(float((i % 6) / 6.0), 1.0f, 0.5f));
    p.fillRect(area, hues);
    // White fades out down to the middle and black fades in below it, which matches lightness 1 -
    // y: at y = 0.25 half white over the pure hue gives 0.75. The two clear stops at the middle
    // switch the tint from white to black while it is invisible.
    QLinearGradient shade(0, 0, 0, area.height());
    shade.setColorAt(0, QColor(255, 255, 255, 255));
    shade.setColorAt(0.5, QColor(255, 255, 255, 0));
    shade.setColorAt(0.5001, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(area, shade);
    // Ends the rounded clip, so the corners do not cut the thumb.
    p.restore();
    const RelativePoint at = thumb();
    paintColorThumb(p, QPointF(at.x * area.width(), at.y * area.height()), QColor::fromRgba(m_color), 14);
}

void SpectrumPicker::pickAt(QPointF position)
{
    // Both sizes are divisors below.
    if (width() <= 0 || height() <= 0)
        return;
    const double x = std::clamp(position.x(), 0.0, double(width())) / width();
    const double y = std::clamp(position.y(), 0.0, double(height())) / height();
    const std::uint32_t color = spectrumColorAt(x, y);
    // The pick and its colour are stored before the callback. The callback can lead straight back
    // to setColor with the same colour, which then finds nothing to do, and the thumb stays under
    // the pointer.
    m_lastPick = std::pair{color, RelativePoint{x, y}};
    m_color = color;
    update();
    if (m_onPick)
        m_onPick(color);
}


// ---- sliders -------------------------------------------------------------------------------

HsvSliders::HsvSliders(HsvColor hsv, std::function<void(HsvColor)> onChanged, QWidget* parent)
    : KitWidget(parent), m_hsv(hsv), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("palette-sliders"));
    const auto t = settingsTexts(parent ? parent : this);
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QString labels[3] = {t.hue(), t.saturation(), t.brightness()};
    // Index 0 is hue, 1 saturation and 2 value; the labels, m_rows, m_colorsKeep and the change
    // handler all rely on this order.
    const double maxima[3] = {360.0, 1.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        auto* line = new QHBoxLayout;
        auto* label = new vantor_ui::TextLabel(labels[i], {}, inner);
        label->setRole(vantor_ui::AppTextStyle::subheadline, true);
        auto* value = new vantor_ui::TextLabel(QString(), {}, inner);
        value->setRole(vantor_ui::AppTextStyle::subheadline);
        value->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
        line->addWidget(label, 1);
        line->addWidget(value);
        column->addLayout(line);
        // One set per slider, held by both the shape that paints it and m_colorsKeep, through
        // which refresh changes it.
        auto colors = std::make_shared<HsvSliderColors>();
        auto* slider = new vantor_ui::Slider(
            {.value = 0,
             .onChanged =
                 [this, i](double v) {
                     // Reports a copy with one component changed and leaves m_hsv alone; the owner
                     // answers with setHsv, which moves the sliders.
                     HsvColor next = m_hsv;
                     (i == 0 ? next.hue : i == 1 ? next.saturation : next.value) = v;
                     if (m_onChanged)
                         m_onChanged(next);
                 },
             .min = 0,
             .max = maxima[i],
             .shape = std::make_shared<GradientSliderShape>(colors)},
            inner);
        slider->setAccessibleName(labels[i]);
        column->addWidget(slider);
        m_rows[i] = {value, slider};
        m_colorsKeep[i] = colors;
    }
    auto* panel = new vantor_ui::Card({.inert = true, .padding = QMarginsF(16, 14, 16, 14)}, inner, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // Needs all three rows and colour sets in place, and replaces the sliders' starting value of
    // 0.
    refresh();
}

// Takes the components as given, without a trip through ARGB, and does not call m_onChanged.
void HsvSliders::setHsv(HsvColor hsv)
{
    m_hsv = hsv;
    refresh();
}

void HsvSliders::refresh()
{
    const QColor current = QColor::fromRgba(m_hsv.toArgb());
    const QColor outline = scheme().outlineVariant.toQColor();
    {
        auto& c = *m_colorsKeep[0];
        c.track.clear();
        // Seven stops, 60 degrees apart; 360 wraps to 0, so both ends are red.
        for (int h = 0; h <= 360; h += 60)
            c.track.push_back(QColor::fromHsvF(float((h % 360) / 360.0), 1.0f, 1.0f));
        // Drawn at full saturation and value, so the thumb shows the chosen hue even while the
        // colour itself is grey or black.
        c.thumb = QColor::fromRgba(HsvColor{1.0, m_hsv.hue, 1.0, 1.0}.toArgb());
        c.outline = outline;
    }
    {
        auto& c = *m_colorsKeep[1];
        // The ends are the current colour with no and with full saturation. At value 0 both are
        // black, and so is the whole track.
        c.track = {QColor::fromRgba(HsvColor{1.0, m_hsv.hue, 0.0, m_hsv.value}.toArgb()),
                   QColor::fromRgba(HsvColor{1.0, m_hsv.hue, 1.0, m_hsv.value}.toArgb())};
        c.thumb = current;
        c.outline = outline;
    }
    {
        auto& c = *m_colorsKeep[2];
        // From black to the brightest colour of this hue and saturation.
        c.track = {QColor::fromRgba(HsvColor{1.0, m_hsv.hue, m_hsv.saturation, 0.0}.toArgb()),
                   QColor::fromRgba(HsvColor{1.0, m_hsv.hue, m_hsv.saturation, 1.0}.toArgb())};
        c.thumb = current;
        c.outline = outline;
    }
    m_rows[0].value->setText(QString::number(std::lround(m_hsv.hue)) + QChar(0x00B0));
    m_rows[1].value->setText(QString::number(std::lround(m_hsv.saturation * 100)) + QLatin1Char('%'));
    m_rows[2].value->setText(QString::number(std::lround(m_hsv.value * 100)) + QLatin1Char('%'));
    m_rows[0].slider->setValue(m_hsv.hue);
    m_rows[1].slider->setValue(m_hsv.saturation);
    m_rows[2].slider->setValue(m_hsv.value);
    // The colour sets changed without the sliders knowing, so each is repainted even where its
    // value stayed the same: moving the hue recolours the other two tracks.
    for (const auto& row : m_rows)
        row.slider->update();
}

// ---- palette -------------------------------------------------------------------------------

Palette::Palette(ColorHolder* holder, QWidget* parent)
    : KitWidget(parent), m_holder(holder), m_hsv(HsvColor::fromArgb(holder->color()))
{
    setObjectName(QStringLiteral("palette"));
    const auto t = settingsTexts(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // setMode uses int(mode) as the index of both the segment and the stacked picker, so the
    // segments and the addWidget calls below must keep the order of Mode.
    m_segments = new vantor_ui::SegmentedControl<Mode>(
        {{Mode::grid, t.grid()}, {Mode::spectrum, t.spectrum()}, {Mode::sliders, t.sliders()}}, Mode::grid,
        [this](const Mode& mode) { setMode(mode); }, this);
    column->addWidget(m_segments);
    auto* pickers = new QWidget(this);
    pickers->setAttribute(Qt::WA_TranslucentBackground);
    m_stack = new QStackedLayout(pickers);
    m_grid = new ColorGridPicker(holder->color(), [this](std::uint32_t c) { m_holder->setColor(c); }, pickers);
    m_spectrum = new SpectrumPicker(holder->color(), [this](std::uint32_t c) { m_holder->setColor(c); }, pickers);
    // Grid and spectrum write their colour straight to the holder. The sliders go through pickHsv,
    // because their hue has to be kept when ARGB cannot express it.
    m_sliders = new HsvSliders(m_hsv, [this](HsvColor hsv) { pickHsv(hsv); }, pickers);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_spectrum);
    m_stack->addWidget(m_sliders);
    // The shown picker's height, which the box moves to when the mode changes.
    m_pickerBox = new vantor_ui::AnimatedHeight(
        pickers, kPickerMotion, vantor_ui::Curves::easeOutCubic(),
        [this](int width) {
            QWidget* shown = m_stack->currentWidget();
            if (!shown)
                return 0;
            return shown->hasHeightForWidth() ? shown->heightForWidth(width) : shown->sizeHint().height();
        },
        this);
    column->addWidget(m_pickerBox);
    // With this as context the connection ends with the palette.
    connect(holder, &ColorHolder::changed, this, [this] { sync(); });
}

// Also sets the segment, so a call from code leaves the control and the picker in step. Hidden
// pickers get an ignored height, since a stacked layout otherwise asks for the tallest of its
// pages.
void Palette::setMode(Mode mode)
{
    m_mode = mode;
    m_segments->setSelectedIndex(int(mode));
    m_stack->setCurrentIndex(int(mode));
    // Each picker has its own height: the column follows the shown one.
    for (int i = 0; i < m_stack->count(); ++i)
        m_stack->widget(i)->setSizePolicy(QSizePolicy::Expanding, i == int(mode) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Last, because the height function measures whichever picker is current by now.
    m_pickerBox->refit();
    updateGeometry();
}

// The HSV copy is set before the holder, whose signal runs sync at once. sync then finds that
// m_hsv gives the holder's colour and keeps it; the other way round it would derive new values
// from ARGB, and hue 200 at saturation 0 would jump to 0. The sliders are set directly, because a
// hue moved on a grey leaves the colour equal and the holder stays silent.
void Palette::pickHsv(HsvColor hsv)
{
    m_hsv = hsv;
    m_sliders->setHsv(hsv);
    m_holder->setColor(hsv.toArgb());
}

void Palette::sync()
{
    const std::uint32_t color = m_holder->color();
    const HsvColor next = syncedHsv(m_hsv, color);
    // Different only when the colour came from elsewhere, such as the grid or the hex field; a
    // slider's own change leaves the copy as it is.
    if (!(next == m_hsv)) {
        m_hsv = next;
        m_sliders->setHsv(m_hsv);
    }
    m_grid->setColor(color);
    m_spectrum->setColor(color);
}

// ---- sheet ---------------------------------------------------------------------------------

CustomColorSheet::CustomColorSheet(reactive::ProviderContainer& container, std::uint32_t initial, QWidget* parent)
    : KitWidget(parent), m_container(container), m_holder(new ColorHolder(initial, this))
{
    setObjectName(QStringLiteral("custom-color-sheet"));
    const auto t = settingsTexts(parent ? parent : this);
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
    // Fills in content and column, which are used from here on.
    QScrollArea* scroll = settingsPageBody(content, column, QMargins(16, 8, 16, 24), 8, 16);

    auto* previewRow = new QWidget;
    previewRow->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(previewRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Both start with an empty spec; refreshPreview supplies the real one before the constructor
    // ends.
    m_light = new MiniScreen({}, QSize(72, 96), 12, previewRow);
    m_dark = new MiniScreen({}, QSize(72, 96), 12, previewRow);
    row->addWidget(m_light);
    row->addWidget(m_dark);
    m_hex = new HexColorField(initial, [this](std::uint32_t c) { m_holder->setColor(c); }, previewRow);
    row->addWidget(m_hex, 1, Qt::AlignVCenter);
    column->addWidget(new vantor_ui::Card({.inert = true, .padding = QMarginsF(12, 12, 12, 12)}, previewRow, content));

    m_palette = new Palette(m_holder, content);
    column->addWidget(m_palette);
    column->addStretch(1);

    // The palette listens to the holder on its own, so just the hex field and the previews are
    // handled here.
    connect(m_holder, &ColorHolder::changed, this, [this] {
        m_hex->setColor(m_holder->color());
        refreshPreview();
    });
    // The holder sends no signal for its initial colour, so the first preview is asked for
    // directly.
    refreshPreview();

    auto* page = new ui::Scaffold(t.customColor(), scroll,
                                  {ui::IconButtonData{.glyph = &vantor_ui::Glyphs::check(), .onPressed = [this] { confirm(); },
                                                      .tooltip = t.confirm()}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

void CustomColorSheet::refreshPreview()
{
    // The settings are read at each call, so the previews take the bar style and glass in force
    // when the colour last changed.
    const auto app = m_container.read(providers::appSettingProvider);
    const auto theme = m_container.read(providers::themeSettingProvider);
    const std::uint32_t color = m_holder->color();
    for (auto [widget, brightness] : {std::pair{m_light, vantor_ui::Brightness::light}, std::pair{m_dark, vantor_ui::Brightness::dark}}) {
        MiniScreenSpec spec;
        spec.scheme = m_container.read(manager::desktop::genColorSchemeProvider(manager::desktop::ColorSchemeRequest{brightness, color, std::nullopt}));
        spec.floating = app.floatingNavigationBar;
        spec.glass = theme.liquidGlass != models::LiquidGlassMode::none;
        // The cast holds because the constructor creates both previews as MiniScreen.
        static_cast<MiniScreen*>(widget)->setSpec(spec);
    }
}

// Stores nothing itself: the colour leaves as the route's result, in a std::any holding a
// std::uint32_t, and the receiver must cast to exactly that type. Without a navigator or a route
// around the sheet nothing happens.
void CustomColorSheet::confirm()
{
    const std::uint32_t color = m_holder->color();
    if (auto* navigator = vantor_ui::Navigator::of(this))
        if (auto* route = vantor_ui::Route::of(this))
            navigator->popRoute(route, std::any(color));
}

} // namespace kolven::views::settings
