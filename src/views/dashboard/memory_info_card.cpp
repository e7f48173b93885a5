/*
 * Reads how much memory this process and the connected core hold, and shows it on a dashboard card
 * and, in more detail, on a sheet the card opens. Card and sheet each poll readMemory every 2000
 * ms. A reading travels as a MemorySnapshot through setSnapshot to a painted widget, whose
 * relayout fills a struct of texts and boxes that paintEvent then draws. The card's polling stops
 * while its sheet is open and starts again when the sheet's panel is destroyed. The sheet can also
 * make the core collect its garbage and report what that freed.
 */
#include "views/dashboard/memory_info_card.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "providers/core_failure_log.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "ui/active_polling.h"
#include "ui/dialogs.h"
#include "platform/runtime/common_print.h"
#include "util/format.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_sheet.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <unistd.h>

#include <cmath>
#include <numeric>

namespace kolven::views::dashboard {

namespace {

void logMemoryFailure(const QString& what, const std::exception_ptr& e)
{
    providers::logCoreFailure(what, e);
}

// The bar uses bytes and color alone; label is for the summary's legend.
struct MemoryPart {
    qint64 bytes;
    Color color;
    QString label;
};

// A bar 8 high with rounded ends: the parts' whole-percentage shares, 2 apart where both hold bytes.
void paintMemoryBar(QPainter& p, QWidget* context, const QRectF& box, const std::vector<MemoryPart>& parts)
{
    const auto palette = DashboardColors::of(context);
    std::vector<qint64> bytes;
    for (const auto& part : parts)
        bytes.push_back(part.bytes);
    const std::vector<int> shares = memorySegmentShares(bytes);
    const int sum = std::accumulate(shares.begin(), shares.end(), 0);
    // The rounded clip shapes the two ends of the bar while the joins between parts stay square.
    // The save lets restore take the clip off before the caller draws on.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setClipPath(clip);
    // With no bytes at all there is no sum to divide by below, so the bar is drawn as an empty
    // track in the inset colour.
    if (sum == 0) {
        p.fillRect(box, palette.inset.toQColor());
        p.restore();
        return;
    }
    int gaps = 0;
    bool seen = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].bytes > 0 && seen)
            ++gaps;
        seen = seen || parts[i].bytes > 0;
    }
    const double room = box.width() - 2.0 * gaps;
    double x = box.left();
    seen = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (shares[i] <= 0)
            continue;
        if (seen)
            x += 2;
        // Dividing by sum and not by 100 makes the parts fill the room exactly, since rounded
        // shares need not add up to 100. For bytes 1 and 7 the shares are 13 and 88, sum 101; in a
        // box 204 wide the room is 202, so the parts take 26 and 176 with 2 between them.
        const double w = room * shares[i] / sum;
        p.fillRect(QRectF(x, box.top(), w, box.height()), parts[i].color.toQColor());
        x += w;
        seen = true;
    }
    p.restore();
}

// The app comes first and the core second. Bar and legend both follow this order, so their colours
// match from left to right.
std::vector<MemoryPart> memoryPartsOf(QWidget* context, const MemorySnapshot& s)
{
    const auto t = l10n::currentAppLocalizations();
    return {{s.appBytes, vantor_ui::BuildContextExtension::colorScheme(context).primary, t.app()},
            {s.coreBytes, DashboardColors::of(context).accent, t.core()}};
}

} // namespace

// What the core's resident size holds beyond the four parts it reports. The parts may add up to
// more than coreBytes, hence the floor at 0: 100 bytes with parts of 65 give 35, with parts of 120
// they give 0.
qint64 MemorySnapshot::coreOther() const
{
    if (!core)
        return 0;
    const qint64 parts = core->heapInuse + core->heapIdle + core->stackInuse + core->runtimeOther;
    return std::max<qint64>(0, coreBytes - parts);
}

// Missing stats leave core empty and coreBytes 0. The bar then gets no core part, and the detail
// page shows its not-running text in place of the core's rows.
MemorySnapshot MemorySnapshot::resolve(std::optional<models::CoreMemoryStats> stats, qint64 appBytes)
{
    MemorySnapshot s;
    s.appBytes = appBytes;
    s.coreBytes = stats ? stats->rss : 0;
    s.core = stats;
    return s;
}

// Takes the second field of statm, the resident size in pages, times the page size: 25600 pages of
// 4096 bytes are 104857600 bytes. Gives 0 when the file can't be opened or has fewer than two
// fields, so a failed read raises no error.
qint64 processResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

// A total of 0 or less gives "0%" and avoids the division; 50 of 200 reaches util::fixed as 25.
// The product is taken in double, so a large byte count can't overflow.
QString memoryShareText(qint64 bytes, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("0%");
    return util::fixed(double(bytes) * 100.0 / double(total)) + QLatin1Char('%');
}

// Gives one whole percentage per part in the same order, so a caller can index both lists
// together. Negative counts are taken as 0, and a total of 0 makes each share 0. Each share is
// rounded on its own, halves away from zero: 1, 1 and 1 give 33, 33 and 33.
std::vector<int> memorySegmentShares(const std::vector<qint64>& parts)
{
    qint64 total = 0;
    for (qint64 b : parts)
        total += std::max<qint64>(0, b);
    std::vector<int> out;
    for (qint64 b : parts)
        out.push_back(total <= 0 ? 0 : int(std::lround(double(std::max<qint64>(0, b)) * 100.0 / double(total))));
    return out;
}

// The core is asked only while it is connected; otherwise the snapshot carries the app's size
// alone. An exception from the handler goes on to the caller. The container is held by reference
// across the await, so it must outlive the task.
QCoro::Task<MemorySnapshot> readMemorySnapshot(reactive::ProviderContainer& container)
{
    const qint64 app = processResidentBytes();
    std::optional<models::CoreMemoryStats> stats;
    if (container.read(providers::coreStatusProvider) == core::CoreStatus::connected) {
        auto handler = container.read(providers::coreHandlerProvider);
        stats = co_await handler->getMemoryStats();
    }
    co_return MemorySnapshot::resolve(stats, app);
}

// Turns a failed reading into a log entry and nullopt, so the pollers keep the last snapshot on
// show and handleRelease can carry on without a new one.
QCoro::Task<std::optional<MemorySnapshot>> readMemory(reactive::ProviderContainer& container)
{
    try {
        co_return co_await readMemorySnapshot(container);
    } catch (...) {
        logMemoryFailure(QStringLiteral("updateMemory error: "), std::current_exception());
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The summary's measures: the figure, the bar below it and the legend under the bar.
struct SummaryStyle {
    double unitGap = 4;
    double barGap = 14;
    double barHeight = 8;
    double legendGap = 10;
    double dotSize = 8;
    // Counted from the dot's left edge, so 14 - 8 leaves 6 between dot and label.
    double dotAdvance = 14;
    double labelGap = 6;
    double entryGap = 16;
};
constexpr SummaryStyle kSummary;

} // namespace

// The total in use, the bar of its parts and their legend.
class MemoryInfo::Summary final : public LaidOutWidget {
public:
    explicit Summary(QWidget* parent = nullptr) : LaidOutWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The same stack that relayout places: figure line, gap, bar, gap, legend line. A change
        // to one needs the same change in the other. The sum is rounded up so that a fractional
        // line height isn't cut off at the bottom.
        const double h = lineHeightOf(this, DashboardText::figure(this, AppTextStyle::title1)) + kSummary.barGap +
                         kSummary.barHeight + kSummary.legendGap +
                         lineHeightOf(this, vantor_ui::textStyleOf(AppTextStyle::footnote, this, true));
        setFixedHeight(int(std::ceil(h)));
        relayout();
    }

    void setSnapshot(const MemorySnapshot& snapshot)
    {
        m_snapshot = snapshot;
        relayout();
    }

protected:


    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const View& v = m_view;
        paintLine(p, this, v.figure, v.figureBox, v.figureText);
        p.setFont(v.unit.toFont(dashboardTextScale(this)));
        p.setPen(v.unit.color->toQColor());
        p.drawText(v.unitAt, v.unitText);
        paintMemoryBar(p, this, v.bar, v.parts);
        p.setPen(Qt::NoPen);
        for (const Legend& entry : v.legend) {
            p.setBrush(entry.color.toQColor());
            p.drawEllipse(entry.dot);
            paintLine(p, this, v.label, entry.labelBox, entry.label);
            paintLine(p, this, v.amount, entry.amountBox, entry.amountText);
            // Painting text may set a pen, so it is cleared again; the next dot would otherwise
            // get an outline.
            p.setPen(Qt::NoPen);
        }
    }

private:
    struct Legend {
        QRectF dot;
        Color color;
        QRectF labelBox;
        QString label;
        QRectF amountBox;
        QString amountText;
    };
    // What the summary paints, made again when the snapshot, the size or the theme changes.
    struct View {
        TextStyle figure;
        QRectF figureBox;
        QString figureText;
        TextStyle unit;
        QPointF unitAt;
        QString unitText;
        QRectF bar;
        std::vector<MemoryPart> parts;
        TextStyle label;
        TextStyle amount;
        std::vector<Legend> legend;
    };

    // Builds the whole View in a local and moves it in at the end, so nothing of an earlier
    // snapshot, such as its legend entries, is left over.
    void relayout() override
    {
        View v;
        const auto total = util::traffic(double(m_snapshot.total()));
        v.figure = DashboardText::figure(this, AppTextStyle::title1);
        v.unit = DashboardText::unit(this, AppTextStyle::footnote);
        const double fh = lineHeightOf(this, v.figure);
        const double vw = textWidthOf(this, v.figure, total.value);
        v.figureText = total.value;
        v.figureBox = QRectF(0, 0, vw + 1, fh);
        const QFontMetricsF vfm(v.figure.toFont(dashboardTextScale(this)));
        v.unitAt = QPointF(vw + kSummary.unitGap, (fh + vfm.ascent() - vfm.descent()) / 2);
        v.unitText = total.unit;
        v.parts = memoryPartsOf(this, m_snapshot);
        v.bar = QRectF(0, fh + kSummary.barGap, width(), kSummary.barHeight);
        const double y = v.bar.bottom() + kSummary.legendGap;
        v.label = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this)).withColor(scheme().onSurfaceVariant);
        v.amount = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this, true));
        // The amount's line sets the height of the whole legend row, label included, which is what
        // the constructor's sum counts on.
        const double lh = lineHeightOf(this, v.amount);
        double x = 0;
        for (const auto& part : v.parts) {
            Legend entry;
            entry.color = part.color;
            // Centred on the legend line: with lh 18 the dot runs from y + 5 to y + 13.
            entry.dot = QRectF(x, y + lh / 2 - kSummary.dotSize / 2, kSummary.dotSize, kSummary.dotSize);
            x += kSummary.dotAdvance;
            const double lw = textWidthOf(this, v.label, part.label);
            entry.label = part.label;
            entry.labelBox = QRectF(x, y, lw + 1, lh);
            // x moves on by the measured width, without the box's extra 1. In a first entry with a
            // label 20 wide and an amount 50 wide, these start at 14 and 40, and the next dot
            // starts at 106.
            x += lw + kSummary.labelGap;
            entry.amountText = util::traffic(double(part.bytes)).spaced();
            const double aw = textWidthOf(this, v.amount, entry.amountText);
            entry.amountBox = QRectF(x, y, aw + 1, lh);
            x += aw + kSummary.entryGap;
            v.legend.push_back(std::move(entry));
        }
        m_view = std::move(v);
        update();
    }

    // Kept so that a resize or a scope change can lay out again without a new reading.
    MemorySnapshot m_snapshot;
    View m_view;
};

MemoryInfo::MemoryInfo(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent), m_container(container)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::memory(), t.memoryInfo(), {}, {}, true));
    m_summary = new Summary;
    column->addWidget(m_summary);
    fillWithCard(this, new DashboardCard({.onTap = [this] { showDetail(); }, .semanticLabel = t.memoryInfo()}, body));
    // The callbacks below hold the card through a QPointer, which turns null when the card is
    // deleted, so they can tell before they touch a member.
    QPointer<MemoryInfo> self(this);
    m_polling = new ui::ActivePolling(
        this,
        {.interval = [] { return runtime::Millis(2000); }, .name = QStringLiteral("_MemoryInfoState"),
         .extraCondition = [self] { return self && !self->m_sheetOpen; }},
        [self](ui::ActivePolling::IsCurrent isCurrent) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto result = co_await readMemory(self->m_container);
            // Much can happen while the core answers: the card may be gone, the reading may have
            // failed, or isCurrent may no longer hold. In each case the result is dropped and the
            // figures on show stay.
            if (self && result && isCurrent()) {
                self->m_snapshot = *result;
                self->m_summary->setSnapshot(*result);
            }
        });
}

// Polling ends before the members go, since its callbacks read m_sheetOpen and write to m_snapshot
// and m_summary.
MemoryInfo::~MemoryInfo()
{
    m_polling->dispose();
}

// Sets both copies of the reading: m_snapshot, which totalText and showDetail use, and the
// summary's own, which is painted.
void MemoryInfo::showSnapshot(const MemorySnapshot& snapshot)
{
    // A preview keeps its reading: a later poll would put this process's own in its place.
    m_polling->dispose();
    m_snapshot = snapshot;
    m_summary->setSnapshot(snapshot);
}

QString MemoryInfo::totalText() const
{
    return util::traffic(double(m_snapshot.total())).spaced();
}

// Opens one sheet at a time: a tap does nothing from the moment m_sheetOpen is set until the panel
// is destroyed. The sheet starts from the card's last snapshot, so it has figures to show before
// its own first reading.
void MemoryInfo::showDetail()
{
    if (m_sheetOpen)
        return;
    m_sheetOpen = true;
    m_polling->stopPolling();
    auto* sheet = new MemoryDetailSheet(m_container, m_snapshot);
    auto* panel = new DashboardSheetPanel(l10n::currentAppLocalizations().memoryInfo(), sheet);
    // Button and sheet are tied together here: a press calls handleRelease, and releasingChanged
    // comes back to turn the button's busy state on and off.
    vantor_ui::IconButton* release = panel->addAction(DashboardGlyphs::broom(), l10n::currentAppLocalizations().releaseMemory(),
                                                      [sheet] { sheet->handleRelease(); });
    connect(sheet, &MemoryDetailSheet::releasingChanged, panel,
            [panel, release](bool busy) { panel->setActionBusy(release, busy); });
    QPointer<MemoryInfo> self(this);
    // The panel's destruction is what counts, so the way it was closed makes no difference. The
    // flag is cleared before restartPolling because the polling's extra condition reads it.
    connect(panel, &QObject::destroyed, this, [self] {
        if (!self)
            return;
        self->m_sheetOpen = false;
        self->m_polling->restartPolling();
    });
    openDashboardSheet(this, panel);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The measures of the memory detail page.
struct MemoryStyle {
    double inset = 5;
    double top = 8;
    double headlineGap = 4;
    double unitGap = 6;
    // From the figure to the bar, and from the bar's top to the note.
    double barGap = 16;
    // barGap runs from the bar's top, so 16 - 8 leaves 8 clear between the bar and the note.
    double barHeight = 8;
    // The note gets the height of two lines whatever its text needs, so a shorter one doesn't move
    // the sections up.
    double noteLines = 2;
    double sectionGap = 16;
    double sectionHead = 36;
    double rowHeight = 50;
    double rowGap = 2;
    double rowInset = 16;
    // Includes the row's right inset, so the share text itself has 100 - 16 = 84.
    double shareWidth = 100;
    // A section's rows are rounded as one block: its ends more than the joins between rows.
    double endRadius = 16;
    double joinRadius = 4;
};
constexpr MemoryStyle kMemoryStyle;

} // namespace

class MemoryDetailSheet::Body final : public LaidOutWidget {
public:
    explicit Body(QWidget* parent) : LaidOutWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    // The order matters: contentHeight reads the layout that relayout has just made. A resize that
    // follows lays out once more and settles there, because the computed height depends on neither
    // the width nor the height of the widget.
    void setSnapshot(const MemorySnapshot& snapshot)
    {
        m_snapshot = snapshot;
        relayout();
        setFixedHeight(contentHeight());
    }
    [[nodiscard]] int contentHeight() const { return int(std::ceil(m_layout.height)); }

protected:
    // A new text scale changes the line heights, so the fixed height is taken again once the base
    // has laid out; the last rows could otherwise be cut off.
    void scopeChanged(const QByteArray& key) override
    {
        LaidOutWidget::scopeChanged(key);
        setFixedHeight(contentHeight());
    }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const Layout& l = m_layout;
        paintLine(p, this, l.headline, l.headlineBox, l.headlineText);
        paintLine(p, this, l.value, l.valueBox, l.valueText);
        // The unit takes the headline's font and colour but stands on the value's baseline, which
        // unitAt holds.
        p.setFont(l.headline.toFont(dashboardTextScale(this)));
        p.setPen(l.headline.color->toQColor());
        p.drawText(l.unitAt, l.unitText);
        paintMemoryBar(p, this, l.bar, l.parts);
        p.setFont(l.note.toFont(dashboardTextScale(this)));
        p.setPen(l.note.color->toQColor());
        p.drawText(l.noteBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, l.noteText);
        for (const Section& section : l.sections) {
            paintLine(p, this, l.head, section.headBox, section.headText);
            paintLine(p, this, l.trail, section.totalBox, section.totalText, Qt::AlignRight | Qt::AlignVCenter);
            for (const Row& row : section.rows) {
                vantor_ui::AppShape::vertical(row.topRadius, row.bottomRadius).fill(p, row.box, l.rowFill.toQColor());
                paintLine(p, this, l.label, row.labelBox, row.label);
                if (!row.share.isEmpty())
                    paintLine(p, this, l.share, row.shareBox, row.share, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
    }

private:
    struct Part {
        QString label;
        qint64 bytes;
    };
    struct Row {
        QRectF box;
        double topRadius;
        double bottomRadius;
        QRectF labelBox;
        QString label;
        QRectF shareBox;
        QString share;
    };
    struct Section {
        QRectF headBox;
        QString headText;
        QRectF totalBox;
        QString totalText;
        std::vector<Row> rows;
    };
    // What the page paints, made again when the snapshot, the size or the theme changes.
    struct Layout {
        TextStyle headline;
        QRectF headlineBox;
        QString headlineText;
        TextStyle value;
        QRectF valueBox;
        QString valueText;
        QPointF unitAt;
        QString unitText;
        QRectF bar;
        std::vector<MemoryPart> parts;
        TextStyle note;
        QRectF noteBox;
        QString noteText;
        TextStyle head;
        TextStyle trail;
        TextStyle label;
        TextStyle share;
        Color rowFill;
        std::vector<Section> sections;
        double height = 0;
    };

    // The rows of the core section: none without stats, otherwise the four reported parts and,
    // when it is above 0, the rest from coreOther. With coreBytes 100 and parts adding up to 65 a
    // fifth row of 35 appears; parts adding up to 100 or more leave four rows.
    [[nodiscard]] std::vector<Part> coreParts() const
    {
        const auto t = l10n::currentAppLocalizations();
        if (!m_snapshot.core)
            return {};
        std::vector<Part> parts {{t.memoryCoreHeapInuse(), m_snapshot.core->heapInuse},
                                 {t.memoryCoreHeapIdle(), m_snapshot.core->heapIdle},
                                 {t.memoryCoreStack(), m_snapshot.core->stackInuse},
                                 {t.memoryCoreRuntime(), m_snapshot.core->runtimeOther}};
        if (m_snapshot.coreOther() > 0)
            parts.push_back({t.other(), m_snapshot.coreOther()});
        return parts;
    }

    // A section's head and its rows from y; gives the y below its last row.
    double layoutSection(Layout& l, double y, const QString& title, qint64 total, const std::vector<Part>& parts,
                         const QString& emptyText) const
    {
        const double w = width();
        Section section;
        section.headBox = QRectF(kMemoryStyle.inset, y, w / 2, kMemoryStyle.sectionHead);
        section.headText = title;
        section.totalBox = QRectF(w / 2, y, w / 2 - kMemoryStyle.inset, kMemoryStyle.sectionHead);
        section.totalText = util::traffic(double(total)).show();
        y += kMemoryStyle.sectionHead;
        // A section without parts still gets one row, which carries emptyText and no share.
        const std::size_t n = parts.empty() ? 1 : parts.size();
        for (std::size_t i = 0; i < n; ++i) {
            Row row;
            row.box = QRectF(0, y, w, kMemoryStyle.rowHeight);
            // Only the outer corners of the block get the large radius. Three rows have top and
            // bottom radii of 16 and 4, 4 and 4, 4 and 16; a single row has 16 and 16.
            row.topRadius = i == 0 ? kMemoryStyle.endRadius : kMemoryStyle.joinRadius;
            row.bottomRadius = i + 1 == n ? kMemoryStyle.endRadius : kMemoryStyle.joinRadius;
            if (parts.empty()) {
                row.labelBox = row.box.adjusted(kMemoryStyle.rowInset, 0, -kMemoryStyle.rowInset, 0);
                row.label = emptyText;
            } else {
                row.labelBox = row.box.adjusted(kMemoryStyle.rowInset, 0, -kMemoryStyle.shareWidth, 0);
                row.label = parts[i].label;
                // row.box starts at 0, so moving its left edge by w - 100 leaves the last 100 of
                // the row. At w 300 the label runs from 16 to 200 and the share from 200 to 284.
                row.shareBox = row.box.adjusted(w - kMemoryStyle.shareWidth, 0, -kMemoryStyle.rowInset, 0);
                row.share = memoryShareText(parts[i].bytes, total);
            }
            section.rows.push_back(std::move(row));
            // The gap is added after the last row too: a section with one row that starts at y 100
            // returns 100 + 36 + 50 + 2 = 188.
            y += kMemoryStyle.rowHeight + kMemoryStyle.rowGap;
        }
        l.sections.push_back(std::move(section));
        return y;
    }

    // Runs down the page with y as a cursor: a block is placed at y, then y moves on past it. A
    // block added here must move y as well, or the ones below will overlap it.
    void relayout() override
    {
        Layout l;
        const auto sch = scheme();
        const auto t = l10n::currentAppLocalizations();
        const double inner = width() - 2 * kMemoryStyle.inset;
        double y = kMemoryStyle.top;
        l.headline = vantor_ui::textStyleOf(AppTextStyle::headline, this).withColor(sch.onSurfaceVariant);
        const double hh = lineHeightOf(this, l.headline);
        l.headlineBox = QRectF(kMemoryStyle.inset, y, inner, hh);
        l.headlineText = t.total();
        y += hh + kMemoryStyle.headlineGap;
        const auto total = util::traffic(double(m_snapshot.total()));
        l.value = vantor_ui::textStyleOf(AppTextStyle::title1, this, true);
        const double vh = lineHeightOf(this, l.value);
        const double vw = textWidthOf(this, l.value, total.value);
        l.valueBox = QRectF(kMemoryStyle.inset, y, vw + 1, vh);
        l.valueText = total.value;
        const QFontMetricsF vfm(l.value.toFont(dashboardTextScale(this)));
        l.unitAt = QPointF(kMemoryStyle.inset + vw + kMemoryStyle.unitGap, y + (vh + vfm.ascent() - vfm.descent()) / 2);
        l.unitText = total.unit;
        y += vh + kMemoryStyle.barGap;
        l.bar = QRectF(kMemoryStyle.inset, y, inner, kMemoryStyle.barHeight);
        l.parts = memoryPartsOf(this, m_snapshot);
        y += kMemoryStyle.barGap;
        l.note = vantor_ui::textStyleOf(AppTextStyle::footnote, this).withColor(sch.onSurfaceVariant);
        l.noteBox = QRectF(kMemoryStyle.inset, y, inner, kMemoryStyle.noteLines * lineHeightOf(this, l.note));
        l.noteText = t.memoryEstimateDesc();
        y = l.noteBox.bottom() + kMemoryStyle.sectionGap;
        l.head = vantor_ui::textStyleOf(AppTextStyle::footnote, this, true).withColor(sch.onSurfaceVariant);
        l.trail = vantor_ui::textStyleOf(AppTextStyle::footnote, this).withColor(sch.onSurfaceVariant);
        l.label = vantor_ui::textStyleOf(AppTextStyle::body, this);
        l.share = vantor_ui::textStyleOf(AppTextStyle::subheadline, this).withColor(sch.onSurfaceVariant);
        l.rowFill = DashboardColors::of(this).card;
        // The app has a single part equal to its total, so its empty text is never used.
        y = layoutSection(l, y, t.app(), m_snapshot.appBytes, {{t.memoryAppResident(), m_snapshot.appBytes}}, {});
        // coreParts is empty exactly when there are no stats, and the not-running text then fills
        // the row. With stats the empty string is not shown.
        y = layoutSection(l, y + kMemoryStyle.sectionGap, t.core(), m_snapshot.coreBytes, coreParts(),
                          m_snapshot.core ? QString() : t.memoryCoreNotRunning());
        // This becomes the body's fixed height and the sheet's size hint, so it has to reach below
        // everything that is painted.
        l.height = y;
        m_layout = std::move(l);
        update();
    }

    MemorySnapshot m_snapshot;
    Layout m_layout;
};

MemoryDetailSheet::MemoryDetailSheet(reactive::ProviderContainer& container, MemorySnapshot snapshot, QWidget* parent)
    : KitWidget(parent), m_container(container), m_snapshot(snapshot)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new Body(this);
    column->addWidget(m_body);
    // Takes up spare height, so the body stays at the top of a taller sheet.
    column->addStretch();
    // Needs m_body, so it comes after the body is made; it also gives the body its first layout
    // and fixed height.
    setSnapshot(snapshot);
    QPointer<MemoryDetailSheet> self(this);
    m_polling = new ui::ActivePolling(
        this, {.interval = [] { return runtime::Millis(2000); }, .name = QStringLiteral("_MemoryDetailSheetState")},
        [self](ui::ActivePolling::IsCurrent isCurrent) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto result = co_await readMemory(self->m_container);
            // The sheet can be closed while the reading is under way, so self is tested again
            // before use.
            if (self && result && isCurrent())
                self->setSnapshot(*result);
        });
}

// Stops the readings before the members they write to are destroyed.
MemoryDetailSheet::~MemoryDetailSheet()
{
    m_polling->dispose();
}

// The sheet keeps its own copy beside the body's because handleRelease measures the freed memory
// against it, so the two are set together.
void MemoryDetailSheet::setSnapshot(MemorySnapshot snapshot)
{
    m_snapshot = snapshot;
    m_body->setSnapshot(snapshot);
}

// The height follows the body's layout, so it grows by 52 when the core section gains a row.
QSize MemoryDetailSheet::sizeHint() const
{
    return {DashboardSheetPanel::kWidth - 32, m_body->contentHeight()};
}

// Makes the core collect, reads the memory again and tells in a banner how far the total fell. A
// press while a release is running is ignored. The busy signal goes out before the work starts, so
// the button reacts at once.
void MemoryDetailSheet::handleRelease()
{
    if (m_releasing)
        return;
    m_releasing = true;
    emit releasingChanged(true);
    // Bound to the sheet: closed meanwhile, it shows no banner, as before.
    [](MemoryDetailSheet* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
        // self and scope are parameters because those are copied into the coroutine's frame;
        // captures would go with the temporary lambda while the coroutine is still suspended.
        auto& c = self->m_container;
        // Taken before the first await, since the sheet's polling goes on meanwhile and can
        // replace m_snapshot.
        const qint64 before = self->m_snapshot.total();
        std::optional<QString> message;
        vantor_ui::BannerLevel level = vantor_ui::BannerLevel::success;
        const runtime::Millis started = runtime::Scheduler::instance().now();
        try {
            auto handler = c.read(providers::coreHandlerProvider);
            co_await scope.guard(handler->forceGc());
            qint64 freed = 0;
            auto after = co_await scope.guard(readMemory(c));
            // A failed reading comes back as nullopt, not as an exception. freed then stays 0 and
            // the plain released message is shown, as the collection itself went through.
            if (after) {
                self->setSnapshot(*after);
                // The total can also have grown meanwhile: from 300 to 260 counts as 40 freed,
                // from 300 to 310 as 0.
                freed = std::max<qint64>(0, before - after->total());
            }
            const auto t = l10n::currentAppLocalizations();
            message = freed > 0 ? t.memoryReleasedSize(util::traffic(double(freed)).show()) : t.memoryReleased();
        } catch (...) {
            logMemoryFailure(QStringLiteral("releaseMemory error: "), std::current_exception());
            message = l10n::currentAppLocalizations().releaseMemoryFailed();
            level = vantor_ui::BannerLevel::error;
        }
        const runtime::Millis elapsed = runtime::Scheduler::instance().now() - started;
        // Keeps the busy state up for at least 500 ms, so that a quick release doesn't just
        // flicker: after 120 ms it waits 380 more, after 800 ms not at all.
        if (elapsed < runtime::Millis(500))
            co_await scope.guard(runtime::delay(runtime::Millis(500) - elapsed));
        // Reached after success and after a caught failure alike, so the button is freed in both
        // cases. The flag is cleared before the signal, so a slot that asks for another release
        // isn't turned away.
        self->m_releasing = false;
        emit self->releasingChanged(false);
        // Both the try and the catch path have set message by now, so it can be dereferenced.
        ui::Dialogs::instance().showBanner(*message, level);
    }(this, m_scope.ref());
}

} // namespace kolven::views::dashboard
