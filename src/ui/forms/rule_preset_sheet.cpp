/*
 * Offers ready-made groups of rules to tick and hands the chosen ones over as parsed rules. The
 * functions at the top are tables over the same enum, giving order, label, glyph and rule lines,
 * so a new preset needs an entry in each. A tap goes through toggle() into m_chosen, the only
 * record of the choice, and refresh() carries it to the rows and the bar. confirm() parses the
 * chosen lines, closes the sheet and then calls back.
 */
#include "ui/forms/rule_preset_sheet.h"

#include "ui/forms/form_glyphs.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "l10n/app_localizations.h"
#include "ui/text_style_ext.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::ui {

// This order is used twice, for the rows on screen and for the rules handed over. A preset left
// out here cannot be chosen.
const std::vector<RulePreset>& rulePresets()
{
    static const std::vector<RulePreset> all{RulePreset::blockQuic,  RulePreset::blockStun,
                                             RulePreset::blockDot,   RulePreset::blockLoopback,
                                             RulePreset::lanDirect,  RulePreset::systemServicesDirect,
                                             RulePreset::bittorrentDirect};
    return all;
}

// The text is looked up on each call, but a row keeps the label it got when it was built.
QString rulePresetLabel(RulePreset preset)
{
    const auto l10n = l10n::currentAppLocalizations();
    switch (preset) {
    case RulePreset::blockQuic: return l10n.rulePresetBlockQuic();
    case RulePreset::blockStun: return l10n.rulePresetBlockStun();
    case RulePreset::blockDot: return l10n.rulePresetBlockDot();
    case RulePreset::blockLoopback: return l10n.rulePresetBlockLoopback();
    case RulePreset::lanDirect: return l10n.rulePresetLanDirect();
    case RulePreset::systemServicesDirect: return l10n.rulePresetSystemServicesDirect();
    case RulePreset::bittorrentDirect: return l10n.rulePresetBittorrentDirect();
    }
    return {};
}

const vantor_ui::Glyph& rulePresetGlyph(RulePreset preset)
{
    switch (preset) {
    case RulePreset::blockQuic: return vantor_ui::Glyphs::cross();
    case RulePreset::blockStun: return removeCircleGlyph();
    case RulePreset::blockDot: return alertCircleGlyph();
    case RulePreset::blockLoopback: return resetGlyph();
    case RulePreset::lanDirect: return dashboardGlyph();
    case RulePreset::systemServicesDirect: return proxiesGlyph();
    case RulePreset::bittorrentDirect: return dataGlyph();
    }
    return dataGlyph();
}

// The same strings are shown in the row and parsed on confirm, so the user sees exactly what will
// be added. The lists are static because callers receive references to them.
const QStringList& rulePresetLines(RulePreset preset)
{
    // Both conditions must hold: QUIC runs over UDP on port 443, while ordinary HTTPS over TCP on
    // that port is not touched.
    static const QStringList blockQuic{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")};
    // The slash separates two ports, either of which matches; UDP is again required.
    static const QStringList blockStun{QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")};
    // Port 853 is the one for DNS over TLS. No network is named, so the port alone decides.
    static const QStringList blockDot{QStringLiteral("DST-PORT,853,REJECT")};
    // With no-resolve, a connection known only by its host name is not looked up just to test
    // these address ranges. The last line is narrower than its port suggests: it needs traffic
    // that came in through TUN as well.
    static const QStringList blockLoopback{QStringLiteral("IP-CIDR,127.0.0.0/8,REJECT,no-resolve"),
                                           QStringLiteral("IP-CIDR,0.0.0.0/32,REJECT,no-resolve"),
                                           QStringLiteral("IP-CIDR6,::1/128,REJECT,no-resolve"),
                                           QStringLiteral("IP-CIDR6,::/128,REJECT,no-resolve"),
                                           QStringLiteral("AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT")};
    // The first line matches by name and the second by address. Because of no-resolve the second
    // does not trigger a lookup, so names are left to the first.
    static const QStringList lanDirect{QStringLiteral("GEOSITE,private,DIRECT"), QStringLiteral("GEOIP,LAN,DIRECT,no-resolve")};
    static const QStringList systemServices{QStringLiteral("GEOSITE,apple,DIRECT"), QStringLiteral("GEOSITE,microsoft,DIRECT")};
    // In the process pattern, (?i) ignores case and the anchors demand the whole name, with an
    // optional ".exe". Only the two entries ending in ".*" accept a longer name. The alternatives
    // are parted by "|", as a comma parts the fields of a rule line.
    static const QStringList bittorrent{
        QStringLiteral("GEOSITE,category-public-tracker,DIRECT"), QStringLiteral("GEOSITE,category-pt,DIRECT"),
        QStringLiteral("PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$,DIRECT")};
    switch (preset) {
    case RulePreset::blockQuic: return blockQuic;
    case RulePreset::blockStun: return blockStun;
    case RulePreset::blockDot: return blockDot;
    case RulePreset::blockLoopback: return blockLoopback;
    case RulePreset::lanDirect: return lanDirect;
    case RulePreset::systemServicesDirect: return systemServices;
    case RulePreset::bittorrentDirect: return bittorrent;
    }
    // Reached only by a value without a case above. The function returns a reference, so some
    // existing list has to stand in.
    return blockDot;
}

// One preset: its glyph, label and rule lines, checked while chosen.
class RulePresetSheet::Row final : public vantor_ui::DecorationListItem {
public:
    // Everything but the check mark and the line style is set once here, since a row keeps its
    // preset for life.
    Row(RulePreset preset, std::function<void()> onTap) : m_preset(preset), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("RulePresetRow"));
        setAccessibleName(rulePresetLabel(preset));
        row()->setLeading(new vantor_ui::GlyphIcon(rulePresetGlyph(preset)));
        row()->setTitleText(rulePresetLabel(preset));
        auto* lines = new QWidget;
        auto* column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const QString& line : rulePresetLines(preset)) {
            auto* label = new vantor_ui::TextLabel(line);
            label->setObjectName(QStringLiteral("RulePresetLine"));
            // Keeps a long rule, such as the process pattern, from growing the row over several
            // lines.
            label->setMaxLines(1);
            m_lines.push_back(label);
            column->addWidget(label);
        }
        row()->setSubtitle(lines);
        // Has to follow the loop, as it styles the labels collected in m_lines.
        restyle();
        // Also installs the tap handler; without this call the row would not react until its first
        // change.
        setChosen(false);
    }
    [[nodiscard]] RulePreset preset() const { return m_preset; }
    void setChosen(bool chosen)
    {
        row()->setTrailing(chosen ? new vantor_ui::SelectionCheck() : nullptr);
        // The options are passed as one whole, so onTap is repeated each time; left out, it would
        // be empty in them.
        setOptions({.selected = chosen, .onTap = m_onTap});
    }

protected:
    void scopeChanged(const QByteArray& key) override
    {
        DecorationListItem::scopeChanged(key);
        restyle();
    }

private:
    // The style is a computed value copied into each label, so it has to be worked out again when
    // the theme changes.
    void restyle()
    {
        auto style = toJetBrainsMono(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, this));
        style.color = vantor_ui::BuildContextExtension::colorScheme(this).tertiary;
        for (auto* label : m_lines)
            label->setStyle(style);
    }

    RulePreset m_preset;
    std::function<void()> m_onTap;
    // Kept for restyling only; the widget set as the subtitle owns the labels.
    std::vector<vantor_ui::TextLabel*> m_lines;
};

// Builds one row per preset inside a scrolling page. The rows are kept twice: as Row pointers for
// refresh(), and as plain widgets for the group that lays them out.
RulePresetSheet::RulePresetSheet(std::function<void(std::vector<models::Rule>)> onConfirm, QWidget* parent)
    : KitWidget(parent)
    , m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("RulePresetSheet"));
    QPointer<RulePresetSheet> self(this);
    std::vector<QWidget*> rows;
    for (RulePreset preset : rulePresets()) {
        auto* row = new Row(preset, [self, preset] { if (self) self->toggle(preset); });
        m_rows.push_back(row);
        rows.push_back(row);
    }
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->addWidget(vantor_ui::generateGroup(rows));
    column->addStretch(1);
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // see FormPage: the scroll area turned it on
    m_scaffold = new Scaffold({.title = l10n::currentAppLocalizations().quickActions(), .body = scroll});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // The paddings come from the surroundings of the sheet, which it does not have yet while it is
    // being constructed. The queued call runs once control is back in the event loop. The check of
    // self also covers column and content, which are parts of the sheet.
    QMetaObject::invokeMethod(this, [self, column, content] {
        if (!self)
            return;
        const int top = int(vantor_ui::BuildContextExtension::contentTopPadding(content));
        const int bottom = int(vantor_ui::BuildContextExtension::bottomInset(content)) + 20;
        column->setContentsMargins(16, top, 16, bottom);
    }, Qt::QueuedConnection);
    // Runs before the queued call above, so these margins hold only until the measured ones
    // replace them.
    column->setContentsMargins(16, int(Scaffold::kBarHeight) + 4, 16, 20);
    // Needs the rows and the scaffold, so it closes the construction.
    refresh();
}

RulePresetSheet::~RulePresetSheet() = default;

void RulePresetSheet::toggle(RulePreset preset)
{
    // erase() returns how many entries it removed: 1 means the preset was chosen and is now off, 0
    // means it was not and gets inserted.
    if (!m_chosen.erase(preset))
        m_chosen.insert(preset);
    refresh();
}

// Sets every row from m_chosen, so it can run after any change without knowing which row was
// tapped. With nothing chosen the bar gets no confirm button, so the user cannot confirm an empty
// selection.
void RulePresetSheet::refresh()
{
    for (Row* row : m_rows)
        row->setChosen(m_chosen.count(row->preset()) > 0);
    std::optional<IconButtonData> primary;
    if (!m_chosen.empty()) {
        QPointer<RulePresetSheet> self(this);
        primary = IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                 .onPressed = [self] { if (self) self->confirm(); },
                                 .tooltip = l10n::currentAppLocalizations().confirm()};
    }
    m_scaffold->setBar(primary, {}, {}, {});
}

// Walks the fixed preset order and not the order of the taps: choosing bittorrentDirect and then
// blockDot gives the one blockDot rule first and the three others after it, four in all.
std::vector<models::Rule> RulePresetSheet::chosenRules() const
{
    std::vector<models::Rule> rules;
    for (RulePreset preset : rulePresets())
        if (m_chosen.count(preset))
            for (const QString& line : rulePresetLines(preset))
                rules.push_back(models::Rule::parse(line));
    return rules;
}

// Closing may destroy the sheet, so the rules and the callback are taken into locals first and no
// member is used after the route is popped. The callback runs even when no route was found to
// close.
void RulePresetSheet::confirm()
{
    std::vector<models::Rule> rules = chosenRules();
    // The sheet goes first; the rules arrive after.
    auto onConfirm = m_onConfirm;
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route);
    if (onConfirm)
        onConfirm(std::move(rules));
}

// Leaving the sheet in another way calls nothing back, because onConfirm is reached only through
// confirm().
QCoro::Task<void> RulePresetSheet::show(QWidget* context, std::function<void(std::vector<models::Rule>)> onConfirm)
{
    co_await vantor_ui::showSheetRoute([onConfirm](QWidget*) -> QWidget* { return new RulePresetSheet(onConfirm); },
                                       context);
}

} // namespace kolven::ui
