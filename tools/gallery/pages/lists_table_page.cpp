// Lists: a record table with resizable columns, sorted by one of them, a border handle hovered.
#include "gallery.h"

#include "vantor_ui/lists/row_separator.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// The order is relied on elsewhere: the cell texts in GalleryRecords::paint() are chosen by column
// index, and the hover picks a border by its position. Host and Rule carry weights, while the
// other three have fixed widths that add up to 72 + 112 + 84 = 268.
const std::vector<TableColumn> kGalleryColumns{
    {.id = "host", .title = "Host", .weight = 3},
    {.id = "type", .title = "Type", .width = 72},
    {.id = "rule", .title = "Rule", .weight = 2},
    {.id = "down", .title = "Download", .width = 112, .alignEnd = true},
    {.id = "time", .title = "Duration", .width = 84, .alignEnd = true},
};

struct GalleryRecord {
    QString host, type, rule;
    int download;
    int seconds;
};

// Painted record rows, laid out to the header's widths; sorted by download, largest first.
class GalleryRecords final : public ListDelegate {
public:
    // Keeps the header pointer to read the column widths at paint time, so the header must live as
    // long as this delegate paints.
    GalleryRecords(QWidget* context, TableHeader* header)
        : m_header(header), m_cache(textStyleOf(AppTextStyle::subheadline, context).toFont(), 1)
    {
        static const char* hosts[] = {"www.youtube.com", "i.ytimg.com", "gateway.icloud.com", "api.github.com",
                                      "cdn.discordapp.com", "149.154.167.51", "fonts.gstatic.com", "example.org",
                                      "mtalk.google.com", "updates.cdn-apple.com", "pbs.twimg.com", "registry.npmjs.org"};
        static const char* types[] = {"HTTPS", "TCP", "UDP", "HTTP"};
        static const char* rules[] = {"DomainSuffix · Proxy", "GeoIP CN · Direct", "Match · Proxy", "RuleSet · Reject"};
        // Twelve records are computed from the index, so they come out the same on each run. For i
        // = 2 the download is (97 - 14) * 3 * 41 = 10209, the largest, which puts
        // gateway.icloud.com on top. The first factor falls to 97 - 77 = 20 at i = 11, so the
        // values stay positive. The loop bound must not exceed the number of hosts.
        for (int i = 0; i < 12; ++i)
            m_records.push_back({QString::fromUtf8(hosts[i]), QString::fromUtf8(types[i % 4]), QString::fromUtf8(rules[(i * 3) % 4]),
                                 (97 - i * 7) * (i % 3 + 1) * 41, 3 + (i * 53) % 400});
        // Sorted once, here; nothing in this delegate sorts again. The twelve downloads are all
        // different, so the order is fully determined even though std::sort is not stable.
        std::sort(m_records.begin(), m_records.end(),
                  [](const GalleryRecord& a, const GalleryRecord& b) { return a.download > b.download; });
    }
    int count() const override { return static_cast<int>(m_records.size()); }
    // The hosts serve as keys and must therefore remain distinct.
    RowKey keyOf(int index) const override { return m_records[index].host; }
    double estimateExtent(std::optional<int>, double) const override { return 44; }
    // Equal to the estimate, so measuring a row does not shift the ones below it. The two values
    // need to be changed together.
    double measure(int, double) override { return 44; }
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& ctx) override
    {
        const ColorScheme& s = *ctx.scheme;
        // Painted first, so the tint lies beneath the text and the line.
        if (ctx.hovered)
            p.fillRect(rect, s.onSurface.withAlpha(0.04).toQColor());
        const GalleryRecord& r = m_records[index];
        // Worked out afresh on each paint from the header's stored widths, so a resized column
        // needs a repaint and no new layout. The cells match the header as long as a row is as
        // wide as the header.
        const std::vector<double> widths = tableColumnWidths(kGalleryColumns, m_header->storedWidths(), rect.width());
        paintTableCells(p, rect, kGalleryColumns, widths, m_cache, [&](int c) {
            switch (c) {
            case 0: return r.host;
            case 1: return r.type;
            case 2: return r.rule;
            case 3: return QStringLiteral("%1 KB").arg(r.download);
            // Covers index 4, Duration. A column appended to kGalleryColumns would also end up
            // here and show seconds until it gets its own case.
            default: return QStringLiteral("%1 s").arg(r.seconds);
            }
        }, s.onSurface);
        // Table rows take the hairline across the whole width, like the header's.
        QRectF line = RowSeparator::lineRect(rect.size(), 0.0, TextDirection::ltr, ctx.globalBottom,
                                             ctx.devicePixelRatio);
        // The line is computed from the row's size with its origin at zero, so the right edge can
        // be set to the plain width. The shift to the row's real place comes afterwards, in the
        // paint call.
        line.setRight(rect.width());
        RowSeparator::paint(p, line.translated(rect.topLeft()), RowSeparator::colorOf(s.onSurface));
    }

private:
    TableHeader* m_header;
    TextLayoutCache m_cache;
    std::vector<GalleryRecord> m_records;
};

class GalleryTable final : public QWidget {
public:
    GalleryTable()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_header = new TableHeader(kGalleryColumns);
        // This informs the header alone. The rows get their order from the sort in GalleryRecords,
        // so a different column here would have to be matched there.
        m_header->setSort(TableSort{"down", false});
        // The user has widened the rule column once.
        m_header->setStoredWidths({{"rule", 190}, {"host", 180}});
        layout->addWidget(m_header);
        m_list = new VirtualList();
        // The stretch of 1 gives the list all the height that the header does not need.
        layout->addWidget(m_list, 1);
        // Dragging a border changes the header's widths but not the rows themselves, so they are
        // told to repaint. With the viewport as context, the connection ends when the viewport is
        // destroyed.
        connect(m_header, &TableHeader::resized, m_list->viewport(), [this] { m_list->viewport()->update(); });
    }

protected:
    void showEvent(QShowEvent*) override
    {
        if (m_rows)
            return;
        // Made on the first show; the header is passed along because painting depends on its
        // widths.
        m_rows = std::make_unique<GalleryRecords>(m_list, m_header);
        m_list->setDelegate(m_rows.get());
    }

public:
    TableHeader* m_header;
    VirtualList* m_list;
    std::unique_ptr<GalleryRecords> m_rows;
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-resizable-table"),
                  .title = QStringLiteral("Resizable table sorted by download, a border handle hovered"),
                  .size = {720, 520},
                  .make = [](const gallery::Shot&) { return new GalleryTable(); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          // The header is reached through the table's public member. The shot is
                          // ignored, so the hover is sent whatever state is asked for.
                          auto* t = static_cast<GalleryTable*>(w);
                          const auto borders = tableBorderPositions(t->m_header->widths(), t->m_header->width());
                          // The third border is used below, so a table with fewer has nothing to
                          // point at and is left as it is.
                          if (borders.size() < 3)
                              return;
                          const QPointF at(borders[2], 20);
                          QMouseEvent move(QEvent::MouseMove, at, t->m_header->mapToGlobal(at), Qt::NoButton,
                                           Qt::NoButton, Qt::NoModifier);
                          // The event goes to the header itself, since the border positions are
                          // measured in its coordinates and not in those of the list.
                          QApplication::sendEvent(t->m_header, &move);
                      }});
});

} // namespace
