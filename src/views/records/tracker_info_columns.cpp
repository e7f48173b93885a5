/*
 * Builds the columns of the connection tables, along with the cells and text helpers that the
 * tables and the cards share. The set of columns follows from two things, the feed (live or
 * recent) and the available width, and they are pushed in the order they are returned. Each column
 * pairs a function that makes the cell with a separate sort key taken from the record, so sorting
 * works on raw values or lowercased text and not on what is displayed. The widget passed in serves
 * only to measure widths while the columns are built; the column callbacks don't keep it.
 */
#include "views/records/tracker_info_columns.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/wall_clock.h"
#include "util/format.h"
#include "views/records/record_painter.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QWidget>

#include <cmath>

namespace kolven::views::records {

using models::TrackerInfo;

// The chevron of a sorted header cell.
constexpr double kRecordHeaderSortRoom = 14.0;

double recordHeaderWidth(QWidget* context, const QString& title)
{
    // Measured in the face the header draws with, with its padding and a sorted column's chevron.
    double w = 0;
    if (context) {
        w = vantor_ui::MeasureScope::of(context)
                ->computeTextSize(title, vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, context, true))
                .width();
    } else {
        QFont f;
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        w = QFontMetricsF(f).horizontalAdvance(title);
    }
    return std::ceil(w) + 2 * vantor_ui::TableHeader::kCellPadding + kRecordHeaderSortRoom;
}

// Works in whole seconds, cut off rather than rounded, then picks the unit: below 60 s seconds,
// below 10 min minutes with one decimal, below 60 min rounded whole minutes, and hours with one
// decimal from there. 150 s reads 2.5 min, 630 s is 10.5 and reads 11 min, 3599 s rounds to 60
// min, and 5400 s reads 1.5 h.
QString trackerDurationText(std::chrono::microseconds duration)
{
    // The unit and the decimal sign follow the interface language (14 分, 1,5 ч).
    const auto t = l10n::currentAppLocalizations();
    QLocale locale;
    // A very long duration is a single number in a narrow cell, so 1234.5 hours gets no thousands
    // separator.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const qint64 seconds = duration.count() / 1'000'000;
    if (seconds < 60)
        return t.durationSecondsShort(locale.toString(std::max<qint64>(0, seconds)));
    const double minutes = double(seconds) / 60.0;
    if (minutes >= 60)
        return t.durationHoursShort(locale.toString(minutes / 60.0, 'f', 1));
    if (minutes >= 10)
        return t.durationMinutesShort(locale.toString(qint64(std::llround(minutes))));
    return t.durationMinutesShort(locale.toString(minutes, 'f', 1));
}

// A port alone yields nothing, which lets callers test the result for empty to leave out a whole
// line or menu item.
QString endpointText(const QString& address, const QString& port)
{
    if (address.isEmpty())
        return {};
    return port.isEmpty() ? address : address + QLatin1Char(':') + port;
}

// The port is a part of its own so that it can take the secondary role beside the title. The
// target column sorts by the title alone, so the port doesn't affect the order.
RecordCell trackerTargetCell(const TrackerInfo& info)
{
    RecordCell cell{CellPart{info.title(), CellRole::normal, std::nullopt}};
    if (!info.metadata.destinationPort.isEmpty())
        cell.push_back({QLatin1Char(':') + info.metadata.destinationPort, CellRole::secondary, std::nullopt});
    if (info.metadata.mitm)
        cell.push_back({QStringLiteral("MITM"), CellRole::chip, std::nullopt});
    return cell;
}

// The space belongs to the payload part, so a rule without a payload ends without a trailing
// blank.
RecordCell trackerRuleCell(const TrackerInfo& info)
{
    RecordCell cell{CellPart{info.rule, CellRole::secondary, std::nullopt}};
    if (!info.rulePayload.isEmpty())
        cell.push_back({QLatin1Char(' ') + info.rulePayload, CellRole::normal, std::nullopt});
    return cell;
}

// The chip carries a proxy filter for the very name it shows. An empty name gives a cell with no
// parts rather than an empty chip.
RecordCell trackerExitCell(const QString& exit)
{
    if (exit.isEmpty())
        return {};
    return {CellPart{exit, CellRole::chip, RecordFilter{models::RecordFacetKind::proxy, exit}}};
}

namespace {

using TrackerColumn = RecordColumn<TrackerInfo>;

// Start time in microseconds with its sign turned, so a later start has the smaller key: starts at
// 2000 ms and 5000 ms give -2,000,000 and -5,000,000. Ascending order therefore puts the newest
// first, descending the one running longest.
qint64 negatedStart(const TrackerInfo& i)
{
    return -i.start.toMSecsSinceEpoch() * 1000;
}

// At least as wide as its header title, sorted.
TrackerColumn amountColumn(QWidget* context, const QString& id, const QString& title,
                           std::function<qint64(const TrackerInfo&)> value, bool perSecond = false, double width = 100)
{
    TrackerColumn c;
    c.column = {.id = id, .title = title, .width = std::max(width, recordHeaderWidth(context, title)), .alignEnd = true};
    c.descendingFirst = true;
    // Sorts by the number itself; as text, 900 of a small unit would land after 1 of a larger one.
    c.sortKey = [value](const TrackerInfo& i) { return SortKey(value(i)); };
    c.cell = [value, perSecond](const TrackerInfo& i) {
        const qint64 v = value(i);
        // Only a rate of exactly 0 sets the second argument; a total of 0 is shown like any other
        // total.
        return cellText(perSecond ? util::perSecond(util::traffic(double(v)).show()) : util::traffic(double(v)).show(), perSecond && v == 0);
    };
    return c;
}

// The exit column takes both its cell and its sort key from here, so a record without chains shows
// an empty cell and sorts as empty text. The check is needed because front() on an empty list is
// undefined.
QString firstChain(const TrackerInfo& i)
{
    return i.chains.isEmpty() ? QString() : i.chains.front();
}

} // namespace

std::vector<RecordColumn<TrackerInfo>> trackerInfoColumns(QWidget* context, bool live, double width,
                                                         std::function<QDateTime()> now)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    const bool wide = width >= 1000;
    // The live feed has speed columns to fit as well, so it gets its extra columns only from 1200,
    // the recent feed already from 1000. At 1100 the live table has rule and totals but neither
    // protocol nor duration; at 1200 it has both.
    const bool extra = wide && (!live || width >= 1200);
    // Must be settled before the duration cell captures it, as calling an empty std::function
    // throws.
    if (!now)
        now = [] { return runtime::currentDateTime(); };
    std::vector<TrackerColumn> cols;

    if (!live) {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("time"), .title = t.time(), .width = recordTimeColumnWidth(context)};
        c.descendingFirst = true;
        c.cell = [](const TrackerInfo& i) { return cellText(util::showTime(i.start).trimmed(), true); };
        c.sortKey = [](const TrackerInfo& i) { return SortKey(negatedStart(i)); };
        cols.push_back(std::move(c));
    }
    {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("process"), .title = t.process(), .width = wide ? 160.0 : 140.0};
        c.cell = [](const TrackerInfo& i) { return cellText(i.progressText()); };
        c.sortKey = [](const TrackerInfo& i) { return SortKey(i.progressText().toLower()); };
        cols.push_back(std::move(c));
    }
    {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("target"), .title = t.target(), .weight = wide ? 1.4 : 1.3};
        c.cell = trackerTargetCell;
        c.sortKey = [](const TrackerInfo& i) { return SortKey(i.title().toLower()); };
        cols.push_back(std::move(c));
    }
    if (extra) {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("protocol"), .title = t.protocol(),
                    .width = std::max(recordHeaderWidth(context, t.protocol()), 56.0)};
        c.cell = [](const TrackerInfo& i) { return cellText(i.metadata.network.toUpper(), true); };
        c.sortKey = [](const TrackerInfo& i) { return SortKey(i.metadata.network.toLower()); };
        cols.push_back(std::move(c));
    }
    // Only the live feed below 1000 goes without the rule column.
    if (wide || !live) {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("rule"), .title = t.rule(), .weight = 1.0};
        c.cell = trackerRuleCell;
        // Rule and payload form one key, so records of the same rule stay together and are ordered
        // by payload within it.
        c.sortKey = [](const TrackerInfo& i) { return SortKey((i.rule + QLatin1Char(' ') + i.rulePayload).toLower()); };
        cols.push_back(std::move(c));
    }
    {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("exit"), .title = t.outboundExit(), .width = 120.0};
        c.cell = [](const TrackerInfo& i) { return trackerExitCell(firstChain(i)); };
        c.sortKey = [](const TrackerInfo& i) { return SortKey(firstChain(i).toLower()); };
        cols.push_back(std::move(c));
    }
    if (live) {
        // Speeds are optional: a record that has none yet counts as 0 and sorts among the idle
        // connections.
        cols.push_back(amountColumn(context, QStringLiteral("downloadSpeed"), t.download(),
                                    [](const TrackerInfo& i) { return i.downloadSpeed.value_or(0); }, true));
        cols.push_back(amountColumn(context, QStringLiteral("uploadSpeed"), t.upload(),
                                    [](const TrackerInfo& i) { return i.uploadSpeed.value_or(0); }, true));
        if (wide) {
            cols.push_back(amountColumn(context, QStringLiteral("download"), t.totalDownload(),
                                        [](const TrackerInfo& i) { return i.download; }, false,
                                        88.0));
            cols.push_back(amountColumn(context, QStringLiteral("upload"), t.totalUpload(),
                                        [](const TrackerInfo& i) { return i.upload; }, false,
                                        88.0));
        }
    } else if (wide) {
        cols.push_back(amountColumn(context, QStringLiteral("download"), t.download(), [](const TrackerInfo& i) { return i.download; }));
        cols.push_back(amountColumn(context, QStringLiteral("upload"), t.upload(), [](const TrackerInfo& i) { return i.upload; }));
    }
    // One sum stands in for the two totals when there is no room for both: 300 up and 700 down
    // show as 1000 bytes of traffic.
    if (!wide) {
        cols.push_back(amountColumn(context, QStringLiteral("traffic"), t.traffic(),
                                    [](const TrackerInfo& i) { return i.upload + i.download; }, false, 88));
    }
    if (live && extra) {
        TrackerColumn c;
        c.column = {.id = QStringLiteral("duration"), .title = t.duration(),
                    .width = std::max(recordHeaderWidth(context, t.duration()), 80.0), .alignEnd = true};
        c.descendingFirst = true;
        // Reads the clock each time the cell is made, so the duration grows without a new record.
        // A start later than the clock gives a negative span, which is shown as 0 s.
        c.cell = [now](const TrackerInfo& i) {
            const auto d = std::chrono::milliseconds(i.start.msecsTo(now()));
            return cellText(trackerDurationText(std::chrono::duration_cast<std::chrono::microseconds>(d)), true);
        };
        // The order of durations depends on the start alone, since all of them grow at the same
        // pace; the key needs no clock and stays stable between reads.
        c.sortKey = [](const TrackerInfo& i) { return SortKey(negatedStart(i)); };
        cols.push_back(std::move(c));
    }
    return cols;
}

} // namespace kolven::views::records
