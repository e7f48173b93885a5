#pragma once

// The real web engine for the support page's tests: the stand-in desk's chat page, the shipped
// host page assets, and the engine's process settings made before the application object exists.
#include "live_support_world.h"

#include "support/test_paths.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

namespace kolven::views::support::testing {

using xboard::Json;
using xboard::testing::Reply;

// The engine reads both before the application object exists: its GL contexts shared with the
// window's, and no sandbox for a process run as root (as the application does).
inline const bool kEngineSetUp = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

inline QCoro::Task<QString> shippedAsset(QString path)
{
    QFile file(QStringLiteral(KOLVEN_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing asset " + path.toStdString());
    co_return QString::fromUtf8(file.readAll());
}

inline Reply html(const QString& text)
{
    return Reply{200, text.toUtf8(), {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}};
}

// The desk's chat: it says it is loaded once the host page has started it, and frames the page
// given (as a chat may show a link's preview).
inline QString deskChat(const QString& framed = QString())
{
    return QStringLiteral(R"(<!DOCTYPE html><html><body><script>
window.addEventListener('kolven:host', function (event) {
  if (!event.detail || event.detail.kind !== 'start') return;
  window.dispatchEvent(new CustomEvent('kolven:desk', { detail: { type: 'loaded' } }));
  var framed = %1;
  if (!framed) return;
  var frame = document.createElement('iframe');
  frame.src = framed;
  document.body.appendChild(frame);
});
</script></body></html>)").arg(QString::fromStdString(Json(framed.toStdString()).dump()));
}

} // namespace kolven::views::support::testing
