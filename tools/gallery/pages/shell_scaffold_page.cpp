/*
 * Registers five gallery entries that show the same kind of scaffold page with its search closed,
 * open, filled with text or docked in a sheet, or with extra actions in place of the search. A
 * mode travels from the table at the end through make into the stage, whose start() and apply()
 * act on it. make builds only the stage and its navigator, and applyState then calls start(), lets
 * pending events run and calls apply(). The order matters because the scaffold pointer is filled
 * in by the route's builder, and apply() does nothing while it is null.
 */
#include "gallery.h"

#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/view_scope.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <functional>

namespace {

using kolven::ui::Scaffold;
namespace ListItem = kolven::ui::ListItem;

QWidget* scaffoldShotBody()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 88, 16, 16);
    layout->setSpacing(0);
    std::vector<QWidget*> rows;
    // The empty onTap gives the row a tap handler without any effect, so tapping leaves the sample
    // list unchanged.
    for (const char* name : {"Tokyo 01", "Tokyo 02", "Hong Kong", "Singapore", "Frankfurt"})
        rows.push_back(ListItem::plain({.title = QString::fromUtf8(name), .subtitle = QStringLiteral("Shadowsocks"),
                                        .onTap = [] {}, .grouped = true}));
    layout->addWidget(vantor_ui::generateSection(rows, QStringLiteral("Auto")));
    layout->addStretch(1);
    return page;
}

// The mode takes effect in two places. In start(), docked changes the title and installs a sheet
// scope, and overflow swaps the search for more actions. In apply(), open and typed open the
// search, and the other three do nothing.
enum class ScaffoldShotMode { closed, open, typed, docked, overflow };

// A page on a navigator, its view scope set from the shot's width (mobile up to 600).
class ScaffoldShotStage final : public QWidget {
public:
    explicit ScaffoldShotStage(ScaffoldShotMode mode) : m_mode(mode)
    {
        navigator = new vantor_ui::Navigator(this);
    }
    void start()
    {
        // The width is read here and not in the constructor, so the stage must have its shot size
        // before start() runs. At 1280 the flag is false, and the narrow variant at 420 makes it
        // true. A later resize does not repeat this step.
        vantor_ui::ViewScope::install(this, {QSizeF(size()), width() <= 600, QSizeF()});
        navigator->setGeometry(rect());
        // Installed before the route is added, so the sheet scope is already in place when the
        // builder creates the scaffold.
        if (m_mode == ScaffoldShotMode::docked)
            vantor_ui::SheetProvider::install(navigator, {vantor_ui::SheetType::bottomSheet, {}, {}});
        const auto mode = m_mode;
        // Captures the stage itself because the builder stores the new scaffold in a member for
        // apply() to use.
        navigator->addRoute(new vantor_ui::HomeRoute([this, mode](QWidget*) {
            Scaffold::Args args;
            args.title = mode == ScaffoldShotMode::docked ? QStringLiteral("Rules") : QStringLiteral("Proxies");
            args.body = scaffoldShotBody();
            args.actions = {{.glyph = &vantor_ui::Glyphs::copy(), .onPressed = [] {}, .tooltip = QStringLiteral("Copy")}};
            // Three more actions join the copy action, four in all, and searchState stays unset.
            // The other modes keep the single action and get a search.
            if (mode == ScaffoldShotMode::overflow) {
                args.actions.push_back({.glyph = &vantor_ui::Glyphs::sortHandle(), .onPressed = [] {},
                                        .tooltip = QStringLiteral("Reorder")});
                args.actions.push_back({.glyph = &vantor_ui::Glyphs::eye(), .onPressed = [] {},
                                        .tooltip = QStringLiteral("Show hidden")});
                args.actions.push_back({.glyph = &vantor_ui::Glyphs::paste(), .onPressed = [] {},
                                        .tooltip = QStringLiteral("Paste")});
            } else {
                // The callback drops the text, so the typed shot shows "Tokyo" in the field while
                // the body still lists all five rows.
                args.searchState = kolven::ui::AppBarSearchState{.onSearch = [](const QString&) {}};
            }
            scaffold = new Scaffold(std::move(args));
            return scaffold;
        }));
    }
    void apply()
    {
        // The pointer stays null until the route's builder has run, so a call that comes too early
        // changes nothing.
        if (!scaffold)
            return;
        if (m_mode == ScaffoldShotMode::open || m_mode == ScaffoldShotMode::typed)
            scaffold->openSearch();
        // The typed mode passes through both conditions: the search is opened first and then
        // receives its text.
        if (m_mode == ScaffoldShotMode::typed)
            scaffold->searchController()->setText(QStringLiteral("Tokyo"));
    }
    vantor_ui::Navigator* navigator = nullptr;
    Scaffold* scaffold = nullptr;

protected:
    // Only the geometry follows a resize; the navigator has no layout that would do it.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }

private:
    ScaffoldShotMode m_mode;
};

const gallery::Registrar shellScaffoldRegistrar([] {
    const struct {
        ScaffoldShotMode mode;
        const char* id;
        const char* title;
    } shots[] = {
        {ScaffoldShotMode::closed, "shell-scaffold-search-closed", "Scaffold: search button in the bar"},
        {ScaffoldShotMode::open, "shell-scaffold-search-open", "Scaffold: bar search open"},
        {ScaffoldShotMode::typed, "shell-scaffold-search-typed", "Scaffold: bar search with text"},
        {ScaffoldShotMode::docked, "shell-scaffold-search-docked", "Scaffold: search docked in a sheet"},
        {ScaffoldShotMode::overflow, "shell-scaffold-more", "Scaffold: actions folded into More"},
    };
    for (const auto& shot : shots) {
        // Copied out of the table because make keeps it after the loop and the local array are
        // gone. A captured reference to shot would dangle.
        const auto mode = shot.mode;
        gallery::add({.page = QStringLiteral("Shell"),
                      .id = QString::fromLatin1(shot.id),
                      .title = QString::fromLatin1(shot.title),
                      .size = {1280, 800},
                      .make = [mode](const gallery::Shot&) { return new ScaffoldShotStage(mode); },
                      .applyState =
                          [](QWidget* w, const gallery::Shot&) {
                              auto* stage = static_cast<ScaffoldShotStage*>(w);
                              stage->start();
                              // The page is placed and its bar built before the search opens.
                              QApplication::processEvents();
                              stage->apply();
                          },
                      .variants = {{QStringLiteral("narrow"), {420, 800}}},
                      .settleFrames = 90,
                      .fullBleed = true});
    }
});

} // namespace
