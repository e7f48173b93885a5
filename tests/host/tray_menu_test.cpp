#include "tray_menu.h"
#include "tray_menu_item_view.h"
#include "tray_plugin.h"

#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace kolven;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

Value action(qint64 id, const char* label, const char* detail = nullptr)
{
    ValueMap m{{"id", id}, {"type", "action"}, {"label", label}};
    if (detail)
        m.emplace_back("detail", detail);
    m.emplace_back("enabled", true);
    return m;
}

Value checkbox(qint64 id, const char* label, bool checked, bool exclusive = false, const char* detail = nullptr)
{
    ValueMap m{{"id", id}, {"type", "checkbox"}, {"label", label}};
    if (detail)
        m.emplace_back("detail", detail);
    m.emplace_back("enabled", true);
    m.emplace_back("checked", checked);
    if (exclusive)
        m.emplace_back("exclusive", true);
    return m;
}

bool eventually(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

Value separator(qint64 id)
{
    return ValueMap{{"id", id}, {"type", "separator"}};
}

Value submenu(qint64 id, const char* label, ValueList items, const char* detail = nullptr)
{
    ValueMap m{{"id", id}, {"type", "submenu"}, {"label", label}};
    if (detail)
        m.emplace_back("detail", detail);
    m.emplace_back("enabled", true);
    m.emplace_back("items", std::move(items));
    return m;
}

// The status-bar menu's shape: an action, the start entry (an action with a hot key), a checked
// checkbox, two choices, and a group with delays.
ValueList statusMenu()
{
    return {action(1024, "Show"),
            action(1025, "Stop", "Ctrl+Alt+S"),
            checkbox(1026, "Speed statistics", true),
            separator(1027),
            checkbox(1028, "Rule", true, true),
            checkbox(1029, "Global", false, true),
            separator(1030),
            submenu(1031, "Proxy",
                    {checkbox(1032, "Tokyo 01", false, true, "132 ms"), checkbox(1033, "Osaka & Kobe", true, true, "86 ms"),
                     checkbox(1034, "Singapore 03 with a long name", false, true, "Timeout")},
                    "86 ms"),
            action(1035, "Copy environment variables")};
}

QPalette testPalette()
{
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, QColor(250, 250, 250));
        p.setColor(g, QPalette::WindowText, QColor(20, 20, 20));
        p.setColor(g, QPalette::PlaceholderText, QColor(90, 90, 90));
        p.setColor(g, QPalette::Highlight, QColor(40, 90, 200));
        p.setColor(g, QPalette::HighlightedText, QColor(255, 255, 255));
        p.setColor(g, QPalette::Mid, QColor(200, 200, 200));
    }
    return p;
}

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette("QMenu");
        QApplication::setPalette(testPalette(), "QMenu");
    }
    void TearDown() override { QApplication::setPalette(m_palette, "QMenu"); }

    // The menu as it draws itself, at its own size.
    static QImage picture(host::TrayMenu& menu)
    {
        menu.adoptApplicationLook();
        menu.resize(menu.sizeHint());
        return menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Whether any pixel of the area differs clearly from the card.
    static bool inked(const QImage& image, const QRect& area)
    {
        const QColor card = testPalette().color(QPalette::Window);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - card.red()) + std::abs(c.green() - card.green()) + std::abs(c.blue() - card.blue()) > 60)
                    return true;
            }
        return false;
    }

    QPalette m_palette;
};

TEST_F(TrayMenuTest, EntriesKeepTheirKindAndAnswerWithTheirIds)
{
    std::vector<qint64> chosen;
    host::TrayMenu menu(statusMenu(), [&chosen](qint64 id) { chosen.push_back(id); });
    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Stop\tCtrl+Alt+S"));
    EXPECT_TRUE(entries[3]->isSeparator());
    // The two modes are one choice; the start entry and the speed switch stand alone.
    ASSERT_TRUE(entries[4]->actionGroup());
    EXPECT_EQ(entries[4]->actionGroup(), entries[5]->actionGroup());
    EXPECT_TRUE(entries[4]->actionGroup()->isExclusive());
    EXPECT_FALSE(entries[1]->actionGroup());
    EXPECT_FALSE(entries[2]->actionGroup());

    QMenu* group = entries[7]->menu();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->actions().size(), 3);
    // A name from outside keeps its "&" instead of making it a mnemonic.
    EXPECT_EQ(group->actions()[1]->text(), QStringLiteral("Osaka && Kobe\t86 ms"));
    EXPECT_TRUE(group->actions()[1]->isChecked());

    entries[0]->trigger();
    entries[1]->trigger();
    group->actions()[2]->trigger();
    entries[7]->trigger(); // the submenu's own entry chooses nothing
    EXPECT_EQ(chosen, (std::vector<qint64>{1024, 1025, 1034}));
}

// A status-notifier host draws the menu from the model Qt exports of these actions: a checkable
// action in an exclusive group becomes a radio item, a plain checkable one a check box, an
// uncheckable one a plain entry, and the text the label, with the detail after a tab (the
// model's shortcut property stays empty: not every host draws it, and one that does would show
// the hint twice).
TEST_F(TrayMenuTest, TheExportedModelCarriesRadioMarksPlainEntriesAndDetails)
{
    host::TrayMenu menu(statusMenu(), [](qint64) { });
    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), 9);
    EXPECT_FALSE(entries[0]->isCheckable());
    EXPECT_FALSE(entries[1]->isCheckable()) << "the start entry has no box";
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Stop\tCtrl+Alt+S"));
    EXPECT_TRUE(entries[1]->shortcut().isEmpty());
    EXPECT_TRUE(entries[2]->isCheckable());
    EXPECT_FALSE(entries[2]->actionGroup()) << "a switch is a check box";
    for (int mode : {4, 5}) {
        EXPECT_TRUE(entries[mode]->isCheckable());
        ASSERT_TRUE(entries[mode]->actionGroup());
        EXPECT_EQ(entries[mode]->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive) << "a radio mark";
    }
    EXPECT_EQ(entries[7]->text(), QStringLiteral("Proxy\t86 ms"));
    const QList<QAction*> proxies = entries[7]->menu()->actions();
    EXPECT_EQ(proxies[0]->text(), QStringLiteral("Tokyo 01\t132 ms"));
    ASSERT_TRUE(proxies[0]->actionGroup());
    EXPECT_EQ(proxies[0]->actionGroup(), proxies[2]->actionGroup());
    EXPECT_EQ(proxies[0]->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
}

// A status-notifier host reads the exported menu once and then follows that one menu's changes;
// a menu object swapped in under it would leave the host showing the first description for good.
TEST_F(TrayMenuTest, TheStatusItemKeepsOneMenuThatTakesEachNewDescription)
{
    host::TrayPlugin plugin(engine::ChannelRegistry::instance());
    ASSERT_TRUE(plugin.show(ValueMap{{"toolTip", "KOLVEN"}, {"menu", statusMenu()}}));
    QMenu* menu = plugin.statusItem()->contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu, plugin.menu());

    ValueList running = statusMenu();
    running[1] = action(1025, "Start", "Ctrl+Alt+S");
    ASSERT_TRUE(plugin.show(ValueMap{{"menu", running}}));
    EXPECT_EQ(plugin.statusItem()->contextMenu(), menu);
    ASSERT_EQ(menu->actions().size(), 9);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Start\tCtrl+Alt+S"));
    EXPECT_EQ(menu->findChildren<host::TrayMenu*>(Qt::FindDirectChildrenOnly).size(), 1u) << "the old submenu went";

    // While it is open the menu keeps the entries under the pointer; closed, it takes the newest.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    ValueList renamed = statusMenu();
    renamed[0] = action(1024, "Show window");
    ASSERT_TRUE(plugin.show(ValueMap{{"menu", running}}));
    ASSERT_TRUE(plugin.show(ValueMap{{"menu", renamed}}));
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Show"));
    menu->hide();
    EXPECT_TRUE(eventually([menu] { return menu->actions().value(0) && menu->actions()[0]->text() == QLatin1String("Show window"); }));
    EXPECT_EQ(plugin.statusItem()->contextMenu(), menu);
}

TEST_F(TrayMenuTest, OnlyCheckedEntriesShowAMark)
{
    host::TrayMenu menu(statusMenu(), [](qint64) { });
    const QImage image = picture(menu);
    const host::TrayMenuItemView::Metrics& m = host::TrayMenuItemView::metrics();
    auto markColumn = [&](int index) {
        const QRect row = menu.actionGeometry(menu.actions().at(index));
        return QRect(row.left() + m.checkX, row.top() + 2, m.textX - m.checkX - 3, row.height() - 4);
    };
    EXPECT_FALSE(inked(image, markColumn(0))) << "an action has no mark";
    EXPECT_FALSE(inked(image, markColumn(1))) << "an unchecked checkbox shows no empty box";
    EXPECT_TRUE(inked(image, markColumn(2))) << "a checked checkbox shows its check";
    EXPECT_TRUE(inked(image, markColumn(4))) << "the chosen mode shows its mark";
    EXPECT_FALSE(inked(image, markColumn(5))) << "the other mode shows none";
}

TEST_F(TrayMenuTest, TheHighlightedEntryIsFilledWithTheHighlightColour)
{
    host::TrayMenu menu(statusMenu(), [](qint64) { });
    menu.adoptApplicationLook();
    menu.resize(menu.sizeHint());
    QAction* group = menu.actions().at(7);
    menu.setActiveAction(group);
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(group);
    const int inset = host::TrayMenuItemView::metrics().highlightInset;
    EXPECT_EQ(image.pixelColor(row.left() + inset + 10, row.center().y()), testPalette().color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(row.left() + inset - 2, row.center().y()), testPalette().color(QPalette::Window));
    if (group->menu())
        group->menu()->hide();
}

// Each row is at least as wide as its label, detail and chevron need, so none is cut.
TEST_F(TrayMenuTest, EveryRowHasRoomForItsLabelAndDetail)
{
    host::TrayMenu menu(statusMenu(), [](qint64) { });
    auto* group = static_cast<host::TrayMenu*>(menu.actions().at(7)->menu());
    ASSERT_TRUE(group);
    const std::vector<std::pair<host::TrayMenu*, std::vector<host::TrayMenuItemView::Content>>> cases{
        {&menu,
         {{.label = QStringLiteral("Stop"), .detail = QStringLiteral("Ctrl+Alt+S")},
          {.label = QStringLiteral("Copy environment variables")},
          {.label = QStringLiteral("Proxy"), .detail = QStringLiteral("86 ms"), .hasSubmenu = true}}},
        {group,
         {{.label = QStringLiteral("Tokyo 01"), .detail = QStringLiteral("132 ms")},
          {.label = QStringLiteral("Singapore 03 with a long name"), .detail = QStringLiteral("Timeout")}}},
    };
    for (const auto& [shown, contents] : cases) {
        shown->adoptApplicationLook();
        shown->resize(shown->sizeHint());
        for (const host::TrayMenuItemView::Content& c : contents) {
            QAction* entry = nullptr;
            for (QAction* a : shown->actions())
                if (a->text().startsWith(c.label))
                    entry = a;
            ASSERT_TRUE(entry) << c.label.toStdString();
            EXPECT_GE(shown->actionGeometry(entry).width(), host::TrayMenuItemView::sizeOf(c, shown->font()).width())
                << c.label.toStdString();
        }
    }
}

} // namespace
