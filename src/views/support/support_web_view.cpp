/*
 * Decides where the support web engine runs, obtains it once, and gives the support client its
 * pages. supportWebEngine makes the choice at first use, helper process or library in this
 * process, and keeps the outcome in ModuleState, which the setters can change only while there is
 * no engine. The factory from supportWebViews wraps each page in a SupportWebController, which
 * hands the client's callbacks to the page, converts JSON both ways and has certificates checked
 * by chainVerifiesWithAuthority. SupportWebElement shows such a page under a lease from the
 * transport and returns the lease when it goes.
 */
#include "views/support/support_web_view.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/scheduler.h"
#include "platform/secure/crypto_functions.h"
#include "util/heap.h"
#include "views/support/support_web_engine.h"
#include "views/support/support_web_host.h"
#include "xboard/completion.h"
#include "xboard/xboard_errors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLibrary>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::views::support {

using xboard::Json;
using xboard::XBoardSupportTransport;
using xboard::XBoardSupportWebController;

QCoro::Task<void> saveSupportDownload(QString name, QByteArray bytes)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The dialog runs its own event loop and returns an empty path on cancel. Nothing is awaited,
    // so the file is dealt with before the caller gets the task.
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), folder + QLatin1Char('/') + name);
    if (!path.isEmpty())
        runtime::writeAtomically(path, bytes, runtime::FileAccess::owner);
    co_return;
}

bool chainVerifiesWithAuthority(const QList<QByteArray>& derChain, const QByteArray& caPem, const QString& host)
{
    // Without a chain or an authority there is nothing to verify, and the answer is no.
    if (derChain.isEmpty() || caPem.trimmed().isEmpty())
        return false;
    const secure::CryptoFunctions* library = nullptr;
    try {
        library = &secure::cryptoFunctions();
    } catch (const secure::CryptoLibraryError& e) {
        // Without the library nothing can vouch for the chain: refused, and said why.
        runtime::logWarning(QStringLiteral("support view: certificate refused: ") + e.text());
        return false;
    }
    const secure::CryptoFunctions& c = *library;
    // The store starts empty and gets only the certificates in caPem. The system's authorities are
    // not loaded, so a certificate from a public one is refused unless it is listed there.
    X509_STORE* store = c.X509_STORE_new();
    BIO* bio = c.BIO_new_mem_buf(caPem.constData(), int(caPem.size()));
    int authorities = 0;
    // Reads one PEM block after another until none can be read: a bundle of two authorities leaves
    // the count at 2. The store takes its own reference, so each is freed here.
    while (X509* ca = c.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        authorities += c.X509_STORE_add_cert(store, ca) == 1 ? 1 : 0;
        c.X509_free(ca);
    }
    c.BIO_free(bio);
    std::vector<X509*> parsed;
    for (const QByteArray& der : derChain) {
        // d2i_X509 moves the pointer it is given, hence the local copy. A certificate that cannot
        // be parsed is kept as null for the test below.
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        parsed.push_back(c.d2i_X509(nullptr, &bytes, long(der.size())));
    }
    bool ok = false;
    // One unreadable certificate refuses the whole chain, as does a caPem that yielded no
    // authority.
    if (authorities > 0 && std::all_of(parsed.begin(), parsed.end(), [](X509* x) { return x != nullptr; })) {
        OPENSSL_STACK* untrusted = c.OPENSSL_sk_new_null();
        // Starts at 1 because the leaf is what gets verified. For leaf, A, B the stack holds A and
        // B: they may help build a path to an authority but are not trusted themselves.
        for (std::size_t i = 1; i < parsed.size(); ++i)
            c.OPENSSL_sk_push(untrusted, parsed[i]);
        X509_STORE_CTX* ctx = c.X509_STORE_CTX_new();
        if (c.X509_STORE_CTX_init(ctx, store, parsed.front(), reinterpret_cast<STACK_OF(X509)*>(untrusted)) == 1) {
            X509_VERIFY_PARAM* param = c.X509_STORE_CTX_get0_param(ctx);
            const QByteArray name = host.toUtf8();
            // Certificates list names and IP addresses in separate entries, so a host given as an
            // IP literal needs the address check.
            if (QHostAddress(host).isNull())
                c.X509_VERIFY_PARAM_set1_host(param, name.constData(), std::size_t(name.size()));
            else
                c.X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
            ok = c.X509_verify_cert(ctx) == 1;
        }
        // The context goes before the store it uses. OPENSSL_sk_free releases just the stack; its
        // certificates belong to parsed and are freed below, where a null entry does no harm.
        c.X509_STORE_CTX_free(ctx);
        c.OPENSSL_sk_free(untrusted);
    }
    for (X509* x : parsed)
        c.X509_free(x);
    c.X509_STORE_free(store);
    return ok;
}

namespace {

struct ModuleState {
    QString path;
    // Set once an engine was sought. With a null engine it means the attempt failed, and it is not
    // repeated until a setter clears this.
    bool tried = false;
    // Why no engine: the loader's reason, empty when the file is not there.
    QString loaderError;
    SupportWebEngine* engine = nullptr;
    SupportWebMode mode = SupportWebMode::automatic;
};

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

QString modulePath()
{
    const ModuleState& state = moduleState();
    // An empty path stands for the default file beside the executable.
    return state.path.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/kolven_support_web.so") : state.path;
}

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kolven-support-web");
}

// The helper process where its windows can be embedded and the helper and module are there;
// else the module in this process.
bool runsInHelper()
{
    const ModuleState& state = moduleState();
    // KOLVEN_SUPPORT_WEB ("helper" or "in-process") overrides the platform's choice.
    const QByteArray asked = qgetenv("KOLVEN_SUPPORT_WEB");
    // setSupportWebMode comes first, then the environment, then the platform: with the mode set to
    // helper, "in-process" in the environment changes nothing. Any other value counts as
    // automatic.
    const SupportWebMode mode = state.mode != SupportWebMode::automatic ? state.mode
        : asked == "helper"                                              ? SupportWebMode::helper
        : asked == "in-process"                                          ? SupportWebMode::inProcess
                                                                         : SupportWebMode::automatic;
    if (mode == SupportWebMode::inProcess)
        return false;
    // Applies to an explicit helper mode too: with either file missing, the choice falls back to
    // this process.
    if (!QFileInfo(helperPath()).isExecutable() || !QFileInfo::exists(modulePath()))
        return false;
    return mode == SupportWebMode::helper || QGuiApplication::platformName() == QLatin1String("xcb");
}

// The engine's module, loaded at the first call and kept for the process (an engine that ran
// cannot be unloaded), or the helper that runs it. A missing or unloadable module is said once
// in the log.
SupportWebEngine* supportWebEngine()
{
    ModuleState& state = moduleState();
    if (state.tried)
        return state.engine;
    state.tried = true;
    if (runsInHelper()) {
        // No process starts yet; that waits for the first page. A helper that cannot start
        // therefore shows up as a failed page load, not as a missing engine.
        state.engine = &supportWebHostEngine(helperPath(), modulePath());
        return state.engine;
    }
    const QString path = modulePath();
    // Clears the reason of an earlier attempt. It stays empty when the file is missing, which is
    // how supportWebEngineProblem tells the two cases apart.
    state.loaderError.clear();
    if (!QFileInfo::exists(path)) {
        runtime::logWarning(QStringLiteral("support view: no web engine: ") + path + QStringLiteral(" is not there"));
        return nullptr;
    }
    static QLibrary library;
    library.setFileName(path);
    // resolve() loads the library itself, so a null entry covers both a failed load and a missing
    // symbol.
    const auto entry = reinterpret_cast<KolvenSupportWebEntry>(library.resolve(KOLVEN_SUPPORT_WEB_ENTRY));
    state.engine = entry ? entry() : nullptr;
    if (!state.engine) {
        // The path stands in when the loader gives no text, because an empty reason would be read
        // as a missing file.
        state.loaderError = library.errorString().isEmpty() ? path : library.errorString();
        runtime::logWarning(QStringLiteral("support view: no web engine: ") + state.loaderError);
    }
    return state.engine;
}

// One load's page in the module's engine, as the support client drives it.
class SupportWebController final : public XBoardSupportWebController {
public:
    SupportWebController(SupportWebEngine& engine, const Callbacks& callbacks, const QString& userAgent)
    {
        SupportWebPage::Setup setup;
        setup.userAgent = userAgent;
        setup.frameScript = callbacks.frameScript;
        setup.navigation = callbacks.navigation;
        setup.loadFinished = callbacks.loadFinished;
        setup.loadFailed = callbacks.loadFailed;
        setup.download = callbacks.download;
        setup.newWindow = callbacks.newWindow;
        // The callback is captured by value, so it does not depend on the caller's Callbacks
        // object. Parsing runs without exceptions, and text that is not JSON is dropped.
        setup.message = [message = callbacks.message](const QString& text) {
            const Json arguments = Json::parse(text.toStdString(), nullptr, false);
            if (message && !arguments.is_discarded())
                message(arguments);
        };
        // With no authority configured the captured text is empty, and each chain is refused.
        setup.trustCertificate = [authority = callbacks.trustedCaPem](const QList<QByteArray>& chain, const QString& host) {
            return chainVerifiesWithAuthority(chain, authority, host);
        };
        m_page = engine.createPage(std::move(setup));
    }
    ~SupportWebController() override
    {
        // Released explicitly, so that the page is gone before the three-second wait begins.
        m_page.reset();
        // The engine frees a page's memory over the next moments, and the allocator keeps it
        // for reuse: hand it back once that has settled.
        runtime::Scheduler::instance().singleShot(runtime::Millis(3000), [] {
            // Done on a pool thread, so the thread that runs the timer is not held up.
            QThreadPool::globalInstance()->start([] { util::returnFreedHeap(); });
        });
    }

    QCoro::Task<Json> evaluate(QString script) override
    {
        if (!m_page)
            throw std::runtime_error("Support view is gone");
        // Shared with the callback, which may run after this coroutine's frame is gone.
        auto done = std::make_shared<xboard::Completion>();
        auto result = std::make_shared<Json>();
        auto unanswered = std::make_shared<bool>(false);
        // Empty bytes mean the page or its helper went away, and become an exception below.
        // Otherwise the value comes wrapped in an array: [5] gives 5, while an empty array or
        // unreadable text gives a null Json.
        m_page->evaluate(script, [done, result, unanswered](const QByteArray& json) {
            *unanswered = json.isEmpty();
            const Json list = Json::parse(json.toStdString(), nullptr, false);
            if (list.is_array() && !list.empty())
                *result = list[0];
            done->complete();
        });
        co_await xboard::Completion::wait(done);
        if (*unanswered)
            throw std::runtime_error("Support view is gone");
        co_return *result;
    }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }
    void loadDocument(const QByteArray& html, const QUrl& url) override { m_page->loadDocument(html, url); }
    [[nodiscard]] SupportWebPage* page() const { return m_page.get(); }

private:
    std::unique_ptr<SupportWebPage> m_page;
};

} // namespace

bool setSupportWebModule(QString path)
{
    ModuleState& state = moduleState();
    // An engine in use is not replaced. After a failed attempt there is none, so another path is
    // accepted and clearing tried lets the next call look again.
    if (state.engine)
        return false;
    state.path = std::move(path);
    state.tried = false;
    return true;
}

bool setSupportWebMode(SupportWebMode mode)
{
    ModuleState& state = moduleState();
    if (state.engine)
        return false;
    state.mode = mode;
    state.tried = false;
    return true;
}

bool supportWebEngineAvailable()
{
    // Not a mere query: the first call makes the choice and may load the library.
    return supportWebEngine() != nullptr;
}

QString supportWebEngineProblem()
{
    // Asked first, so that an attempt has been made and the reason read below belongs to it.
    if (supportWebEngine())
        return QString();
    const ModuleState& state = moduleState();
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    return state.loaderError.isEmpty() ? t.supportViewMissing(modulePath()) : t.supportViewUnloadable(state.loaderError);
}

XBoardSupportTransport::Factory supportWebViews(QString userAgent)
{
    return [userAgent](const XBoardSupportWebController::Callbacks& callbacks) -> std::shared_ptr<XBoardSupportWebController> {
        // Looked up when a page is wanted, not when the factory is made, so module and mode can
        // still be set in between.
        SupportWebEngine* engine = supportWebEngine();
        if (!engine)
            throw xboard::StateError(QStringLiteral("Support web view is not available"));
        return std::make_shared<SupportWebController>(*engine, callbacks, userAgent);
    };
}

SupportWebElement::SupportWebElement(std::shared_ptr<XBoardSupportTransport> transport, QWidget* parent)
    : QWidget(parent), m_transport(transport)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The element stays empty when there is no transport, when another view already shows it, or
    // when it is disposed.
    if (!transport || transport->attached() || transport->disposed())
        return;
    // Kept before attach() is called, so the destructor gives the lease back even if no usable
    // controller comes of it.
    m_lease = transport->beginAttach();
    // The transport deals in the general controller type; one from another factory has no page to
    // show here, and the cast gives null.
    auto controller = std::dynamic_pointer_cast<SupportWebController>(transport->attach(m_lease));
    if (!controller || !controller->page())
        return;
    layout->addWidget(controller->page()->createView(this));
}

// Runs before QWidget deletes the child view, so the transport is told first. It is held weakly
// and may already be gone, and a lease of 0 means none was taken.
SupportWebElement::~SupportWebElement()
{
    // The view does not own the page (the controller does): the page lives on hidden.
    if (auto transport = m_transport.lock(); transport && m_lease)
        transport->detach(m_lease);
}

} // namespace kolven::views::support
