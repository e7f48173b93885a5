// Lists: grouped sections on the virtual list (painted rows) and as a widget column.
#include "gallery.h"

#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/decoration_row_painter.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// The error flag has a default, so ordinary rows can be written with their three strings and just
// the failing one adds true.
struct GallerySectionRow {
    QString title;
    QString subtitle;
    QString trailing;
    bool error = false;
};

// Settings-like sections: painted rows with subtitles, values and one row in the error look.
class GallerySections final : public SectionedListDelegate {
public:
    explicit GallerySections(QWidget* context) : SectionedListDelegate(context), m_painter(context)
    {
        // The rows are stored before setSections() announces them, so the data is there as soon as
        // the base class knows about the sections.
        m_rows = {
            {{"Mixed port", "HTTP and SOCKS on one port", "7890"},
             {"Allow LAN", "Other devices may connect", "Off"},
             {"Outbound mode", {}, "Rule"}},
            {{"System proxy", "Points the system at the core", "On"}},
            {{"Tokyo 01", "Shadowsocks · UDP", "48 ms"},
             {"Singapore 02", "Trojan", "112 ms"},
             {"Frankfurt 03", "VMess · unreachable", "Timeout", true},
             {"Los Angeles 04", "Hysteria 2", "163 ms"}},
        };
        // The counts 3, 1 and 4 must equal the lengths of the inner lists above, in the same
        // order. Rows are later indexed without a bounds check, so a larger count would read past
        // the end of a section.
        setSections({{"general", "General", {}, 3},
                     {"proxy", {}, {}, 1},
                     {"nodes", "Proxy nodes", "Delays are measured against the test address.", 4}});
    }
    double measureRow(int section, int row, double width, ItemPosition) override
    {
        // Uses the same PaintedRow as paintRow(), so text that changes the height is measured just
        // as it is drawn. The item's position plays no part in the measurement here.
        return m_painter.measure(paintedOf(section, row), width);
    }
    void paintRow(QPainter& p, int section, int row, const QRectF& rect, ItemPosition position,
                  const RowPaintContext& context) override
    {
        m_painter.paint(p, rect, paintedOf(section, row), position, context);
    }
    // Driven by the same flag as hasError in paintedOf(), so the emphasis and the error look
    // cannot disagree. With this data it is true for section 2, row 2, the Frankfurt entry.
    bool rowEmphasized(int section, int row) const override { return m_rows[section][row].error; }

private:
    // Translates the stored row into the painter's own type. Both indices must be in range for
    // m_rows.
    PaintedRow paintedOf(int section, int row) const
    {
        const GallerySectionRow& r = m_rows[section][row];
        return {.title = r.title, .subtitle = r.subtitle, .trailing = r.trailing, .hasError = r.error};
    }
    DecorationRowPainter m_painter;
    std::vector<std::vector<GallerySectionRow>> m_rows;
};

class GallerySectionsView final : public QWidget {
public:
    [[nodiscard]] VirtualList* list() const { return m_list; }
    // Builds the layout and the list; the delegate follows in showEvent().
    GallerySectionsView()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new VirtualList();
        m_list->setPadding({16, 0, 16, 16});
        layout->addWidget(m_list);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // The delegate is created on the first show and kept, so hiding and showing the view again
        // leaves the list's content alone. The list is given a bare pointer, while m_delegate
        // holds the ownership.
        if (!m_delegate) {
            m_delegate = std::make_unique<GallerySections>(m_list);
            m_list->setDelegate(m_delegate.get());
        }
    }

private:
    VirtualList* m_list;
    std::unique_ptr<GallerySections> m_delegate;
};

// Builds the same kind of grouping from real widgets, with no list or delegate involved. The rows
// are created without a parent and passed to generateSection(), whose result the page's layout
// then takes over.
QWidget* widgetSection()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 0, 16, 0);
    // Removes the layout's default gap, so the distance between the two sections is whatever the
    // sections bring themselves.
    layout->setSpacing(0);
    // The order of the pushes is the order in which the rows are handed over.
    std::vector<QWidget*> rows;
    auto* tap = new DecorationListItem(QStringLiteral("Profiles"), QStringLiteral("3 subscriptions, 1 local file"));
    tap->setOptions({.onTap = [] {}});
    rows.push_back(tap);
    auto* plain = new DecorationListItem(QStringLiteral("Rules"));
    plain->setOptions({.onTap = [] {}});
    rows.push_back(plain);
    auto* error = new DecorationListItem(QStringLiteral("Scripts"), QStringLiteral("One script failed to load"));
    // The error look and the tap handler are set together, so this row can be tapped like its
    // neighbours.
    error->setOptions({.hasError = true, .onTap = [] {}});
    rows.push_back(error);
    layout->addWidget(generateSection(rows, QStringLiteral("Configuration"),
                                      QStringLiteral("Changes apply when the core restarts.")));
    auto* single = new DecorationListItem(QStringLiteral("About"));
    single->setOptions({.onTap = [] {}});
    // A section of one row without a heading or a closing note, to show the group without either.
    layout->addWidget(generateSection({single}));
    // Takes up the height left over, so the sections stay at the top instead of being spread over
    // the page.
    layout->addStretch(1);
    return page;
}

// Hover and press land on a row of the list (the second row of the first section).
void galleryRowState(QWidget* w, const gallery::Shot& shot)
{
    // This cast holds because the helper is registered for the GallerySectionsView entry alone.
    auto* view = static_cast<GallerySectionsView*>(w);
    VirtualList* list = view->list();
    list->layoutNow();
    // Row indices on the list count the section's heading too: 0 is "General", 1 is "Mixed port"
    // and 2 is "Allow LAN". Adding a row or heading before it would move the target.
    const auto r = list->rowRect(2);
    if (!r || shot.state == gallery::State::rest)
        return;
    // The point comes from the current layout rather than from fixed coordinates, so it also suits
    // the wide variant.
    const QPointF at = r->center();
    const QPointF global = list->viewport()->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent for both hover and pressed, so the pointer is already over the row when the button goes
    // down.
    QApplication::sendEvent(list->viewport(), &move);
    if (shot.state == gallery::State::pressed) {
        // The left button appears twice because Qt wants both the button that caused the event and
        // the buttons now held, and on a press the second includes the first. No release follows,
        // so the row is still held down when the picture is taken.
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
    }
}

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-grouped-sections"),
                  .title = QStringLiteral("Grouped sections on the virtual list"),
                  .size = {390, 720},
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::pressed},
                  .make = [](const gallery::Shot&) { return new GallerySectionsView(); },
                  .applyState = galleryRowState,
                  .variants = {{QStringLiteral("wide"), {720, 720}}}});
    gallery::add({.page = QStringLiteral("Lists"),
                  .id = QStringLiteral("list-widget-section"),
                  .title = QStringLiteral("Grouped section of widget rows"),
                  .size = {390, 420},
                  .make = [](const gallery::Shot&) { return widgetSection(); }});
});

} // namespace
