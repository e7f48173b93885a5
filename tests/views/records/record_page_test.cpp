// A record's page opened from a list in a sheet (the dashboard's live connections) opens in the
// sheet and fills it; the sheet follows the natural height of its page, and a record's page has
// none of its own.
#include "views/records/record_detail.h"

#include "vantor_ui/routes/routes_fixture.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/theme/elision.h"
#include "l10n/app_localizations.h"

#include <QImage>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using vantor_ui::testing::RoutesWindow;

// Whether a user sees the widget: shown, and with room inside every ancestor.
bool seen(const QWidget* w)
{
    if (!w->isVisible() || w->height() < 2)
        return false;
    const QRect inWindow(w->mapTo(w->window(), QPoint()), w->size());
    for (const QWidget* a = w->parentWidget(); a && !a->isWindow(); a = a->parentWidget())
        if (!QRect(a->mapTo(a->window(), QPoint()), a->size()).intersects(inWindow))
            return false;
    return true;
}

TEST(RecordPage, OpenedFromASheetsListItOpensInTheSheetAndFillsIt)
{
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "bottom sheet" : "side sheet");
        RoutesWindow w(mobile, vantor_ui::Brightness::light, mobile ? QSize(390, 800) : QSize(1000, 700));
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        QWidget* home = w.navigator->currentRoute()->page();
        QPointer<vantor_ui::NestedPagedSheet> sheet;
        (void)vantor_ui::showSnapSheetRoute(home, [&](QWidget*, std::shared_ptr<vantor_ui::PageScrollController>) -> QWidget* {
            vantor_ui::NestedPagedSheet::Args args;
            args.builder = [](QWidget*) -> QWidget* {
                auto* list = new QWidget();
                list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
                return list;
            };
            sheet = new vantor_ui::NestedPagedSheet(std::move(args));
            return sheet.data();
        });
        w.settle();
        w.flush();
        ASSERT_TRUE(sheet);
        QWidget* list = sheet->pages()->currentRoute()->page();
        const int listHeight = list->height();
        ASSERT_GT(listHeight, 100);

        // A page whose content has no height of its own, as the detail tabs are.
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        auto* label = new QLabel(QStringLiteral("Connection details"));
        layout->addWidget(label);
        layout->addStretch();
        QPointer<QWidget> shown(page);
        kolven::views::records::pushRecordPage(list, page);
        w.settle();
        w.flush();
        ASSERT_TRUE(shown);
        EXPECT_EQ(sheet->pages()->routes().size(), 2u) << "opened in the sheet";
        EXPECT_TRUE(seen(label));
        EXPECT_GE(page->height(), listHeight) << "fills the sheet";
    }
}

// In the narrowest side panel, below its back button, a record page's title shows whole in
// Russian, the language whose titles run longest.
TEST(RecordPage, TitlesShowWholeBelowTheBackButtonOfTheNarrowestSidePanel)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("ru")));
    const auto t = kolven::l10n::currentAppLocalizations();
    for (const QString& title : {t.connectionDetails(), t.requestDetails(), t.dnsQueryDetails()}) {
        SCOPED_TRACE(title.toStdString());
        RoutesWindow w(false, vantor_ui::Brightness::light, QSize(900, 700));
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        QWidget* home = w.navigator->currentRoute()->page();
        QPointer<vantor_ui::NestedPagedSheet> sheet;
        (void)vantor_ui::showSheetRoute(
            [&](QWidget*) -> QWidget* {
                vantor_ui::NestedPagedSheet::Args args;
                args.builder = [](QWidget*) -> QWidget* { return new QWidget(); };
                sheet = new vantor_ui::NestedPagedSheet(std::move(args));
                return sheet.data();
            },
            home);
        w.settle();
        w.flush();
        ASSERT_TRUE(sheet);
        kolven::views::records::pushRecordPage(sheet->pages()->currentRoute()->page(),
                                               kolven::views::records::recordPage(title, new QWidget()));
        w.settle();
        w.flush();
        ASSERT_EQ(sheet->pages()->routes().size(), 2u);
        EXPECT_LE(sheet->width(), 360);
        const vantor_ui::ElisionRecord cuts;
        QImage image(w.root.size(), QImage::Format_ARGB32_Premultiplied);
        w.root.render(&image);
        for (const auto& cut : cuts.elisions())
            ADD_FAILURE() << "cut: " << cut.text.toStdString() << " as " << cut.shown.toStdString();
    }
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
}

} // namespace
