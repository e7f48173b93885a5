#pragma once

#include "models/rule.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "util/search_query.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
class Illustration;
class NullStatus;
class PopGuard;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::settings {

// The illustration of an empty rules list.
[[nodiscard]] const vantor_ui::Illustration& rulesIllustration();

// The rules a search shows: every term in the rule's type name or its rule line.
[[nodiscard]] std::vector<models::Rule> visibleAddedRules(const std::vector<models::Rule>& rules,
                                                          const util::SearchQuery& query);
// Select all over what is shown: all of it, or nothing when all of it was selected already.
[[nodiscard]] QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const std::vector<models::Rule>& visible);
// Asks before the selected rules go; true once the user confirmed.
[[nodiscard]] QCoro::Task<std::optional<bool>> askDeleteSelectedRules();
// Takes the selected rules a search shows out of the selection, in list order; those it hides
// stay selected.
[[nodiscard]] std::vector<qint64> takeSelectedVisible(QSet<qint64>& selection, const std::vector<models::Rule>& visible);
// Puts a rule into the selection, or takes it out when it was in.
void toggleRuleSelected(QSet<qint64>& selection, qint64 id);
// The back gesture of a page that selects rules: with a selection it only clears it and calls
// refresh. The guard is a child of owner, which keeps selection.
[[nodiscard]] vantor_ui::PopGuard* clearSelectionOnBack(QWidget* owner, QWidget* page, QSet<qint64>& selection,
                                                        std::function<void()> refresh);

// The application's own rules, laid in front of every standard profile's rules: searched,
// added and edited in the rule form, added from presets, reordered by dragging while no search
// is on, selected and deleted. Each change is stored at once and the current profile is applied
// again by the core manager. UI thread only.
class AddedRulesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit AddedRulesView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~AddedRulesView() override;

    [[nodiscard]] std::vector<models::Rule> rules() const;
    [[nodiscard]] const std::vector<models::Rule>& visible() const { return m_visible; }
    [[nodiscard]] const QSet<qint64>& selection() const { return m_selection; }
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }

    void search(const QString& text);
    void toggleSelected(qint64 id);
    void selectAll();
    void reorder(int from, int to);
    QCoro::Task<void> addOrUpdate(std::optional<models::Rule> rule);
    QCoro::Task<void> quickActions();
    QCoro::Task<void> deleteSelected();
    void showHelp();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Rows;
    void refresh();
    void updateActions();
    [[nodiscard]] bool shown() const;

    reactive::ProviderContainer& m_container;
    util::SearchQuery m_query;
    QSet<qint64> m_selection;
    std::vector<models::Rule> m_visible;
    bool m_loading = true;
    ui::Scaffold* m_scaffold = nullptr;
    QWidget* m_guard = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    vantor_ui::NullStatus* m_empty = nullptr;
    vantor_ui::NullStatus* m_noResults = nullptr;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope; // last: it goes first
};

void openAddedRules(QWidget* context, reactive::ProviderContainer& container);

} // namespace kolven::views::settings
