#include "views/proxies/provider_text_page.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/error.h"
#include "providers/core_reads.h"
#include "providers/global_state.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "ui/text_style_ext.h"
#include "util/message_exception.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/list_scrollbar.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/measure.h"
#include "views/proxies/provider_yaml_highlighter.h"
#include "views/proxies/proxy_selection.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::proxies {

namespace {

// The kit's thin pill in place of the platform's stock bar: no arrows, a transparent track, a
// neutral grey thumb that reads on light and dark pages and thickens under the pointer.
void useThinProviderScrollBar(QPlainTextEdit* edit)
{
    if (!edit)
        return;
    using namespace vantor_ui::ScrollbarMetrics;
    const int rest = int(kRestThickness);
    const int wide = int(kEmphasisedThickness);
    const int margin = int(kCrossMargin);
    const int pad = wide - rest;
    edit->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 0 %2px 0 0; }"
                       "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: %3px;"
                       " min-height: %4px; margin: 0 0 0 %5px; }"
                       "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed {"
                       " background: rgba(128, 128, 128, 170); border-radius: %6px; margin: 0; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(wide)
            .arg(margin)
            .arg(rest / 2)
            .arg(int(kMinThumb))
            .arg(pad)
            .arg(wide / 2));
}

} // namespace

QCoro::Task<QString> loadProviderText(reactive::ProviderContainer& container, QString path, ProviderFile kind)
{
    if (kind == ProviderFile::ruleSet) {
        co_return co_await providers::dumpRuleSet(container, path);
    }
    QFile file(path);
    if (!file.exists())
        co_return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw util::MessageException(l10n::AppLocalizations().nonTextProviderFile());
    co_return decodeProviderFile(file.readAll());
}

ProviderTextPage::ProviderTextPage(reactive::ProviderContainer& container, models::ExternalProvider provider, Mode mode,
                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_provider(std::move(provider)), m_mode(mode),
      m_controller(new vantor_ui::TextEditingController(QString(), this))
{
    vantor_ui::TextField::Options o = ui::codeFieldOptions(m_controller, mode == Mode::preview);
    vantor_ui::InputDecoration decoration;
    decoration.hintText = mode == Mode::preview ? QString() : QStringLiteral("proxies:");
    o.decoration = decoration;
    m_field = new vantor_ui::TextField(o);
    m_field->setFont(ui::monoFontOf(this));
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    useThinProviderScrollBar(m_field->plainTextEdit());
    m_highlighter =
        new ProviderYamlHighlighter(m_field->plainTextEdit() ? m_field->plainTextEdit()->document() : nullptr, this);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, 16);
    ui::padBelowBar(body, column, 4);
    column->addWidget(m_field);

    std::vector<ui::IconButtonData> actions;
    if (mode == Mode::edit) {
        ui::IconButtonData save;
        save.glyph = &vantor_ui::Glyphs::check();
        save.tooltip = l10n::AppLocalizations().save();
        save.onPressed = [this] { runProxiesTask(saveInScope(), QStringLiteral("saveProvider")); };
        actions.push_back(save);
    }
    auto* scaffold = new ui::Scaffold(m_provider.name, body, std::move(actions));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (mode == Mode::edit) {
        QPointer<ProviderTextPage> self(this);
        layout->addWidget(new vantor_ui::PopGuard(scaffold, [self](QWidget*) -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            // A page gone while it asked does not hold the pop.
            co_return co_await runtime::valueOr(self->mayLeave(), false);
        }));
    } else {
        layout->addWidget(scaffold);
    }
}

ProviderTextPage::~ProviderTextPage() = default;

void ProviderTextPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The page learns its theme once it stands in the app.
    m_highlighter->setScheme(vantor_ui::BuildContextExtension::colorScheme(this));
}

void ProviderTextPage::setText(const QString& text)
{
    m_loaded = text;
    m_controller->setText(text);
}

void ProviderTextPage::showFailure(const QString& message)
{
    m_loaded.clear();
    m_controller->setText(message);
    m_field->setReadOnly(true);
    m_mode = Mode::preview;
}

QString ProviderTextPage::text() const
{
    return m_controller->text();
}

bool ProviderTextPage::isChanged() const
{
    return m_controller->text() != m_loaded;
}

QCoro::Task<bool> ProviderTextPage::save()
{
    if (m_mode != Mode::edit)
        co_return false;
    providers::SafeRunOptions alert;
    alert.silence = false;
    auto* container = &m_container;
    const models::ExternalProvider provider = m_provider;
    const QByteArray bytes = text().toUtf8();
    const auto saved = co_await m_scope.guard(providers::globalState().safeRun(
        [container, provider, bytes]() { return sideLoadProvider(*container, provider, bytes); }, alert));
    if (!saved)
        co_return false;
    m_loaded = QString::fromUtf8(bytes);
    container->read(providers::proxiesActionProvider.notifier())->updateGroupsDebounce();
    if (auto* navigator = vantor_ui::Navigator::of(this))
        if (isVisible())
            navigator->maybePop();
    co_return true;
}

QCoro::Task<bool> ProviderTextPage::mayLeave()
{
    if (m_mode != Mode::edit || !isChanged())
        co_return true;
    const QString title = m_provider.name;
    const std::optional<bool> answer = m_saveQuestion ? co_await m_scope.guard(m_saveQuestion(title))
                                                      : co_await m_scope.guard(ui::Dialogs::instance().showSaveChanges(title));
    if (!answer)
        co_return false;
    if (!*answer)
        co_return true;
    // Not awaited: the save closes the page itself once the core took the text, and leaves it
    // open with the edits when it did not.
    runProxiesTask(saveInScope(), QStringLiteral("saveProvider"));
    co_return false;
}

QCoro::Task<void> ProviderTextPage::saveInScope()
{
    (void)co_await m_scope.guard(save());
}

void ProviderTextPage::open(QWidget* context, reactive::ProviderContainer& container,
                            const models::ExternalProvider& provider, Mode mode)
{
    if (!provider.path || provider.path->isEmpty())
        return;
    auto* page = new ProviderTextPage(container, provider, mode);
    vantor_ui::BaseNavigator::pushPage(context, page);
    runProxiesTask([](ProviderTextPage* page, runtime::ScopeRef scope, reactive::ProviderContainer* c, QString path,
                      ProviderFile kind) -> QCoro::Task<void> {
        std::optional<QString> failure;
        QString text;
        try {
            text = co_await scope.guard(loadProviderText(*c, path, kind));
        } catch (const std::exception& e) {
            failure = runtime::errorText(e);
        }
        if (failure)
            page->showFailure(*failure);
        else
            page->setText(text);
    }(page, page->m_scope.ref(), &container, *provider.path, probeProviderFile(provider.path)),
                   QStringLiteral("loadProvider"));
}

} // namespace kolven::views::proxies
