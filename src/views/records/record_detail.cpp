/*
 * Builds the detail pages of records: first plain data, then the widgets that show it. The section
 * functions turn a connection or a DNS query into titled rows, and RecordDetailList drops the
 * empty sections and hands the rest to its Rows delegate, which measures, paints and activates
 * them. Taps and context menus come back to the list, which tries the page's own callbacks before
 * it copies a value. DetailTabs puts several such contents behind a selector and builds just the
 * chosen one. Styles depend on the theme and measure scopes, so they are read again when the list
 * is shown or a scope changes.
 */
#include "views/records/record_detail.h"

#include "ui/bar_bottom.h"
#include "vantor_ui/theme/measure.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "ui/text_style_ext.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "util/format.h"
#include "views/records/record_glyphs.h"
#include "views/records/tracker_info_columns.h"
#include "vantor_ui/controls/segmented_control.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/lists/decoration_row_painter.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet_navigator.h"

#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QGuiApplication>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kolven::views::records {

DetailRowSplit detailRowSplit(double labelWidth, double valueWidth, double width)
{
    // The label gets its natural width unless the value needs the space, and then still up to half
    // the row. With a gap of 10 and a width of 300, a label of 260 beside a value of 50 gets 240,
    // while two texts of 400 get 150 and 140.
    const double room = std::max(0.0, width - kDetailRowGap);
    const double label = std::min(labelWidth, std::max(room - valueWidth, width / 2));
    return {label, std::max(0.0, room - label)};
}

std::optional<DetailRow> copyRow(const QString& label, const QString& value)
{
    // No row at all for an unknown value: addRows skips the empty optional, so callers can list
    // each candidate without testing it first.
    if (value.isEmpty())
        return std::nullopt;
    return DetailRow{label, value, value};
}

void addRows(std::vector<DetailRow>& rows, std::initializer_list<std::optional<DetailRow>> candidates)
{
    for (const auto& c : candidates) {
        if (c)
            rows.push_back(*c);
    }
}


std::vector<DetailSection> trackerInfoDetailSections(const l10n::AppLocalizations& t, const models::TrackerInfo& info)
{
    const auto& m = info.metadata;
    DetailSection basic{t.basicInfo(), {}, {}};
    addRows(basic.rows, {copyRow(t.creationTime(), util::showFull(info.start)), copyRow(t.networkType(), m.network),
                         copyRow(t.process(), info.progressText()), copyRow(t.rule(), info.ruleText()),
                         copyRow(t.upload(), util::traffic(double(info.upload)).show()), copyRow(t.download(), util::traffic(double(info.download)).show())});
    // This section may end up without rows, for it has no fixed one; RecordDetailList::setSections
    // then removes it with its title.
    DetailSection address{t.address(), {}, {}};
    addRows(address.rows, {copyRow(t.host(), m.host), copyRow(t.source(), endpointText(m.sourceIP, m.sourcePort)),
                           copyRow(t.destination(), endpointText(m.destinationIP, m.destinationPort)),
                           copyRow(t.destinationGeoIP(), m.destinationGeoIP.join(QLatin1Char(' '))),
                           copyRow(t.destinationIPASN(), m.destinationIPASN),
                           copyRow(t.remoteDestination(), m.remoteDestination)});
    DetailSection proxies{t.proxies(), {}, {}};
    addRows(proxies.rows, {copyRow(t.specialProxy(), m.specialProxy), copyRow(t.specialRules(), m.specialRules),
                           copyRow(t.dnsMode(), m.dnsMode ? models::kDnsModeNames.text(*m.dnsMode) : QString())});
    // The exit is the first entry; it is read last.
    QStringList chain;
    // Reversed for reading: the entries [exit, relay] become "relay → exit".
    for (auto it = info.chains.crbegin(); it != info.chains.crend(); ++it)
        chain << *it;
    // Added directly and not through copyRow, so the row stays even when the chain is empty, and
    // without a copy value a tap on it copies nothing.
    proxies.rows.push_back(DetailRow{t.proxyChains(), chain.join(QStringLiteral("  →  ")), std::nullopt});
    return {basic, address, proxies};
}

std::vector<DetailSection> dnsQueryDetailSections(const l10n::AppLocalizations& t, const models::DnsQuery& q)
{
    DetailSection basic{t.basicInfo(), {}, {}};
    addRows(basic.rows,
            {copyRow(t.time(), util::showFull(q.time)), copyRow(t.domain(), q.domain), copyRow(t.recordType(), q.type),
             copyRow(t.initiator(), q.initiator ? models::dnsQueryInitiatorLabel(*q.initiator) : QString()),
             copyRow(t.source(), q.upstream), copyRow(t.cache(), q.cached ? t.yes() : t.no()),
             copyRow(t.responseCode(), q.rcode), copyRow(t.delay(), l10n::millisText(q.delay))});
    std::vector<DetailSection> out{basic};
    // The error text is the row's label and has no value beside it, so the kit's row paints it
    // rather than the wrapping one; a tap copies it. The answers below are built the same way.
    if (!q.error.isEmpty())
        out.push_back({t.error(), {DetailRow{q.error, {}, q.error, true}}, {}});
    if (!q.answers.isEmpty()) {
        DetailSection answers{t.answers(), {}, {}};
        for (const auto& a : q.answers)
            answers.rows.push_back({a, {}, a});
        out.push_back(std::move(answers));
    }
    return out;
}

ui::Scaffold* recordPage(const QString& title, QWidget* body, std::vector<ui::IconButtonData> actions)
{
    // The bar gives the label its title style.
    auto* label = new vantor_ui::TextLabel(title, vantor_ui::TextStyle{});
    label->setFit(true);
    return new ui::Scaffold({.title = title, .titleWidget = label, .body = belowPageBar(body), .actions = std::move(actions)});
}

QWidget* belowPageBar(QWidget* body)
{
    // The holder takes over the body through its layout, so the caller must not delete the body
    // itself.
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    ui::padBelowBar(holder, layout, 0);
    layout->addWidget(body);
    return holder;
}

void pushRecordPage(QWidget* context, QWidget* page)
{
    if (!page)
        return;
    // A sheet takes the natural height of its page: a record's page fills the sheet, as the list
    // it was opened from does.
    QPointer<QWidget> kept(page);
    // The builder hands over the page that already exists instead of making one. Should that page
    // be deleted before the builder runs, the guarded pointer gives null and not a dangling
    // address.
    vantor_ui::pushPageFrom(context, [kept] { return kept.data(); }, {.fillSheet = true});
}

vantor_ui::VirtualList* fillWithList(QWidget* host, const QMarginsF& padding)
{
    // The host must not have a layout yet, since a widget accepts only one. The list gets its
    // parent when it is added to the layout, and the returned pointer does not own it.
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new vantor_ui::VirtualList();
    list->setPadding(padding);
    layout->addWidget(list);
    return list;
}

void copyWithBanner(QWidget* context, const QString& text)
{
    // The text is copied whatever the state of the context; just the banner needs a context that
    // is still visible.
    QGuiApplication::clipboard()->setText(text);
    QPointer<QWidget> guard(context);
    if (guard && guard->isVisible())
        ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().copySuccess());
}

// Supplies the rows of the list in four shapes, tested in this order when measuring: a picture, a
// monospaced block, a label beside a wrapping value, and the kit's own row for what remains.
// measureRow and paintRow must choose the same shape and use the same insets, or a row's content
// would not fit the height reserved for it. The rows live in m_sections; the base class is told
// only titles, footers and row counts.
class RecordDetailList::Rows final : public vantor_ui::SectionedListDelegate {
public:
    Rows(RecordDetailList* owner)
        : SectionedListDelegate(owner), m_owner(owner), m_painter(owner), m_label({}, kWrapLines), m_value({}, kWrapLines)
    {
        refreshPainter();
    }
    // The data is replaced before setSections passes on the new counts, so a row asked for from
    // then on is read from the new sections.
    void set(std::vector<DetailSection> sections)
    {
        m_sections = std::move(sections);
        std::vector<vantor_ui::ListSection> out;
        for (std::size_t i = 0; i < m_sections.size(); ++i)
            out.push_back({QString::number(i), m_sections[i].title, m_sections[i].footer, int(m_sections[i].rows.size())});
        setSections(std::move(out));
    }
    const std::vector<DetailSection>& data() const { return m_sections; }
    // The key tells a row's place and not its content: the third row of the first section is
    // "0/2", also after other data was set.
    vantor_ui::RowKey rowKey(int section, int row) const override
    {
        return QString::number(section) + QLatin1Char('/') + QString::number(row);
    }
    double measureRow(int section, int row, double width, vantor_ui::ItemPosition) override
    {
        const DetailRow& r = rowOf(section, row);
        // At most 240 logical pixels high, plus the 12 above and below that paintRow takes off. An
        // image of 800 pixels at ratio 2 is 400 high and gives 240 + 24 = 264; one of 300 pixels
        // gives 150 + 24 = 174.
        if (r.image)
            return std::min(240.0, double(r.image->height()) / std::max(1.0, r.image->devicePixelRatio())) + 24;
        if (!r.mono.isEmpty())
            return monoLines(r) * QFontMetricsF(ui::monoFontOf(m_owner)).lineSpacing() + 24;
        if (wraps(r))
            return wrappedOf(r, width).height;
        return m_painter.measure(paintedOf(section, row), width);
    }
    void paintRow(QPainter& p, int section, int row, const QRectF& rect, vantor_ui::ItemPosition position,
                  const vantor_ui::RowPaintContext& context) override
    {
        const DetailRow& r = rowOf(section, row);
        if (wraps(r)) {
            paintWrapped(p, rect, r, position, context);
            return;
        }
        if (!r.image && r.mono.isEmpty()) {
            m_painter.paint(p, rect, paintedOf(section, row), position, context);
            return;
        }
        // The block's fill and corners, then the picture or the text over it.
        m_painter.paint(p, rect, vantor_ui::PaintedRow{}, position, context);
        p.save();
        const QRectF inner = rect.adjusted(16, 12, -16, -12);
        if (r.image) {
            QSizeF size = r.image->size() / std::max(1.0, r.image->devicePixelRatio());
            // Bounding the target by the picture's own size lets it shrink but not grow: 400 by
            // 300 in a space of 200 by 240 becomes 200 by 150.
            size.scale(inner.size().boundedTo(size), Qt::KeepAspectRatio);
            const QRectF target(inner.center().x() - size.width() / 2, inner.top(), size.width(), size.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, *r.image);
        } else {
            const QFont font = ui::monoFontOf(m_owner);
            p.setFont(font);
            p.setPen(context.scheme->onSurface.toQColor());
            const QFontMetricsF fm(font);
            double y = inner.top();
            for (const QString& line : r.mono.split(QLatin1Char('\n'))) {
                // Long lines are elided and not wrapped, because the measured height counts line
                // breaks only.
                p.drawText(QRectF(inner.left(), y, inner.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                           vantor_ui::elidedText(fm, line, inner.width()));
                y += fm.lineSpacing();
            }
        }
        p.restore();
    }
    // Indexes without a range check, so both numbers must name an existing row.
    const DetailRow& rowOf(int section, int row) const { return m_sections[std::size_t(section)].rows[std::size_t(row)]; }
    // Matches the split in paintRow, which keeps empty parts: "a\nb\n" has three lines in both.
    static int monoLines(const DetailRow& r) { return int(r.mono.count(QLatin1Char('\n'))) + 1; }
    void activateRow(int section, int row) override { m_owner->activateRow(section, row); }
    // A painted row tells a reader of the screen what it shows, as the other record lists do.
    QStringList shownTexts(int index) const override
    {
        QStringList out = SectionedListDelegate::shownTexts(index);
        // Headers, footers and indexes outside the list have no DetailRow to read, so they keep
        // just what the base class reports.
        if (index < 0 || index >= count() || itemAt(index).type != Item::Type::row)
            return out;
        const DetailRow& r = rowOf(itemAt(index).section, itemAt(index).row);
        for (const QString& text : {r.label, r.subtitle, r.value})
            if (!text.isEmpty())
                out << text;
        return out;
    }
    void refreshPainter()
    {
        // Values read as text beside their label: subheadline in the variant colour, not the
        // painter's small figure style.
        vantor_ui::TextStyle value = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, m_owner);
        value.color.reset();
        m_painter.setTrailingStyle(value);
        // The owner may have no measure scope above it yet when the constructor calls this. The
        // two text caches then keep their initial styles until showEvent comes back here through
        // refreshLook.
        if (!vantor_ui::MeasureScope::ScopeType::nearestOf(m_owner))
            return;
        const double scale = vantor_ui::MeasureScope::of(m_owner, false)->textScale();
        const vantor_ui::TextStyle label = vantor_ui::BuildContextExtension::listTitleStyle(m_owner);
        m_label.setStyle(label, scale);
        m_value.setStyle(value, scale);
        m_labelColor = label.color;
    }

private:
    // Enough lines for any value a record holds (a long URL wraps over a few).
    static constexpr int kWrapLines = 64;

    // A label beside its value: both wrap in their share of the row instead of being cut. Rows
    // with a subtitle (a list of exchanges) keep the kit's row.
    static bool wraps(const DetailRow& r) { return !r.value.isEmpty() && r.subtitle.isEmpty() && !r.image && r.mono.isEmpty(); }

    // Made in one place for measuring and painting: measureRow takes the height, paintWrapped the
    // boxes, so the two cannot drift apart.
    struct Wrapped {
        double height = 0;
        QRectF label;
        QRectF value;
    };
    // The row's height and its two text boxes, in the row's own coordinates.
    Wrapped wrappedOf(const DetailRow& r, double width)
    {
        const vantor_ui::ListRowMetrics& m = m_painter.metrics();
        const double inner = std::max(0.0, width - m.padding.left() - m.padding.right());
        // The huge width keeps each text from wrapping, which gives its natural width. Rounding up
        // avoids a break caused by a fraction of a pixel when the text is laid out again at the
        // width it was given.
        const DetailRowSplit split = detailRowSplit(std::ceil(m_label.get(r.label, 1e6).size.width()),
                                                    std::ceil(m_value.get(r.value, 1e6).size.width()), inner);
        const double labelH = m_label.get(r.label, split.label).size.height();
        const double valueH = m_value.get(r.value, split.value).size.height();
        Wrapped w;
        // The taller text decides, but not below the minimum height. With a minimum of 56,
        // vertical padding of 8 and no outer padding, texts 20 and 40 high give a row of 56; its
        // middle is 28, so the label starts at 18 and the value at 8.
        w.height = std::max(m.minHeight, std::max(labelH, valueH) + 2 * m.minVerticalPadding) + m.padding.top()
            + m.padding.bottom();
        const double mid = m.padding.top() + (w.height - m.padding.top() - m.padding.bottom()) / 2;
        const bool ltr = m.direction == vantor_ui::TextDirection::ltr;
        // In a right-to-left layout the boxes change sides: the label goes to the right edge and
        // the value to the left.
        const double start = ltr ? m.padding.left() : width - m.padding.right() - split.label;
        const double end = ltr ? width - m.padding.right() - split.value : m.padding.left();
        w.label = QRectF(start, mid - labelH / 2, split.label, labelH);
        w.value = QRectF(end, mid - valueH / 2, split.value, valueH);
        return w;
    }
    // Draws the text laid out at its box's width, each line at the box's end when alignEnd.
    static void drawLines(QPainter& p, vantor_ui::TextLayoutCache& cache, const QString& text, const QRectF& box, bool alignEnd)
    {
        // The box is as wide as the width wrappedOf measured with, so the lines break at the same
        // places and fill the height found there.
        const auto& e = cache.get(text, box.width());
        for (int i = 0; i < e.layout->lineCount(); ++i) {
            const QTextLine line = e.layout->lineAt(i);
            // The first line's leading emoji is drawn apart, at the line's start.
            const double x = alignEnd ? box.right() - line.x() - line.naturalTextWidth() : box.left();
            // QTextLine::draw adds the line's own position, so each line gets the same top, and
            // the end alignment takes line.x() off beforehand. A line with a natural width of 80
            // and an x of 0 in a box ending at 300 starts at 220.
            line.draw(&p, QPointF(x, box.top()));
            if (i == 0 && e.lead)
                e.lead->draw(&p, QPointF(x, box.top()) + e.leadAt);
        }
    }
    void paintWrapped(QPainter& p, const QRectF& rect, const DetailRow& r, vantor_ui::ItemPosition position,
                      const vantor_ui::RowPaintContext& context)
    {
        // The card's fill, tints and separator from the kit's row; the texts over it.
        m_painter.paint(p, rect, vantor_ui::PaintedRow{.hasError = r.error}, position, context);
        // Falls back to the owner's theme when the context brings no colour scheme.
        const vantor_ui::ColorScheme& s = context.scheme ? *context.scheme : m_owner->theme()->colorScheme();
        const Wrapped w = wrappedOf(r, rect.width());
        const bool ltr = m_painter.metrics().direction == vantor_ui::TextDirection::ltr;
        p.save();
        // The boxes of wrappedOf start at the row's corner, so the painter is moved there;
        // restore() undoes the shift for the rows that follow.
        p.translate(rect.topLeft());
        p.setPen((r.error ? s.onErrorContainer : m_labelColor.value_or(s.onSurface)).toQColor());
        // Both texts keep to the outer edges of the row: the one that lies on the right is aligned
        // at its end, which is the value from left to right and the label from right to left.
        drawLines(p, m_label, r.label, w.label, !ltr);
        p.setPen((r.error ? s.onErrorContainer : s.onSurfaceVariant).toQColor());
        drawLines(p, m_value, r.value, w.value, ltr);
        p.restore();
    }

    // Feeds the kit's painter for measuring as well as painting, for rows that have a subtitle or
    // no value to wrap.
    vantor_ui::PaintedRow paintedOf(int section, int row) const
    {
        const DetailRow& r = m_sections[std::size_t(section)].rows[std::size_t(row)];
        vantor_ui::PaintedRow p{.title = r.label, .subtitle = r.subtitle, .trailing = r.value};
        if (r.error)
            p.hasError = true;
        return p;
    }
    RecordDetailList* m_owner;
    vantor_ui::DecorationRowPainter m_painter;
    vantor_ui::TextLayoutCache m_label;
    vantor_ui::TextLayoutCache m_value;
    // Unset until refreshPainter has found a measure scope, or when the title style names no
    // colour; paintWrapped then uses onSurface.
    std::optional<vantor_ui::Color> m_labelColor;
    std::vector<DetailSection> m_sections;
};

RecordDetailList::RecordDetailList(std::vector<DetailSection> sections, QWidget* parent) : KitWidget(parent)
{
    m_list = fillWithList(this, {16, 0, 16, 20});
    m_rows = std::make_unique<Rows>(this);
    m_list->setDelegate(m_rows.get());
    // Context menu events arrive at the viewport and not at this widget, hence the filter. The
    // sections come last because setSections needs both the list and its delegate.
    m_list->viewport()->installEventFilter(this);
    setSections(std::move(sections));
}

void RecordDetailList::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    refreshLook();
}

// The key does not matter here: whichever scope changed, the whole look is read again.
void RecordDetailList::scopeChanged(const QByteArray& key)
{
    refreshLook();
    KitWidget::scopeChanged(key);
}

void RecordDetailList::refreshLook()
{
    // Read as dependencies, so that a later change of either comes back here.
    (void)theme();
    (void)vantor_ui::MeasureScope::of(this);
    // The order counts: the painter must have its new styles before rowsChanged declares the rows
    // changed, or they could be measured with the old font or scale.
    m_rows->refresh();
    m_rows->refreshPainter();
    m_list->rowsChanged(0, m_rows->count());
    m_list->viewport()->update();
}

RecordDetailList::~RecordDetailList()
{
    // The list is a child widget and is destroyed by the base class, after m_rows is gone.
    // Detaching the delegate first keeps the list from reaching a deleted object.
    m_list->setDelegate(nullptr);
}

void RecordDetailList::setSections(std::vector<DetailSection> sections)
{
    // Sections without rows show nothing.
    std::erase_if(sections, [](const DetailSection& s) { return s.rows.empty(); });
    // Indexes count the sections that are left: when the second of three is empty, the third
    // becomes section 1. onActivate and menuOf are called with these numbers, so a page must look
    // rows up through sections() and not in the vector it passed in.
    m_rows->set(std::move(sections));
    m_list->applyKeys();
}

const std::vector<DetailSection>& RecordDetailList::sections() const
{
    // The reference is to the delegate's own data, without the empty sections, and its contents
    // change with the next setSections.
    return m_rows->data();
}

void RecordDetailList::activateRow(int section, int row)
{
    // A handler that returns true has dealt with the tap. Otherwise the sections are read and the
    // range is checked only after the call, since the handler may have set other sections
    // meanwhile.
    if (onActivate && onActivate(section, row))
        return;
    const auto& sections = m_rows->data();
    if (section < 0 || section >= int(sections.size()) || row < 0 || row >= int(sections[std::size_t(section)].rows.size()))
        return;
    const DetailRow& r = sections[std::size_t(section)].rows[std::size_t(row)];
    // A row's own action goes before copying; a row with neither does nothing.
    if (r.onTap)
        r.onTap();
    else if (r.copyValue)
        copyWithBanner(this, *r.copyValue);
}

bool RecordDetailList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        // The position is already in viewport coordinates, which indexAt and the popup menu both
        // work in. Returning true ends the event here.
        openMenuAt(static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    }
    return KitWidget::eventFilter(watched, event);
}

void RecordDetailList::openMenuAt(const QPointF& at)
{
    if (!menuOf)
        return;
    const auto index = m_list->indexAt(at);
    if (!index)
        return;
    const auto& item = m_rows->itemAt(*index);
    // Headers and footers have no menu, and an empty set of items opens none.
    if (item.type != vantor_ui::SectionedListDelegate::Item::Type::row)
        return;
    auto items = menuOf(item.section, item.row);
    if (!items.empty())
        vantor_ui::showPopupMenuAt(m_list->viewport(), at, std::move(items));
}

DetailTabs::DetailTabs(QWidget* parent) : KitWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
}

int DetailTabs::shownIndex() const
{
    if (m_tabs.empty())
        return 0;
    // The chosen index is limited when read but stays as it is: with index 2 and only two tabs
    // left, tab 1 is shown, and tab 2 returns once there are three again.
    return std::clamp(m_index, 0, int(m_tabs.size()) - 1);
}

void DetailTabs::setTabs(std::vector<std::pair<QString, Builder>> tabs)
{
    m_tabs = std::move(tabs);
    rebuild();
}

void DetailTabs::choose(int index)
{
    m_index = index;
    rebuild();
}

void DetailTabs::rebuild()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Both widgets are deleted at once, which also takes them out of the layout. The selector must
    // therefore not be in the middle of its own callback, or it would be destroyed while still in
    // use. The pointers are cleared because the return for no tabs leaves them unset.
    delete m_selector;
    m_selector = nullptr;
    delete m_content;
    m_content = nullptr;
    if (m_tabs.empty())
        return;
    // A single tab needs no choice, so its content stands alone.
    if (m_tabs.size() > 1) {
        std::vector<std::pair<int, QString>> segments;
        for (std::size_t i = 0; i < m_tabs.size(); ++i)
            segments.emplace_back(int(i), m_tabs[i].first);
        auto* holder = new QWidget();
        auto* h = new QVBoxLayout(holder);
        h->setContentsMargins(16, 0, 16, 0);
        h->addWidget(new vantor_ui::SegmentedControl<int>(segments, shownIndex(), [this](const int& i) {
            // Switching builds the content afresh, after the control's own press has finished.
            QMetaObject::invokeMethod(this, [this, i] { choose(i); }, Qt::QueuedConnection);
        }));
        m_selector = holder;
        layout->addWidget(holder);
    }
    // Only the shown tab's builder runs, so a content's state is lost when the user switches away
    // and back. The layout takes over the new widget and gives it the remaining height.
    m_content = m_tabs[std::size_t(shownIndex())].second();
    layout->addWidget(m_content, 1);
}

namespace {
// Keeps a reference and no copy, so the glyph must live longer than the illustration; the function
// statics below see to that.
class GlyphIllustration final : public vantor_ui::Illustration {
public:
    explicit GlyphIllustration(const vantor_ui::Glyph& g) : m_glyph(g) {}
    const vantor_ui::Glyph& glyph() const override { return m_glyph; }

private:
    const vantor_ui::Glyph& m_glyph;
};

const vantor_ui::Glyph& connectionsGlyph()
{
    // Two arrows, the upper one pointing right and the lower one left. Built on the first call and
    // then shared.
    static const vantor_ui::Glyph g(QStringLiteral("record-connections"),
                                    {vantor_ui::linePath(QStringLiteral("M4 8 H17 M13.5 4.5 L17 8 L13.5 11.5")),
                                     vantor_ui::linePath(QStringLiteral("M20 16 H7 M10.5 12.5 L7 16 L10.5 19.5"))});
    return g;
}
const vantor_ui::Glyph& requestsGlyph()
{
    // A box with three lines of text, the last one shorter.
    static const vantor_ui::Glyph g(QStringLiteral("record-requests"),
                                    {std::make_shared<vantor_ui::GlyphBox>(vantor_ui::GlyphRole::body, 4, 4, 20, 20, 3),
                                     vantor_ui::linePath(QStringLiteral("M8 9 H16 M8 12 H16 M8 15 H13"))});
    return g;
}
const vantor_ui::Glyph& dnsGlyph()
{
    // A globe: the oval has the height of the circle, 3.5 to 20.5, and the two lines lie 2.8 above
    // and below the centre.
    static const vantor_ui::Glyph g(QStringLiteral("record-dns"),
                                    {std::make_shared<vantor_ui::GlyphCircle>(vantor_ui::GlyphRole::body, 12, 12, 8.5),
                                     std::make_shared<vantor_ui::GlyphOval>(vantor_ui::GlyphRole::detail, 8.6, 3.5, 15.4, 20.5),
                                     vantor_ui::linePath(QStringLiteral("M3.8 9.2 H20.2 M3.8 14.8 H20.2"))});
    return g;
}
} // namespace

const vantor_ui::Illustration& connectionsIllustration()
{
    // The glyph is completed first, as an argument, so at exit it is destroyed after the
    // illustration that refers to it. The same holds for the two functions below.
    static const GlyphIllustration i(connectionsGlyph());
    return i;
}
const vantor_ui::Illustration& requestsIllustration()
{
    static const GlyphIllustration i(requestsGlyph());
    return i;
}
const vantor_ui::Illustration& dnsIllustration()
{
    static const GlyphIllustration i(dnsGlyph());
    return i;
}

} // namespace kolven::views::records
