/*
 * Pins what the record lists put into cells, menus and detail rows by calling the helpers
 * directly, with no window shown. Column builders take a width and return the columns that fit,
 * and each column carries a function that turns a record into cell parts. The DNS tests follow a
 * query from a ring of fixed size through an intake, which gives it a lasting record, into the
 * list controller. Duration texts and detail labels depend on the loaded interface language, which
 * is shared by the whole process, so the order of loads matters.
 */
#include "views/records/dns_query_records.h"
#include "views/records/mitm_texts.h"
#include "views/records/record_detail.h"
#include "views/records/tracker_info_columns.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace kolven::views::records;
using kolven::models::DnsQuery;
using kolven::models::TrackerInfo;

namespace {
// Keeps the column order, so a comparison fails on a misplaced column as well as on a missing one.
QStringList idsOf(const std::vector<RecordColumn<TrackerInfo>>& cols)
{
    QStringList out;
    for (const auto& c : cols)
        out << c.column.id;
    return out;
}
} // namespace

TEST(TrackerInfoColumns, ColumnsByFeedAndWidth)
{
    // A narrow live table joins both amounts in one traffic column and leaves out the rule. At
    // 1100 traffic splits into download and upload and the rule appears; at 1200 protocol and
    // duration join them.
    EXPECT_EQ(idsOf(trackerInfoColumns(nullptr, true, 900)),
              (QStringList{"process", "target", "exit", "downloadSpeed", "uploadSpeed", "traffic"}));
    EXPECT_EQ(idsOf(trackerInfoColumns(nullptr, true, 1100)),
              (QStringList{"process", "target", "rule", "exit", "downloadSpeed", "uploadSpeed", "download", "upload"}));
    EXPECT_EQ(idsOf(trackerInfoColumns(nullptr, true, 1200)),
              (QStringList{"process", "target", "protocol", "rule", "exit", "downloadSpeed", "uploadSpeed", "download",
                           "upload", "duration"}));
    // The other feed leads with the time and has no speeds. It splits traffic at 1000 already,
    // where the live feed needs more room for its two speed columns.
    EXPECT_EQ(idsOf(trackerInfoColumns(nullptr, false, 900)),
              (QStringList{"time", "process", "target", "rule", "exit", "traffic"}));
    EXPECT_EQ(idsOf(trackerInfoColumns(nullptr, false, 1000)),
              (QStringList{"time", "process", "target", "protocol", "rule", "exit", "download", "upload"}));
}

TEST(TrackerInfoColumns, CellsOfAmountsAndDurations)
{
    using std::chrono::seconds;
    struct Case {
        qint64 seconds;
        QString text;
    };
    // Whole results lose their decimal: 600 / 60 gives "10 min", while 90 / 60 gives "1.5 min".
    // Below a minute the seconds stand as they are, and a negative span counts as zero.
    for (const auto& c : std::vector<Case>{{59, "59 s"}, {90, "1.5 min"}, {600, "10 min"}, {5400, "1.5 h"}, {-5, "0 s"}})
        EXPECT_EQ(trackerDurationText(seconds(c.seconds)), c.text);

    const auto cols = trackerInfoColumns(nullptr, true, 900);
    TrackerInfo idle;
    idle.uploadSpeed = 0;
    // The iterators below are dereferenced directly, so the looked-up ids must be among the live
    // columns at 900, as the test above pins them.
    const auto speed = std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.column.id == "uploadSpeed"; });
    const auto traffic = std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.column.id == "traffic"; });
    // A speed of zero is toned down, whereas the traffic total of the same idle connection keeps
    // the normal role.
    EXPECT_EQ(speed->cell(idle)[0].role, CellRole::secondary);
    EXPECT_TRUE(speed->cell(idle)[0].text.endsWith("/s"));
    EXPECT_EQ(traffic->cell(idle)[0].role, CellRole::normal);

    const auto exit = std::find_if(cols.begin(), cols.end(), [](const auto& c) { return c.column.id == "exit"; });
    EXPECT_TRUE(exit->cell(idle).empty()) << "no chain: a dash";
    // The chain is stored with the exit first, so the cell filters by "HK 01" and not by the group
    // "Proxy" that led to it.
    idle.chains = {"HK 01", "Proxy"};
    ASSERT_TRUE(exit->cell(idle)[0].filter);
    EXPECT_EQ(exit->cell(idle)[0].filter->kind, kolven::models::RecordFacetKind::proxy);
    EXPECT_EQ(exit->cell(idle)[0].filter->value, "HK 01");
}

// The unit and the decimal sign of a duration follow the interface language.
TEST(TrackerInfoColumns, DurationsInTheInterfaceLanguage)
{
    using kolven::l10n::AppLocalizations;
    using kolven::l10n::Locale;
    using std::chrono::seconds;
    struct Case {
        const char* locale;
        qint64 seconds;
        const char* text;
    };
    // English comes last on purpose of order: the language stays loaded after the loop, and later
    // tests in the process start from it.
    for (const auto& c : std::vector<Case>{{"ja", 840, "14 分"}, {"ko", 45, "45초"}, {"zh_CN", 5400, "1.5 小时"},
                                           {"ru", 90, "1,5 мин"}, {"fr", 5400, "1,5 h"}, {"en", 5400, "1.5 h"}}) {
        // "zh_CN" gives a language and a region. For "ja" there is no second part, and value(1)
        // then returns an empty string where an index would be out of range.
        const QStringList parts = QString::fromLatin1(c.locale).split(QLatin1Char('_'));
        AppLocalizations::load(Locale::fromSubtags(parts[0], std::nullopt, parts.value(1)));
        EXPECT_EQ(trackerDurationText(seconds(c.seconds)), QString::fromUtf8(c.text)) << c.locale;
    }
}

TEST(EndpointText, AddressAndPort)
{
    // Without an address the port alone says nothing, so the text is empty rather than ":443".
    EXPECT_EQ(endpointText("", "443"), "");
    EXPECT_EQ(endpointText("1.2.3.4", ""), "1.2.3.4");
    EXPECT_EQ(endpointText("1.2.3.4", "443"), "1.2.3.4:443");
}

TEST(ConnectionDetail, LeavesOutEmptyRowsAndReadsTheChainToTheExit)
{
    const auto t = kolven::l10n::currentAppLocalizations();
    TrackerInfo info;
    // Host and source stay unset, so their rows must be missing from the section that shows the
    // destination.
    info.metadata.destinationIP = "8.8.8.8";
    info.chains = {"A", "B"};
    const auto sections = trackerInfoDetailSections(t, info);
    ASSERT_EQ(sections.size(), 3u);
    for (const auto& row : sections[1].rows) {
        EXPECT_NE(row.label, t.host());
        EXPECT_NE(row.label, t.source());
        if (row.label == t.destination())
            EXPECT_EQ(row.value, "8.8.8.8");
    }
    const auto& proxies = sections[2].rows;
    ASSERT_EQ(proxies.size(), 1u) << "no DNS mode row without a mode";
    EXPECT_EQ(proxies[0].label, t.proxyChains());
    // The stored order is exit first, {"A", "B"}; the detail turns it round to read in the
    // direction of the traffic, ending at the exit A.
    EXPECT_EQ(proxies[0].value, "B  →  A");
    EXPECT_FALSE(proxies[0].copyValue);
    info.chains.clear();
    EXPECT_EQ(trackerInfoDetailSections(t, info)[2].rows.size(), 1u) << "the chain row stays for an empty chain";
}

TEST(ConnectionDetail, ARowSharesItsWidthBetweenLabelAndValue)
{
    // Label and value share the width less a gap of 20: in the first case 100 + 180 = 300 - 20. A
    // label is held to half the full width, 296 / 2 = 148, when the value is long too. At width 10
    // the label gets 5, and the value's 10 - 20 - 5 is raised to 0.
    struct Case {
        double label, value, width;
        DetailRowSplit split;
    } cases[] = {
        {100, 150, 300, {100, 180}}, // both fit: the value has the rest
        {125, 160, 296, {125, 151}}, // a long value wraps beside the whole label
        {200, 160, 296, {148, 128}}, // both long: the label keeps half, and wraps
        {200, 30, 296, {200, 76}},   // a short value leaves the label what it needs
        {50, 40, 10, {5, 0}},        // no room: nothing goes below zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(detailRowSplit(c.label, c.value, c.width), c.split);
    }
}

TEST(DnsQueryRecords, RowsAreKeyedByTheirRecordNotByValue)
{
    kolven::util::FixedList<DnsQuery> ring(3);
    DnsQuery q;
    q.domain = "example.com";
    DnsQueryIntake intake;
    // append returns a new list, so its result has to be assigned back.
    ring = ring.append(q);
    ring = ring.append(q);
    auto first = intake.take(ring);
    ASSERT_EQ(first->size(), 2u);
    // Records are compared by pointer here; the two queries themselves are equal.
    EXPECT_NE((*first)[0], (*first)[1]) << "equal queries are two rows";
    ring = ring.append(q);
    ring = ring.append(q);
    // Four queries went into a ring of three, so the first fell out and the ring holds the second
    // to the fourth. The same intake must take both rings, since it has to recognise the records
    // it handed out before.
    auto second = intake.take(ring);
    ASSERT_EQ(second->size(), 3u);
    EXPECT_EQ((*second)[0], (*first)[1]) << "a query keeps its record while it stays in the ring";

    // Not following: the dropped head stays and a matching list can still be told apart.
    DnsQueryListController c;
    c.setDnsQueries(first);
    c.setAutoScrollToEnd();
    c.setDnsQueries(second);
    // The dropped first query plus the three still in the ring.
    ASSERT_EQ(c.value().dnsQueries->size(), 4u);
    EXPECT_EQ((*c.value().dnsQueries)[0], (*first)[0]);
}

TEST(DnsQueryRecords, ResultCellAndColumns)
{
    DnsQuery ok;
    // A successful answer shows its address quietly; a failed code becomes an error chip instead.
    ok.rcode = "NOERROR";
    ok.answers = {"1.1.1.1"};
    EXPECT_EQ(dnsResultCell(ok), (RecordCell{CellPart{"1.1.1.1", CellRole::secondary, std::nullopt}}));
    DnsQuery failed;
    failed.rcode = "SERVFAIL";
    const auto cell = dnsResultCell(failed);
    ASSERT_FALSE(cell.empty());
    EXPECT_EQ(cell[0].role, CellRole::errorChip);
    EXPECT_TRUE(failed.isFailed());

    const auto ids = [](double w) {
        QStringList out;
        for (const auto& c : dnsQueryColumns(nullptr, w))
            out << c.column.id;
        return out;
    };
    EXPECT_FALSE(ids(999).contains("upstream"));
    EXPECT_TRUE(ids(1000).contains("upstream"));
    // The initiator is taken by position, so a column put before it at this width shifts the
    // index.
    const auto initiator = dnsQueryColumns(nullptr, 800)[3];
    EXPECT_TRUE(initiator.cell(std::make_shared<const DnsQuery>(ok)).empty()) << "no initiator: a dash";
}

TEST(MitmTexts, DurationsPathsAndNames)
{
    // Up to 999 the value is whole milliseconds; from 1000 it is seconds with one decimal, so
    // 12345 becomes "12.3 s".
    EXPECT_EQ(mitmMillis(999), "999 ms");
    EXPECT_EQ(mitmMillis(1000), "1.0 s");
    EXPECT_EQ(mitmMillis(1540), "1.5 s");
    EXPECT_EQ(mitmMillis(12345), "12.3 s");
    EXPECT_EQ(mitmPathOf("https://a.example/x/y?q=1"), "/x/y?q=1");
    EXPECT_EQ(mitmPathOf("https://a.example"), "/");
    // Text that does not parse as a URL comes back whole, so the row still shows something.
    EXPECT_EQ(mitmPathOf("not a url %%"), "not a url %%");
    EXPECT_EQ(mitmHarFileName("https://api.example.com/v1", 42), "api.example.com-42.har");
    // With no host to name the file after, a fixed name takes its place before the number.
    EXPECT_EQ(mitmHarFileName("/relative", 7), "KOLVEN-7.har");
}

TEST(MitmTexts, HexDumpLines)
{
    const QByteArray sixteen(16, 'a');
    // Six offset digits, then 3 columns of hex and 1 character for each byte, and 3 spaces between
    // the parts: 73 in all.
    EXPECT_EQ(mitmHexLine(sixteen, 0, 16).size(), 6 + 4 * 16 + 3);
    const QByteArray seventeen = sixteen + 'b';
    const QString second = mitmHexLine(seventeen, 16, 16);
    // The 15 missing bytes are padded with 3 spaces each, which keeps the text column aligned. The
    // offset 16 is written in hex as 000010.
    EXPECT_EQ(second, "000010  62 " + QString(15 * 3, ' ') + " b");
    EXPECT_EQ(mitmHexLine("abc", 0, 4), "000000  61 62 63     abc");
    // Control bytes and bytes above ASCII become dots, but a space stays a space.
    EXPECT_EQ(mitmHexLine(QByteArray("\x1f\x7f\x80\x20", 4), 0, 4).right(4), "... ");
    // 16'777'215 is FFFFFF, the last offset that fits six digits.
    EXPECT_EQ(mitmHexOffsetDigits(16'777'215), 6);
    EXPECT_EQ(mitmHexOffsetDigits(16'777'216), 7);
    // One character is 10 wide: 16 per line needs 730, 12 needs 570, 8 needs 410.
    EXPECT_EQ(mitmHexPerLine(730, 10, 100), 16);
    EXPECT_EQ(mitmHexPerLine(729, 10, 100), 12);
    EXPECT_EQ(mitmHexPerLine(410, 10, 100), 8);
    // Four bytes would need 25 characters, 250 wide, yet the count does not go below 4.
    EXPECT_EQ(mitmHexPerLine(100, 10, 100), 4);
}

TEST(MitmTexts, MenuShape)
{
    // With the first flag set the response can be copied, but nothing that needs its whole body is
    // offered, even with a size and a status given.
    const auto pending = mitmMenuShape(true, 100, 200);
    EXPECT_TRUE(pending.copyResponse);
    EXPECT_FALSE(pending.copyResponseBody);
    EXPECT_FALSE(pending.addMapLocal);
    const auto noResponse = mitmMenuShape(false, 0, 0);
    EXPECT_FALSE(noResponse.copyResponse);
    EXPECT_FALSE(noResponse.addMapLocal);
    EXPECT_TRUE(mitmMenuShape(false, 10, 200).copyResponseBody);
}
