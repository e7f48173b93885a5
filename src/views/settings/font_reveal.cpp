/*
 * Swaps waiting labels to their own font family, one family per frame. A new object queues itself
 * in a process-wide state unless its family is already shown. A post-frame callback walks the
 * queue to the first visible label and reveals its family once the label stands where it stood on
 * the previous pass. Labels not yet visible stay queued, and their Show event starts the walk
 * again.
 */
#include "views/settings/font_reveal.h"

#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QEvent>
#include <QSet>

#include <algorithm>
#include <deque>
#include <vector>

namespace kolven::views::settings {

namespace {

struct RevealState {
    QSet<QString> shown;
    std::deque<QPointer<FontReveal>> waiting;
    // Raw pointers to the live objects, queued or not. The constructor adds and the destructor
    // removes, so frame() can walk this list without meeting a dead one.
    std::vector<FontReveal*> all;
    bool scheduled = false;
};

RevealState& state()
{
    static RevealState s;
    return s;
}

} // namespace

FontReveal* FontReveal::attach(vantor_ui::TextLabel* label, const QString& family, vantor_ui::TextStyle style)
{
    return new FontReveal(label, family, std::move(style));
}

FontReveal::FontReveal(vantor_ui::TextLabel* label, QString family, vantor_ui::TextStyle style)
    : QObject(label), m_label(label), m_family(std::move(family)), m_style(std::move(style))
{
    RevealState& s = state();
    s.all.push_back(this);
    // Set before the check below, because reveal() applies m_style as it stands, at once or many
    // frames later.
    m_style.fontFamily = m_family;
    if (s.shown.contains(m_family)) {
        reveal();
        return;
    }
    label->installEventFilter(this);
    s.waiting.emplace_back(this);
    scheduleFrame();
}

FontReveal::~FontReveal()
{
    auto& all = state().all;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool FontReveal::isShown(const QString& family)
{
    return state().shown.contains(family);
}

void FontReveal::resetForTesting()
{
    RevealState& s = state();
    s.shown.clear();
    s.waiting.clear();
}

bool FontReveal::eventFilter(QObject* watched, QEvent* event)
{
    // A label made before it is placed waits for its first showing.
    if (event->type() == QEvent::Show && !m_revealed)
        scheduleFrame();
    return QObject::eventFilter(watched, event);
}

void FontReveal::reveal()
{
    if (m_revealed || !m_label)
        return;
    m_revealed = true;
    m_label->removeEventFilter(this);
    m_label->setStyle(m_style);
}

void FontReveal::scheduleFrame()
{
    RevealState& s = state();
    if (s.scheduled)
        return;
    s.scheduled = true;
    vantor_ui::FrameClock::instance().addPostFrameCallback([] {
        // Cleared before frame() runs: frame() may ask for the next pass, and scheduleFrame()
        // returns early while the flag is set.
        state().scheduled = false;
        frame();
    });
}

void FontReveal::frame()
{
    RevealState& s = state();
    bool retry = false;
    for (auto it = s.waiting.begin(); it != s.waiting.end();) {
        FontReveal* r = it->data();
        // Gone, revealed meanwhile, or no longer shown: out of the queue, nothing drawn.
        if (!r || !r->m_label || r->m_revealed || s.shown.contains(r->m_family) ||
            (r->m_seen && !r->m_label->isVisible())) {
            if (r && !r->m_revealed && s.shown.contains(r->m_family))
                r->reveal();
            it = s.waiting.erase(it);
            continue;
        }
        if (!r->m_label->isVisible()) {
            // Not placed yet: its showing asks for the frame that takes it.
            ++it;
            continue;
        }
        r->m_seen = true;
        // Where it stands in its window now: while that changes, its page or list is moving.
        const QPoint at = r->m_label->mapTo(r->m_label->window(), QPoint());
        // m_lastAt is empty at first, so a label needs two passes at least. One found at y 40, 25
        // and 25 is revealed on the third.
        if (r->m_lastAt != at) {
            r->m_lastAt = at;
            retry = true;
            break;
        }
        s.shown.insert(r->m_family);
        // The family is loaded now, so its other labels change too; their queue entries are
        // dropped by a later walk.
        for (FontReveal* other : s.all)
            if (other->m_family == r->m_family)
                other->reveal();
        s.waiting.erase(it);
        retry = true;
        break;
    }
    if (retry && !s.waiting.empty())
        scheduleFrame();
}

} // namespace kolven::views::settings
