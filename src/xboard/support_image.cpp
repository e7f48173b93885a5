#include "xboard/support_image.h"

#include "xboard/support_host_page.h"

#include <memory>

namespace kolven::xboard {

QCoro::Task<QByteArray> SupportImageFetch::fetch(XBoardHttpClient::Options options, QUrl url, bool secureOnly)
{
    auto client = std::make_shared<XBoardHttpClient>(std::move(options));
    for (int hop = 0;; ++hop) {
        if (!isSupportWebUrl(url, secureOnly))
            throw XBoardHttpError(HttpErrorKind::badRedirect, QStringLiteral("Image address refused"), url);
        XBoardHttpRequest request;
        request.url = url;
        request.maxBytes = kMaxBytes;
        request.headers.push_back({"Accept", "image/*"});
        // Attachments are often stored elsewhere and redirected to: follow a few, each checked.
        request.acceptStatus = [](int status) { return (status >= 200 && status < 300) || (status >= 301 && status <= 308); };
        const XBoardHttpResponse response = co_await client->send(std::move(request));
        if (response.status < 300)
            co_return response.body;
        const auto locations = response.headerValues("Location");
        if (hop >= kMaxRedirects || locations.empty())
            throw XBoardHttpError(HttpErrorKind::badRedirect, QStringLiteral("Too many redirects"), url, response.status);
        url = url.resolved(QUrl::fromEncoded(locations.front()));
    }
}

} // namespace kolven::xboard
