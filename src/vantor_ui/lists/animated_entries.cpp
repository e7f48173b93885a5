/*
 * Lays out a column of keyed widgets while some of them grow in and others shrink out. setChildren
 * keeps the wanted list in m_children and the shown one, leavers included, in m_entries, and wraps
 * each shown widget in a host. The EntryTransitions object then drives the rest through two
 * callbacks: one runs relayout, the other tells handleLeft that a key is gone. relayout turns the
 * progress of each key into a height share and an opacity and applies both to its host.
 */
#include "vantor_ui/lists/animated_entries.h"

#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/runtime/curves.h"


#include <cmath>

namespace vantor_ui {

namespace {

// Clips its entry to the share of its height that shows and fades it.
class EntryHost final : public QWidget {
public:
    // Reparenting hands the content to the host, so deleting a host deletes its content too.
    EntryHost(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
    {
        content->setParent(this);
        content->show();
    }
    [[nodiscard]] QWidget* content() const { return m_content; }
    void setOpacity(double opacity) { setOpacityEffect(this, opacity); }

private:
    QWidget* m_content;
};

int entryNaturalHeight(QWidget* w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

AnimatedEntries::AnimatedEntries(bool grouped, QWidget* parent)
    : KitWidget(parent), m_grouped(grouped),
      m_transitions(std::make_unique<EntryTransitions>([this](const RowKey& key) { handleLeft(key); },
                                                       [this] { relayout(); }))
{
}

// m_entries and m_hosts are declared after m_transitions and would be destroyed before it, so it
// goes first, while what its callbacks reach still exists.
AnimatedEntries::~AnimatedEntries() { m_transitions.reset(); }

void AnimatedEntries::setChildren(std::vector<Entry> children)
{
    // Widgets given again under a key already shown replace the old ones.
    for (const Entry& e : children) {
        if (auto it = m_hosts.find(e.key); it != m_hosts.end()) {
            auto* host = static_cast<EntryHost*>(it.value());
            if (host->content() != e.widget) {
                host->deleteLater();
                // With the key gone from m_hosts, the loop further down builds a new host around
                // the new widget.
                m_hosts.erase(it);
            }
        }
    }
    if (!m_started) {
        m_started = true;
        m_entries = children;
    } else {
        m_entries = m_transitions->sync(m_entries, children, [](const Entry& e) { return e.key; },
                                        motionDuration(kDuration));
    }
    m_children = std::move(children);
    for (const Entry& e : m_entries) {
        if (!m_hosts.contains(e.key)) {
            auto* host = new EntryHost(e.widget, this);
            host->show();
            m_hosts.insert(e.key, host);
        }
    }
    relayout();
}

std::vector<RowKey> AnimatedEntries::shownKeys() const
{
    std::vector<RowKey> out;
    for (const Entry& e : m_entries)
        out.push_back(e.key);
    return out;
}

double AnimatedEntries::sizeFactorOf(const RowKey& key) const
{
    const auto v = m_transitions->valueOf(key);
    return v ? Curves::easeInOutCubic()->transform(std::clamp(*v, 0.0, 1.0)) : 1.0;
}

double AnimatedEntries::opacityOf(const RowKey& key) const
{
    const auto v = m_transitions->valueOf(key);
    // A progress of 0.75 gives (0.75 - 0.5) / 0.5 = 0.5, and up to 0.5 the entry stays invisible.
    // No progress value means fully opaque.
    return v ? std::clamp((*v - 0.5) / 0.5, 0.0, 1.0) : 1.0;
}

void AnimatedEntries::handleLeft(const RowKey& key)
{
    // A key that the latest list asks for stays, even when its departure is reported.
    for (const Entry& e : m_children)
        if (e.key == key)
            return;
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    if (auto it = m_hosts.find(key); it != m_hosts.end()) {
        it.value()->deleteLater();
        m_hosts.erase(it);
    }
    relayout();
}

int AnimatedEntries::heightForWidth(int width) const
{
    double h = 0;
    for (const Entry& e : m_entries)
        h += entryNaturalHeight(e.widget, width) * sizeFactorOf(e.key);
    // The small subtraction keeps rounding noise from adding a pixel: 96.0000001 gives 96, not 97.
    return static_cast<int>(std::ceil(h - 1e-6));
}

QSize AnimatedEntries::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

void AnimatedEntries::resizeEvent(QResizeEvent*) { relayout(); }

void AnimatedEntries::relayout()
{
    if (m_grouped) {
        m_transitions->place(shownKeys());
        for (const Entry& e : m_entries)
            if (auto* item = DecorationListItem::within(e.widget))
                item->setPosition(m_transitions->positionOf(e.key));
    }
    double y = 0;
    for (const Entry& e : m_entries) {
        auto* host = static_cast<EntryHost*>(m_hosts.value(e.key));
        if (!host)
            continue;
        const int natural = entryNaturalHeight(e.widget, width());
        const double shown = natural * sizeFactorOf(e.key);
        // y stays fractional so that rounding does not add up: after two entries showing 20.4
        // each, the third starts at 41, not 40.
        host->setGeometry(0, static_cast<int>(std::lround(y)), width(), static_cast<int>(std::ceil(shown)));
        // The content keeps its full height, so the shorter host cuts it off at the bottom instead
        // of squeezing it.
        e.widget->setGeometry(0, 0, width(), natural);
        host->setOpacity(opacityOf(e.key));
        host->setAttribute(Qt::WA_TransparentForMouseEvents, m_transitions->isLeaving(e.key));
        y += shown;
    }
    updateGeometry();
}

} // namespace vantor_ui
