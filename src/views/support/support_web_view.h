#pragma once

#include "xboard/support_transport.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <memory>

namespace kolven::views::support {

// Whether the web engine's module loads; without it the support page says why. The first call
// loads it (the first time support needs its view).
[[nodiscard]] bool supportWebEngineAvailable();
// Why the engine is not there, in the user's language, naming the missing file or giving the
// loader's reason; empty while it is there.
[[nodiscard]] QString supportWebEngineProblem();

// Where the web engine's module is looked for: "kolven_support_web.so" beside the executable,
// unless another file (empty: that one again) is named before it is loaded; false once an
// engine was loaded.
bool setSupportWebModule(QString path);

// Where the web engine runs: in a helper process whose windows are embedded here (on a platform
// with native windows, the default), or in this process. Chosen before the engine is first used;
// false once it was.
enum class SupportWebMode { automatic, inProcess, helper };
bool setSupportWebMode(SupportWebMode mode);

// The support chat's web views: an off-the-record page per load with the frame script in every
// frame, the "kolvenSupport" channel for the page's messages, and the desk's certificate taken
// only when it chains to the deployment's configured authority. A view made without the web
// engine's module fails with a state error.
[[nodiscard]] kolven::xboard::XBoardSupportTransport::Factory supportWebViews(QString userAgent);

// The element that shows a load's view: it takes the view from the lease while it lives and
// gives it back when it goes, so the chat keeps running hidden.
class SupportWebElement final : public QWidget {
public:
    SupportWebElement(std::shared_ptr<kolven::xboard::XBoardSupportTransport> transport, QWidget* parent = nullptr);
    ~SupportWebElement() override;

private:
    std::weak_ptr<kolven::xboard::XBoardSupportTransport> m_transport;
    int m_lease = 0;
};

// Asks where to save a file the support chat offers (starting in the downloads folder) and
// writes it there whole; nothing when the user cancels.
[[nodiscard]] QCoro::Task<void> saveSupportDownload(QString name, QByteArray bytes);

// True when the DER chain (leaf first) verifies for `host` against the PEM authorities alone.
[[nodiscard]] bool chainVerifiesWithAuthority(const QList<QByteArray>& derChain, const QByteArray& caPem, const QString& host);

} // namespace kolven::views::support
