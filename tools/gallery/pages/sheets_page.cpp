// Sheets: a bottom snap sheet at each of its stops and under a second sheet, the desktop side
// sheet, and a form sheet with a page pushed inside it.
#include "gallery.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet_header.h"
#include "vantor_ui/sheets/side_sheet.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>

namespace {

using namespace vantor_ui;

// The value may be empty, as for the unselected targets in the nested form page. Such a row shows
// its title alone.
struct SheetsDemoRow {
    QString title;
    QString value;
};

// A sheet page in the kit's style: a centred title with a close mark, an optional note and a
// grouped section of rows. As tall as its content, or filling its sheet when it expands.
class SheetsDemoPage final : public KitWidget {
public:
    SheetsDemoPage(QString title, QString note, std::vector<SheetsDemoRow> rows, bool expands = false)
        : m_title(std::move(title)), m_note(std::move(note)), m_rows(std::move(rows))
    {
        // Only the vertical policy differs. The section keeps the height of its rows in both
        // cases, and extra height stays empty below it.
        setSizePolicy(QSizePolicy::Preferred, expands ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // The width is ignored because rows have a fixed height and the note a fixed band, so nothing
    // here grows by wrapping. The proxy page with its note and seven rows needs 108 + 364 + 28 =
    // 500. The sum has to follow the positions used in paintEvent, or the last rows get cut off.
    int heightForWidth(int) const override { return int(sectionTop() + kRowHeight * m_rows.size() + 28); }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = scheme();
        p.setPen(s.onSurface.toQColor());
        p.setFont(textStyleOf(AppTextStyle::headline, this, true).toFont());
        // The title stays 64 away from both sides. The close mark takes the last 48 pixels, so 16
        // remain between them, and equal insets keep the title centred on the page rather than on
        // the space left over.
        p.drawText(QRectF(64, 18, width() - 128, 36), Qt::AlignCenter, m_title);
        // The close mark: a round tonal button at the trailing end of the bar.
        const QRectF close(width() - 16 - 32, 20, 32, 32);
        // A radius of 16 is half of the 32-pixel square, which makes the button round.
        AppShape::all(16).fill(p, close, colorOf(SurfaceLevel::card, s).toQColor());
        QPen pen(s.onSurfaceVariant.toQColor(), 1.8, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = close.center();
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
        if (!m_note.isEmpty()) {
            p.setPen(s.onSurfaceVariant.toQColor());
            p.setFont(textStyleOf(AppTextStyle::subheadline, this).toFont());
            // Centred under the centred title, as one heading.
            p.drawText(QRectF(20, 62, width() - 40, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_note);
        }
        // The top comes from the same sectionTop() that heightForWidth uses, so drawn and reported
        // height agree with or without a note.
        const QRectF section(16, sectionTop(), width() - 32, kRowHeight * m_rows.size());
        AppShape::all(20).fill(p, section, colorOf(SurfaceLevel::card, s).toQColor());
        p.setFont(textStyleOf(AppTextStyle::body, this).toFont());
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            // Title and value share this rectangle, one aligned to each end. It is inset by 16
            // from the section, and row 2 of a page with a note starts at 108 + 2 * 52 = 212.
            const QRectF row(section.left() + 16, section.top() + double(i) * kRowHeight, section.width() - 32,
                             kRowHeight);
            p.setPen(s.onSurface.toQColor());
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, m_rows[i].title);
            p.setPen(s.onSurfaceVariant.toQColor());
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, m_rows[i].value);
            // The line sits on the top edge of a row, so the first row has none and the section's
            // rounded top stays clear. It starts at the text and adds 16 to the row's width to run
            // out to the section's right edge.
            if (i > 0)
                p.fillRect(QRectF(row.left(), row.top(), row.width() + 16, 1), s.outlineVariant.withAlpha(0.5).toQColor());
        }
    }

private:
    static constexpr double kRowHeight = 52;
    // The note's rectangle ends at 62 + 40 = 102, so the section starts 6 below it at 108. Without
    // a note it moves up to 68.
    [[nodiscard]] double sectionTop() const { return m_note.isEmpty() ? 68 : 108; }
    QString m_title;
    QString m_note;
    std::vector<SheetsDemoRow> m_rows;
};

// The page comes back without a parent, so whoever asks for it has to put it into a widget tree.
SheetsDemoPage* proxyDetailPage(bool expands = false)
{
    return new SheetsDemoPage(QStringLiteral("Tokyo 03"), QStringLiteral("Shadowsocks · selected in Auto"),
                              {{QStringLiteral("Server"), QStringLiteral("jp3.example.net")},
                               {QStringLiteral("Port"), QStringLiteral("8443")},
                               {QStringLiteral("Cipher"), QStringLiteral("aes-256-gcm")},
                               {QStringLiteral("UDP"), QStringLiteral("On")},
                               {QStringLiteral("Latency"), QStringLiteral("48 ms")},
                               {QStringLiteral("Provider"), QStringLiteral("Office")},
                               {QStringLiteral("Last test"), QStringLiteral("2 min ago")}},
                              expands);
}

// The home behind the sheets (on the stage's page colour): a title over a grid of node cards,
// so the sheet has something to cover.
class SheetsHome final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = scheme();
        QPainter p(this);
        p.setFont(textStyleOf(AppTextStyle::largeTitle, this, true).toFont());
        p.setPen(s.onSurface.toQColor());
        p.drawText(QRectF(20, 48, width() - 40, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Proxies"));
        p.setRenderHint(QPainter::Antialiasing);
        // The limit is exclusive: a width of 640 still gives two columns, while the 720-wide
        // variant gets three.
        const int columns = width() > 640 ? 3 : 2;
        const double gap = 12;
        // The 32 is a margin of 16 on both sides. At 390 with two columns a card is (390 - 32 -
        // 12) / 2 = 173 wide.
        const double w = (width() - 32 - gap * (columns - 1)) / columns;
        p.setFont(textStyleOf(AppTextStyle::body, this).toFont());
        const QStringList names{QStringLiteral("Tokyo 03"), QStringLiteral("Osaka 01"), QStringLiteral("Seoul 02"),
                                QStringLiteral("Singapore"), QStringLiteral("Frankfurt"), QStringLiteral("London"),
                                QStringLiteral("New York"), QStringLiteral("Toronto"), QStringLiteral("Sydney")};
        for (int i = 0; i < names.size(); ++i) {
            // The remainder gives the column and the integer quotient the row. With three columns,
            // card 4 is in column 1 of row 1, at y = 112 + 84 = 196. The step of 84 is the card's
            // 72 plus the gap of 12.
            const QRectF card(16 + (i % columns) * (w + gap), 112 + (i / columns) * 84, w, 72);
            AppShape::all(18).fill(p, card, colorOf(SurfaceLevel::card, s).toQColor());
            p.setPen(s.onSurface.toQColor());
            // The 72-high card is split into two text bands: the name takes 12 to 36 and the delay
            // below it takes 36 to 60.
            p.drawText(card.adjusted(14, 12, -14, -36), Qt::AlignLeft | Qt::AlignVCenter, names[i]);
            p.setPen(s.primary.toQColor());
            // The delays are made up from the index, from 40 ms on the first card to 176 ms on the
            // ninth, so the picture is the same on each run.
            p.drawText(card.adjusted(14, 36, -14, -12), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1 ms").arg(40 + i * 17));
        }
    }
};

// A widget with its own navigator holding the home page.
class SheetsStage final : public QWidget {
public:
    SheetsStage()
    {
        // The navigator is made in the constructor because resizeEvent uses it without a check.
        // The home has no parent yet; it enters the widget tree through the route that start()
        // adds.
        navigator = new Navigator(this);
        home = new SheetsHome();
    }
    // Call this once per stage, before any sheet is pushed. It hands the one home widget to a
    // route, and a second call would hand the same widget to another.
    void start()
    {
        navigator->setGeometry(rect());
        // The local copy lets the route's builder capture the home pointer by itself, without
        // holding on to the stage.
        QWidget* h = home;
        navigator->addRoute(new HomeRoute([h](QWidget*) { return h; }));
    }
    Navigator* navigator;
    QWidget* home;

protected:
    // The navigator is not in a layout, so its size has to be passed on by hand whenever the stage
    // changes.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

// The scrim is worked out from the scheme in force at the time of the call and handed on as a
// plain colour, so each route gets a finished value and not a link to the theme.
Color sheetsScrimOf(QWidget* context)
{
    return ColorSchemeExtension::alertScrim(Theme::of(context, false)->colorScheme());
}

// A paged sheet whose first page is a floating tool bar over the page's rows.
QWidget* sheetsPagedContent(QWidget* context, bool expands)
{
    // The builder keeps its own copy of expands, since the sheet can call it after this function
    // has returned.
    return new NestedPagedSheet({.builder = [expands](QWidget*) -> QWidget* { return proxyDetailPage(expands); }},
                                context);
}

// The flag chooses only the stop the sheet opens at. The page inside is asked to fill its sheet in
// both cases, so the low and the high picture show the same content.
SnapSheetRoute* openSnapSheet(SheetsStage* stage, bool expanded)
{
    SnapSheetOptions options;
    options.initiallyExpanded = expanded;
    // The scroll controller the route offers is left unused, because the demo page paints fixed
    // rows and does not scroll.
    auto* route = new SnapSheetRoute(
        QStringLiteral("Close"),
        [](QWidget* c, std::shared_ptr<PageScrollController>) { return sheetsPagedContent(c, true); },
        sheetsScrimOf(stage), options);
    stage->navigator->pushRoute(route);
    return route;
}

// Shared entry for the sheet pictures. The make step only creates the stage; opening the sheet
// waits for the later applyState step. Opening animates, so by default 90 frames are allowed for
// settling; pass another count for a sheet that needs more or less.
void addSheetStage(QString id, QString title, QSize size, std::vector<std::pair<QString, QSize>> variants,
                   std::function<void(SheetsStage*)> open, int frames = 90)
{
    gallery::add({.page = QStringLiteral("Sheets"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = size,
                  .make = [](const gallery::Shot&) { return new SheetsStage(); },
                  .applyState =
                      [open](QWidget* w, const gallery::Shot&) {
                          // The cast is unchecked and relies on make above returning a
                          // SheetsStage. Change the two together.
                          auto* stage = static_cast<SheetsStage*>(w);
                          // The home route has to be in the navigator before the sheet is pushed,
                          // as it is the page the sheet lies over.
                          stage->start();
                          open(stage);
                      },
                  .variants = std::move(variants),
                  .settleFrames = frames,
                  .fullBleed = true});
}

const gallery::Registrar registrar([] {
    addSheetStage(QStringLiteral("sheets-snap-low"), QStringLiteral("Snap sheet floating at its lowest stop"),
                  {390, 780}, {{QStringLiteral("wide"), {720, 780}}},
                  [](SheetsStage* stage) { openSnapSheet(stage, false); });
    addSheetStage(QStringLiteral("sheets-snap-high"), QStringLiteral("Snap sheet edge to edge at its top stop"),
                  {390, 780}, {{QStringLiteral("wide"), {720, 780}}},
                  [](SheetsStage* stage) { openSnapSheet(stage, true); });
    addSheetStage(QStringLiteral("sheets-snap-stacked"),
                  QStringLiteral("Snap sheet over an expanded snap sheet, which recedes"), {390, 780}, {},
                  [](SheetsStage* stage) {
                      openSnapSheet(stage, true);
                      // Events queued by the first push are handled here, so the second sheet is
                      // pushed over one that has had its turn in the event loop, not in the same
                      // step.
                      QApplication::processEvents();
                      openSnapSheet(stage, true);
                  });
    addSheetStage(QStringLiteral("sheets-side"), QStringLiteral("Side sheet from the right edge"), {1000, 680},
                  {{QStringLiteral("narrow"), {640, 680}}}, [](SheetsStage* stage) {
                      stage->navigator->pushRoute(new ModalSideSheetRoute(
                          [](QWidget* c) {
                              auto* holder = new LayerWidget(c, "SideSheetProvider");
                              // The holder is marked as a side sheet before the content is built
                              // with the holder as its context. In the other order, content asking
                              // for its sheet type during construction would not find it yet.
                              provideSheet(holder, SheetType::sideSheet);
                              holder->setChild(sheetsPagedContent(holder, true));
                              return holder;
                          },
                          std::nullopt, sheetsScrimOf(stage), QStringLiteral("Close")));
                  });
    addSheetStage(QStringLiteral("sheets-form-nested"), QStringLiteral("Form sheet with a page pushed inside it"),
                  {1000, 720}, {{QStringLiteral("narrow"), {480, 720}}}, [](SheetsStage* stage) {
                      // The builder reports the sheet back through this pointer, because the code
                      // below has to reach inside it. A QPointer turns null when its object is
                      // deleted, so one check covers both a sheet that was not built and one that
                      // is already gone.
                      QPointer<NestedPagedSheet> sheet;
                      stage->navigator->pushRoute(new FormSheetRoute(
                          sheetsScrimOf(stage), QStringLiteral("Close"),
                          [&sheet](QWidget* c) {
                              sheet = new NestedPagedSheet(
                                  {.builder = [](QWidget*) -> QWidget* {
                                      // With an empty note the section starts at 68, and three
                                      // rows make the page 68 + 156 + 28 = 252 high.
                                      return new SheetsDemoPage(
                                          QStringLiteral("Add rule"), {},
                                          {{QStringLiteral("Type"), QStringLiteral("DOMAIN-SUFFIX")},
                                           {QStringLiteral("Value"), QStringLiteral("example.com")},
                                           {QStringLiteral("Target"), QStringLiteral("Auto ›")}});
                                  }},
                                  c);
                              return sheet.data();
                          },
                          FormSheetLayout::centered));
                      // Pending events run first, so that the form sheet and its own first page
                      // can come into being before the next lines look for them.
                      QApplication::processEvents();
                      if (!sheet)
                          return;
                      // The context passed is the page now showing inside the sheet, not the
                      // stage. That makes the new page open within the form sheet instead of over
                      // the whole stage.
                      showInSheetRoute(sheet->pages()->currentRoute()->page(), [](QWidget*) -> QWidget* {
                          // The tick stands on Auto to match the "Auto ›" shown as the target on
                          // the page underneath.
                          return new SheetsDemoPage(QStringLiteral("Target"),
                                                    QStringLiteral("Where matching connections go."),
                                                    {{QStringLiteral("Auto"), QStringLiteral("✓")},
                                                     {QStringLiteral("Direct"), {}},
                                                     {QStringLiteral("Reject"), {}},
                                                     {QStringLiteral("Tokyo 03"), {}},
                                                     {QStringLiteral("Osaka 01"), {}}});
                      });
                  });
});

} // namespace
