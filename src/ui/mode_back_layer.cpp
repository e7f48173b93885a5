#include "ui/mode_back_layer.h"

#include "vantor_ui/routes/pop_scope.h"

namespace kolven::ui {

void syncModeBackLayer(QWidget* owner, QPointer<QWidget>& layer, bool active, std::function<void()> leave)
{
    if (active && !layer) {
        QPointer<QWidget> guardedOwner(owner);
        auto* scope = new vantor_ui::BackLayerScope([guardedOwner, &layer, leave = std::move(leave)] {
            if (!guardedOwner)
                return;
            if (layer)
                layer->deleteLater();
            layer = nullptr;
            leave();
        });
        scope->hide();
        // Put in place after it is made, so it finds the page's route.
        scope->setParent(owner);
        layer = scope;
    } else if (!active && layer) {
        layer->deleteLater();
        layer = nullptr;
    }
}

} // namespace kolven::ui
