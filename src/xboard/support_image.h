#pragma once

#include "xboard/xboard_http_client.h"

#include <QByteArray>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace kolven::xboard {

// An image the chat shows in its preview: fetched over https with the desk's trust, following
// at most kMaxRedirects redirects that stay https, and no larger than kMaxBytes; anything else
// fails the fetch. A notice's picture may come over plain http as well (secureOnly false).
class SupportImageFetch final {
public:
    static constexpr int kMaxRedirects = 3;
    static constexpr qint64 kMaxBytes = 20LL * 1024 * 1024;

    [[nodiscard]] static QCoro::Task<QByteArray> fetch(XBoardHttpClient::Options options, QUrl url, bool secureOnly = true);
};

} // namespace kolven::xboard
