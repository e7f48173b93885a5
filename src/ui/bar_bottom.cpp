#include "ui/bar_bottom.h"

#include "ui/scaffold.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QEvent>
#include <QPointer>

#include <cmath>

namespace kolven::ui {
namespace {

// Re-reads the bar's bottom edge for a page body: on show (it may have been built before it stood
// in a frame), on a new parent and on the frame's scope changing.
class BarBottomFollower final : public QObject {
public:
    BarBottomFollower(QWidget* inside, std::function<void(int)> apply)
        : QObject(inside), m_inside(inside), m_apply(std::move(apply))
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
        const int bottom = int(std::ceil(barBottom(m_inside)));
        if (bottom == m_last)
            return;
        m_last = bottom;
        m_apply(bottom);
    }

    QWidget* m_inside;
    std::function<void(int)> m_apply;
    int m_last = -1;
};

} // namespace

double barBottom(QWidget* context)
{
    return vantor_ui::FloatingBarScope::of(context, Scaffold::kBarHeight);
}

void followBarBottom(QWidget* inside, std::function<void(int)> apply)
{
    new BarBottomFollower(inside, std::move(apply));
}

void padBelowBar(QWidget* inside, QLayout* layout, int gap)
{
    followBarBottom(inside, [layout = QPointer<QLayout>(layout), gap](int bottom) {
        if (!layout)
            return;
        QMargins m = layout->contentsMargins();
        m.setTop(bottom + gap);
        layout->setContentsMargins(m);
    });
}

} // namespace kolven::ui
