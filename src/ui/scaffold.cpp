#include "ui/scaffold.h"

#include "ui/shell_glyphs.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QAbstractButton>
#include <QPainter>

#include <map>
#include <memory>

namespace kolven::ui {

namespace {

// A round tonal bar button around one glyph.
class ScaffoldBarButton final : public QAbstractButton {
public:
    ScaffoldBarButton(IconButtonData data, QWidget* parent)
        : QAbstractButton(parent)
        , m_data(std::move(data))
    {
        setFixedSize(44, 44);
        setToolTip(m_data.tooltip);
        setAccessibleName(m_data.tooltip);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        if (m_data.onPressed)
            connect(this, &QAbstractButton::clicked, this, [this] { m_data.onPressed(); });
        else
            setEnabled(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& scheme = vantor_ui::Theme::of(this)->colorScheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        vantor_ui::Color fill = scheme.surfaceContainerHigh;
        if (isDown())
            fill = scheme.surfaceContainerHighest;
        p.setPen(Qt::NoPen);
        p.setBrush(fill.toQColor());
        p.drawEllipse(QRectF(rect()));
        const auto color = isEnabled() ? scheme.onSurface : scheme.onSurface.withAlpha(0.38);
        if (m_data.glyph)
            vantor_ui::paintGlyph(p, *m_data.glyph, QRectF(10, 10, 24, 24), color, m_data.isSelected ? 1.0 : 0.0);
    }

private:
    IconButtonData m_data;
};

} // namespace

Scaffold::Scaffold(QString title, QWidget* body, std::vector<IconButtonData> actions, QWidget* parent)
    : KitWidget(parent)
    , m_title(std::move(title))
    , m_body(body)
{
    setAccessibleName(m_title);
    if (m_body) {
        m_body->setParent(this);
        new vantor_ui::TopInsetScope(m_body, kBarHeight);
    }
    for (std::size_t i = 0; i < actions.size() && i < kMaxBarActions; ++i)
        m_actionButtons.push_back(new ScaffoldBarButton(std::move(actions[i]), this));
}

bool Scaffold::compact()
{
    const auto media = vantor_ui::MediaQuery::of(this, false);
    const double w = media.size.isEmpty() ? width() : media.size.width();
    return w <= 600 || vantor_ui::SheetProvider::of(this, false).has_value();
}

void Scaffold::resizeEvent(QResizeEvent*)
{
    const double gap = edgeGap();
    double right = width() - gap;
    for (auto it = m_actionButtons.rbegin(); it != m_actionButtons.rend(); ++it) {
        (*it)->move(static_cast<int>(right - 44), static_cast<int>((kBarHeight - 44) / 2));
        right -= 44 + 8;
    }
    if (m_body)
        m_body->setGeometry(0, static_cast<int>(kBarHeight), width(), std::max(0, height() - int(kBarHeight)));
}

void Scaffold::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto& s = scheme();
    p.fillRect(rect(), s.surface.toQColor());
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::pageTitle, this, true);
    p.setFont(style.toFont());
    p.setPen(s.onSurface.toQColor());
    const double gap = edgeGap();
    const double reserved = m_actionButtons.empty() ? 0 : m_actionButtons.size() * 52.0;
    const QRectF titleBox(gap, 0, width() - 2 * gap - reserved, kBarHeight);
    // Titles may come from outside (profile names): plain text, elided, never markup.
    const QString elided = p.fontMetrics().elidedText(m_title, Qt::ElideRight, static_cast<int>(titleBox.width()));
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

namespace {

class EmptyPageIllustration final : public vantor_ui::Illustration {
public:
    explicit EmptyPageIllustration(const vantor_ui::Glyph& glyph) : m_glyph(glyph) {}
    [[nodiscard]] const vantor_ui::Glyph& glyph() const override { return m_glyph; }

private:
    const vantor_ui::Glyph& m_glyph;
};

// Illustrations are referenced by the empty state for its life: one per glyph, kept.
const vantor_ui::Illustration& emptyPageIllustration(const vantor_ui::Glyph& glyph)
{
    static std::map<const vantor_ui::Glyph*, std::unique_ptr<EmptyPageIllustration>> illustrations;
    auto& entry = illustrations[&glyph];
    if (!entry)
        entry = std::make_unique<EmptyPageIllustration>(glyph);
    return *entry;
}

} // namespace

EmptyPageFrame::EmptyPageFrame(QString title, const vantor_ui::Glyph& glyph, QWidget* parent)
    : Scaffold(std::move(title), new vantor_ui::NullStatus(emptyPageIllustration(glyph)), {}, parent)
{
}

} // namespace kolven::ui
