/*
 * Shows what is known about the quality of one IP address, drawn by a single widget from a list of
 * sections and rows. ipQualitySections turns the lookup state into that list and layoutFor turns
 * the list into rectangles, which painting, hit testing and the placing of the hide switch share.
 * Listeners on the hide setting and the lookup store the new value and call rebuild, which makes
 * the sections first and the layout after them. Section and row indexes therefore mean the same in
 * m_sections and in a fresh layout.
 */
#include "views/dashboard/ip_quality_sheet.h"

#include "l10n/app_localizations.h"
#include "providers/ip_quality_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/records/record_detail.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kolven::views::dashboard {

using config::IpQualityLevel;
using config::IpQualitySourceStatus;

QString ipTypeLabel(models::IpType type)
{
    const auto t = l10n::currentAppLocalizations();
    switch (type) {
    case models::IpType::residential: return t.ipTypeResidential();
    case models::IpType::mobile: return t.ipTypeMobile();
    case models::IpType::business: return t.ipTypeBusiness();
    case models::IpType::hosting: return t.ipTypeHosting();
    }
    return {};
}

QString ipQualityLevelLabel(IpQualityLevel level)
{
    const auto t = l10n::currentAppLocalizations();
    switch (level) {
    case IpQualityLevel::good: return t.ipQualityGood();
    case IpQualityLevel::normal: return t.ipQualityNormal();
    case IpQualityLevel::risky: return t.ipQualityRisky();
    }
    return {};
}

// No value means the level has no colour of its own, and the caller keeps the row's normal one.
std::optional<vantor_ui::Color> ipQualityLevelColor(IpQualityLevel level, const vantor_ui::ColorScheme& scheme)
{
    switch (level) {
    case IpQualityLevel::good: return vantor_ui::ColorSchemeExtension::success(scheme);
    case IpQualityLevel::normal: return std::nullopt;
    case IpQualityLevel::risky: return scheme.error;
    }
    return std::nullopt;
}

QString ipSourceStatusText(IpQualitySourceStatus status)
{
    const auto t = l10n::currentAppLocalizations();
    switch (status) {
    case IpQualitySourceStatus::noType: return t.ipSourceNoType();
    case IpQualitySourceStatus::timeout: return t.timeout();
    case IpQualitySourceStatus::rateLimited: return t.ipSourceRateLimited();
    case IpQualitySourceStatus::failed: return t.serviceFailed();
    case IpQualitySourceStatus::ipMismatch: return t.ipSourceIpMismatch();
    }
    return {};
}

// The order of the tests is the order of the chips: a result marked as both proxy and Tor lists
// Tor first.
QStringList ipFlagLabels(const models::IpQuality& q)
{
    const auto t = l10n::currentAppLocalizations();
    QStringList out;
    if (q.isTor)
        out << t.ipFlagTor();
    if (q.isAbuser)
        out << t.ipFlagAbuser();
    if (q.isVpn)
        out << t.ipFlagVpn();
    if (q.isProxy)
        out << t.ipFlagProxy();
    return out;
}

QString ipQualityShownText(const QString& ip, bool hide)
{
    // The mask has a fixed length, so it does not reveal how long the address is.
    return hide ? QStringLiteral("*****") : ip;
}

namespace {

// An exception_ptr can only be inspected by throwing it again, and doing so with a null one is
// undefined, hence the check first. Other exception types are swallowed and give no list.
std::optional<std::vector<config::IpQualityLookupException::Failure>> ipLookupFailuresOf(const std::exception_ptr& e)
{
    if (!e)
        return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const config::IpQualityLookupException& failure) {
        return failure.failures();
    } catch (...) {
        // Not a lookup failure: it names no sources.
    }
    return std::nullopt;
}

// A text row reacts to a click only when copy is set, so rows with nothing worth copying leave it
// out.
IpQualityRow ipTextRow(QString label, QString value, std::optional<QString> copy = std::nullopt)
{
    IpQualityRow r;
    r.label = std::move(label);
    r.value = std::move(value);
    r.copy = std::move(copy);
    return r;
}

IpQualityRow ipPlaceholderRow(QString label, double width)
{
    IpQualityRow r;
    r.kind = IpQualityRow::Kind::placeholder;
    r.label = std::move(label);
    r.placeholderWidth = width;
    return r;
}

} // namespace

// The rows depend on three states. While loading, the basic and network sections hold
// placeholders; with a result they hold values; after a failure the basic section shows the error,
// and a section of sources follows only if the exception lists them. The address and the hide row
// are there in each state.
std::vector<IpQualitySection> ipQualitySections(const QString& ip, const reactive::AsyncValue<models::IpQuality>& state,
                                                bool hideIp)
{
    const auto t = l10n::currentAppLocalizations();
    const models::IpQuality* result = state.valueOrNull();
    // A value wins over the loading flag: when there is one, its rows are shown even during a
    // reload. Without a value, loading gives placeholders and anything else counts as failed.
    const bool failed = !result && !state.isLoading();
    const QString dash = QStringLiteral("\u2014");
    std::vector<IpQualitySection> out;

    IpQualitySection basic {t.basicInfo(), {}};
    IpQualityRow address;
    address.kind = IpQualityRow::Kind::address;
    address.label = t.ipAddress();
    address.value = ipQualityShownText(ip, hideIp);
    address.copy = ip; // the real address, also while it is hidden
    if (result)
        address.level = config::ipQualityLevel(*result);
    basic.rows.push_back(address);
    if (failed) {
        IpQualityRow type = ipTextRow(t.ipType(), t.ipQualityFailed());
        type.error = true;
        basic.rows.push_back(type);
    } else if (!result) {
        // These stand for the level, type and flags rows a result brings, so the section only
        // grows on arrival when the chips need more than one normal row.
        basic.rows.push_back(ipPlaceholderRow(t.ipQualityLevel(), 40));
        basic.rows.push_back(ipPlaceholderRow(t.ipType(), 64));
        basic.rows.push_back(ipPlaceholderRow(t.ipFlags(), 40));
    } else {
        const auto level = config::ipQualityLevel(*result);
        IpQualityRow levelRow = ipTextRow(t.ipQualityLevel(), level ? ipQualityLevelLabel(*level) : dash);
        levelRow.level = level;
        basic.rows.push_back(levelRow);
        basic.rows.push_back(ipTextRow(t.ipType(), ipTypeLabel(result->type)));
        const QStringList flags = ipFlagLabels(*result);
        if (flags.isEmpty()) {
            basic.rows.push_back(ipTextRow(t.ipFlags(), t.none()));
        } else {
            IpQualityRow chips;
            chips.kind = IpQualityRow::Kind::chips;
            chips.label = t.ipFlags();
            chips.chips = flags;
            basic.rows.push_back(chips);
        }
    }
    out.push_back(std::move(basic));

    if (!failed) {
        IpQualitySection network {t.network(), {}};
        if (!result) {
            network.rows.push_back(ipPlaceholderRow(t.ipOrganization(), 120));
            network.rows.push_back(ipPlaceholderRow(t.ipAsn(), 56));
            network.rows.push_back(ipPlaceholderRow(t.ipQualitySource(), 72));
        } else {
            // A missing and an empty organization are treated alike: the row shows a dash and has
            // no copy text, so the dash itself cannot be copied.
            const bool hasOrg = result->organization && !result->organization->isEmpty();
            network.rows.push_back(ipTextRow(t.ipOrganization(), hasOrg ? *result->organization : dash,
                                             hasOrg ? result->organization : std::nullopt));
            // The number 64500 becomes "AS64500"; an empty string marks a missing number for the
            // row below.
            const QString asn = result->asn ? QStringLiteral("AS") + QString::number(*result->asn) : QString();
            network.rows.push_back(ipTextRow(t.ipAsn(), asn.isEmpty() ? dash : asn,
                                             asn.isEmpty() ? std::nullopt : std::optional(asn)));
            network.rows.push_back(ipTextRow(t.ipQualitySource(), config::ipQualitySourceDisplayName(result->source)));
        }
        out.push_back(std::move(network));
    } else if (const auto failures = ipLookupFailuresOf(state.error())) {
        IpQualitySection sources {t.ipQualitySources(), {}};
        for (const auto& [source, status] : *failures)
            sources.rows.push_back(ipTextRow(config::ipQualitySourceDisplayName(source), ipSourceStatusText(status)));
        out.push_back(std::move(sources));
    }

    IpQualityRow hide;
    hide.kind = IpQualityRow::Kind::hideIp;
    hide.label = t.hideIp();
    // resizeEvent looks for this row to place the switch, so it has to be in the list in each
    // state.
    out.push_back({t.other(), {hide}});
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr double kIpRowHeight = 50;
constexpr double kIpRowGap = 2;
constexpr double kIpRowInset = 16;
constexpr double kIpChipGap = 6;
constexpr double kIpChipLineGap = 4;

TextStyle ipChipStyle(QWidget* context)
{
    return vantor_ui::textStyleOf(AppTextStyle::caption2, context, true);
}

// The chips of a flags row laid out from the end, wrapping; boxes relative to the value area's
// top right corner (x grows leftwards from 0).
std::vector<QRectF> ipChipBoxes(QWidget* context, const QStringList& chips, double width)
{
    const TextStyle style = ipChipStyle(context);
    // The 4 added to the line height leaves 2 above and 2 below the text.
    const double h = lineHeightOf(context, style) + 4;
    std::vector<QRectF> out;
    double x = 0;
    double y = 0;
    for (const QString& chip : chips) {
        // The 8 is room for 4 on each side, which the painting takes off again. A chip wider than
        // the area is held to its width, and its text is then cut.
        const double w = std::min(width, textWidthOf(context, style, chip) + 8);
        // Chips of 40, 40 and 30 in a width of 100 start at 0 and 46; the third would end at 122,
        // so it opens a new line. The test on x keeps a chip that fills the whole width from
        // leaving an empty line before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + kIpChipLineGap;
        }
        out.emplace_back(x, y, w, h);
        x += w + kIpChipGap;
    }
    return out;
}

} // namespace

// The vectors run parallel to m_sections, and the coordinates are relative to the widget.
struct IpQualityDetail::Layout {
    double noteHeight = 0;
    std::vector<double> headers;             // top of each section's header
    std::vector<double> headerHeights;
    std::vector<std::vector<QRectF>> rows;   // per section
    double height = 0;
};

IpQualityDetail::IpQualityDetail(reactive::ProviderContainer& container, QString ip, QWidget* parent)
    : KitWidget(parent), m_container(container), m_ip(std::move(ip))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Move events must also arrive with no button pressed, or the cursor would not change on
    // hover.
    setMouseTracking(true);
    // The switch is made before the listeners because their callbacks use it. It writes to the
    // setting instead of m_hideIp, which changes only when the setting's listener reports back.
    m_switch = new vantor_ui::Switch(false, [this](bool on) { setHideIp(on); }, this);
    m_switch->setLabel(l10n::currentAppLocalizations().hideIp());
    container.listen(this, providers::appSettingProvider.select([](const models::AppSettingProps& s) { return s.hideIp; }),
                     [this](bool hide) {
                         m_hideIp = hide;
                         m_switch->setValue(hide);
                         rebuild();
                     }, true);
    m_switch->jumpTo(m_hideIp);
    container.listen(this, providers::ipQualityProvider(m_ip), [this](const reactive::AsyncValue<models::IpQuality>& v) {
        // Read before m_state is replaced; afterwards the old loading flag would be gone and no
        // change could be noticed.
        const bool wasLoading = m_state.isLoading();
        m_state = v;
        rebuild();
        // The callback is assigned from outside after construction, so it can still be empty here.
        if (onLoadingChanged && wasLoading != v.isLoading())
            onLoadingChanged(v.isLoading());
    }, true);
}

void IpQualityDetail::retry()
{
    // Nothing is reset here: the states that follow reach the widget through the lookup listener.
    m_container.invalidate(providers::ipQualityProvider(m_ip));
}

void IpQualityDetail::setHideIp(bool hide)
{
    m_container.read(providers::appSettingProvider.notifier())->update([hide](models::AppSettingProps s) {
        s.hideIp = hide;
        return s;
    });
}

void IpQualityDetail::activate(int section, int row)
{
    // Indexes outside the current sections are ignored.
    if (section < 0 || section >= int(m_sections.size()) || row < 0 || row >= int(m_sections[std::size_t(section)].rows.size()))
        return;
    const IpQualityRow& r = m_sections[std::size_t(section)].rows[std::size_t(row)];
    // Toggling goes through the setting, just like the switch, so a click anywhere in the row has
    // the same effect.
    if (r.kind == IpQualityRow::Kind::hideIp) {
        setHideIp(!m_hideIp);
        return;
    }
    // For the address row this is the real address, even while the row shows the mask.
    if (r.copy)
        records::copyWithBanner(this, *r.copy);
}

void IpQualityDetail::rebuild()
{
    m_sections = ipQualitySections(m_ip, m_state, m_hideIp);
    // Must follow the new sections, since the layout is computed from them.
    relayout();
}

// True once a MeasureScope is found above the widget. Until then the size and layout code measures
// no text.
bool IpQualityDetail::placed() const
{
    return vantor_ui::MeasureScope::ScopeType::nearestOf(this) != nullptr;
}

void IpQualityDetail::relayout()
{
    if (placed()) {
        setFixedHeight(int(std::ceil(layoutFor(width()).height)));
        // Called directly because Qt sends no resize event when the height stays the same,
        // although the hide row may have moved and the switch has to follow. The handler does not
        // use its argument, so null is fine.
        resizeEvent(nullptr);
    }
    update();
}

bool IpQualityDetail::event(QEvent* e)
{
    // A new parent can bring the scope that placed() looks for, so a layout skipped earlier is
    // made up for here.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        relayout();
    return KitWidget::event(e);
}

// Walks down from the note through headers and rows with a running y. It is computed afresh on
// each call and stores nothing, so it cannot lag behind the sections or the width.
IpQualityDetail::Layout IpQualityDetail::layoutFor(double width) const
{
    // The measuring helpers take a non-const widget pointer, while this method is const.
    auto* self = const_cast<IpQualityDetail*>(this);
    Layout l;
    const double w = std::max(1.0, width);
    const TextStyle note = vantor_ui::textStyleOf(AppTextStyle::body, self);
    const QFontMetricsF fm(note.toFont(dashboardTextScale(self)));
    // The huge height leaves the width as the only limit, so the result is the full height of the
    // wrapped note.
    l.noteHeight = fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, l10n::currentAppLocalizations().detectionTip()).height();
    double y = l.noteHeight;
    // A width of 400 leaves 368 inside the insets and 147.2 for the label. paintEvent repeats this
    // formula, and the two must agree, or the chips would wrap differently when painted than when
    // measured.
    const double labelW = (w - 2 * kIpRowInset) * 0.4;
    for (const auto& section : m_sections) {
        const double hh = vantor_ui::ListHeader::heightFor(self, w, section.title);
        l.headers.push_back(y);
        l.headerHeights.push_back(hh);
        y += hh;
        std::vector<QRectF> rows;
        for (const auto& r : section.rows) {
            double h = kIpRowHeight;
            if (r.kind == IpQualityRow::Kind::chips) {
                // The width equals that of paintEvent's value box: 368 - 147.2 - 8 = 212.8 in the
                // same example.
                const auto boxes = ipChipBoxes(self, r.chips, w - 2 * kIpRowInset - labelW - 8);
                // The last box lies on the lowest line, so its bottom is the height of all lines,
                // with 13 added above and below. With chips 20 high, one line needs 46 and the row
                // stays at 50; two lines need 44 + 26 = 70.
                if (!boxes.empty())
                    h = std::max(h, boxes.back().bottom() + 2 * 13);
            }
            rows.emplace_back(0, y, w, h);
            // The gap also follows the last row, so it is part of the distance to the next header
            // and of the total height.
            y += h + kIpRowGap;
        }
        l.rows.push_back(std::move(rows));
    }
    l.height = y;
    return l;
}

QRectF IpQualityDetail::rowRect(int section, int row) const
{
    // The range check runs against this fresh layout, and an index outside it gives an empty
    // rectangle.
    const Layout l = layoutFor(width());
    if (section < 0 || section >= int(l.rows.size()) || row < 0 || row >= int(l.rows[std::size_t(section)].size()))
        return {};
    return l.rows[std::size_t(section)][std::size_t(row)];
}

QSize IpQualityDetail::sizeHint() const
{
    // Before the widget has a width, the hint assumes the sheet's width less 32.
    const double w = width() > 0 ? width() : DashboardSheetPanel::kWidth - 32;
    if (!placed())
        return {int(w), 0};
    return {int(w), int(std::ceil(layoutFor(w).height))};
}

// A new width can wrap the note and the chips differently, so both the switch's position and the
// widget's height are worked out again.
void IpQualityDetail::resizeEvent(QResizeEvent*)
{
    if (!placed())
        return;
    const Layout l = layoutFor(width());
    for (std::size_t s = 0; s < m_sections.size(); ++s)
        for (std::size_t r = 0; r < m_sections[s].rows.size(); ++r)
            if (m_sections[s].rows[r].kind == IpQualityRow::Kind::hideIp) {
                const QRectF row = l.rows[s][r];
                const QSize size = m_switch->sizeHint();
                // The switch ends 10 from the row's right edge, the inset of 16 less 6, and is
                // centred vertically: in a row from 100 to 150, a switch 30 high starts at 110.
                m_switch->setGeometry(int(row.right() - kIpRowInset + 6 - size.width()), int(row.center().y() - size.height() / 2.0),
                                      size.width(), size.height());
            }
    // Setting the height can bring another resize event. That pass finds the height already right
    // and stops.
    if (int(std::ceil(l.height)) != height())
        setFixedHeight(int(std::ceil(l.height)));
}

void IpQualityDetail::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);
    // One layout serves the whole pass, so text, row shapes and chips agree with each other.
    const Layout l = layoutFor(width());
    const TextStyle note = vantor_ui::textStyleOf(AppTextStyle::body, this).withColor(sch.onSurfaceVariant);
    p.setFont(note.toFont(dashboardTextScale(this)));
    p.setPen(note.color->toQColor());
    p.drawText(QRectF(0, 0, width(), l.noteHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               l10n::currentAppLocalizations().detectionTip());

    const TextStyle head = vantor_ui::textStyleOf(AppTextStyle::headline, this).withColor(sch.onSurfaceVariant);
    const QMarginsF headPad = vantor_ui::ListHeader::paddingOf(this);
    const TextStyle label = vantor_ui::textStyleOf(AppTextStyle::body, this);
    const TextStyle value = vantor_ui::textStyleOf(AppTextStyle::subheadline, this).withColor(sch.onSurfaceVariant);
    const TextStyle chip = ipChipStyle(this);
    const double labelW = (width() - 2 * kIpRowInset) * 0.4;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const auto& section = m_sections[s];
        paintLine(p, this, head,
                  QRectF(headPad.left(), l.headers[s] + headPad.top(), width() - headPad.left() - headPad.right(),
                         l.headerHeights[s] - headPad.top() - headPad.bottom()),
                  section.title);
        const std::size_t n = section.rows.size();
        for (std::size_t i = 0; i < n; ++i) {
            const IpQualityRow& r = section.rows[i];
            const QRectF row = l.rows[s][i];
            // Only the outer corners of a section get the large radius; a section with a single
            // row has it at both ends.
            vantor_ui::AppShape::vertical(i == 0 ? 16 : 4, i + 1 == n ? 16 : 4).fill(p, row, palette.card.toQColor());
            const QRectF inner = row.adjusted(kIpRowInset, 0, -kIpRowInset, 0);
            // The hide row has no value text, so its label may run up to 64 before the inner edge,
            // which leaves room for the switch. The box keeps the normal row height, so beside
            // several lines of chips the label stays at the top.
            paintLine(p, this, label, QRectF(inner.left(), row.top(), r.kind == IpQualityRow::Kind::hideIp ? inner.width() - 64 : labelW, kIpRowHeight),
                      r.label);
            const QRectF valueBox(inner.left() + labelW + 8, row.top(), inner.width() - labelW - 8, row.height());
            switch (r.kind) {
            case IpQualityRow::Kind::text:
            case IpQualityRow::Kind::address: {
                // A text value may take what its short label leaves free before it is cut.
                const double labelUsed = std::min(labelW, std::ceil(textWidthOf(this, label, r.label)));
                // With 368 inside and a label 50 wide, the value gets 368 - 50 - 16 = 302 instead
                // of the 212.8 of the value column.
                const QRectF textBox(inner.left() + labelUsed + 16, row.top(), inner.width() - labelUsed - 16, row.height());
                TextStyle vs = value;
                // An error colour comes before a level colour, and a level without a colour leaves
                // the muted one.
                if (r.error)
                    vs = vs.withColor(sch.error);
                else if (r.level)
                    if (const auto c = ipQualityLevelColor(*r.level, sch))
                        vs = vs.withColor(*c);
                if (r.kind == IpQualityRow::Kind::address && m_hideIp) {
                    // Only the mask uses the fixed-width font. The fallback names apply where the
                    // first family is not installed.
                    vs.fontFamily = QStringLiteral("JetBrainsMono");
                    vs.fontFamilyFallback = QStringList {QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")};
                }
                paintLine(p, this, vs, textBox, r.value, Qt::AlignRight | Qt::AlignVCenter);
                break;
            }
            case IpQualityRow::Kind::placeholder:
                vantor_ui::SkeletonPill::paintPill(
                    p, QRectF(valueBox.right() - r.placeholderWidth, valueBox.center().y() - 7, r.placeholderWidth, 14),
                    sch.onSurface, kSkeletonOpacity);
                break;
            case IpQualityRow::Kind::chips: {
                // The same chips and the same width as in layoutFor give the same lines, so they
                // fit the height the row was given.
                const auto boxes = ipChipBoxes(this, r.chips, valueBox.width());
                const double top = row.top() + 13;
                // Lines are aligned to the end: each line is shifted by the room it leaves.
                for (int c = 0; c < r.chips.size(); ++c) {
                    double lineEnd = 0;
                    // Boxes of one line carry the very same y, so the exact comparison finds the
                    // whole line.
                    for (const QRectF& b : boxes)
                        if (b.top() == boxes[std::size_t(c)].top())
                            lineEnd = std::max(lineEnd, b.right());
                    const QRectF b = boxes[std::size_t(c)];
                    // A line of two chips 40 wide ends at 86, so they start 86 and 40 before the
                    // right edge, and the second one ends exactly on it.
                    const QRectF box(valueBox.right() - lineEnd + b.left(), top + b.top(), b.width(), b.height());
                    vantor_ui::AppShape::all(8).fill(p, box, palette.block.toQColor());
                    const Color ink = sch.onSurfaceVariant;
                    paintLine(p, this, chip, box.adjusted(4, 0, -4, 0), r.chips[c], Qt::AlignCenter, &ink);
                }
                break;
            }
            case IpQualityRow::Kind::hideIp:
                // Nothing to paint: the switch is a child widget lying over this row.
                break;
            }
        }
    }
}

// The hand cursor follows the same conditions activate uses: a row with copy text, or the hide
// row. Headers, the note and the gaps between rows keep the arrow.
void IpQualityDetail::mouseMoveEvent(QMouseEvent* e)
{
    const Layout l = layoutFor(width());
    bool pressable = false;
    for (std::size_t s = 0; s < m_sections.size() && !pressable; ++s)
        for (std::size_t r = 0; r < m_sections[s].rows.size(); ++r)
            if (l.rows[s][r].contains(e->position()) &&
                (m_sections[s].rows[r].copy || m_sections[s].rows[r].kind == IpQualityRow::Kind::hideIp)) {
                pressable = true;
                break;
            }
    setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void IpQualityDetail::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const Layout l = layoutFor(width());
    // Looks for the row under the pointer and leaves it to activate to decide whether anything
    // happens; a click in a gap matches no row.
    for (std::size_t s = 0; s < l.rows.size(); ++s)
        for (std::size_t r = 0; r < l.rows[s].size(); ++r)
            if (l.rows[s][r].contains(e->position())) {
                activate(int(s), int(r));
                return;
            }
}

void showIpQualitySheet(reactive::ProviderContainer& container, QWidget* context, const QString& ip)
{
    const auto t = l10n::currentAppLocalizations();
    auto* detail = new IpQualityDetail(container, ip);
    auto* panel = new DashboardSheetPanel(t.outboundIp(), detail);
    auto* retry = panel->addAction(DashboardGlyphs::refresh(), t.ipQualityRetry(), [detail] { detail->retry(); });
    // The first lookup state can arrive while detail is being constructed, before onLoadingChanged
    // is set, so the button's starting state is read here. Later changes come through the
    // callback.
    panel->setActionBusy(retry, detail->loading());
    detail->onLoadingChanged = [panel, retry](bool loading) { panel->setActionBusy(retry, loading); };
    openDashboardSheet(context, panel);
}

} // namespace kolven::views::dashboard
