/*
 * Shows text and children with tooltips that exist only when needed. In the first widget each
 * resize lays out the label, compares the lines it can show with the full text, and reports the
 * result; one callback after the frame then makes or deletes the tooltip. The second widget builds
 * its tooltip at the first pointer entry and hands its own geometry and size hints through to the
 * child it wraps.
 */
#include "vantor_ui/controls/tooltip_text.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QEnterEvent>

namespace vantor_ui {

TooltipText::TooltipText(const QString& text, TextStyle style, int maxLines, QWidget* parent)
    : KitWidget(parent), m_label(new TextLabel(text, std::move(style), this))
{
    m_label->setMaxLines(maxLines);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

TooltipText::~TooltipText() = default;

void TooltipText::resizeEvent(QResizeEvent*)
{
    m_label->setGeometry(rect());
    measure();
}

// Spaces and newlines are dropped from both sides before comparing, so a text that merely wraps
// onto several lines does not count as cut; only a difference in the other characters does.
void TooltipText::measure()
{
    const QStringList lines = m_label->linesAt(width());
    QString shown = lines.join(QString());
    QString full = m_label->text();
    full.remove(QLatin1Char('\n'));
    handleCut(shown.remove(QLatin1Char(' ')) != full.remove(QLatin1Char(' ')));
}

void TooltipText::handleCut(bool cut)
{
    // A value already waiting means the callback is queued, and it reads m_pendingCut when it
    // runs. Reports of true then false in one frame therefore end as false, and with m_cut already
    // false the tooltip is left alone.
    const bool pending = m_pendingCut.has_value();
    m_pendingCut = cut;
    if (pending)
        return;
    kolven::runtime::Scheduler::instance().afterFrame(m_scope.bind([this] {
        const bool value = m_pendingCut.value_or(m_cut);
        m_pendingCut.reset();
        if (value == m_cut)
            return;
        m_cut = value;
        delete m_tooltip;
        // Above the text, so the bubble does not cover the rows below it.
        m_tooltip = m_cut ? Tooltip::attach(this, m_label->text(), false) : nullptr;
        if (!m_cut)
            setAccessibleDescription(QString());
    }));
}

QSize TooltipText::sizeHint() const
{
    return m_label->sizeHint();
}

bool TooltipText::hasHeightForWidth() const { return m_label->hasHeightForWidth(); }

int TooltipText::heightForWidth(int width) const { return m_label->heightForWidth(width); }

QSize TooltipText::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text, which is what makes a cut
    // possible at all.
    return QSize(0, m_label->minimumSizeHint().height());
}

HoverTooltip::HoverTooltip(const QString& message, QWidget* child, QWidget* parent)
    : QWidget(parent), m_message(message), m_child(child)
{
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(m_message);
    if (m_child) {
        m_child->setParent(this);
        m_child->setAccessibleDescription(m_message);
    }
    setSizePolicy(m_child ? m_child->sizePolicy() : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

bool HoverTooltip::event(QEvent* e)
{
    // m_hovered is never reset, so later entries skip this block and attach no second tooltip.
    if (e->type() == QEvent::Enter && !m_hovered) {
        m_hovered = true;
        m_tooltip = Tooltip::attach(this, m_message, true);
        // The tooltip's own filter missed this first entry.
        if (m_tooltip)
            m_tooltip->showNow();
    }
    return QWidget::event(e);
}

void HoverTooltip::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

QSize HoverTooltip::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize HoverTooltip::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

} // namespace vantor_ui
