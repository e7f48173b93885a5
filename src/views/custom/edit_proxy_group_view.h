#pragma once

#include "models/custom_issue.h"
#include "models/custom_profile_data.h"
#include "models/proxy_group.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "util/latest_compute.h"
#include "views/custom/group_options.h"
#include "views/custom/members_list.h"
#include "vantor_ui/theme/kit_widget.h"

#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class TextEditingController;
} // namespace vantor_ui

namespace kolven::ui {
class CustomIssuesBanner;
class FormPage;
class FormRow;
} // namespace kolven::ui

namespace kolven::views::custom {

// The issues that stop a group from being saved: names, sources, loops and the empty fallback.
[[nodiscard]] bool blocksSave(const models::CustomIssue& issue);
// The filter issues of the core's answer: "Filter" for index 0, "Exclude filter" for 1.
[[nodiscard]] models::IssueList filterIssuesOf(const std::map<int, QString>& errors);
// The issues shown: a new group hides its empty name and missing source until the first save.
[[nodiscard]] models::IssueList visibleGroupIssues(const models::IssueList& issues, bool isNew, bool saveAttempted);

// The live check of the edited group: at once below the work limit, else on a worker for the
// newest group only. UI thread only.
class ProxyGroupIssueCheck final {
public:
    explicit ProxyGroupIssueCheck(std::function<void(models::IssueList)> onIssues);
    void run(const models::ProxyGroup& group, const models::CustomProfileData& data);
    void cancel();
    // One check, for the save; never dropped.
    [[nodiscard]] static QCoro::Task<models::IssueList> once(models::ProxyGroup group, models::CustomProfileData data);

private:
    using Input = std::pair<models::CustomProfileData, models::ProxyGroup>;
    std::function<void(models::IssueList)> m_onIssues;
    util::LatestCompute<Input, models::IssueList> m_check;
};

// The form of one proxy group of a custom profile, in a nested form sheet over the edited group
// (proxyGroupProvider): its name, type, members and the options it has, each added and removed
// on its own; nothing is stored before Save. UI thread only.
class EditProxyGroupView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    EditProxyGroupView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);
    ~EditProxyGroupView() override;

    [[nodiscard]] ui::FormPage* page() const { return m_page; }
    [[nodiscard]] ui::CustomIssuesBanner* banner() const { return m_banner; }
    [[nodiscard]] vantor_ui::TextEditingController* nameController() const { return m_name; }
    [[nodiscard]] const models::IssueList& issues() const { return m_issues; }
    // What the core said of the filters at its last answer, by index (0 filter, 1 exclude filter).
    [[nodiscard]] const std::map<int, QString>& filterErrors() const { return m_filterErrors; }
    [[nodiscard]] models::ProxyGroup group() const;

    // Stores the group when nothing blocks it; true when stored (the sheet then closes).
    QCoro::Task<bool> save();
    QCoro::Task<void> remove();
    // Opens the member picker inside the sheet.
    void openMemberPicker();
    [[nodiscard]] MembersList* members() const { return m_members; }
    // What a member's row shows: its title, its chip and, when it names nothing, why.
    [[nodiscard]] MemberLook memberLook(const Member& member) const;
    // The member picker's page: what can still be added, by kind; each pick adds at once.
    [[nodiscard]] QWidget* makeMemberPicker();
    void openTypePicker();
    // The icon picker inside the sheet, for the group's icon and name.
    void openIconPicker();
    void update(const std::function<void(models::ProxyGroup&)>& change);
    // The group as YAML in the editor page; a changed text replaces the group.
    QCoro::Task<void> quickEdit();

    // The options section: those listed now, adding one at its starting value, removing one.
    [[nodiscard]] const std::vector<GroupOption>& shownOptions() const { return m_shown; }
    void addOption(GroupOption option);
    void removeOption(GroupOption option);
    void openAddOptions(std::vector<GroupOption> addable);
    void openOptionPicker(GroupOption option);

private:
    void rebuildOptions();
    [[nodiscard]] QString optionsKey() const;
    [[nodiscard]] QWidget* optionRow(GroupOption option, const models::ProxyGroup& group);
    void checkGroup();
    // The core judges the filters 400 ms after they last changed; older answers are dropped.
    void scheduleFilterCheck();
    QCoro::Task<void> runFilterCheck(QStringList filters, int generation);
    void showIssues();
    [[nodiscard]] models::IssueList allIssues() const;
    void showIssues(models::IssueList issues);
    void rebuildMembers();
    void refreshRows();
    void refreshIcon();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    bool m_isNew;
    bool m_saveAttempted = false;
    models::IssueList m_issues;
    std::map<int, QString> m_filterErrors;
    runtime::Timer m_filterTimer;
    int m_filterGeneration = 0;
    std::pair<std::optional<QString>, std::optional<QString>> m_checkedFilters;
    ProxyGroupIssueCheck m_check;
    vantor_ui::TextEditingController* m_name;
    ui::FormPage* m_page = nullptr;
    ui::CustomIssuesBanner* m_banner = nullptr;
    ui::FormRow* m_nameRow = nullptr;
    ui::FormRow* m_typeRow = nullptr;
    ui::FormRow* m_iconRow = nullptr;
    QWidget* m_iconValue = nullptr;
    std::optional<QString> m_shownIcon;
    QWidget* m_membersHolder = nullptr;
    QVBoxLayout* m_membersLayout = nullptr;
    MembersList* m_members = nullptr;
    QWidget* m_optionsHolder = nullptr;
    std::vector<GroupOption> m_shown;
    QString m_optionsKey;
    bool m_badFallback = false;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::custom
