#pragma once

#include "models/custom_profile_data.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "ui/forms/custom_issues_banner.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kolven::ui {
class FormPage;
} // namespace kolven::ui

namespace kolven::views::settings {

// Where an override page reads and writes its section: the application-wide overrides of the
// core settings, or one profile's.
struct OverrideScope {
    std::optional<qint64> profileId;

    [[nodiscard]] static OverrideScope appWide() { return {}; }
    [[nodiscard]] static OverrideScope profile(qint64 id) { return {id}; }
};

// One section bound to its scope, as the page sees it: keys by their enumeration's position.
class OverrideSection {
public:
    virtual ~OverrideSection() = default;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QString pageDescription() const = 0;
    [[nodiscard]] virtual QString label(int key) const = 0;
    [[nodiscard]] virtual std::optional<QString> description(int key) const = 0;
    // The overridden keys the page shows, and the offered ones not yet overridden.
    [[nodiscard]] virtual std::vector<int> shownKeys() const = 0;
    [[nodiscard]] virtual std::vector<int> addableKeys() const = 0;
    [[nodiscard]] virtual std::vector<std::pair<QString, std::vector<int>>> sectionsOf(const std::vector<int>& keys) const = 0;
    [[nodiscard]] virtual std::optional<QString> footerOf(const std::vector<int>& keys) const = 0;
    // The row of one key, with the remove button at its start (owned by the row).
    [[nodiscard]] virtual QWidget* buildRow(int key, QWidget* removeButton) = 0;
    virtual void add(int key) = 0;
    virtual void remove(int key) = 0;
    [[nodiscard]] virtual bool hasQuickEdit() const = 0;
    [[nodiscard]] virtual QString schema() const = 0;
    // The overridden keys' YAML, and folding an edited text back (throws what it cannot read).
    [[nodiscard]] virtual QString quickEditText() const = 0;
    virtual void applyQuickEdit(const QString& opening, const QString& edited) = 0;
    // Calls back whenever the shown key set changes.
    [[nodiscard]] virtual reactive::Subscription listenKeys(std::function<void()> onChange) = 0;
    // The profile's problems with this section; none when the section has no such source.
    [[nodiscard]] virtual std::optional<models::IssueList> issues() const = 0;
    [[nodiscard]] virtual reactive::Subscription listenIssues(std::function<void(const models::IssueList&)> onChange) = 0;
};

[[nodiscard]] std::unique_ptr<OverrideSection> dnsOverrideSection(reactive::ProviderContainer& c, OverrideScope scope);
[[nodiscard]] std::unique_ptr<OverrideSection> tunOverrideSection(reactive::ProviderContainer& c, OverrideScope scope);
// NTP and the sniffer are overridden per profile only.
[[nodiscard]] std::unique_ptr<OverrideSection> ntpOverrideSection(reactive::ProviderContainer& c, qint64 profileId);
[[nodiscard]] std::unique_ptr<OverrideSection> snifferOverrideSection(reactive::ProviderContainer& c, qint64 profileId);

// The page of one overridable section: the overridden entries in their sections, each with its
// remove button, an add sheet of the others and, where the section has one, the YAML quick edit
// (offered while an editor page exists). Empty: the "No settings yet" state with its add button.
// Every change is written at once. UI thread only.
class OverrideView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit OverrideView(std::unique_ptr<OverrideSection> section, QWidget* parent = nullptr);
    ~OverrideView() override;

    [[nodiscard]] OverrideSection& section() const { return *m_section; }
    [[nodiscard]] ui::FormPage* page() const { return m_page; }
    [[nodiscard]] QWidget* emptyState() const { return m_empty; }
    // Above the entries, where the section has an issues source.
    [[nodiscard]] ui::CustomIssuesBanner* issuesBanner() const { return m_banner; }

    QCoro::Task<void> openAddSheet();
    QCoro::Task<void> quickEdit();

private:
    void rebuild();

    std::unique_ptr<OverrideSection> m_section;
    ui::FormPage* m_page = nullptr;
    QWidget* m_empty = nullptr;
    QPointer<ui::CustomIssuesBanner> m_banner;
    reactive::Subscription m_keys;
    reactive::Subscription m_issues;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// The four pages beside context: a side sheet on the desktop, a page on a narrow window.
void openDnsOverrides(QWidget* context, reactive::ProviderContainer& c, OverrideScope scope);
void openTunOverrides(QWidget* context, reactive::ProviderContainer& c, OverrideScope scope);
void openNtpOverrides(QWidget* context, reactive::ProviderContainer& c, qint64 profileId);
void openSnifferOverrides(QWidget* context, reactive::ProviderContainer& c, qint64 profileId);

} // namespace kolven::views::settings
