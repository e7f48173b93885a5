/*
 * Covers how an icon address becomes a picture: bytes come from a data address or a download, are
 * cached in memory and on disk, and are decoded under size limits. CommonTargetIcon ends on either
 * the picture or its fallback, and the tests wait for that in the event loop. The caches are
 * shared by the whole process, so the fixture empties them and moves the disk cache to a temporary
 * directory before a test body runs. Downloads go to a small local HTTP server whose request count
 * shows when a cache spared one.
 */
#include "icon_test_support.h"
#include "ui/icon_cache.h"
#include "ui/target_icon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kolven::ui::CommonTargetIcon;
using kolven::ui::IconBytesCache;
using kolven::ui::IconFileCache;

// Equal sizes must give equal bytes: the data address test encodes the picture of one call and
// compares the result with that of another.
QByteArray iconTestPng(int w, int h)
{
    return kolven::ui_test::solidPng(w, h, QColor(200, 30, 30));
}

// Answers GET /ok.png with a picture, /missing.png with a 404 error page and /page.png with a
// 200 HTML page; counts requests.
class IconTestServer final : public QTcpServer {
public:
    // No port is given, so the system picks a free one, which url() reads back.
    IconTestServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (auto* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    ++requests;
                    QByteArray status = "200 OK";
                    QByteArray type = "image/png";
                    QByteArray body = iconTestPng(8, 8);
                    if (request.contains("GET /missing.png")) {
                        status = "404 Not Found";
                        type = "text/html";
                        body = "<html>not here</html>";
                    } else if (request.contains("GET /page.png")) {
                        type = "text/html";
                        body = "<html>login first</html>";
                    }
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // The written response still goes out before the socket closes. As the
                    // connection is not kept, a further download has to connect anew.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    [[nodiscard]] QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }
    int requests = 0;
};

class TargetIconTest : public testing::Test {
protected:
    // Without the clearing, an icon fetched by one test could be found in memory by the next, and
    // neither its loading state nor its request count would hold.
    void SetUp() override
    {
        IconFileCache::instance().setDirectory(dir.path() + QStringLiteral("/icons"));
        kolven::ui::remoteIcons().clear();
        kolven::ui::decodedIcons().clear();
        kolven::ui::DecodedIconImages::instance().clear();
    }
    QTemporaryDir dir;
};

TEST(IconBytesCacheTest, EvictsTheLeastRecentlyReadWithinTheBudgetAndTheEntryCount)
{
    IconBytesCache cache(100, 4);
    cache.write(QStringLiteral("a"), QByteArray(40, 'a'));
    cache.write(QStringLiteral("b"), QByteArray(40, 'b'));
    ASSERT_TRUE(cache.read(QStringLiteral("a")).has_value()); // a is now the most recent
    cache.write(QStringLiteral("c"), QByteArray(40, 'c')); // 120 > 100: b goes, not c
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_TRUE(cache.contains(QStringLiteral("c")));
    EXPECT_EQ(cache.totalBytes(), 80);

    cache.write(QStringLiteral("huge"), QByteArray(101, 'h'));
    EXPECT_FALSE(cache.contains(QStringLiteral("huge"))) << "larger than the budget: never kept";
    EXPECT_EQ(cache.totalBytes(), 80);

    // Remembered failures weigh nothing; the entry count still bounds them.
    for (int i = 0; i < 10; ++i)
        cache.write(QStringLiteral("bad%1").arg(i), std::nullopt);
    // Ten failures under a limit of four entries leave bad6 to bad9, so a and c have been pushed
    // out as well.
    EXPECT_EQ(cache.size(), 4U);
    // Two optionals are nested here. An empty outer one means the key is not in the cache; a
    // filled outer one around an empty inner one means it is remembered as a failure.
    EXPECT_FALSE(cache.read(QStringLiteral("absent")).has_value());
    ASSERT_TRUE(cache.read(QStringLiteral("bad9")).has_value());
    EXPECT_FALSE(cache.read(QStringLiteral("bad9"))->has_value());
}

TEST_F(TargetIconTest, RemembersAnUndecodableDataAddressAsNothing)
{
    const QString bad = QStringLiteral("data:image/png;base64,@@@");
    // A data address that cannot be decoded is stored as a failure, which tells it apart from one
    // not tried yet. A web address is not decoded here and leaves no entry.
    EXPECT_FALSE(kolven::ui::decodeIcon(bad).has_value());
    EXPECT_TRUE(kolven::ui::decodedIcons().contains(bad));
    EXPECT_FALSE(kolven::ui::decodeIcon(QStringLiteral("https://x/icon.png")).has_value());
    EXPECT_FALSE(kolven::ui::decodedIcons().contains(QStringLiteral("https://x/icon.png")));
    const QString good = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(iconTestPng(4, 4).toBase64());
    EXPECT_EQ(kolven::ui::decodeIcon(good), iconTestPng(4, 4));
}

TEST(IconDecodeTest, DecodesWithinTheSideAndAllocationCaps)
{
    using kolven::ui::decodeIconImage;
    // The longer side is capped at 192, so 1000 by 500 shrinks by 192 / 1000 to 192 by 96.
    EXPECT_EQ(decodeIconImage(iconTestPng(1000, 500), false).size(), QSize(192, 96));
    EXPECT_EQ(decodeIconImage(iconTestPng(16, 16), false).size(), QSize(16, 16)) << "never enlarged";
    EXPECT_TRUE(decodeIconImage("not a picture", false).isNull());
    EXPECT_TRUE(decodeIconImage(QByteArray(), false).isNull());

    // A tiny file that declares a huge picture is refused before anything is allocated.
    kolven::ui::IconDecodeLimits limits;
    // The limit of 250,000 pixels lies below the 500,000 of the picture.
    limits.maxSourcePixels = 500 * 500;
    EXPECT_TRUE(decodeIconImage(iconTestPng(1000, 500), false, limits).isNull());
    // Back to the defaults, so that the byte limit alone can refuse the next picture.
    limits = {};
    limits.maxBytes = 10;
    EXPECT_TRUE(decodeIconImage(iconTestPng(16, 16), false, limits).isNull());

    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 24'>"
                           "<rect width='48' height='24' fill='red'/></svg>";
    // A vector picture can be drawn at any size, so unlike the small PNG it is scaled up to the
    // cap: 48 by 24 times 4.
    EXPECT_EQ(decodeIconImage(svg, true).size(), QSize(192, 96));
    EXPECT_TRUE(decodeIconImage("<svg", true).isNull());
}

TEST(GroupMonogramTest, TakesTheFirstLetterOrNumberElseTheFirstCharacter)
{
    // The mark is upper-cased, and emoji or punctuation before the first letter or number is
    // skipped. Without either, the first visible character is taken whole: a flag consists of two
    // code points and must not be split.
    const struct {
        QString name;
        QString mark;
    } cases[] = {
        {QStringLiteral("\U0001F680 tokyo"), QStringLiteral("T")},
        {QStringLiteral("\U0001F1EF\U0001F1F5\U0001F680"), QStringLiteral("\U0001F1EF\U0001F1F5")},
        {QStringLiteral("1st relay"), QStringLiteral("1")},
        {QStringLiteral("\u00E9cole"), QStringLiteral("\u00C9")},
        {QStringLiteral("<b>x</b>"), QStringLiteral("B")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kolven::ui::groupMonogramMark(c.name), c.mark) << c.name.toStdString();
}

TEST_F(TargetIconTest, ChoosesFallbackDataImageOrRemoteByTheIconText)
{
    CommonTargetIcon empty(QString{});
    EXPECT_EQ(empty.showing(), CommonTargetIcon::Showing::fallback);

    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(iconTestPng(300, 300).toBase64());
    CommonTargetIcon inline_(data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inline_.showing() == CommonTargetIcon::Showing::image; }, 5000));
    EXPECT_EQ(inline_.image().size(), QSize(192, 192)) << "decoded at the capped size";

    // Base64 that does not decode takes the remote way and ends on the fallback.
    auto* fallback = new QWidget;
    CommonTargetIcon broken(QStringLiteral("data:image/png;base64,@@@"), fallback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.showing() == CommonTargetIcon::Showing::fallback; }, 5000));
    // The icon takes the fallback widget as its child and thereby deletes it, so the test must
    // not.
    EXPECT_EQ(fallback->parentWidget(), &broken);
}

TEST_F(TargetIconTest, AFailedDownloadEndsOnTheFallbackAndIsNeverStoredAsAPicture)
{
    IconTestServer server;
    // The second page arrives with status 200, so the status alone cannot decide: its HTML must be
    // recognised as no picture and reach neither the disk nor the memory cache.
    for (const char* path : {"/missing.png", "/page.png"}) {
        SCOPED_TRACE(path);
        const QString url = server.url(path);
        CommonTargetIcon icon(url);
        EXPECT_EQ(icon.showing(), CommonTargetIcon::Showing::loading) << "an empty square holds the place";
        ASSERT_TRUE(QTest::qWaitFor([&] { return icon.showing() == CommonTargetIcon::Showing::fallback; }, 5000));
        EXPECT_TRUE(icon.failed());
        EXPECT_FALSE(QFile::exists(IconFileCache::instance().filePathOf(url)));
        EXPECT_FALSE(kolven::ui::remoteIcons().contains(url));
    }

    const QString ok = server.url("/ok.png");
    CommonTargetIcon icon(ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.showing() == CommonTargetIcon::Showing::image; }, 5000));
    EXPECT_TRUE(QFile::exists(IconFileCache::instance().filePathOf(ok)));
    EXPECT_TRUE(kolven::ui::remoteIcons().contains(ok));
}

TEST_F(TargetIconTest, ABrokenPictureInMemoryIsDroppedAndPrecachingFetchesOnlyWhatIsMissing)
{
    IconTestServer server;
    const QString ok = server.url("/ok.png");
    kolven::ui::remoteIcons().write(ok, QByteArray("garbage"));
    // A fresh (garbage) file on disk too, so no download replaces it.
    QDir().mkpath(IconFileCache::instance().directory());
    QFile file(IconFileCache::instance().filePathOf(ok));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    {
        // The bytes in memory fail to decode and are dropped, and the equally broken file does not
        // bring them back. The scope destroys the icon before the file is removed and the requests
        // are counted.
        CommonTargetIcon icon(ok);
        ASSERT_TRUE(QTest::qWaitFor([&] { return icon.showing() == CommonTargetIcon::Showing::fallback; }, 5000));
        EXPECT_FALSE(kolven::ui::remoteIcons().contains(ok));
    }
    // With neither memory nor disk holding the address, the next call has to download it.
    QFile::remove(IconFileCache::instance().filePathOf(ok));

    bool done = false;
    // Four entries make two requests: the repeated address is fetched once, the empty one is
    // skipped, and the missing picture costs one. Its failure must not keep the callback from
    // running.
    kolven::ui::precacheTargetIcons({ok, ok, server.url("/missing.png"), QString()}, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(server.requests, 2);
    EXPECT_TRUE(kolven::ui::remoteIcons().contains(ok));
    done = false;
    // With nothing to fetch, the callback runs before the call returns, so the flag is checked
    // without waiting.
    kolven::ui::precacheTargetIcons({ok}, [&] { done = true; });
    EXPECT_TRUE(done) << "already in memory: nothing to fetch";
    EXPECT_EQ(server.requests, 2);
}

} // namespace
