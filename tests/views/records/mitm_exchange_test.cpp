/*
 * Checks how captured HTTP exchanges are read and shown: the providers that poll the core, the
 * functions that build texts and rows, and the body and image views. The provider tests answer
 * core methods from lambdas on a harness that also counts the calls, and they move time on by
 * hand, so the number of reads after each step shows whether polling goes on. The view tests need
 * no harness; they pass hand-built models to the functions and compare the returned labels, values
 * and footers with the localized strings.
 */
#include "providers/mitm_exchange_providers.h"
#include "views/records/mitm_exchange_views.h"

#include "l10n/app_localizations.h"
#include "records_test_support.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace kolven;
using namespace records_test;
using models::MitmExchangeList;
using models::MitmExchangeSummary;

namespace {

// A list with one exchange. Only closed and pending vary, because those two together decide
// whether another read is due.
MitmExchangeList listOf(bool closed, bool pending)
{
    MitmExchangeList l;
    l.capturing = true;
    l.closed = closed;
    MitmExchangeSummary s;
    s.id = 1;
    s.start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    s.pending = pending;
    s.method = "GET";
    s.url = "https://example.com/a";
    l.exchanges.push_back(s);
    return l;
}

} // namespace

TEST(MitmExchangesProvider, PollsUntilTheConnectionClosedWithNothingPending)
{
    RecordsHarness h;
    bool closed = true;
    bool pending = true;
    // Captures by reference, so changing pending later in the test changes what the next read
    // returns.
    h.core->answers[CoreMethod::mitmExchanges] = [&](const Json&) { return listOf(closed, pending).toJson(); };
    std::optional<MitmExchangeList> seen;
    auto sub = h.c.listen(providers::mitmExchangesProvider(QStringLiteral("c1")),
                          [&](const reactive::AsyncValue<MitmExchangeList>& v) {
                              if (v.hasError())
                                  ADD_FAILURE() << runtime::errorText(v.error()).toStdString();
                              if (v.hasValue())
                                  seen = v.requireValue();
                          },
                          true);
    h.pump();
    EXPECT_EQ(h.core->calls[CoreMethod::mitmExchanges], 1);
    // One step of 2000 ms brings exactly one more read: the count goes from 1 to 2 here and from 2
    // to 3 below.
    h.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(h.core->calls[CoreMethod::mitmExchanges], 2) << "closed, but an exchange is still pending";
    pending = false;
    h.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(h.core->calls[CoreMethod::mitmExchanges], 3);
    // At the pace above, 6000 ms would have room for three more reads; the count must stay at 3.
    h.advance(std::chrono::milliseconds(6000));
    EXPECT_EQ(h.core->calls[CoreMethod::mitmExchanges], 3) << "final: no more reads";
    ASSERT_TRUE(seen);
    // The last answer must also have reached the listener, not just ended the polling.
    EXPECT_FALSE(seen->exchanges.front().pending);
}

TEST(MitmExchangeProvider, ClosingTheViewCancelsTheNextRead)
{
    RecordsHarness h;
    h.core->answers[CoreMethod::mitmExchange] = [](const Json&) {
        models::MitmExchange e;
        e.id = 5;
        e.start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // Stays pending in every answer, so the exchange itself never gives a reason to stop
        // reading.
        e.pending = true;
        return e.toJson();
    };
    {
        // The subscription lives only in this block. Leaving it is what closes the view, while a
        // next read is still due.
        auto sub = h.c.listen(providers::mitmExchangeProvider(qint64(5)), [](const auto&) {}, true);
        h.pump();
        h.advance(std::chrono::milliseconds(2000));
        EXPECT_EQ(h.core->calls[CoreMethod::mitmExchange], 2);
    }
    h.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(h.core->calls[CoreMethod::mitmExchange], 2);
}

TEST(MitmBodyProvider, UnsupportedCharsetKeepsTheDecodedBodyAndTruncatedIsLossy)
{
    RecordsHarness h;
    h.core->answers[CoreMethod::mitmBody] = [](const Json&) {
        models::MitmBody b;
        // In Latin-1 the byte e9 is an accented e, but alone at the end it is not valid UTF-8, so
        // a wrong conversion would change the bytes. The core hands bodies over as base64.
        b.data = QString::fromLatin1(QByteArray("caf\xe9").toBase64());
        b.truncated = true;
        return b.toJson();
    };
    std::optional<bool> lossy;
    // Returning nullopt stands for a charset that can't be converted. The flag is recorded to show
    // what the provider passed on.
    providers::setMitmCharsetTranscoder([&](QByteArray, QString, bool l) -> QCoro::Task<std::optional<QByteArray>> {
        lossy = l;
        co_return std::nullopt;
    });
    std::optional<config::MitmBodyContent> body;
    auto sub = h.c.listen(providers::mitmBodyProvider({7, QStringLiteral("text/plain; charset=iso-8859-1"), true}),
                          [&](const reactive::AsyncValue<std::optional<config::MitmBodyContent>>& v) {
                              if (v.hasValue() && v.requireValue())
                                  body = *v.requireValue();
                          },
                          true);
    h.pumpUntil([&] { return body.has_value(); });
    // Cleared before the first ASSERT, because a failing ASSERT returns from the test and would
    // leave a callback that refers to the dead local lossy.
    providers::setMitmCharsetTranscoder({});
    ASSERT_TRUE(body);
    EXPECT_EQ(body->bytes, QByteArray("caf\xe9"));
    ASSERT_TRUE(lossy);
    EXPECT_TRUE(*lossy);
}

TEST(MitmExchangeTexts, EmptyMessagesOverviewAndHeaders)
{
    const auto t = l10n::currentAppLocalizations();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1000);
    MitmExchangeList off;
    EXPECT_EQ(views::records::mitmExchangesEmptyText(t, off, start, std::nullopt), t.httpCaptureOff());
    MitmExchangeList later;
    later.capturing = true;
    // Capture began at second 1005 and the connection at 1000, so requests from the first five
    // seconds may be missing.
    later.since = start.addSecs(5);
    EXPECT_EQ(views::records::mitmExchangesEmptyText(t, later, start, std::nullopt), t.httpRequestsMissing());
    // An error text takes the place of the other explanations.
    EXPECT_EQ(views::records::mitmExchangesEmptyText(t, later, start, QStringLiteral("boom")), "boom");

    models::MitmExchange e;
    e.pending = true;
    e.url = "https://example.com/";
    // Expected order ignores case, names keep their own spelling, and each value gets a row:
    // Accept gives two rows, and accept stays apart from it.
    e.requestHeader = {{"content-type", {"a"}}, {"Accept", {"x", "y"}}, {"accept", {"z"}}};
    QStringList labels;
    // Held in a local, since looping over [0].rows of a temporary would read a vector that is
    // already destroyed.
    const auto pendingOverview = views::records::mitmExchangeOverview(t, e);
    for (const auto& s : pendingOverview[0].rows)
        labels << s.label;
    EXPECT_TRUE(labels.contains(t.status())) << "in progress";
    EXPECT_FALSE(labels.contains(t.duration()));
    EXPECT_FALSE(labels.contains(t.timeToFirstByte()));
    QStringList headers;
    for (const auto& r : views::records::mitmHeaderSection(t, e, false).rows)
        headers << r.label + "=" + r.value;
    EXPECT_EQ(headers, (QStringList{"Accept=x", "Accept=y", "accept=z", "content-type=a"}));

    e.pending = false;
    e.error = "reset";
    labels.clear();
    const auto failedOverview = views::records::mitmExchangeOverview(t, e);
    for (const auto& s : failedOverview[0].rows)
        labels << s.label;
    EXPECT_FALSE(labels.contains(t.status())) << "status 0 and complete: no status row";
    EXPECT_TRUE(labels.contains(t.error()));
}

TEST(MitmBodyViews, ImagesWithinCapsElseBinary)
{
    // Width and height differ, so a swapped size would show.
    QImage small(4, 3, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "PNG");
    const auto decoded = views::records::decodeMitmImage(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(4, 3));

    // The header of a PNG that claims 100000 x 100000 pixels is refused before decoding.
    QByteArray huge = png;
    // Writes a big-endian 32-bit number, the byte order of PNG: 100000 becomes 00 01 86 a0. Width
    // starts at byte 16, after the 8-byte signature and the length and type of the first chunk,
    // and height follows at 20.
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, 100000);
    put(20, 100000);
    EXPECT_FALSE(views::records::decodeMitmImage(huge));
    EXPECT_FALSE(views::records::decodeMitmImage("not a picture"));

    const auto t = l10n::currentAppLocalizations();
    config::MitmBodyContent image;
    image.kind = config::MitmBodyKind::image;
    // The kind says image but the bytes don't decode, so the section falls back to the binary and
    // hex rows.
    image.bytes = "junk";
    const auto section = views::records::mitmBodySection(nullptr, "Body", image, std::nullopt);
    ASSERT_EQ(section.rows.size(), 2u);
    EXPECT_EQ(section.rows[0].label, t.binaryData());
    EXPECT_EQ(section.rows[1].label, t.hex());

    config::MitmBodyContent none;
    // No bytes, but marked truncated: the section says that the body was not kept instead of
    // showing nothing.
    none.truncated = true;
    none.encoding = "br";
    const auto empty = views::records::mitmBodySection(nullptr, "Body", none, std::nullopt);
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_EQ(empty.rows[0].label, t.httpBodyNotKept());
    EXPECT_EQ(empty.footer, t.httpBodyUndecoded("br")) << "the undecoded note stands alone";
}
