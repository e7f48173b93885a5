#include "ui/home_page.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/shell_pages.h"
#include "ui/shell_support.h"
#include "vantor_ui/controls/sidebar.h"
#include "vantor_ui/runtime/frame_clock.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kolven::l10n::PageLabel;
using kolven::ui::HomePage;
namespace providers = kolven::providers;

// What the panel screens would answer, set by each test.
struct FakeSupport {
    bool offered = true;
    std::optional<PageLabel> openOn;
    std::vector<QWidget*> openedFrom;
    std::function<void()> changed;
};

class HomeSupportEntryTest : public testing::Test {
protected:
    struct Installed {
        explicit Installed(FakeSupport& fake)
        {
            kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
            kolven::ui::installShellNavigationItems();
            kolven::ui::ShellSupportEntry entry;
            entry.offered = [&fake](kolven::reactive::ProviderContainer&) { return fake.offered; };
            entry.open = [&fake](kolven::reactive::ProviderContainer&, QWidget* page) { fake.openedFrom.push_back(page); };
            entry.openOn = [&fake](kolven::reactive::ProviderContainer&, PageLabel label) { return fake.openOn == label; };
            entry.watch = [&fake](kolven::reactive::ProviderContainer&, std::function<void()> changed) -> QObject* {
                fake.changed = std::move(changed);
                return new QObject;
            };
            kolven::ui::setShellSupportEntry(std::move(entry));
        }
        ~Installed() { kolven::ui::setShellSupportEntry({}); }
    };

    HomePage& shown(HomePage& home, QSize size)
    {
        home.resize(size);
        home.show();
        QApplication::processEvents();
        return home;
    }

    // The sidebar's row of that caption, none when it has no such row.
    static QWidget* sidebarRow(HomePage& home, const QString& caption)
    {
        if (!qobject_cast<vantor_ui::NavigationSidebar*>(home.navigation()->control()))
            return nullptr;
        for (QWidget* w : home.navigation()->control()->findChildren<QWidget*>())
            if (w->accessibleName() == caption && w->isVisibleTo(&home))
                return w;
        return nullptr;
    }

    FakeSupport fake;
    Installed installed{fake};
    vantor_ui::ManualFrameDriver frames;
    kolven::reactive::ProviderContainer container;
    std::unique_ptr<HomePage> home = std::make_unique<HomePage>(container);
    const QString contact = QStringLiteral("Contact support");
};

// Beside the account page the sidebar ends with "Contact support": it opens support from the
// page shown now, which stays the current page, and stands selected while support is open there.
TEST_F(HomeSupportEntryTest, TheSidebarEntryOpensSupportOnTheShownPageAndStandsSelectedWhileItIsOpen)
{
    shown(*home, {1280, 800});
    home->handleToPage(PageLabel::proxies);
    QWidget* row = sidebarRow(*home, contact);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(home->navigation()->supportShown());

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_EQ(fake.openedFrom.size(), 1u);
    EXPECT_EQ(fake.openedFrom.front(), home->builtPage(PageLabel::proxies));
    EXPECT_EQ(container.read(providers::currentPageLabelProvider), PageLabel::proxies);

    // The support form now stands on the node list: the entry is the selected one there, and the
    // node list's own row again once it closes.
    fake.openOn = PageLabel::proxies;
    fake.changed();
    EXPECT_EQ(home->navigation()->selected(), 4);
    home->handleToPage(PageLabel::dashboard);
    EXPECT_EQ(home->navigation()->selected(), 0) << "support is open on another page";
    home->handleToPage(PageLabel::proxies);
    EXPECT_EQ(home->navigation()->selected(), 4);
    fake.openOn.reset();
    fake.changed();
    EXPECT_EQ(home->navigation()->selected(), 1);
}

// The entry is offered only beside the sidebar and while the account has a support desk; it
// comes and goes as the panel's answer changes.
TEST_F(HomeSupportEntryTest, TheEntryIsOfferedOnlyBesideTheSidebarWhileTheAccountHasSupport)
{
    fake.offered = false;
    shown(*home, {1280, 800});
    EXPECT_EQ(sidebarRow(*home, contact), nullptr);
    EXPECT_FALSE(home->navigation()->supportShown());
    home->navigation()->chosen(4);
    EXPECT_TRUE(fake.openedFrom.empty()) << "no entry, nothing opens";

    fake.offered = true;
    fake.changed();
    EXPECT_NE(sidebarRow(*home, contact), nullptr);

    // The mobile layout's dock and bar have no such entry.
    home->resize(420, 800);
    QApplication::processEvents();
    EXPECT_EQ(home->chrome(), HomePage::Chrome::dock);
    EXPECT_FALSE(home->navigation()->supportShown());
    home->navigation()->chosen(4);
    EXPECT_TRUE(fake.openedFrom.empty());
}

TEST(HomeSupportEntry, WithoutAnInstalledEntryTheSidebarHasThePagesOnly)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::ui::setShellSupportEntry({});
    kolven::ui::installShellNavigationItems();
    vantor_ui::ManualFrameDriver frames;
    kolven::reactive::ProviderContainer container;
    HomePage home(container);
    home.resize(1280, 800);
    home.show();
    QApplication::processEvents();
    ASSERT_EQ(home.chrome(), HomePage::Chrome::sidebar);
    EXPECT_FALSE(home.navigation()->supportShown());
}

} // namespace
