#pragma once

// What the application asks of the web engine that shows the support chat. The engine lives in
// a module of its own ("kolven_support_web"), loaded the first time a support view is made, so
// a start that never opens support never maps the engine. This header needs Qt alone: the
// module links no library of ours, and every check on what the page says or which certificate
// it may take is decided here in the application through the callbacks below.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kolven::views::support {

// One off-the-record page of the support chat and its "kolvenSupport" channel. UI thread only.
class SupportWebPage {
public:
    struct Setup {
        QString userAgent;
        // Installed in every frame at document start.
        QString frameScript;
        // Before a navigation; true allows it.
        std::function<bool(const QUrl& url, bool mainFrame, bool userGesture)> navigation;
        std::function<void(const QUrl& url)> loadFinished;
        // A main-frame load error or an HTTP status (0 when none is known).
        std::function<void(const QUrl& url, int status)> loadFailed;
        std::function<void(const QUrl& url)> download;
        std::function<void(const QUrl& url, bool userGesture)> newWindow;
        // Each text the page posts to the channel's "kolvenSupport" object, as posted.
        std::function<void(const QString& text)> message;
        // A certificate the engine refuses by itself (chain leaf first, DER): true takes it.
        // Only errors the engine allows to be overridden are asked; without it all are refused.
        std::function<bool(const QList<QByteArray>& derChain, const QString& host)> trustCertificate;
    };

    virtual ~SupportWebPage() = default;
    // Runs a script in the main frame; `done` is called later with its result as a JSON array
    // of that one value (null for undefined or a script that threw).
    virtual void evaluate(const QString& script, std::function<void(const QByteArray& json)> done) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    // Gives the bytes to the page as the document of a GET of `url`.
    virtual void loadDocument(const QByteArray& html, const QUrl& url) = 0;
    // A widget that shows this page; the page outlives it and can be shown again by the next.
    [[nodiscard]] virtual QWidget* createView(QWidget* parent) = 0;
};

class SupportWebEngine {
public:
    virtual ~SupportWebEngine() = default;
    [[nodiscard]] virtual std::unique_ptr<SupportWebPage> createPage(SupportWebPage::Setup setup) = 0;
};

} // namespace kolven::views::support

// The module's one exported symbol: its engine, made once and kept for the process.
#define KOLVEN_SUPPORT_WEB_ENTRY "kolvenSupportWebEngine"
using KolvenSupportWebEntry = kolven::views::support::SupportWebEngine* (*)();
