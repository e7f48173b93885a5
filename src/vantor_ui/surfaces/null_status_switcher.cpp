/*
 * Picks the view that fills a list area and hands it to an animated switcher. The constructor,
 * setState and the blank-period timer all end in rebuild, which derives a slot from the latched
 * loaded flag and the current state, and builds a view only when that slot differs from the last
 * one. showEvent creates the arrival hold and rebuild releases it once loaded. The caller's
 * content is one widget used again and again, while the other views are made anew on each entry.
 */
#include "vantor_ui/surfaces/null_status_switcher.h"

#include "vantor_ui/surfaces/arrival.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/runtime/enum_name.h"
#include "vantor_ui/runtime/assign.h"

namespace vantor_ui {

using namespace std::chrono_literals;

QString nullStatusSlotName(NullStatusSlot slot)
{
    static const char* const names[] = {"loading", "empty", "noResults", "content"};
    return enumName(slot, names, QLatin1String("_NullStatusSlot."));
}

// The slot switcher; it keeps the caller's content widget when that slot leaves.
class NullStatusSwitcher::Switcher final : public AnimatedSwitcher {
public:
    // The second value runs from 0.92 at a = 0 to 1.0 at a = 1, so a = 0.5 gives 0.96. Only the
    // first is clamped to 0 to 1.
    Switcher(NullStatusSwitcher* owner)
        : AnimatedSwitcher({motionDuration(300ms), motionDuration(150ms), Curves::emphasizedDecelerate(), Curves::easeIn(),
                            [](double a) { return SwitchVisual{std::clamp(a, 0.0, 1.0), 0.92 + 0.08 * a}; }, true},
                           owner),
          m_owner(owner)
    {
        setStretch(true);
    }

protected:
    bool keepsChild(QWidget* child) const override { return child == m_owner->m_content; }

private:
    NullStatusSwitcher* m_owner;
};

NullStatusSwitcher::NullStatusSwitcher(State state, Factory loadingStatus, Factory emptyStatus, QWidget* content,
                                       bool holdArrival, QWidget* parent)
    : KitWidget(parent), m_state(state), m_loadingStatus(std::move(loadingStatus)), m_emptyStatus(std::move(emptyStatus)),
      m_content(content), m_holdArrival(holdArrival), m_loaded(!state.loading), m_showsLoadingStatus(!holdArrival)
{
    if (m_content) {
        m_content->setParent(this);
        // Hidden explicitly, or showing this widget would bring the content up before its slot is
        // chosen.
        m_content->hide();
    }
    // Without a loading factory no timer runs, and the area stays blank until loaded.
    if (!m_loaded && !m_showsLoadingStatus && m_loadingStatus) {
        m_timer.start(kolven::runtime::Millis(400), [this] {
            m_showsLoadingStatus = true;
            rebuild();
        });
    }
    rebuild();
}

// Defined here because the header only declares ArrivalHold, and unique_ptr needs the full type to
// delete it.
NullStatusSwitcher::~NullStatusSwitcher() = default;

bool NullStatusSwitcher::holdingArrival() const
{
    return m_hold && m_hold->holding();
}

void NullStatusSwitcher::setState(State state)
{
    m_state = state;
    // A latch: loading going true, false, true gives loaded false, true, true, so a refetch never
    // brings the loading view back.
    m_loaded = m_loaded || !state.loading;
    if (m_loaded)
        m_timer.cancel();
    rebuild();
}

void NullStatusSwitcher::showEvent(QShowEvent*)
{
    // The routes carrying the switcher are known once it is placed.
    if (m_holdArrival && !m_hold)
        m_hold = std::make_unique<ArrivalHold>(this, m_loaded);
}

void NullStatusSwitcher::rebuild()
{
    if (m_hold && m_loaded)
        m_hold->release();
    if (!m_loaded && !m_showsLoadingStatus) {
        // Blank, without any switching machinery.
        m_slot.reset();
        return;
    }
    NullStatusSlot next;
    if (!m_loaded)
        next = NullStatusSlot::loading;
    else if (m_state.isEmpty)
        next = m_state.isFiltered ? NullStatusSlot::noResults : NullStatusSlot::empty;
    else
        next = NullStatusSlot::content;
    // Created on leaving the blank period. Resizes before that had no switcher to reach, so it
    // takes the current rect here.
    if (!m_switcher) {
        m_switcher = new Switcher(this);
        m_switcher->setGeometry(rect());
        m_switcher->show();
    }
    // The same slot again ends here, so a new state that maps to it neither calls a factory nor
    // restarts the fade.
    if (!assignIfChanged(m_slot, next))
        return;
    QWidget* view = nullptr;
    switch (next) {
    case NullStatusSlot::loading:
        view = m_loadingStatus ? m_loadingStatus() : new QWidget();
        break;
    case NullStatusSlot::empty:
        view = m_emptyStatus ? m_emptyStatus() : new QWidget();
        break;
    case NullStatusSlot::noResults:
        view = new NullStatus(searchIllustration(), UiLocalizations::of(this)->noSearchResults());
        break;
    case NullStatusSlot::content:
        view = m_content;
        break;
    }
    m_switcher->setChild(view, int(next));
}

void NullStatusSwitcher::resizeEvent(QResizeEvent*)
{
    if (m_switcher)
        m_switcher->setGeometry(rect());
}

} // namespace vantor_ui
