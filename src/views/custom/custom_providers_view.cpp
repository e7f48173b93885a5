#include "views/custom/custom_providers_view.h"

#include "l10n/app_localizations.h"
#include "providers/custom_profile_data.h"
#include "providers/stored_lists.h"
#include "ui/display_pieces.h"
#include "ui/forms/form_row.h"
#include "ui/forms/info_message_button.h"
#include "ui/scaffold.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/null_status.h"
#include "views/custom/custom_pages.h"

#include <QHash>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

CustomProvidersView::CustomProvidersView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profileId(profileId)
{
    setObjectName(QStringLiteral("custom-providers-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = pageBody(m_column);
    layout->addWidget(new ui::Scaffold(l10n::currentAppLocalizations().providers(), scroll, {}, this));
    auto refreshOn = [soon = refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::customReferencedProvidersProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileDataProvider(profileId), refreshOn);
    container.listen(this, providers::profilesProvider, refreshOn);
    refresh();
}

void CustomProvidersView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto referenced = m_container.read(providers::customReferencedProvidersProvider(m_profileId));
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    if (referenced.proxy.isEmpty() && referenced.rule.isEmpty()) {
        replaceRows(m_column, m_rows, new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.nullTip(l10n.providers())));
        return;
    }
    // Profiles by the name they serve under; a later one wins a shared name.
    QHash<QString, models::Profile> byName;
    for (const models::Profile& p : m_container.read(providers::profilesProvider))
        if (p.type != models::ProfileType::custom)
            byName.insert(p.realLabel(), p);
    const auto row = [](const QString& name, bool invalid, const QString& message, QWidget* trailing) {
        auto* r = new ui::FormRow({.title = name, .trailing = invalid ? new ui::InfoMessageButton(message) : trailing,
                                   .invalid = invalid});
        r->setAccessibleName(name);
        return r;
    };
    std::vector<QWidget*> proxyRows;
    for (const QString& name : referenced.proxy) {
        // While the data loads nothing is marked.
        const bool invalid = data && !data->proxyProviders.contains(name);
        QWidget* updated = nullptr;
        if (const auto it = byName.constFind(name); !invalid && it != byName.constEnd() && it->lastUpdateDate)
            updated = new ui::LastUpdateTimeText(it->lastUpdateDate, true);
        proxyRows.push_back(row(name, invalid, l10n.invalidProxyProvider(name), updated));
    }
    std::vector<QWidget*> ruleRows;
    for (const QString& name : referenced.rule) {
        const bool invalid = data && !data->ruleProviders.contains(name);
        ruleRows.push_back(row(name, invalid, l10n.invalidRuleSet(name), nullptr));
    }
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!proxyRows.empty())
        column->addWidget(vantor_ui::generateSection(proxyRows, l10n.proxies()));
    if (!ruleRows.empty())
        column->addWidget(vantor_ui::generateSection(ruleRows, l10n.rules()));
    replaceRows(m_column, m_rows, box);
}

} // namespace kolven::views::custom
