#include "views/custom/custom_groups_section.h"

#include "l10n/app_localizations.h"
#include "providers/stored_lists.h"
#include "providers/custom_issues_state.h"
#include "providers/custom_profile_data.h"
#include "ui/forms/nested_form_sheet.h"
#include "ui/list_item.h"
#include "ui/shell_glyphs.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/custom/custom_glyphs.h"
#include "views/custom/custom_pages.h"
#include "views/custom/edit_proxy_group_view.h"

#include <QVBoxLayout>

namespace kolven::views::custom {

QCoro::Task<void> showProxyGroupEditor(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                       std::optional<models::ProxyGroup> group)
{
    const models::ProxyGroup start = group ? *group : providers::newEditedProxyGroup();
    co_await ui::showNestedFormSheet<models::ProxyGroup>(
        context, container,
        [](reactive::ProviderContainer& c) { return c.read(providers::proxyGroupProvider); },
        [profileId](QWidget* context) -> QWidget* {
            return new EditProxyGroupView(*ui::NestedFormSheet::containerOf(context), profileId);
        },
        {providers::proxyGroupProvider.overrideWithValue(start)}, profileId);
}

CustomProxyGroupsSection::CustomProxyGroupsSection(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profileId(profileId), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("custom-groups-section"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const auto l10n = l10n::currentAppLocalizations();
    m_header = new vantor_ui::ListHeader(l10n.proxyGroup(), this);
    auto* add = new vantor_ui::IconButton({.glyph = &ui::addCircleGlyph(),
                                           .onPressed = [this] { (void)addOrUpdate(); },
                                           .tooltip = l10n.add()});
    add->setAccessibleName(l10n.addProxyGroup());
    add->setObjectName(QStringLiteral("custom-add-group"));
    m_header->setActions({add});
    m_layout->addWidget(m_header);
    auto refreshOn = [soon = refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::proxyGroupsProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileIssuesProvider(profileId), refreshOn);
    refresh();
}

QCoro::Task<void> CustomProxyGroupsSection::addOrUpdate(std::optional<models::ProxyGroup> group)
{
    co_await m_scope.guard(showProxyGroupEditor(this, m_container, m_profileId, std::move(group)));
}

void CustomProxyGroupsSection::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto value = m_container.read(providers::proxyGroupsProvider(m_profileId));
    const auto& issues = m_container.read(providers::customProfileIssuesProvider(m_profileId));
    QWidget* rows = nullptr;
    if (const auto* groups = value.valueOrNull()) {
        if (groups->empty()) {
            auto* empty = new vantor_ui::TextLabel(l10n.proxyGroupEmpty());
            empty->setObjectName(QStringLiteral("custom-groups-empty"));
            empty->setAlignment(Qt::AlignHCenter);
            empty->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
            empty->setContentsMargins(0, 24, 0, 24);
            rows = empty;
        } else {
            std::vector<QWidget*> items;
            items.reserve(groups->size());
            for (const models::ProxyGroup& g : *groups) {
                const auto it = issues.proxyGroups.find(g.id);
                QWidget* mark = it == issues.proxyGroups.end() ? nullptr : issueMark(it->second);
                QWidget* row = ui::ListItem::plain({.leading = new vantor_ui::GlyphIcon(groupGlyph()),
                                                    .title = g.name,
                                                    .subtitle = models::groupTypeName(g.type),
                                                    .trailing = mark,
                                                    .onTap = [this, g] { (void)addOrUpdate(g); },
                                                    .grouped = true});
                row->setAccessibleName(g.name);
                row->setProperty("hasIssues", mark != nullptr);
                items.push_back(row);
            }
            rows = vantor_ui::generateGroup(items);
        }
    }
    if (m_rows) {
        m_layout->removeWidget(m_rows);
        m_rows->deleteLater();
    }
    m_rows = rows;
    if (rows)
        m_layout->addWidget(rows);
}

} // namespace kolven::views::custom
