#pragma once

#include "xboard/xboard_http_client.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {

struct XBoardDownload {
    QUrl url; // the address that answered
    int status = 0;
    HttpHeaders headers;
    QByteArray bytes;
    [[nodiscard]] QString text() const; // UTF-8; malformed text throws FormatError
};

struct XBoardDownloadOptions {
    std::shared_ptr<CancelToken> cancel;
    HttpHeaders headers;
    qint64 maxBytes = 16LL * 1024 * 1024;
    std::function<QCoro::Task<void>(QByteArray)> validateBody;
    Millis inactivity{20000};
};

// A public HTTPS download with the panel's client: redirects followed by hand (at most 5
// requests, every hop https), the body capped while it streams and stopped after a pause of
// more than 20 s between chunks, and the caller's check run on the whole body.
[[nodiscard]] QCoro::Task<XBoardDownload> downloadXBoardPublic(std::shared_ptr<XBoardHttpClient> client, QString address,
                                                               XBoardDownloadOptions options = {});

} // namespace kolven::xboard
