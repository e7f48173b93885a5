/*
 * Shows the support chat as a page, loads it ahead of time through a zero-size background host,
 * and announces a message on a small card. Each of these widgets holds a shared client, listens to
 * its changed signal and works out from the client's current state what to show. A web element is
 * made for the client's transport when that transport is not attached elsewhere, and is deleted
 * when the transport changes. showLiveSupport puts the page in a sheet or a side form and records
 * it in SupportRoutes, so a second request opens no second page. Coroutines that touch a widget
 * after waiting go through its scope guard.
 */
#include "views/support/live_support_page.h"

#include "views/support/support_image_preview.h"
#include "views/support/support_routes.h"
#include "views/support/support_web_view.h"

#include "l10n/app_localizations.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "ui/xboard_desktop_form.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/avatar.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/theme/view_scope.h"
#include "providers/runtime_state.h"
#include "xboard/live_support.h"
#include "xboard/support_image.h"
#include "xboard/xboard_providers.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <cmath>
#include <QHBoxLayout>
#include <QImageReader>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kolven::views::support {

using xboard::XBoardLiveSupport;
using xboard::XBoardSupportFailure;

namespace {

// The static is built on the first call and then reused, so the address handed to the bar button
// stays valid.
const vantor_ui::Glyph& refreshGlyph()
{
    static const vantor_ui::Glyph g(QStringLiteral("support.refresh"),
        {vantor_ui::linePath(QStringLiteral("M19 12 A7 7 0 1 1 16.9 7 M19 4 V8 H15"))});
    return g;
}

QString failureText(const l10n::AppLocalizations& t, XBoardSupportFailure failure)
{
    switch (failure) {
    case XBoardSupportFailure::runtime:
        return t.xboardSupportRuntime();
    case XBoardSupportFailure::session:
        return t.xboardSupportSessionChanged();
    case XBoardSupportFailure::storage:
        return t.xboardSupportSaveFailed();
    case XBoardSupportFailure::unavailable:
        break;
    }
    // The unavailable case breaks out to this line, so a value outside the listed cases still gets
    // a text.
    return t.xboardSupportUnavailable();
}

// Each item is reparented to the box, so callers may create items without a parent. The equal
// stretches above and below keep the group in the vertical middle, and the alignment keeps each
// item at its own width instead of the column's.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> items)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    for (QWidget* item : items) {
        item->setParent(box);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    column->setSpacing(16);
    return box;
}

} // namespace

// Built once and shared by the failure view and the preview card's avatar.
const vantor_ui::Glyph& headsetGlyph()
{
    static const vantor_ui::Glyph g(QStringLiteral("support.headset"),
        {vantor_ui::linePath(QStringLiteral("M5 14 V12 A7 7 0 0 1 19 12 V14")),
            vantor_ui::linePath(QStringLiteral("M5 14 H7.5 V19 H5 Z M16.5 14 H19 V19 H16.5 Z")),
            vantor_ui::linePath(QStringLiteral("M19 19 A3 3 0 0 1 16 21.5 H13"))});
    return g;
}

// The widget tree is built before the client is looked at. Without a client the constructor stops
// there, and the page stays on the cover, since the first widget added to a stacked layout becomes
// the current one. With a client, waitForArrival decides whether the chat opens here or in a
// microtask, with its web view held back until the route has settled.
LiveSupportPage::LiveSupportPage(std::shared_ptr<XBoardLiveSupport> client, bool waitForArrival, QWidget* parent)
    : KitWidget(parent), m_client(std::move(client)), m_waitForArrival(waitForArrival)
{
    setObjectName(QStringLiteral("xboard-support"));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setSpacing(0);
    // The bar floats over the body: the chat starts below its edge.
    ui::padBelowBar(body, bodyLayout, 0);
    // One of three widgets shows at a time: the cover, the failure box or the web host. rebuild()
    // chooses which.
    m_stack = new QStackedLayout();
    m_stack->setStackingMode(QStackedLayout::StackOne);
    bodyLayout->addLayout(m_stack);

    auto* indicator = new vantor_ui::ActivityIndicator();
    auto* loadingText = new vantor_ui::TextLabel(t.xboardSupportLoading());
    m_cover = centred(body, {indicator, loadingText});
    m_stack->addWidget(m_cover);

    auto* icon = new vantor_ui::GlyphIcon(headsetGlyph());
    m_failureText = new vantor_ui::TextLabel(QString());
    m_failureText->setAlignment(Qt::AlignHCenter);
    m_failureText->setMaxLines(4);
    auto* retry = new vantor_ui::FilledButton({.label = t.retry(), .onPressed = [this] {
        if (m_client)
            m_client->refresh();
    }});
    m_failureBox = centred(body, {icon, m_failureText, retry});
    m_stack->addWidget(m_failureBox);

    // This host stays in the stack for the page's whole life, while rebuild() deletes and remakes
    // the web element inside it.
    m_webHost = new QWidget(body);
    auto* webLayout = new QVBoxLayout(m_webHost);
    webLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_webHost);

    // Refresh is made with the bar, in the state the chat is in then; later it is greyed in
    // place, as remaking the bar would take the keyboard from whoever is on it.
    ui::Scaffold::Args args{.title = t.xboardSupport(), .body = body};
    args.barWidget = [this]() -> QWidget* {
        // The button is remembered here so that syncRefresh() can change it later without touching
        // the bar.
        m_refresh = new vantor_ui::AppBarActionButton(
            {.glyph = &refreshGlyph(), .onPressed = refreshAction(), .tooltip = l10n::currentAppLocalizations().xboardRefresh()});
        return m_refresh;
    };
    auto* scaffold = new ui::Scaffold(std::move(args));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    if (!m_client)
        return;
    connect(m_client.get(), &XBoardLiveSupport::changed, this, [this] { rebuild(); });
    XBoardLiveSupport::PageCallbacks callbacks;
    callbacks.close = [this] { vantor_ui::popSheet(this); };
    callbacks.image = [this](const QUrl& url) { showImage(url); };
    callbacks.failure = [this](XBoardSupportFailure kind) {
        const l10n::AppLocalizations texts = l10n::currentAppLocalizations();
        ui::Dialogs::instance().showBanner(
            kind == XBoardSupportFailure::storage ? texts.xboardSupportSaveFailed() : texts.xboardSupportUnavailable(),
            vantor_ui::BannerLevel::error);
    };
    // A link leaves the chat only on an explicit yes: a dialog that ends without an answer gives
    // an empty optional, which counts as no.
    callbacks.confirmExternal = [scope = m_scope.ref(), this](const QUrl& url) -> QCoro::Task<bool> {
        const l10n::AppLocalizations texts = l10n::currentAppLocalizations();
        ui::Dialogs::MessageOptions options;
        options.title = texts.externalLink();
        options.confirmText = texts.go();
        const std::optional<bool> confirmed = co_await scope.guard(
            ui::Dialogs::instance().showMessage(url.toDisplayString(), options));
        co_return confirmed.value_or(false);
    };
    // The client opens inside the constructor here, but followRoute() still has to wait for a
    // microtask, because the page is placed in its route only after it has been constructed.
    if (!m_waitForArrival) {
        m_client->open(std::move(callbacks));
        rebuild();
        runtime::Scheduler::instance().microtask(m_scope.bind([this] { followRoute(); }));
        return;
    }
    // Opened once the page stands in its route; the web view joins when the route has come to
    // rest, so the page's entrance does not move a live web engine surface.
    rebuild();
    // On this path rebuild() runs first for the cover, again after open() for the client's new
    // state, and once more on arrival, when the transport may be mounted. If the route starts to
    // close before it settles, m_arrived stays false and no web view is made.
    runtime::Scheduler::instance().microtask(m_scope.bind([this, callbacks = std::move(callbacks)]() mutable {
        m_client->open(std::move(callbacks));
        rebuild();
        followRoute();
        // The scope and the page are passed as parameters because a coroutine keeps its parameters
        // in its frame, while captures would die with this temporary lambda at the first
        // suspension.
        [](runtime::ScopeRef scope, LiveSupportPage* self) -> QCoro::Task<void> {
            co_await scope.guard(vantor_ui::whenRouteSettled(self));
            // A page without a route counts as arrived; what stops here is a route that is already
            // leaving.
            const vantor_ui::Route* route = vantor_ui::Route::of(self);
            if (route && !route->isActive())
                co_return;
            self->m_arrived = true;
            self->rebuild();
        }(m_scope.ref(), this);
    }));
}

LiveSupportPage::~LiveSupportPage()
{
    if (m_client) {
        // Deaf first: the page does not rebuild while it goes. The view goes back to the lease
        // before the client hears that the page closed.
        QObject::disconnect(m_client.get(), nullptr, this, nullptr);
        // Left to Qt, the web element would be deleted as a child in the QWidget destructor, which
        // runs after this body and therefore after closeClient().
        delete m_web;
        m_web = nullptr;
        closeClient();
    }
}

// Ties the client to the route: it closes at once if the route is already leaving, otherwise on
// the first state change that finds the route inactive. Without a route, the destructor is what
// closes it.
void LiveSupportPage::followRoute()
{
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (!route)
        return;
    // The chat is hidden from the moment its form or sheet starts to close: a reply during the
    // closing motion is announced by the card, not read in a chat nobody sees.
    if (!route->isActive()) {
        closeClient();
        return;
    }
    // More than one state change may find the route inactive; m_closed lets the first one through.
    connect(route, &vantor_ui::Route::stateChanged, this, [this, route] {
        if (!route->isActive())
            closeClient();
    });
}

// Both the route and the destructor end up here, and the client must hear of the closing once per
// page: a later second call could close a chat that another page has opened meanwhile. The flag is
// set before close(), so a rebuild() or refreshAction() triggered by that call already sees a
// closed page.
void LiveSupportPage::closeClient()
{
    if (m_closed || !m_client)
        return;
    m_closed = true;
    m_client->close();
}

// An empty function stands for a disabled button, so this one result carries both the enabled
// state and the action.
std::function<void()> LiveSupportPage::refreshAction()
{
    // Off while the chat connects or loads hidden, before the page has opened it (its entrance
    // is drawn then), and once the page is closing.
    if (!m_client || m_closed || !m_client->isOpen() || m_client->loading() || m_client->hiddenBackgroundView())
        return {};
    // The conditions are tested again at the press, because the client may have changed since the
    // action was made and syncRefresh() keeps the old action for as long as the button stays
    // enabled.
    return [this] {
        if (!m_closed && m_client->isOpen() && !m_client->loading() && !m_client->hiddenBackgroundView())
            m_client->refresh();
    };
}

// Functions cannot be compared with each other, so the enabled states are: the action is replaced
// when the button has to switch between on and off, and left alone otherwise. Before the bar is
// built there is no button to update.
void LiveSupportPage::syncRefresh()
{
    vantor_ui::IconButton* button = m_refresh ? m_refresh->button() : nullptr;
    if (!button)
        return;
    std::function<void()> action = refreshAction();
    if (button->isEnabledButton() != static_cast<bool>(action))
        button->setOnPressed(std::move(action));
}

// Reads the button rather than asking refreshAction(), so it reports what the user sees, and false
// before the bar exists.
bool LiveSupportPage::refreshEnabled() const
{
    return m_refresh && m_refresh->button() && m_refresh->button()->isEnabledButton();
}

// One picture at a time: the flag is set before the sheet is shown and cleared when its result
// arrives, so requests that come in between are dropped.
void LiveSupportPage::showImage(const QUrl& url)
{
    if (m_imageOpen || !m_client)
        return;
    m_imageOpen = true;
    // Copied here so that the sheet's builder depends on neither the page nor the client.
    const auto options = m_client->deskHttpOptions();
    [](LiveSupportPage* self, runtime::ScopeRef scope, vantor_ui::RouteFuture shown) -> QCoro::Task<void> {
        (void)co_await scope.guard(vantor_ui::routeResultAs<bool>(std::move(shown)));
        self->m_imageOpen = false;
    }(this, m_scope.ref(),
      vantor_ui::showFormSheetRoute([url, options](QWidget*) -> QWidget* { return new SupportImagePreview(url, options); },
                                    this, vantor_ui::FormSheetLayout::centered, {.detents = {0.9}}));
}

// Answers from the stack's current widget, not from the client, so the text matches the screen; it
// is empty while the web host shows.
QString LiveSupportPage::stateText() const
{
    if (m_stack->currentWidget() == m_failureBox)
        return m_failureText->text();
    if (m_stack->currentWidget() == m_cover)
        return l10n::currentAppLocalizations().xboardSupportLoading();
    return QString();
}

// Brings the page in line with the client and can be repeated freely with an unchanged state. The
// order of the cases matters: a missing engine comes before a client failure, and a failure before
// the transport. Past the engine check it uses m_client without a test, so it may be called only
// when there is a client.
void LiveSupportPage::rebuild()
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    syncRefresh();
    if (!supportWebEngineAvailable()) {
        m_failureText->setText(supportWebEngineProblem());
        m_stack->setCurrentWidget(m_failureBox);
        return;
    }
    if (const auto failure = m_client->failure()) {
        delete m_web;
        m_web = nullptr;
        // Forgetting the transport lets the same one be mounted again once the failure has
        // cleared.
        m_webTransport = nullptr;
        m_failureText->setText(failureText(t, *failure));
        m_stack->setCurrentWidget(m_failureBox);
        return;
    }
    // m_webTransport remembers which transport was last taken, so a mere loading change keeps the
    // live view. If the page waits for its arrival, a new transport is passed over without being
    // remembered; on arrival it still differs and is mounted then. A null transport gets through
    // even before arrival, so that an old view is removed.
    const auto transport = m_client->transport();
    // Not mounted before the route settled: the next rebuild takes the transport.
    if (transport.get() != m_webTransport && (!m_waitForArrival || m_arrived || !transport)) {
        delete m_web;
        m_web = nullptr;
        m_webTransport = transport.get();
        // A closing page takes no new view: a load started meanwhile belongs to the background.
        if (transport && !transport->attached() && (!m_waitForArrival || m_arrived) && !m_closed) {
            m_web = new SupportWebElement(transport, m_webHost);
            m_webHost->layout()->addWidget(m_web);
        }
    }
    // A view that is still loading is already mounted in the web host and works there behind the
    // cover; the stack switches to it once the client reports that loading and hiding are over.
    const bool covered = !m_web || m_client->loading() || m_client->hiddenBackgroundView();
    m_stack->setCurrentWidget(covered ? m_cover : m_webHost);
}

// Takes no room in a layout; it exists to own the web element of a background load. The signal is
// connected before startBackground(), so a change raised during that call reaches follow().
SupportBackgroundHost::SupportBackgroundHost(std::shared_ptr<XBoardLiveSupport> client, QWidget* parent)
    : QWidget(parent), m_client(std::move(client))
{
    setFixedSize(0, 0);
    if (!m_client)
        return;
    connect(m_client.get(), &XBoardLiveSupport::changed, this, [this] { follow(); });
    (void)m_client->startBackground();
}

SupportBackgroundHost::~SupportBackgroundHost()
{
    if (m_client)
        QObject::disconnect(m_client.get(), nullptr, this, nullptr); // no follow() while it goes
    // The element was created without a parent, so Qt would not delete it along with this widget.
    delete m_element;
}

// The element is kept while there is a transport, the client wants a hidden view, no page is open
// and loading goes on. When one of these ends the element is deleted, which frees the transport
// for a page.
void SupportBackgroundHost::follow()
{
    const auto transport = m_client->transport();
    const bool wanted = transport && m_client->hiddenBackgroundView() && !m_client->isOpen() && m_client->loading();
    // Removal comes before creation, so when the transport has been replaced, the old element goes
    // and a new one can be made in the same call.
    if (m_element && (!wanted || transport.get() != m_transport)) {
        delete m_element;
        m_element = nullptr;
        m_transport = nullptr;
    }
    if (wanted && !m_element && !transport->attached()) {
        // Off screen and never shown: the page loads and its chat connects in the background.
        m_transport = transport.get();
        m_element = new SupportWebElement(transport, nullptr);
        // The attribute has to be set before show(), which then activates the widget without
        // putting a window on the screen. The explicit size gives the page a real viewport,
        // although this host itself measures 0 by 0.
        m_element->setAttribute(Qt::WA_DontShowOnScreen);
        m_element->resize(320, 480);
        m_element->show();
    }
}

// An attachment takes precedence over the text and is shown as a shortened word: "Attachments"
// would become "Attac...". Dots are added only if the cut removed something. A text gets them when
// the preview says it was truncated.
QString supportPreviewLine(const l10n::AppLocalizations& t, const xboard::XBoardSupportPreview& preview)
{
    if (preview.attachment) {
        const QString word = t.mitmAttachments();
        const QString start = xboard::leadingGraphemes(word, 5);
        return start.size() < word.size() ? start + QStringLiteral("...") : start;
    }
    return preview.truncated ? preview.text + QStringLiteral("...") : preview.text;
}

SupportPreviewCard::SupportPreviewCard(std::shared_ptr<XBoardLiveSupport> client, std::function<void()> openSupport,
                                       QWidget* parent)
    : KitWidget(parent), m_client(std::move(client)), m_openSupport(std::move(openSupport))
{
    setObjectName(QStringLiteral("xboard-support-preview"));
    setAccessibleName(QStringLiteral("xboard-support-preview"));
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_avatar = new vantor_ui::Avatar(headsetGlyph(), 42, content);
    m_avatar->setObjectName(QStringLiteral("xboard-support-preview-avatar"));
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    m_name = new vantor_ui::TextLabel(QString(), {}, content);
    m_name->setRole(vantor_ui::AppTextStyle::headline, true);
    m_name->setMaxLines(1);
    m_message = new vantor_ui::TextLabel(QString(), {}, content);
    m_message->setMaxLines(1);
    column->addWidget(m_name);
    column->addWidget(m_message);
    row->addLayout(column, 1);
    auto* close = new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::cross(), .onPressed = [this] { dismiss(); },
                                                .tooltip = l10n::currentAppLocalizations().close()}, content);
    close->setAccessibleName(l10n::currentAppLocalizations().close());
    row->addWidget(close, 0, Qt::AlignTop);
    auto* card = new vantor_ui::Card({.onPressed = [this] { openConversation(); }}, content);
    // A raised surface with a shadow, so the card stands off whatever it covers.
    m_surface = new vantor_ui::Surface({}, card, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    applySurface();
    // The limit applies to the card itself, so room for the shadow is added on both sides, rounded
    // up to whole pixels: a margin of 10.5 counts as 11 and adds 22.
    setMaximumWidth(kMaxWidth + 2 * int(std::ceil(shadowMargin())));
    if (m_client)
        connect(m_client.get(), &XBoardLiveSupport::changed, this, [this] { follow(); });
    // Called once by hand, because a preview may be waiting already; without one this hides the
    // card.
    follow();
}

// Uses the same elevation as applySurface(), so the reserved margin fits the shadow that is drawn.
double SupportPreviewCard::shadowMargin()
{
    return vantor_ui::ShadowCache::marginFor(kElevation);
}

void SupportPreviewCard::applySurface()
{
    const vantor_ui::ColorScheme s = scheme();
    const vantor_ui::SurfaceLevel level = s.isDark() ? vantor_ui::SurfaceLevel::block : vantor_ui::SurfaceLevel::card;
    vantor_ui::Surface::Args a;
    a.color = vantor_ui::colorOf(level, s);
    a.shape = vantor_ui::ShapeBorder{vantor_ui::AppShape::all(20), vantor_ui::BorderSide::none()};
    a.clipBehavior = vantor_ui::ClipBehavior::antiAlias;
    a.elevation = kElevation;
    a.shadowColor = s.shadow.withAlpha(0.6);
    m_surface->setArgs(a);
    vantor_ui::SurfaceScope::install(m_surface, level);
}

// The surface stores finished colours rather than the scheme, so they have to be worked out again
// when the scope changes.
void SupportPreviewCard::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    applySurface();
}

SupportPreviewCard::~SupportPreviewCard() = default;

QString SupportPreviewCard::nameText() const
{
    return m_name->text();
}

QString SupportPreviewCard::messageText() const
{
    return m_message->text();
}

void SupportPreviewCard::follow()
{
    const auto preview = m_client ? m_client->preview() : std::nullopt;
    // Read before setVisible() alters it: the entrance plays when a hidden card appears, while a
    // newer message on a card already showing just replaces the texts.
    const bool arriving = preview.has_value() && isHidden();
    setVisible(preview.has_value());
    if (!preview)
        return;
    if (arriving)
        enter();
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    m_name->setText(preview->name.isEmpty() ? t.xboardOnlineSupport() : preview->name);
    m_message->setText(supportPreviewLine(t, *preview));
    showAvatar(preview->avatar.value_or(QString()));
    // New texts may need another size, and raise() brings the card above siblings added since it
    // was last shown.
    adjustSize();
    raise();
}

// The stored address identifies the current request: the same address again starts no second load,
// and an answer for an earlier address is recognised as late.
void SupportPreviewCard::showAvatar(const QString& address)
{
    if (address == m_avatarAddress)
        return;
    m_avatarAddress = address;
    // The glyph stays while the picture loads and when it cannot be had.
    m_avatar->setImage({});
    if (address.isEmpty() || !m_client)
        return;
    [](runtime::ScopeRef scope, SupportPreviewCard* self, QString address,
       xboard::XBoardHttpClient::Options options) -> QCoro::Task<void> {
        QByteArray bytes;
        try {
            bytes = co_await scope.guard(xboard::SupportImageFetch::fetch(std::move(options), QUrl(address)));
        } catch (...) {
            // A failed fetch ends quietly with the glyph in place; the address stays stored, so
            // the next preview with the same one does not fetch again.
            co_return;
        }
        // If address A is replaced by B while A is loading, A's bytes arrive when the stored
        // address is B and are dropped, so they cannot cover B's picture.
        if (self->m_avatarAddress != address)
            co_return;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // The target size must be set before read(), so that the picture is delivered at the
        // avatar's size rather than its full one.
        reader.setScaledSize(self->m_avatar->decodeSize(reader.size()));
        self->m_avatar->setImage(reader.read());
    }(m_scope.ref(), this, address, m_client->deskHttpOptions());
}

// Places the card below the anchor with right edges aligned, then shifts it sideways as far as
// needed to keep 12 px from the insets. An overlay 300 px wide without insets leaves 276 px; if
// kMaxWidth allows that, left is 12. An anchor at y 50 with height 40 puts the top at 98, unless
// the top inset plus 8 is larger.
QRect supportCardGeometry(QSize overlay, QMargins insets, QRect anchor, int height)
{
    constexpr int gap = 12;
    const int width = std::clamp(overlay.width() - (insets.left() + gap) - (insets.right() + gap), 0,
                                 SupportPreviewCard::kMaxWidth);
    const int lowest = insets.left() + gap;
    // std::clamp requires its upper bound not to be below the lower one. An overlay 20 px wide
    // gives width 0 and an upper bound of 8, which is raised to 12 here.
    const int highest = std::max(lowest, overlay.width() - (insets.right() + gap) - width);
    const int left = std::clamp(anchor.x() + anchor.width() - width, lowest, highest);
    const int top = std::max(insets.top() + 8, anchor.y() + anchor.height() + 8);
    return {left, top, width, height};
}

void SupportPreviewCard::enter()
{
    // Fades in while it slides down 6 px into its place; at once when animations are off.
    auto* fade = new QGraphicsOpacityEffect(m_surface);
    fade->setOpacity(0.0);
    m_surface->setGraphicsEffect(fade);
    m_enter.start(
        [this, fade] {
            const double t = m_enter.value();
            fade->setOpacity(t);
            // The offset is negative, above the final place, and shrinks to zero: with a rise of
            // 6, t = 0.5 gives -3 and t = 1 gives 0.
            m_surface->move(0, int(std::lround(-kEnterRise * (1.0 - t))));
            if (!m_enter.animating()) {
                // Removing the effect deletes fade, so nothing may use it after this line. It is
                // removed because a widget with an effect is painted through an extra buffer.
                m_surface->setGraphicsEffect(nullptr);
                m_surface->move(0, 0);
            }
        },
        0.0, 1.0, kEnterDuration, vantor_ui::Curves::easeOut());
}

// The preview is copied before the wait, so the message being dismissed is the one the user saw,
// even if another arrives meanwhile. The card is not hidden here: it disappears through follow()
// when the client no longer has a preview, and stays with an error banner if the call reports
// failure.
void SupportPreviewCard::dismiss()
{
    const auto preview = m_client ? m_client->preview() : std::nullopt;
    if (!preview)
        return;
    [](runtime::ScopeRef scope, SupportPreviewCard* self, std::shared_ptr<XBoardLiveSupport> client,
       xboard::XBoardSupportPreview preview) -> QCoro::Task<void> {
        const bool told = co_await scope.guard(client->dismissPreview(preview));
        if (!told)
            ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().xboardNetworkError(), vantor_ui::BannerLevel::error);
    }(m_scope.ref(), this, m_client, *preview);
}

// The client is told about the conversation first, so the choice is already made when the callback
// opens the chat.
void SupportPreviewCard::openConversation()
{
    if (!m_client)
        return;
    m_client->openPreviewConversation();
    if (m_openSupport)
        m_openSupport();
}

// The controller's address is the key of the registry. An entry lives as long as the sheet or
// form, and while it exists another request returns early.
void showLiveSupport(reactive::ProviderContainer& container, const std::shared_ptr<xboard::XBoardController>& controller,
                     QWidget* context)
{
    if (!controller || !context)
        return;
    SupportRoutes& routes = SupportRoutes::instance();
    const xboard::XBoardController* key = controller.get();
    if (routes.contains(key)) {
        // Its side sheet is open over another page: that page comes back, no second sheet.
        if (const auto label = routes.routes().at(key))
            container.read(providers::currentPageLabelProvider.notifier())->setState(*label);
        // An entry without a label belongs to the sheet, which has no page to go back to, so the
        // request ends without effect.
        return;
    }
    auto client = container.read(xboard::xboardLiveSupportProvider(controller));
    // Tested apart from the registry, because a page opens its client without adding an entry
    // itself.
    if (client->isOpen())
        return;
    const bool mobile = vantor_ui::ViewScope::isMobileOf(context, false);
    // The builder shares ownership of the client, and true makes the page hold back its web view
    // until the route has settled.
    const auto build = [client](QWidget*) -> QWidget* { return new LiveSupportPage(client, true); };
    if (mobile) {
        routes.insert(key, std::nullopt);
        // The entry leaves with the sheet, however it closed.
        [](vantor_ui::RouteFuture shown, const xboard::XBoardController* key) -> QCoro::Task<void> {
            (void)co_await vantor_ui::routeResultAs<bool>(shown);
            SupportRoutes::instance().remove(key);
        }(vantor_ui::showFormSheetRoute(build, context, vantor_ui::FormSheetLayout::centered,
                                        {.detents = {0.9}, .initiallyExpanded = false, .resizeContentForKeyboard = true}),
          key);
        return;
    }
    // A side form on the page it was opened from; the entry remembers that page, and leaves once
    // the form's closing motion has ended.
    auto form = std::make_shared<ui::XBoardDesktopForm>(context, build);
    // The label is read here because the form is moved into the coroutine below.
    routes.insert(key, form->pageLabel());
    [](std::shared_ptr<ui::XBoardDesktopForm> form, const xboard::XBoardController* key) -> QCoro::Task<void> {
        // A destructor removes the entry even if show() throws; a statement after the wait would
        // be skipped, and the chat could not be opened again for this controller.
        struct Leave {
            const xboard::XBoardController* key;
            ~Leave() { SupportRoutes::instance().remove(key); }
        } leave{key};
        // The coroutine's frame holds the shared pointer, which keeps the form alive until show()
        // has finished.
        co_await form->show();
    }(std::move(form), key);
}

} // namespace kolven::views::support
