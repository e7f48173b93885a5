#include "vantor_ui/controls/navigation_bar.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"

#include <QPainter>

#include <algorithm>

namespace vantor_ui {

namespace {
constexpr auto kIndicatorDuration = std::chrono::milliseconds(500);

// The bar's level: block on dark schemes, card on light ones; the pill one level above.
SurfaceLevel navigationBarLevel(const ColorScheme& s)
{
    return s.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
}

// Icon box with the indicator pill behind it, caption below.
class NavigationColumnContent final : public KitWidget {
public:
    NavigationColumnContent(QWidget* icon, const QString& label, QWidget* parent)
        : KitWidget(parent), m_icon(icon), m_label(new TextLabel(label, TextStyle{}, this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_icon)
            m_icon->setParent(this);
        m_label->setAlignment(Qt::AlignCenter);
    }
    void setSelected(bool selected, bool animate)
    {
        m_selected = selected;
        if (animate)
            m_anim.change(selected ? 1.0 : 0.0, BuildContextExtension::motionDuration(this, Duration(kIndicatorDuration)),
                          Curves::easeInOutCubic());
        else
            m_anim.start([this] { update(); }, selected ? 1.0 : 0.0, selected ? 1.0 : 0.0, Duration(0));
        if (auto* g = qobject_cast<AnimatedGlyph*>(m_icon))
            g->setSelected(selected);
        restyle();
    }
    [[nodiscard]] double indicator() const { return m_anim.value(); }
    void restyle()
    {
        const ColorScheme s = scheme();
        IconThemeData icons;
        icons.size = 24;
        icons.color = m_selected ? s.primary : s.onSurfaceVariant;
        if (m_icon)
            IconTheme::install(m_icon, icons);
        m_labelStyle = textStyleOf(AppTextStyle::caption1, this, true).withColor(m_selected ? s.onSurface : s.onSurfaceVariant);
        fitLabel();
        update();
    }
    // A caption too long for its column ("General settings" in four columns at 420) first has
    // its tracking tightened, then is drawn up to 22 % smaller; only past that is it elided.
    void fitLabel()
    {
        TextStyle style = m_labelStyle;
        m_label->setStyle(style);
        const double room = std::max(0, width() - 4);
        const double natural = m_label->sizeHint().width();
        m_labelHeight = m_label->sizeHint().height();
        if (room <= 0 || natural <= room || !style.fontSize)
            return;
        const double size = *style.fontSize;
        const double gaps = std::max<qsizetype>(1, m_label->text().size());
        const double spacing = std::max(-0.06 * size, -(natural - room) / gaps);
        style.letterSpacing = style.letterSpacing.value_or(0.0) + spacing;
        m_label->setStyle(style);
        const double tight = m_label->sizeHint().width();
        if (tight > room) {
            const double k = std::max(0.78, room / tight);
            style.fontSize = size * k;
            style.letterSpacing = *style.letterSpacing * k;
            m_label->setStyle(style);
        }
    }
    QSize sizeHint() const override
    {
        return QSize(64, 32 + 4 + std::max(m_labelHeight, m_label->sizeHint().height()));
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        fitLabel();
        const double h = 32 + 4 + m_labelHeight;
        const double top = (height() - h) / 2.0;
        m_box = QRectF((width() - 64) / 2.0, top, 64, 32);
        if (m_icon) {
            const QSize hint = m_icon->sizeHint();
            m_icon->setGeometry(QRectF(m_box.center().x() - hint.width() / 2.0, m_box.center().y() - hint.height() / 2.0,
                                       hint.width(), hint.height()).toRect());
        }
        // A shrunk caption keeps the line box of the others, so the captions stay in line.
        m_label->setGeometry(QRectF(2, m_box.bottom() + 4, std::max(0, width() - 4), m_labelHeight).toRect());
    }
    void paintEvent(QPaintEvent*) override
    {
        const double v = std::clamp(m_anim.value(), 0.0, 1.0);
        if (v <= 0.0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(v);
        const ColorScheme s = scheme();
        const QRectF pill(m_box.center().x() - m_box.width() * v / 2.0, m_box.top(), m_box.width() * v, m_box.height());
        AppShape::all(1000).fill(p, pill, colorOf(raised(navigationBarLevel(s)), s).toQColor());
    }
    void scopeChanged(const QByteArray& key) override
    {
        restyle();
        KitWidget::scopeChanged(key);
    }

private:
    QWidget* m_icon;
    TextLabel* m_label;
    TextStyle m_labelStyle;
    int m_labelHeight = 0;
    SimpleAnimation m_anim;
    QRectF m_box;
    bool m_selected = false;
};
} // namespace

class NavigationBar::Column final : public QWidget {
public:
    Column(QWidget* icon, const QString& label, std::function<void()> onTap, QWidget* parent) : QWidget(parent)
    {
        m_content = new NavigationColumnContent(icon, label, nullptr);
        PressRegion::Args a;
        a.onPressed = std::move(onTap);
        a.focusable = true;
        m_region = new PressRegion(std::move(a), m_content, this);
        m_region->setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }
    NavigationColumnContent* content() const { return m_content; }
    PressRegion* region() const { return m_region; }

protected:
    void resizeEvent(QResizeEvent*) override { m_region->setGeometry(rect()); }

private:
    NavigationColumnContent* m_content;
    PressRegion* m_region;
};

NavigationBar::NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex,
                             std::function<void(int)> onDestinationSelected, QWidget* parent)
    : KitWidget(parent), m_selected(selectedIndex), m_onSelected(std::move(onDestinationSelected))
{
    for (int i = 0; i < int(destinations.size()); ++i) {
        QWidget* icon = destinations[i].icon ? destinations[i].icon() : nullptr;
        auto* c = new Column(icon, destinations[i].label,
                             [this, i] {
                                 if (m_onSelected)
                                     m_onSelected(i);
                             },
                             this);
        c->content()->setSelected(i == m_selected, false);
        m_columns.push_back(c);
    }
}

NavigationBar::~NavigationBar() = default;

void NavigationBar::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    for (int i = 0; i < count(); ++i)
        m_columns[i]->content()->setSelected(i == index, true);
}

QWidget* NavigationBar::column(int i) const
{
    return i >= 0 && i < count() ? m_columns[i]->region() : nullptr;
}

double NavigationBar::indicatorValue(int i) const
{
    return i >= 0 && i < count() ? m_columns[i]->content()->indicator() : 0.0;
}

void NavigationBar::setBottomInset(double inset)
{
    m_bottomInset = inset;
    updateGeometry();
    resizeEvent(nullptr);
}

QSize NavigationBar::sizeHint() const
{
    return QSize(360, int(kHeight + m_bottomInset));
}

void NavigationBar::resizeEvent(QResizeEvent*)
{
    const int n = count();
    if (n == 0)
        return;
    const double w = double(width()) / n;
    for (int i = 0; i < n; ++i) {
        const int x = layoutDirection() == Qt::RightToLeft ? n - 1 - i : i;
        m_columns[i]->setGeometry(QRectF(x * w, 0, w, kHeight).toRect());
    }
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme s = scheme();
    p.fillRect(rect(), colorOf(navigationBarLevel(s), s).toQColor());
}

} // namespace vantor_ui
