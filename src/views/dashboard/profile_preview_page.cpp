#include "views/dashboard/profile_preview_page.h"

#include "platform/runtime/object_scope.h"
#include "providers/setup_action.h"
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "ui/text_style_ext.h"
#include "views/dashboard/dashboard_chrome.h"
#include "views/proxies/proxy_selection.h"
#include "views/records/record_detail.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/base_navigator.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kolven::views {

ProfilePreviewPage::ProfilePreviewPage(const models::Profile& profile, QWidget* parent)
    : QWidget(parent), m_controller(new vantor_ui::TextEditingController(QString(), this))
{
    m_field = new vantor_ui::TextField(ui::codeFieldOptions(m_controller, true));
    m_field->setFont(ui::monoFontOf(this));
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (auto* edit = m_field->plainTextEdit()) {
        // Configuration lines read as written: unwrapped, under the thin pill bars.
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        styleDashboardScrollBars(edit);
    }

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    ui::padBelowBar(body, column, 4);
    column->addWidget(m_field);
    auto* scaffold = new ui::Scaffold(profile.realLabel(), body, {});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
}

void ProfilePreviewPage::setText(const QString& text)
{
    m_controller->setText(text);
    m_loaded = true;
}

QString ProfilePreviewPage::text() const
{
    return m_controller->text();
}

bool ProfilePreviewPage::isReadOnly() const
{
    return m_field->plainTextEdit() && m_field->plainTextEdit()->isReadOnly();
}

ProfilePreviewPage* ProfilePreviewPage::open(QWidget* context, reactive::ProviderContainer& container,
                                             const models::Profile& profile)
{
    auto* page = new ProfilePreviewPage(profile);
    vantor_ui::BaseNavigator::pushPage(context, page);
    // The build reports its own failure in a banner and answers an empty text.
    proxies::runProxiesTask([](ProfilePreviewPage* page, runtime::ScopeRef scope, reactive::ProviderContainer* c,
                               qint64 id) -> QCoro::Task<void> {
        const QString text = co_await scope.guard(c->read(providers::setupActionProvider.notifier())->getProfileWithId(id));
        page->setText(text);
    }(page, runtime::objectScope(page), &container, profile.id), QStringLiteral("previewProfile"));
    return page;
}

} // namespace kolven::views
