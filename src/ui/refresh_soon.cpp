#include "ui/refresh_soon.h"

#include "platform/runtime/scheduler.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kolven::ui {

std::function<void()> refreshSoon(QWidget* owner, std::function<void()> refresh)
{
    auto pending = std::make_shared<bool>(false);
    QPointer<QWidget> guard(owner);
    return [guard, pending, refresh = std::move(refresh)] {
        if (*pending)
            return;
        *pending = true;
        runtime::Scheduler::instance().microtask([guard, pending, refresh] {
            *pending = false;
            if (guard)
                refresh();
        });
    };
}

} // namespace kolven::ui
