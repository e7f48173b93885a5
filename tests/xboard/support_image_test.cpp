#include "panel_support.h"

#include "xboard/support_image.h"

#include "platform/runtime/task.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::Reply;
using testing::StandInPanel;
using testing::TestAuthority;

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

XBoardHttpClient::Options trusting()
{
    XBoardHttpClient::Options options;
    options.trustedCaPem = TestAuthority::get().caPem;
    return options;
}

Reply redirectTo(const QString& location)
{
    return Reply{302, {}, {{"Location", location.toUtf8()}}};
}

TEST(SupportImageFetch, FollowsAFewHttpsRedirectsToTheStoredImage)
{
    StandInPanel desk;
    const QByteArray png = pngOf(3, 2);
    // The location is a bare path, which has to be resolved against the address that sent the
    // redirect.
    desk.on("/rails/active_storage/blobs/1/photo.png", redirectTo("/storage/photo.png"));
    desk.on("/storage/photo.png", Reply{200, png, {{"Content-Type", "image/png"}}});
    const QByteArray bytes =
        blockOn(SupportImageFetch::fetch(trusting(), QUrl(desk.origin() + "/rails/active_storage/blobs/1/photo.png")));
    EXPECT_EQ(bytes, png);
}

TEST(SupportImageFetch, RefusesWhatIsNotAnHttpsImageWithinItsLimits)
{
    StandInPanel desk;
    desk.on("/to-http", redirectTo("http://127.0.0.1:1/photo.png"));
    desk.on("/loop", redirectTo("/loop"));
    // One byte past the limit, the smallest body that has to be refused.
    desk.on("/huge", Reply{200, QByteArray(SupportImageFetch::kMaxBytes + 1, 'x'), {}});
    struct Case {
        const char* name;
        QUrl url;
    };
    const std::vector<Case> cases{
        {"plain http", QUrl("http://127.0.0.1:1/photo.png")},
        {"a redirect to http", QUrl(desk.origin() + "/to-http")},
        {"a redirect loop", QUrl(desk.origin() + "/loop")},
        {"over the size limit", QUrl(desk.origin() + "/huge")},
    };
    for (const Case& c : cases)
        EXPECT_ANY_THROW((void)blockOn(SupportImageFetch::fetch(trusting(), c.url))) << c.name;
    // The first request plus each redirect followed: a limit of 3 would give 4 requests.
    EXPECT_EQ(desk.count("/loop"), SupportImageFetch::kMaxRedirects + 1);
}

} // namespace
} // namespace kolven::xboard
