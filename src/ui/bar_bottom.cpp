#include "ui/bar_bottom.h"

#include "ui/scaffold.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kolven::ui {
namespace {

// Re-reads where the bar ends for a page body: on show (it may have been built before it stood
// in a frame), on a new parent and on the frame's scope changing.
class BarBottomFollower final : public QObject {
public:
    BarBottomFollower(QWidget* inside, std::function<double(QWidget*)> measure, std::function<void(int)> apply)
        : QObject(inside), m_inside(inside), m_measure(std::move(measure)), m_apply(std::move(apply))
    {
        inside->installEventFilter(this);
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto t = event->type();
        if (watched == m_inside
            && (t == QEvent::Show || t == QEvent::ParentChange || t == vantor_ui::ScopeChangedEvent::eventType()))
            refresh();
        return false;
    }

private:
    void refresh()
    {
        const int bottom = int(std::ceil(m_measure(m_inside)));
        if (bottom == m_last)
            return;
        m_last = bottom;
        m_apply(bottom);
    }

    QWidget* m_inside;
    std::function<double(QWidget*)> m_measure;
    std::function<void(int)> m_apply;
    int m_last = -1;
};

} // namespace

double barBottom(QWidget* context)
{
    return vantor_ui::FloatingBarScope::of(context, Scaffold::kBarHeight);
}

double contentTopBelowBar(QWidget* context, int gap)
{
    const double bottom = barBottom(context);
    // Content that began at the bar's edge stood half faded under the scrim at rest.
    const bool fades = bottom > 0 && !vantor_ui::ScaffoldSurface::of(context).inSheet;
    return bottom + std::max<double>(gap, fades ? vantor_ui::BarMetrics::kScrimOverhang : 0.0);
}

void followContentTop(QWidget* inside, int gap, std::function<void(int)> apply)
{
    new BarBottomFollower(inside, [gap](QWidget* w) { return contentTopBelowBar(w, gap); }, std::move(apply));
}

namespace {
void padTop(QWidget* inside, std::function<double(QWidget*)> measure, QLayout* layout)
{
    new BarBottomFollower(inside, std::move(measure), [layout = QPointer<QLayout>(layout)](int top) {
        if (!layout)
            return;
        QMargins m = layout->contentsMargins();
        m.setTop(top);
        layout->setContentsMargins(m);
    });
}
} // namespace

void padBelowBar(QWidget* inside, QLayout* layout, int gap)
{
    padTop(inside, [gap](QWidget* w) { return contentTopBelowBar(w, gap); }, layout);
}

void padToBarEdge(QWidget* inside, QLayout* layout)
{
    padTop(inside, &barBottom, layout);
}

} // namespace kolven::ui
