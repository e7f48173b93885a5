#pragma once

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// What the support client asks of the web view that runs one load's page. The platform side
// (the embedded web engine) implements it; tests use a scripted one. UI thread only.
class XBoardSupportWebController {
public:
    // What the page's navigations and loads report, bound to one load of the client.
    struct Callbacks {
        // Before a main-frame navigation; true allows it.
        std::function<bool(const QUrl& url, bool mainFrame, bool userGesture)> navigation;
        std::function<void(const QUrl& url)> loadFinished;
        // A main-frame load error or an HTTP status of 400 and above (0 when none is known).
        std::function<void(const QUrl& url, int status)> loadFailed;
        std::function<void(const QUrl& url)> download;
        std::function<void(const QUrl& url, bool userGesture)> newWindow;
        // Each message the page posts to its "kolvenSupport" handler, as its argument list.
        std::function<void(const Json& arguments)> message;
    };

    virtual ~XBoardSupportWebController() = default;
    // Runs a script in the main frame; its result as JSON (null for undefined). Throws when the
    // script throws or the page is gone.
    [[nodiscard]] virtual QCoro::Task<Json> evaluate(QString script) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    // Gives the bytes to the view as the document of a GET of `url`; fails when the view
    // cannot take it.
    virtual void loadDocument(const QByteArray& html, const QUrl& url) = 0;
};

// The lease of one load's web view: one element at a time shows it, it lives on between
// elements (so the chat keeps its connection while the page is closed), and it is destroyed
// when the load is released. The view is made by the factory at the first attach and kept
// from then on; every attach and every detach binds it to the client again, which then loads
// or syncs the page. UI thread only.
class XBoardSupportTransport final {
public:
    using Factory = std::function<std::shared_ptr<XBoardSupportWebController>(const XBoardSupportWebController::Callbacks&)>;
    using Bind = std::function<void(std::shared_ptr<XBoardSupportWebController>)>;
    using OnError = std::function<void(std::exception_ptr)>;

    XBoardSupportTransport(Factory factory, XBoardSupportWebController::Callbacks callbacks, Bind bind, OnError onError);

    [[nodiscard]] bool owns(const XBoardSupportWebController* controller) const;
    [[nodiscard]] bool attached() const { return m_attached; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] const std::shared_ptr<XBoardSupportWebController>& controller() const { return m_controller; }

    // An element is about to show the view: its lease number. StateError "Support transport
    // was disposed" after dispose, "Support view is already attached" while another holds it.
    [[nodiscard]] int beginAttach();
    // The element's view exists: the view becomes current and is bound.
    [[nodiscard]] std::shared_ptr<XBoardSupportWebController> attach(int lease);
    // The element went away: the view is kept and bound again while no element shows it.
    void detach(int lease);
    // Once; destroys the view.
    void dispose();

private:
    void bindCurrent();

    Factory m_factory;
    XBoardSupportWebController::Callbacks m_callbacks;
    Bind m_bind;
    OnError m_onError;
    std::shared_ptr<XBoardSupportWebController> m_controller;
    int m_lease = 0;
    bool m_attached = false;
    bool m_disposed = false;
};

} // namespace kolven::xboard
