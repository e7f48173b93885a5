// The support chat's web engine, built as a module that the application loads when it first
// needs a support view. It holds Qt WebEngine and WebChannel and nothing of the application's
// own libraries: what the page may do is decided by the application's callbacks.
#include "views/support/support_web_engine.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QVariant>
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

namespace kolven::views::support {
namespace {

// The object the host document posts its messages to.
class SupportBridge final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString&)> onMessage;
    Q_INVOKABLE void postMessage(const QString& text)
    {
        if (onMessage)
            onMessage(text);
    }
};

class EnginePage final : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, std::function<bool(const QUrl&, bool, bool)> navigation)
        : QWebEnginePage(profile), m_navigation(std::move(navigation))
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
        return m_navigation && m_navigation(target, isMainFrame, type == NavigationTypeLinkClicked);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        // The page's own faults, for whoever reads the log; never the chat's contents.
        if (level == ErrorMessageLevel)
            qWarning("support page: %s (%s:%d)", qPrintable(message.left(200)),
                     qPrintable(QUrl(source).adjusted(QUrl::RemoveQuery).toString().left(120)), line);
    }

private:
    std::function<bool(const QUrl&, bool, bool)> m_navigation;
};

QWebEngineScript documentStartScript(const QString& name, const QString& source, bool subFrames)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

class ModulePage final : public SupportWebPage {
public:
    explicit ModulePage(Setup setup) : m_setup(std::move(setup))
    {
        m_profile = new QWebEngineProfile(&m_owner); // no storage name: off the record
        m_profile->setHttpUserAgent(m_setup.userAgent);
        m_page = new EnginePage(m_profile, m_setup.navigation);
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (channelScript.open(QIODevice::ReadOnly))
            m_page->scripts().insert(documentStartScript(QStringLiteral("kolven-channel"),
                                                         QString::fromUtf8(channelScript.readAll()), false));
        m_page->scripts().insert(documentStartScript(QStringLiteral("kolven-frame"), m_setup.frameScript, true));

        auto* bridge = new SupportBridge;
        bridge->setParent(&m_owner);
        bridge->onMessage = m_setup.message;
        auto* channel = new QWebChannel(&m_owner);
        channel->registerObject(QStringLiteral("kolvenSupport"), bridge);
        m_page->setWebChannel(channel, QWebEngineScript::MainWorld);

        QObject::connect(m_page, &QWebEnginePage::loadingChanged, &m_owner, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                if (m_setup.loadFinished)
                    m_setup.loadFinished(info.url());
            } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                const int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0;
                if (m_setup.loadFailed)
                    m_setup.loadFailed(info.url(), status);
            }
        });
        QObject::connect(m_page, &QWebEnginePage::newWindowRequested, &m_owner, [this](QWebEngineNewWindowRequest& request) {
            if (m_setup.newWindow)
                m_setup.newWindow(request.requestedUrl(), request.isUserInitiated());
        });
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, &m_owner, [this](QWebEngineDownloadRequest* download) {
            const QUrl url = download->url();
            download->cancel();
            if (m_setup.download)
                m_setup.download(url);
        });
        QObject::connect(m_page, &QWebEnginePage::certificateError, &m_owner, [this](const QWebEngineCertificateError& error) {
            QList<QByteArray> chain;
            for (const QSslCertificate& certificate : error.certificateChain())
                chain << certificate.toDer();
            auto answer = error;
            const bool trusted = error.isOverridable() && m_setup.trustCertificate
                && m_setup.trustCertificate(chain, error.url().host());
            if (trusted) {
                answer.acceptCertificate();
            } else {
                answer.rejectCertificate();
                qWarning("support view: refused the certificate of %s", qPrintable(error.url().host()));
            }
        });
    }
    ~ModulePage() override
    {
        // The page goes before its profile (a child of m_owner, with the channel and bridge).
        delete m_page;
    }

    void evaluate(const QString& script, std::function<void(const QByteArray&)> done) override
    {
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant& value) {
            done(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact));
        });
    }
    QUrl url() const override { return m_page->url(); }
    void loadDocument(const QByteArray& html, const QUrl& url) override
    {
        m_page->pendingDocument = url;
        m_page->setHtml(QString::fromUtf8(html), url);
    }
    QWidget* createView(QWidget* parent) override
    {
        // The view does not own the page: it lives on hidden when the view goes.
        auto* view = new QWebEngineView(parent);
        view->setPage(m_page);
        return view;
    }

private:
    Setup m_setup;
    QObject m_owner;
    QWebEngineProfile* m_profile = nullptr;
    EnginePage* m_page = nullptr;
};

class ModuleEngine final : public SupportWebEngine {
public:
    std::unique_ptr<SupportWebPage> createPage(SupportWebPage::Setup setup) override
    {
        return std::make_unique<ModulePage>(std::move(setup));
    }
};

} // namespace
} // namespace kolven::views::support

namespace kolven::views::support {
namespace {

// Read when the engine starts, at its first page. The engine keeps a second zygote for
// processes it runs without a sandbox; the chat starts none (its renderer comes from the
// sandboxed zygote), so that one is only memory: without it such a process is started
// directly, as unsandboxed as before. The chat's scripts are small and wait on people: they
// run as well without the optimising compilers, whose code and feedback take the renderer's
// memory. Flags the user gave stay, after ours.
void lightenEngine()
{
    QByteArray flags = QByteArrayLiteral("--no-unsandboxed-zygote --js-flags=--lite-mode");
    if (const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"); !given.isEmpty())
        flags += ' ' + given;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace
} // namespace kolven::views::support

extern "C" Q_DECL_EXPORT kolven::views::support::SupportWebEngine* kolvenSupportWebEngine()
{
    static const bool lightened = (kolven::views::support::lightenEngine(), true);
    (void)lightened;
    static kolven::views::support::ModuleEngine engine;
    return &engine;
}

#include "support_web_module.moc"
