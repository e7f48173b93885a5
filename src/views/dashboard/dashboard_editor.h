#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/dashboard/dashboard_widget.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QVBoxLayout;

namespace kolven::views::dashboard {

// The edit mode of a dashboard: the cards in a column that can be dragged into a new order,
// removed from their corner (all but the status card) and added back from "Available to add".
// Every change is saved at once; the kinds this platform or the configuration cannot show keep
// their places in the stored list.
class DashboardEditor final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        SupportPlatform platform = runningPlatform();
        DashboardWidgets widgets;
        std::function<void()> onDone;
        // The stored list saving merges into; none reads the dashboard setting.
        std::optional<DashboardWidgets> savedWidgets;
        DashboardWidgets availableWidgets = allDashboardWidgets();
        std::function<QWidget*(DashboardWidget)> cardBuilder;
        std::function<std::optional<QString>(DashboardWidget)> labelBuilder;
        // Receives the list to store; none stores it in the dashboard setting.
        std::function<void(const DashboardWidgets&)> onSave;
        double spacing = 12;
    };

    DashboardEditor(reactive::ProviderContainer& container, Args args, QWidget* parent = nullptr);

    // The shown list: the working list without the cards that are fading out.
    [[nodiscard]] DashboardWidgets cards() const;
    // The working list, cards still fading out included.
    [[nodiscard]] const DashboardWidgets& workingCards() const { return m_cards; }
    [[nodiscard]] bool isLeaving(DashboardWidget kind) const { return m_leaving.contains(kind); }
    [[nodiscard]] bool isArriving(DashboardWidget kind) const { return m_arriving.contains(kind); }
    [[nodiscard]] DashboardWidgets addable() const;
    [[nodiscard]] QWidget* cardWidget(DashboardWidget kind) const;
    [[nodiscard]] bool canRemove(DashboardWidget kind) const { return kind != DashboardWidget::currentOutbound; }

    void add(DashboardWidget kind);
    void remove(DashboardWidget kind);
    // Moves the card at from to the final place to.
    void reorder(int from, int to);
    // A caller passes a new list (not the echo of a save).
    void setWidgets(const DashboardWidgets& widgets);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scopeChanged(const QByteArray& key) override;
    bool event(QEvent* e) override;

private:
    class EditableCard;
    class AddRow;
    // An entry or exit animation of kind has ended.
    void settle(DashboardWidget kind);
    void startSway();
    void save();
    void rebuild();
    void recolour();
    [[nodiscard]] QString labelOf(DashboardWidget kind) const;
    [[nodiscard]] int dropIndexFor(double centreY) const;

    reactive::ProviderContainer& m_container;
    Args m_args;
    DashboardWidgets m_cards;
    std::set<DashboardWidget> m_leaving;
    std::set<DashboardWidget> m_arriving;
    vantor_ui::SimpleAnimation m_sway;
    double m_swayValue = 0;
    QVBoxLayout* m_cardColumn;
    QVBoxLayout* m_addColumn;
    QWidget* m_addSection;
    std::vector<EditableCard*> m_editables;
    QPointer<EditableCard> m_dragged;
    double m_dragGrab = 0;
    QPointF m_pressAt;
    bool m_dragging = false;
};

// A card's entry (0 absent, 1 present) split in two: its slot opens over the first 13/23 of the
// run, then it fades in; leaving runs the other way.
inline constexpr double kEditorRoomShare = 13.0 / 23.0;
[[nodiscard]] double editorRoomValue(double presence, bool forward);
[[nodiscard]] double editorAppearValue(double presence);
// The wiggle of the card of kind at the repeating value v (0..1): pixels down and radians.
struct EditorSway {
    double dy = 0;
    double rotation = 0;
};
[[nodiscard]] EditorSway editorSwayOf(DashboardWidget kind, double v);

// Moves the item at from to the final place to.
template<typename T>
[[nodiscard]] std::vector<T> copyAndReorder(const std::vector<T>& list, int from, int to)
{
    std::vector<T> out = list;
    if (from < 0 || from >= int(out.size()))
        return out;
    T item = out[std::size_t(from)];
    out.erase(out.begin() + from);
    to = std::clamp(to, 0, int(out.size()));
    out.insert(out.begin() + to, item);
    return out;
}

} // namespace kolven::views::dashboard
