#include "views/records/mitm_exchange_views.h"

#include "config/mitm_edit.h"
#include "config/mitm_export.h"
#include "l10n/app_localizations.h"
#include "l10n/user_facing_error.h"
#include "platform/runtime/object_scope.h"
#include "platform/runtime/task.h"
#include "providers/global_state.h"
#include "providers/mitm_exchange_providers.h"
#include "providers/runtime_state.h"
#include "providers/stored_lists.h"
#include "ui/text_style_ext.h"
#include "ui/dialogs.h"
#include "ui/picker.h"
#include "ui/scaffold.h"
#include "util/format.h"
#include "views/records/mitm_module_editor.h"
#include "views/records/mitm_texts.h"
#include "views/records/record_glyphs.h"
#include "views/records/tracker_info_columns.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"
#include "vantor_ui/theme/elision.h"

#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::records {

using models::MitmExchange;

std::optional<QImage> decodeMitmImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(kMitmImageMaxBytes / (1024 * 1024)));
    const QSize size = reader.size();
    // A header that claims a huge picture is refused before anything is allocated.
    if (!size.isValid() || size.width() > kMitmImageMaxSide || size.height() > kMitmImageMaxSide
        || qint64(size.width()) * size.height() * 4 > kMitmImageMaxBytes)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

DetailRow mitmExchangeRow(const l10n::AppLocalizations& t, const models::MitmExchangeSummary& s)
{
    DetailRow row;
    row.label = s.method + QLatin1Char(' ') + mitmPathOf(s.url);
    if (!s.error.isEmpty()) {
        row.subtitle = s.error;
        row.subtitleError = true;
    } else if (s.status != 0) {
        row.subtitle = QString::number(s.status);
    }
    row.value = s.pending ? t.inProgress() : mitmMillis(s.duration);
    return row;
}

std::vector<DetailSection> mitmExchangeOverview(const l10n::AppLocalizations& t, const MitmExchange& e)
{
    DetailSection basic{t.basicInfo(), {}, {}};
    addRows(basic.rows, {copyRow(t.url(), e.url), copyRow(t.originalUrl(), e.originalUrl), copyRow(t.method(), e.method),
                         copyRow(t.protocol(), e.proto), copyRow(t.status(), mitmStatusText(t, e.pending, int(e.status))),
                         copyRow(t.error(), e.error), copyRow(t.creationTime(), util::showFull(e.start))});
    if (e.status != 0)
        addRows(basic.rows, {copyRow(t.timeToFirstByte(), mitmMillis(e.ttfb))});
    if (!e.pending)
        addRows(basic.rows, {copyRow(t.duration(), mitmMillis(e.duration))});
    if (e.requestSize > 0)
        addRows(basic.rows, {copyRow(t.requestBody(), util::traffic(double(e.requestSize)).show())});
    addRows(basic.rows, {copyRow(t.responseBody(), util::traffic(double(e.responseSize)).show())});
    DetailSection rules{t.matchedRules(), {}, {}};
    for (const auto& a : e.actions) {
        QStringList parts;
        if (!a.phase.isEmpty())
            parts << (a.phase == u"request" ? t.request() : a.phase == u"response" ? t.response() : a.phase);
        if (!a.detail.isEmpty())
            parts << a.detail;
        rules.rows.push_back({mitmActionLabel(t, a), parts.join(QStringLiteral("  ")), std::nullopt});
    }
    return {basic, rules};
}

DetailSection mitmHeaderSection(const l10n::AppLocalizations& t, const MitmExchange& e, bool response)
{
    DetailSection s{response ? t.responseHeaders() : t.requestHeaders(), {}, {}};
    // A std::map orders the names as text: "Accept" before "accept" before "content-type".
    for (const auto& [name, values] : response ? e.responseHeader : e.requestHeader) {
        for (const auto& v : values)
            s.rows.push_back({name, v, v});
    }
    return s;
}

QString mitmBodyFooter(const l10n::AppLocalizations& t, const config::MitmBodyContent& c)
{
    QStringList lines;
    if (!c.encoding.isEmpty())
        lines << t.httpBodyUndecoded(c.encoding);
    else if (c.truncated)
        lines << t.httpBodyTruncated();
    if (c.format == config::MitmBodyFormat::protobuf)
        lines << t.httpBodyProtobufGuess();
    return lines.join(QLatin1Char('\n'));
}

QString mitmExchangesEmptyText(const l10n::AppLocalizations& t, const std::optional<models::MitmExchangeList>& list,
                               const QDateTime& connectionStart, const std::optional<QString>& error)
{
    if (error)
        return *error;
    const bool missingEarlier = list && list->since && connectionStart < *list->since;
    if (!list || list->capturing)
        return missingEarlier ? t.httpRequestsMissing() : t.noHttpRequestsYet();
    return t.httpCaptureOff();
}

namespace {

QCoro::Task<bool> mitmWarned(reactive::ProviderContainer& container, QString title)
{
    if (container.read(providers::mitmExportWarnedProvider))
        co_return true;
    const auto t = l10n::currentAppLocalizations();
    const auto answer = co_await ui::Dialogs::instance().showMessage(
        t.httpExportPrivate(), {.title = t.httpExportPrivateTitle(), .confirmText = title});
    if (answer && *answer)
        co_return container.read(providers::mitmExportWarnedProvider.notifier())->accept();
    co_return false;
}

QCoro::Task<std::optional<models::MitmBody>> mitmSideBody(reactive::ProviderContainer& container, MitmExchange e,
                                                          bool response)
{
    if ((response ? e.responseSize : e.requestSize) == 0 || e.pending)
        co_return std::nullopt;
    co_return co_await container.read(providers::coreHandlerProvider)->getMitmBody(e.id, response);
}

void mitmCopy(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().copySuccess());
}

// Fetches the exchange in the guarded runner, then runs the action with it.
QCoro::Task<void> withMitmExchange(MitmMenuInput input, std::function<QCoro::Task<void>(MitmExchange)> action)
{
    auto exchange = co_await providers::globalState().safeRun([fetch = input.fetch]() { return fetch(); });
    if (!exchange)
        co_return;
    if (!*exchange) {
        ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().httpRequestCleared());
        co_return;
    }
    co_await action(**exchange);
}

// The line goes into the module's text in the editor, which stores nothing until the user saves.
// A Stash override takes no such line: it is copied for the user to add by hand.
QCoro::Task<void> mitmAddRule(QPointer<QWidget> context, reactive::ProviderContainer& container,
                              std::optional<models::MitmModule> module, QString section, QString line,
                              MitmAttachmentList attachments)
{
    if (!context)
        co_return;
    if (module) {
        const QString path = MitmModuleEditorPage::moduleFilePath(*module);
        // Ends with the context: nothing is copied or opened for a screen that went meanwhile.
        const auto added = co_await runtime::objectScope(context).guard(providers::globalState().safeRun(
            [path, section, line]() -> QCoro::Task<std::optional<QString>> {
                const QString text = co_await runtime::runInWorker([path] { return readMitmModuleText(path); });
                co_return config::mitmAddLine(text, section, line);
            }));
        if (!added)
            co_return;
        if (!*added) {
            QGuiApplication::clipboard()->setText(line);
            ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().mitmRuleCopiedForStash());
            co_return;
        }
    }
    auto edit = [section, line](const QString& text) {
        try {
            return config::mitmAddLine(text, section, line).value_or(text);
        } catch (...) {
            return text; // the user's text as it stands; the editor shows it unchanged
        }
    };
    co_await openMitmModuleEditor(context, container, std::move(module), std::move(edit), std::move(attachments));
}

// A rule that answers the URL with the captured response: its decoded body becomes an
// attachment of the module unless it is cut short or still encoded.
QCoro::Task<void> mitmAddMapLocal(QPointer<QWidget> context, reactive::ProviderContainer& container, MitmExchange e,
                                  std::optional<models::MitmModule> module)
{
    auto* c = &container;
    const auto body = co_await providers::globalState().safeRun([c, e]() { return mitmSideBody(*c, e, true); },
                                                                {.title = l10n::currentAppLocalizations().mitmAddMapLocalRule()});
    if (!body)
        co_return;
    QByteArray bytes;
    if (*body && !(*body)->truncated && (*body)->encoding.isEmpty())
        bytes = QByteArray::fromBase64((*body)->data.toLatin1());
    std::optional<QString> name;
    MitmAttachmentList attachments;
    if (!bytes.isEmpty()) {
        QStringList existing;
        if (module)
            for (const auto& [key, stored] : config::mitmAttachments(*module))
                existing << key;
        name = config::mitmAttachmentName(e.url, existing);
        attachments.emplace_back(*name, bytes);
    }
    if (!context)
        co_return;
    const QString line = config::mitmMapLocalLine(e.url, config::mitmHeaderValue(e.responseHeader, QStringLiteral("Content-Type")),
                                                  name, int(e.status));
    co_await mitmAddRule(context, container, std::move(module), QStringLiteral("Map Local"), line, std::move(attachments));
}

} // namespace

std::vector<models::MitmModule> localMitmModules(reactive::ProviderContainer& container)
{
    std::vector<models::MitmModule> local;
    if (const auto* modules = container.read(providers::mitmModulesProvider.notifier())->valueOrNull())
        for (const models::MitmModule& m : *modules)
            if (!m.url)
                local.push_back(m);
    return local;
}

void watchLocalMitmModules(QObject* owner, reactive::ProviderContainer& container)
{
    container.listen(owner, providers::mitmModulesProvider, [](const reactive::AsyncValue<std::vector<models::MitmModule>>&) { });
}

std::vector<vantor_ui::PopupMenuItemRef> mitmExchangeMenuItems(QWidget* context, reactive::ProviderContainer& container,
                                                               MitmMenuInput input)
{
    using vantor_ui::PopupMenuItem;
    const auto t = l10n::currentAppLocalizations();
    const MitmMenuShape shape = mitmMenuShape(input.pending, input.responseSize, input.status);
    auto* c = &container;
    std::vector<vantor_ui::PopupMenuItemRef> items;
    items.push_back(PopupMenuItem::make(
        {.label = t.copyLink(), .glyph = &vantor_ui::Glyphs::copy(), .onPressed = [url = input.url] { mitmCopy(url); }}));

    // An action on the exchange: asked past the warning first, then run in the guarded runner under
    // its title.
    using ExchangeAction = std::function<QCoro::Task<void>(reactive::ProviderContainer*, MitmExchange)>;
    const auto guarded = [c, input](QString title, ExchangeAction action) {
        return [c, input, title, action] {
            withMitmExchange(input, [c, title, action](MitmExchange e) -> QCoro::Task<void> {
                if (!co_await mitmWarned(*c, title))
                    co_return;
                co_await providers::globalState().safeRun([c, e, action]() { return action(c, e); }, {.title = title});
            });
        };
    };
    // A raw form of one side, built on a worker.
    const auto raw = [guarded](QString title, bool response) {
        return guarded(title, [response](reactive::ProviderContainer* c, MitmExchange e) -> QCoro::Task<void> {
            auto body = co_await mitmSideBody(*c, e, response);
            mitmCopy(co_await runtime::runInWorker([e, body, response] {
                return response ? config::mitmRawResponse(e, body) : config::mitmRawRequest(e, body);
            }));
        });
    };
    items.push_back(PopupMenuItem::make(
        {.label = t.copyAsCurl(), .glyph = &vantor_ui::Glyphs::copy(),
         .onPressed = guarded(t.copyAsCurl(), [](reactive::ProviderContainer* c, MitmExchange e) -> QCoro::Task<void> {
             auto body = co_await mitmSideBody(*c, e, false);
             mitmCopy(co_await runtime::runInWorker([e, body] { return config::mitmCurl(e, body); }));
         })}));
    items.push_back(PopupMenuItem::make({.label = t.copyRequest(), .glyph = &vantor_ui::Glyphs::copy(),
                                         .onPressed = raw(t.copyRequest(), false)}));
    if (shape.copyResponse)
        items.push_back(PopupMenuItem::make({.label = t.copyResponse(), .glyph = &vantor_ui::Glyphs::copy(),
                                             .onPressed = raw(t.copyResponse(), true)}));
    if (shape.copyResponseBody) {
        items.push_back(PopupMenuItem::make(
            {.label = t.copyResponseBody(), .glyph = &vantor_ui::Glyphs::copy(),
             .onPressed = guarded(t.copyResponseBody(), [](reactive::ProviderContainer* c, MitmExchange e) -> QCoro::Task<void> {
                 auto body = co_await mitmSideBody(*c, e, true);
                 if (!body)
                     co_return;
                 mitmCopy(co_await runtime::runInWorker([b = *body] { return config::mitmBodyCopyText(b); }));
             })}));
    }
    items.push_back(PopupMenuItem::make(
        {.label = t.exportHar(), .glyph = &recordExportGlyph(),
         .onPressed = guarded(t.exportHar(), [](reactive::ProviderContainer* c, MitmExchange e) -> QCoro::Task<void> {
             auto request = co_await mitmSideBody(*c, e, false);
             auto response = co_await mitmSideBody(*c, e, true);
             const QString version = providers::globalState().packageInfo.version;
             const QString har = co_await runtime::runInWorker(
                 [e, request, response, version] { return config::mitmHar(e, request, response, version); });
             const auto saved = co_await ui::Picker::instance().saveFile(mitmHarFileName(e.url, e.id), har.toUtf8(),
                                                                          QStringLiteral("application/json"));
             if (saved)
                 ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().exportSuccess(),
                                                    vantor_ui::BannerLevel::success);
         })}));

    // The rule entries: the first item of a submenu starts a new module, the others add to a
    // local module.
    const QPointer<QWidget> owner(context);
    const std::vector<models::MitmModule> modules = localMitmModules(container);
    const auto targets = [&t, &modules](std::function<void(std::optional<models::MitmModule>)> choose) {
        std::vector<vantor_ui::PopupMenuItemRef> entries;
        entries.push_back(PopupMenuItem::make(
            {.label = t.mitmNewModule(), .glyph = &recordPlusGlyph(), .onPressed = [choose] { choose(std::nullopt); }}));
        for (const models::MitmModule& m : modules)
            entries.push_back(PopupMenuItem::make({.label = m.name, .onPressed = [choose, m] { choose(m); }}));
        return entries;
    };
    items.push_back(PopupMenuItem::make(
        {.label = t.mitmAddRejectRule(),
         .section = vantor_ui::PopupMenuSection{},
         .children = targets([c, input, owner](std::optional<models::MitmModule> module) {
             withMitmExchange(input, [c, owner, module](MitmExchange e) -> QCoro::Task<void> {
                 // A rewritten request is rejected at the address it was sent to.
                 const QString url = e.originalUrl.isEmpty() ? e.url : e.originalUrl;
                 co_await mitmAddRule(owner, *c, module, QStringLiteral("URL Rewrite"), config::mitmRejectLine(url), {});
             });
         })}));
    if (shape.addMapLocal)
        items.push_back(PopupMenuItem::make(
            {.label = t.mitmAddMapLocalRule(), .children = targets([c, input, owner](std::optional<models::MitmModule> module) {
                 withMitmExchange(input, [c, owner, module](MitmExchange e) -> QCoro::Task<void> {
                     co_await mitmAddMapLocal(owner, *c, std::move(e), module);
                 });
             })}));
    return items;
}

MitmExchangesView::MitmExchangesView(reactive::ProviderContainer& container, models::TrackerInfo connection, QWidget* parent)
    : KitWidget(parent), m_container(container), m_connection(std::move(connection))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new RecordDetailList({});
    m_list->menuOf = [this](int, int row) -> std::vector<vantor_ui::PopupMenuItemRef> {
        if (!m_value || row >= int(m_value->exchanges.size()))
            return {};
        const auto& s = m_value->exchanges[std::size_t(row)];
        MitmMenuInput input;
        input.fetch = [c = &m_container, id = s.id]() -> QCoro::Task<std::optional<MitmExchange>> {
            co_return co_await c->read(providers::coreHandlerProvider)->getMitmExchange(id);
        };
        input.pending = s.pending;
        input.responseSize = s.responseSize;
        input.status = int(s.status);
        input.url = s.url;
        return mitmExchangeMenuItems(this, m_container, std::move(input));
    };
    m_switcher = new vantor_ui::NullStatusSwitcher(
        {.loading = true}, [] { return new QWidget(); },
        [this]() -> QWidget* {
            const auto t = l10n::currentAppLocalizations();
            return new vantor_ui::NullStatus(requestsIllustration(), mitmExchangesEmptyText(t, m_value, m_connection.start, m_error));
        },
        m_list, false);
    layout->addWidget(m_switcher);
    watchLocalMitmModules(this, m_container);
    m_container.listen(this, providers::mitmExchangesProvider(m_connection.id),
                       [this](const reactive::AsyncValue<models::MitmExchangeList>& v) {
                           std::optional<QString> error;
                           if (v.hasError() && !v.hasValue())
                               error = l10n::userFacingErrorMessage(v.error(), l10n::currentAppLocalizations());
                           show(v.hasValue() ? std::optional(v.requireValue()) : std::nullopt,
                                v.isLoading() && !v.hasValue(), error);
                       },
                       true);
}

void MitmExchangesView::show(const std::optional<models::MitmExchangeList>& list, bool loading, std::optional<QString> error)
{
    m_value = list;
    m_error = std::move(error);
    const auto t = l10n::currentAppLocalizations();
    DetailSection section{t.httpRequests(), {}, {}};
    if (list) {
        for (const auto& s : list->exchanges) {
            DetailRow row = mitmExchangeRow(t, s);
            QPointer<MitmExchangesView> guard(this);
            row.onTap = [guard, id = s.id] {
                if (!guard)
                    return;
                auto* page = new MitmExchangeView(guard->m_container, id);
                pushRecordPage(guard, page);
            };
            section.rows.push_back(std::move(row));
        }
        if (list->since && m_connection.start < *list->since)
            section.footer = t.httpRequestsMissing();
    }
    const bool empty = section.rows.empty();
    m_list->setSections({section});
    m_switcher->setState({.loading = loading, .isEmpty = empty});
}

MitmExchangeView::MitmExchangeView(reactive::ProviderContainer& container, qint64 id, QWidget* parent)
    : KitWidget(parent), m_container(container), m_id(id)
{
    const auto t = l10n::currentAppLocalizations();
    m_tabs = new DetailTabs();
    m_switcher = new vantor_ui::NullStatusSwitcher(
        {.loading = true}, [] { return new QWidget(); },
        [] {
            return new vantor_ui::NullStatus(requestsIllustration(), l10n::currentAppLocalizations().httpRequestCleared());
        },
        m_tabs, false);
    auto* scaffold = recordPage(
        t.requestDetails(), m_switcher,
        {ui::IconButtonData{.glyph = &recordExportGlyph(),
                            .onPressed = [this] {
                                if (!m_exchange)
                                    return;
                                const MitmExchange e = *m_exchange;
                                MitmMenuInput input;
                                input.fetch = [e]() -> QCoro::Task<std::optional<MitmExchange>> { co_return e; };
                                input.pending = e.pending;
                                input.responseSize = e.responseSize;
                                input.status = int(e.status);
                                input.url = e.url;
                                vantor_ui::showPopupMenuAt(this, QPointF(width() - 24, 56),
                                                           mitmExchangeMenuItems(this, m_container, std::move(input)));
                            },
                            .tooltip = t.exportHar()}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    watchLocalMitmModules(this, m_container);
    m_container.listen(this, providers::mitmExchangeProvider(m_id),
                       [this](const reactive::AsyncValue<std::optional<MitmExchange>>& v) {
                           show(v.hasValue() ? v.requireValue() : std::nullopt, v.isLoading() && !v.hasValue());
                       },
                       true);
}

namespace {

// One side of an exchange: its headers, then its body once the exchange is complete.
class MitmSideView final : public vantor_ui::KitWidget {
public:
    MitmSideView(reactive::ProviderContainer& container, MitmExchange exchange, bool response)
        : m_container(container), m_exchange(std::move(exchange)), m_response(response)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new RecordDetailList({});
        const bool pending = m_exchange.pending;
        m_switcher = new vantor_ui::NullStatusSwitcher(
            {}, [] { return new QWidget(); },
            [response, pending] {
                const auto tt = l10n::currentAppLocalizations();
                const QString none = response ? tt.noResponseYet() : tt.noRequestYet();
                return new vantor_ui::NullStatus(requestsIllustration(), pending ? tt.inProgress() : none);
            },
            m_list, false);
        layout->addWidget(m_switcher);
        const qint64 size = response ? m_exchange.responseSize : m_exchange.requestSize;
        if (size > 0 && !m_exchange.pending) {
            const auto& headers = response ? m_exchange.responseHeader : m_exchange.requestHeader;
            const providers::MitmBodyKey key{m_exchange.id, config::mitmHeaderValue(headers, QStringLiteral("Content-Type")),
                                             response};
            m_bodyLoading = true;
            m_container.listen(this, providers::mitmBodyProvider(key),
                               [this](const reactive::AsyncValue<std::optional<config::MitmBodyContent>>& v) { takeBody(v); },
                               true);
        }
        rebuild();
    }

private:
    void takeBody(const reactive::AsyncValue<std::optional<config::MitmBodyContent>>& v)
    {
        m_bodyLoading = v.isLoading() && !v.hasValue();
        m_bodyError.reset();
        if (v.hasError() && !v.hasValue())
            m_bodyError = l10n::userFacingErrorMessage(v.error(), l10n::currentAppLocalizations());
        m_body = v.hasValue() ? v.requireValue() : std::nullopt;
        m_image.reset();
        if (m_body && m_body->kind == config::MitmBodyKind::image) {
            [](MitmSideView* self, kolven::runtime::ScopeRef scope, QByteArray bytes) -> QCoro::Task<void> {
                auto image = co_await scope.guard(runtime::runInWorker([bytes] { return decodeMitmImage(bytes); }));
                self->m_image = std::move(image);
                self->m_imageDone = true;
                self->rebuild();
            }(this, m_scope.ref(), m_body->bytes);
            m_imageDone = false;
        }
        rebuild();
    }

    void rebuild()
    {
        const auto t = l10n::currentAppLocalizations();
        const QString bodyTitle = m_response ? t.responseBody() : t.requestBody();
        const qint64 size = m_response ? m_exchange.responseSize : m_exchange.requestSize;
        std::vector<DetailSection> sections{mitmHeaderSection(t, m_exchange, m_response)};
        const bool inProgress = size > 0 && m_exchange.pending;
        const bool hasBody = m_body && (!m_body->bytes.isEmpty() || m_body->truncated);
        if (inProgress)
            sections.push_back({bodyTitle, {DetailRow{t.inProgress(), {}, std::nullopt}}, {}});
        if (hasBody && (m_body->kind != config::MitmBodyKind::image || m_imageDone))
            sections.push_back(mitmBodySection(this, bodyTitle, *m_body, m_image));
        if (m_bodyError)
            sections.push_back({bodyTitle, {DetailRow{*m_bodyError, {}, std::nullopt, true}}, {}});
        const bool empty = sections.front().rows.empty() && !inProgress && !hasBody && !m_bodyError;
        m_list->setSections(std::move(sections));
        m_switcher->setState({.loading = m_bodyLoading, .isEmpty = empty});
    }

    reactive::ProviderContainer& m_container;
    MitmExchange m_exchange;
    bool m_response;
    RecordDetailList* m_list = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
    std::optional<config::MitmBodyContent> m_body;
    std::optional<QImage> m_image;
    bool m_imageDone = true;
    bool m_bodyLoading = false;
    std::optional<QString> m_bodyError;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace

void MitmExchangeView::show(const std::optional<MitmExchange>& exchange, bool loading)
{
    const bool same = exchange && m_exchange && *exchange == *m_exchange;
    m_exchange = exchange;
    if (exchange && !same) {
        const auto t = l10n::currentAppLocalizations();
        auto* c = &m_container;
        const MitmExchange e = *exchange;
        m_tabs->setTabs({{t.overview(), [e] { return new RecordDetailList(mitmExchangeOverview(l10n::currentAppLocalizations(), e)); }},
                         {t.request(), [c, e] { return new MitmSideView(*c, e, false); }},
                         {t.response(), [c, e] { return new MitmSideView(*c, e, true); }}});
    }
    m_switcher->setState({.loading = loading, .isEmpty = !exchange && !loading});
}

DetailSection mitmBodySection(QWidget* context, const QString& title, const config::MitmBodyContent& content,
                              const std::optional<QImage>& image)
{
    const auto t = l10n::currentAppLocalizations();
    DetailSection section{title, {}, mitmBodyFooter(t, content)};
    if (content.bytes.isEmpty()) {
        section.rows.push_back({t.httpBodyNotKept(), {}, std::nullopt});
        return section;
    }
    QPointer<QWidget> guard(context);
    const QString size = util::traffic(double(content.bytes.size())).show();
    const auto openHex = [guard, title, content] {
        if (guard)
            pushRecordPage(guard, recordPage(title, new MitmHexView(content)));
    };
    const auto openText = [guard, title, text = content.text] {
        if (guard)
            pushRecordPage(guard, recordPage(title, new MitmTextView(text)));
    };
    switch (content.kind) {
    case config::MitmBodyKind::binary: {
        DetailRow row{t.binaryData(), size, std::nullopt};
        row.onTap = openHex;
        section.rows.push_back(row);
        return section;
    }
    case config::MitmBodyKind::image: {
        DetailRow picture{image ? QString() : t.binaryData(), {}, std::nullopt};
        if (image)
            picture.image = std::make_shared<const QImage>(*image);
        section.rows.push_back(picture);
        break;
    }
    case config::MitmBodyKind::text: {
        DetailRow preview;
        preview.mono = content.preview;
        preview.onTap = openText;
        section.rows.push_back(preview);
        if (content.preview.size() < content.text.size()) {
            DetailRow all{t.viewAll(), {}, std::nullopt};
            all.onTap = openText;
            section.rows.push_back(all);
        }
        break;
    }
    }
    DetailRow hex{t.hex(), size, std::nullopt};
    hex.onTap = openHex;
    section.rows.push_back(hex);
    return section;
}

// Painted monospaced lines of a fixed extent; the text of a line is made when it is painted.
class MitmHexView::Lines final : public vantor_ui::ListDelegate {
public:
    Lines(MitmHexView* view) : m_view(view) {}
    int count() const override
    {
        const auto n = m_view->m_content.bytes.size();
        const int per = m_view->m_perLine;
        return int((n + per - 1) / per) + (m_view->m_content.truncated ? 1 : 0);
    }
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(index); }
    double estimateExtent(std::optional<int>, double) const override { return extent(); }
    double measure(int index, double) override
    {
        return index == 0 && m_view->m_content.truncated ? extent() + 12 : extent();
    }
    void paint(QPainter& p, int index, const QRectF& rect, const vantor_ui::RowPaintContext& ctx) override
    {
        const QFont font = ui::monoFontOf(m_view);
        p.setFont(font);
        if (m_view->m_content.truncated) {
            if (index == 0) {
                p.setPen(ctx.scheme->onSurfaceVariant.toQColor());
                p.drawText(rect.adjusted(0, 0, 0, -12), Qt::AlignLeft | Qt::AlignVCenter,
                           l10n::currentAppLocalizations().httpBodyTruncated());
                return;
            }
            --index;
        }
        p.setPen(ctx.scheme->onSurface.toQColor());
        const int per = m_view->m_perLine;
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   mitmHexLine(m_view->m_content.bytes, qint64(index) * per, per));
    }

private:
    double extent() const { return QFontMetricsF(ui::monoFontOf(m_view)).height() + 4; }
    MitmHexView* m_view;
};

MitmHexView::MitmHexView(config::MitmBodyContent content, QWidget* parent) : KitWidget(parent), m_content(std::move(content))
{
    m_list = fillWithList(this, {16, 8, 16, 16});
    m_lines = std::make_unique<Lines>(this);
    m_list->setDelegate(m_lines.get());
}

MitmHexView::~MitmHexView()
{
    m_list->setDelegate(nullptr);
}

void MitmHexView::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    const double c = QFontMetricsF(ui::monoFontOf(this)).horizontalAdvance(QLatin1Char('0'));
    const int per = mitmHexPerLine(width() - 32, c, m_content.bytes.size());
    if (per != m_perLine) {
        m_perLine = per;
        m_list->reset();
    }
}

class MitmTextView::Lines final : public vantor_ui::ListDelegate {
public:
    Lines(MitmTextView* view, QString text) : m_view(view), m_lines(text.split(QLatin1Char('\n'))) {}
    int count() const override { return int(m_lines.size()); }
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(index); }
    double estimateExtent(std::optional<int>, double) const override { return extent(); }
    double measure(int, double) override { return extent(); }
    void paint(QPainter& p, int index, const QRectF& rect, const vantor_ui::RowPaintContext& ctx) override
    {
        const QFont font = ui::monoFontOf(m_view);
        p.setFont(font);
        p.setPen(ctx.scheme->onSurface.toQColor());
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   vantor_ui::elidedText(QFontMetricsF(font), m_lines[index], rect.width()));
    }

private:
    double extent() const { return QFontMetricsF(ui::monoFontOf(m_view)).height() + 4; }
    MitmTextView* m_view;
    QStringList m_lines;
};

MitmTextView::MitmTextView(QString text, QWidget* parent) : KitWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new vantor_ui::VirtualList();
    m_list->setPadding({16, 8, 16, 16});
    layout->addWidget(m_list);
    m_lines = std::make_unique<Lines>(this, std::move(text));
    m_list->setDelegate(m_lines.get());
}

MitmTextView::~MitmTextView()
{
    m_list->setDelegate(nullptr);
}

} // namespace kolven::views::records
