#pragma once

#include "models/clash_config.h"
#include "models/profile.h"
#include "models/rule.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "util/search_query.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QSet>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vantor_ui {
class ListHeader;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::profiles {

// What the extension screen compares with what it saw last: the profile's mode, script and match
// target, its own added rules and the global rules it switches off. The global rules themselves
// re-apply on their own.
struct ExtendInputs {
    std::optional<models::ExtendType> extendType;
    std::optional<qint64> scriptId;
    std::optional<QString> matchTarget;
    std::vector<models::Rule> rules;
    std::vector<qint64> disabledIds;
    friend bool operator==(const ExtendInputs&, const ExtendInputs&) = default;
};

// "Apply now" is offered only for the current profile, once the inputs loaded, when the last
// apply was stale at opening or the inputs moved away from the baseline.
[[nodiscard]] bool extendIsDirty(bool isCurrent, const std::optional<ExtendInputs>& inputs,
                                 const std::optional<ExtendInputs>& baseline, bool pendingOnOpen);

// A stored match target that names nothing the profile or the core knows; never while the
// outbounds are still loading or when none is set.
[[nodiscard]] bool matchTargetMissing(const std::optional<QString>& target, const models::ClashConfig* outbounds);

// The match target sheet's sections: "Follow profile" (the empty text), the built-in targets but
// those a group shadows, the groups with their type, the proxies with theirs.
struct MatchTargetSection {
    std::optional<QString> title;
    std::vector<QString> items;
    std::vector<QString> subtitles; // one per item, empty for none
};
[[nodiscard]] std::vector<MatchTargetSection> matchTargetSections(const models::ClashConfig* outbounds);

// How a file or url profile is extended: standard (its added rules, the global ones it keeps on,
// its match target) or script (a user script rewrites it). Every change is stored at once; while
// the profile is current and something changed since the last apply, "Apply now" applies it, and
// leaving applies what is left. UI thread only.
class ExtendView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ExtendView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);
    ~ExtendView() override;

    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] std::optional<ExtendInputs> inputs() const;
    [[nodiscard]] bool dirty() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QSet<qint64>& selection() const { return m_selection; }
    [[nodiscard]] QWidget* rulesList() const { return m_list; }

    void changeType(models::ExtendType type);
    void changeScript(qint64 scriptId);
    QCoro::Task<void> applyNow();
    QCoro::Task<void> addOrUpdate(std::optional<models::Rule> rule);
    QCoro::Task<void> quickActions();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> selectMatchTarget();
    void toggleSelected(qint64 id);
    void selectAll();
    // Moves one added rule (the notifier gives it a key between its new neighbours).
    void reorder(int from, int to);
    void openGlobalRules();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void rebuildBar();
    void rebuildBody();
    [[nodiscard]] std::optional<models::Profile> profile() const;
    [[nodiscard]] std::vector<models::Rule> rules() const;
    [[nodiscard]] bool shown() const;
    QCoro::Task<void> checkUnappliedOnOpen();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    std::optional<ExtendInputs> m_baseline;
    bool m_pendingOnOpen = false;
    bool m_busy = false;
    QSet<qint64> m_selection;
    std::vector<models::Rule> m_rules;
    std::optional<models::ExtendType> m_shownType;
    ui::Scaffold* m_scaffold = nullptr;
    QWidget* m_guard = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_mode = nullptr;
    QWidget* m_content = nullptr;
    vantor_ui::ListHeader* m_header = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_matchRow = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    runtime::LifetimeScope m_scope; // last: it goes first

public:
    static void open(QWidget* context, reactive::ProviderContainer& container, qint64 profileId);
};

// The global added rules, each switched on or off for one profile; searched by type and line.
// A flip is stored at once. UI thread only.
class EditGlobalAddedRulesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    EditGlobalAddedRulesView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);
    ~EditGlobalAddedRulesView() override;

    [[nodiscard]] const std::vector<models::Rule>& visible() const { return m_visible; }
    [[nodiscard]] bool isEnabled(qint64 ruleId) const;
    void search(const QString& text);
    void change(bool disable, qint64 ruleId);

private:
    void refresh();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    util::SearchQuery m_query;
    std::vector<models::Rule> m_visible;
    ui::Scaffold* m_scaffold = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace kolven::views::profiles
