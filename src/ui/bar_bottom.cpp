#include "ui/bar_bottom.h"

#include "ui/scaffold.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QEvent>
#include <QPointer>

#include <cmath>

namespace kolven::ui {
namespace {

// Re-reads where the bar ends for a page body: on show (it may have been built before it stood
// in a frame), on a new parent and on the frame's scope changing.
class BarBottomFollower final : public QObject {
public:
    BarBottomFollower(QWidget* inside, double (*measure)(QWidget*), std::function<void(int)> apply)
        : QObject(inside), m_inside(inside), m_measure(measure), m_apply(std::move(apply))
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
    double (*m_measure)(QWidget*);
    std::function<void(int)> m_apply;
    int m_last = -1;
};

} // namespace

double barBottom(QWidget* context)
{
    return vantor_ui::FloatingBarScope::of(context, Scaffold::kBarHeight);
}

double contentTopBelowBar(QWidget* context)
{
    const double bottom = barBottom(context);
    // Content that began at the bar's edge stood half faded under the scrim at rest.
    const bool fades = bottom > 0 && !vantor_ui::ScaffoldSurface::of(context).inSheet;
    return bottom + (fades ? vantor_ui::BarMetrics::kScrimOverhang : 0.0);
}

void followContentTop(QWidget* inside, std::function<void(int)> apply)
{
    new BarBottomFollower(inside, &contentTopBelowBar, std::move(apply));
}

namespace {
void padTop(QWidget* inside, double (*measure)(QWidget*), QLayout* layout, int gap)
{
    new BarBottomFollower(inside, measure, [layout = QPointer<QLayout>(layout), gap](int top) {
        if (!layout)
            return;
        QMargins m = layout->contentsMargins();
        m.setTop(top + gap);
        layout->setContentsMargins(m);
    });
}
} // namespace

void padBelowBar(QWidget* inside, QLayout* layout, int gap)
{
    padTop(inside, &contentTopBelowBar, layout, gap);
}

void padToBarEdge(QWidget* inside, QLayout* layout)
{
    padTop(inside, &barBottom, layout, 0);
}

} // namespace kolven::ui
