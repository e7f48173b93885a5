#include "views/support/support_web_view.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/pem.h>

#include "platform/runtime/scheduler.h"
#include "platform/runtime/atomic_file.h"
#include "util/heap.h"

#include <QApplication>
#include <QFileDialog>
#include <QHostAddress>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

#ifdef KOLVEN_HAS_WEBENGINE
#include "xboard/completion.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

namespace kolven::views::support {

using xboard::Json;
using xboard::XBoardSupportTransport;
using xboard::XBoardSupportWebController;

QCoro::Task<void> saveSupportDownload(QString name, QByteArray bytes)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), folder + QLatin1Char('/') + name);
    if (!path.isEmpty())
        runtime::writeAtomically(path, bytes, runtime::FileAccess::owner);
    co_return;
}

bool chainVerifiesWithAuthority(const QList<QByteArray>& derChain, const QByteArray& caPem, const QString& host)
{
    if (derChain.isEmpty() || caPem.trimmed().isEmpty())
        return false;
    X509_STORE* store = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(caPem.constData(), int(caPem.size()));
    int authorities = 0;
    while (X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        authorities += X509_STORE_add_cert(store, ca) == 1 ? 1 : 0;
        X509_free(ca);
    }
    BIO_free(bio);
    std::vector<X509*> parsed;
    for (const QByteArray& der : derChain) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        parsed.push_back(d2i_X509(nullptr, &bytes, long(der.size())));
    }
    bool ok = false;
    if (authorities > 0 && std::all_of(parsed.begin(), parsed.end(), [](X509* c) { return c != nullptr; })) {
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        for (std::size_t i = 1; i < parsed.size(); ++i)
            sk_X509_push(untrusted, parsed[i]);
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        if (X509_STORE_CTX_init(ctx, store, parsed.front(), untrusted) == 1) {
            X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
            const QByteArray name = host.toUtf8();
            if (QHostAddress(host).isNull())
                X509_VERIFY_PARAM_set1_host(param, name.constData(), std::size_t(name.size()));
            else
                X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
            ok = X509_verify_cert(ctx) == 1;
        }
        X509_STORE_CTX_free(ctx);
        sk_X509_free(untrusted);
    }
    for (X509* c : parsed)
        X509_free(c);
    X509_STORE_free(store);
    return ok;
}

#ifdef KOLVEN_HAS_WEBENGINE

namespace {

// The page object the host document posts its messages to.
class SupportBridge final : public QObject {
    Q_OBJECT
public:
    std::function<void(const Json&)> onMessage;
    Q_INVOKABLE void postMessage(const QString& text)
    {
        const Json arguments = Json::parse(text.toStdString(), nullptr, false);
        if (onMessage && !arguments.is_discarded())
            onMessage(arguments);
    }
};

class SupportWebPage final : public QWebEnginePage {
public:
    SupportWebPage(QWebEngineProfile* profile, XBoardSupportWebController::Callbacks callbacks, QObject* parent)
        : QWebEnginePage(profile, parent), m_callbacks(std::move(callbacks))
    {
    }
    // The document given with loadDocument arrives as a data address: it is the host page.
    QUrl pendingDocument;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        QUrl target = url;
        if (isMainFrame && url.scheme() == QLatin1String("data") && !pendingDocument.isEmpty()) {
            target = pendingDocument;
            pendingDocument.clear();
        }
        return m_callbacks.navigation && m_callbacks.navigation(target, isMainFrame, type == NavigationTypeLinkClicked);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        // The page's own faults, for whoever reads the log; never the chat's contents.
        if (level == ErrorMessageLevel)
            qWarning("support page: %s (%s:%d)", qPrintable(message.left(200)), qPrintable(QUrl(source).adjusted(QUrl::RemoveQuery).toString().left(120)), line);
    }

private:
    XBoardSupportWebController::Callbacks m_callbacks;
};

class SupportWebController final : public QObject, public XBoardSupportWebController {
public:
    SupportWebController(const Callbacks& callbacks, const QString& userAgent)
        : m_callbacks(callbacks)
    {
        m_profile = new QWebEngineProfile(this); // no storage name: off the record
        m_profile->setHttpUserAgent(userAgent);
        m_page = new SupportWebPage(m_profile, callbacks, this);
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (channelScript.open(QIODevice::ReadOnly)) {
            QWebEngineScript script;
            script.setName(QStringLiteral("kolven-channel"));
            script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            m_page->scripts().insert(script);
        }
        QWebEngineScript frame;
        frame.setName(QStringLiteral("kolven-frame"));
        frame.setSourceCode(callbacks.frameScript);
        frame.setInjectionPoint(QWebEngineScript::DocumentCreation);
        frame.setWorldId(QWebEngineScript::MainWorld);
        frame.setRunsOnSubFrames(true);
        m_page->scripts().insert(frame);

        m_bridge = new SupportBridge;
        m_bridge->setParent(this);
        m_bridge->onMessage = callbacks.message;
        auto* channel = new QWebChannel(this);
        channel->registerObject(QStringLiteral("kolvenSupport"), m_bridge);
        m_page->setWebChannel(channel, QWebEngineScript::MainWorld);

        QObject::connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                if (m_callbacks.loadFinished)
                    m_callbacks.loadFinished(info.url());
            } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                const int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0;
                if (m_callbacks.loadFailed)
                    m_callbacks.loadFailed(info.url(), status);
            }
        });
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (m_callbacks.newWindow)
                m_callbacks.newWindow(request.requestedUrl(), request.isUserInitiated());
        });
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
            const QUrl url = download->url();
            download->cancel();
            if (m_callbacks.download)
                m_callbacks.download(url);
        });
        const QByteArray authority = callbacks.trustedCaPem;
        QObject::connect(m_page, &QWebEnginePage::certificateError, this, [authority](const QWebEngineCertificateError& error) {
            QList<QByteArray> chain;
            for (const QSslCertificate& certificate : error.certificateChain())
                chain << certificate.toDer();
            auto answer = error;
            const bool trusted = error.isOverridable() && chainVerifiesWithAuthority(chain, authority, error.url().host());
            if (trusted)
                answer.acceptCertificate();
            else
                answer.rejectCertificate();
            if (!trusted)
                qWarning("support view: refused the certificate of %s", qPrintable(error.url().host()));
        });
    }
    ~SupportWebController() override
    {
        // The page goes before its profile.
        delete m_page;
        m_page = nullptr;
        // The engine frees a page's memory over the next moments, and the allocator keeps it
        // for reuse: hand it back once that has settled.
        runtime::Scheduler::instance().singleShot(runtime::Millis(3000), [] {
            QThreadPool::globalInstance()->start([] { util::returnFreedHeap(); });
        });
    }

    QCoro::Task<Json> evaluate(QString script) override
    {
        if (!m_page)
            throw std::runtime_error("Support view is gone");
        auto done = std::make_shared<xboard::Completion>();
        auto result = std::make_shared<Json>();
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done, result](const QVariant& value) {
            const QJsonDocument document = QJsonDocument::fromVariant(QVariantList{value});
            const Json list = Json::parse(document.toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
            if (list.is_array() && !list.empty())
                *result = list[0];
            done->complete();
        });
        co_await xboard::Completion::wait(done);
        co_return *result;
    }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }
    void loadDocument(const QByteArray& html, const QUrl& url) override
    {
        m_page->pendingDocument = url;
        m_page->setHtml(QString::fromUtf8(html), url);
    }
    [[nodiscard]] QWebEnginePage* page() const { return m_page; }

private:
    Callbacks m_callbacks;
    QWebEngineProfile* m_profile = nullptr;
    SupportWebPage* m_page = nullptr;
    SupportBridge* m_bridge = nullptr;
};

} // namespace

bool supportWebEngineAvailable()
{
    return true;
}

XBoardSupportTransport::Factory supportWebViews(QString userAgent)
{
    return [userAgent](const XBoardSupportWebController::Callbacks& callbacks) -> std::shared_ptr<XBoardSupportWebController> {
        return std::make_shared<SupportWebController>(callbacks, userAgent);
    };
}

SupportWebElement::SupportWebElement(std::shared_ptr<XBoardSupportTransport> transport, QWidget* parent)
    : QWidget(parent), m_transport(transport)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!transport || transport->attached() || transport->disposed())
        return;
    m_lease = transport->beginAttach();
    auto controller = std::dynamic_pointer_cast<SupportWebController>(transport->attach(m_lease));
    if (!controller || !controller->page())
        return;
    auto* view = new QWebEngineView(this);
    view->setPage(controller->page());
    layout->addWidget(view);
}

SupportWebElement::~SupportWebElement()
{
    // The view does not own the page (the controller does): the page lives on hidden.
    if (auto transport = m_transport.lock(); transport && m_lease)
        transport->detach(m_lease);
}

#else

bool supportWebEngineAvailable()
{
    return false;
}

XBoardSupportTransport::Factory supportWebViews(QString)
{
    return {};
}

SupportWebElement::SupportWebElement(std::shared_ptr<XBoardSupportTransport>, QWidget* parent) : QWidget(parent) { }
SupportWebElement::~SupportWebElement() = default;

#endif

} // namespace kolven::views::support

#ifdef KOLVEN_HAS_WEBENGINE
#include "support_web_view.moc"
#endif
