// A notice body on screen: its blocks in the kit's text, live links that ask before the browser
// opens them, list numbering, pictures from web addresses only, and new content replacing all.
#include "vantor_ui/routes/routes_fixture.h"

#include "l10n/app_localizations.h"
#include "ui/dialogs.h"
#include "vantor_ui/controls/rich_text.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "views/xboard/xboard_notice_body.h"

#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using vantor_ui::RichSpan;
using vantor_ui::RichText;

// Collects the plain text of the rich texts below the body whose object name equals the given one,
// and gives an empty list when there are none. The default name covers the notice's running text;
// markers and code carry names of their own, so the tests can check each kind apart.
QStringList texts(const QWidget& body, const QString& name = QStringLiteral("xboard-notice-text"))
{
    QStringList out;
    for (const RichText* text : body.findChildren<RichText*>(name))
        out << text->plainText();
    return out;
}

// A span matches only when its whole text equals the words: "restart" finds the bold run of "Nodes
// restart at 02:00", while "Nodes restart" would give nullptr. Spans of texts under all object
// names are searched, so table cells are found too.
const RichSpan* spanOf(const QWidget& body, const QString& words)
{
    for (const RichText* text : body.findChildren<RichText*>())
        for (const RichSpan& span : text->spans())
            if (span.text == words)
                return &span;
    return nullptr;
}

// Unlike spanOf, this matches part of a text, so one word is enough to find the paragraph around
// it. The pointer is not const because the link test calls activateLink on it.
RichText* textWith(const QWidget& body, const QString& words)
{
    for (RichText* text : body.findChildren<RichText*>())
        if (text->plainText().contains(words))
            return text;
    return nullptr;
}

// The image loader and the URL launcher are static hooks shared by the whole process. Tests set
// them to lambdas that capture their own locals by reference, so both are cleared after each test;
// otherwise a later test could call into variables that are gone.
struct XBoardNoticeBodyTest : ::testing::Test {
    // The external link dialog's title is compared as English text, so the language is fixed
    // before any body is built.
    XBoardNoticeBodyTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    ~XBoardNoticeBodyTest() override
    {
        XBoardNoticeBody::setImageLoaderForTesting({});
        ui::Dialogs::setUrlLauncherForTesting({});
    }
};

TEST_F(XBoardNoticeBodyTest, AnHtmlNoticeShowsItsBlocksAndDropsWhatCouldRun)
{
    // The last block holds two cases: script and style must vanish together with what is inside
    // them, while an unknown tag is dropped but its words stay.
    XBoardNoticeBody body(QStringLiteral(
        "<h1>Maintenance</h1>"
        "<p>Nodes <b>restart</b> at <code>02:00</code>, <a href=\"https://kolven.test/status\">status</a>.</p>"
        "<ul><li>Hong Kong</li><li>Tokyo</li></ul>"
        "<blockquote><p>Thanks for waiting.</p></blockquote>"
        "<pre>line one\nline two\n\n</pre><hr>"
        "<table><tr><th>Region</th><th>Time</th></tr><tr><td>Asia</td><td>02:00</td></tr></table>"
        "<div><script>alert(1)</script><style>p{color:red}</style><kolven-odd>odd words</kolven-odd></div>"));
    const QStringList shown = texts(body);
    EXPECT_TRUE(shown.contains(QStringLiteral("Maintenance"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nodes restart at 02:00, status."))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("odd words")));
    // The contents are checked, not just the tags: "alert(1)" shown as plain text would fail here
    // as well.
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains(QStringLiteral("alert")) || text.contains(QStringLiteral("color:red"))) << text.toStdString();

    const RichSpan* heading = spanOf(body, QStringLiteral("Maintenance"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role, vantor_ui::AppTextStyle::title2);
    EXPECT_TRUE(heading->emphasized);
    const RichSpan* bold = spanOf(body, QStringLiteral("restart"));
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(bold->emphasized);
    EXPECT_EQ(bold->role, vantor_ui::AppTextStyle::callout) << "bold keeps the body's size";
    EXPECT_TRUE(spanOf(body, QStringLiteral("02:00"))->monospace);
    const RichSpan* link = spanOf(body, QStringLiteral("status"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->accent && link->underline);
    EXPECT_EQ(link->link, QStringLiteral("https://kolven.test/status"));

    // Each list item has its marker as a separate text, so two items give two bullets, and the
    // item's words are not part of the marker.
    EXPECT_EQ(texts(body, QStringLiteral("xboard-notice-marker")), (QStringList{QStringLiteral("•"), QStringLiteral("•")}));
    auto* quote = body.findChild<vantor_ui::Card*>(QStringLiteral("xboard-notice-quote"));
    ASSERT_NE(quote, nullptr);
    // The search starts at the card, not at the body, so it proves that the quoted paragraph lies
    // inside the card.
    EXPECT_NE(textWith(*quote, QStringLiteral("Thanks for waiting.")), nullptr);
    EXPECT_EQ(texts(body, QStringLiteral("xboard-notice-code")), QStringList{QStringLiteral("line one\nline two")})
        << "the code keeps its lines, not its trailing blanks";
    EXPECT_NE(body.findChild<vantor_ui::Divider*>(), nullptr);
    auto* table = body.findChild<QScrollArea*>(QStringLiteral("xboard-notice-table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Searching from the table keeps a word elsewhere in the notice from satisfying the check.
    EXPECT_TRUE(spanOf(*table, QStringLiteral("Region"))->emphasized) << "header cells are bold";
    EXPECT_FALSE(spanOf(*table, QStringLiteral("Asia"))->emphasized);
}

TEST_F(XBoardNoticeBodyTest, OnlyAWebLinkIsLiveAndItAsksBeforeTheBrowserOpens)
{
    vantor_ui::testing::RoutesWindow w;
    w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
    // The body is given no navigator, so the one of this window is registered as the root for the
    // dialog to open on. It belongs to this test's window, which is why the registration is taken
    // back at the end.
    vantor_ui::setRootNavigator(w.navigator);
    QList<QUrl> launched;
    // The launcher only records addresses, so no real browser opens and the test can tell asking
    // from opening.
    ui::Dialogs::setUrlLauncherForTesting([&](const QUrl& url) { launched << url; });

    // Of the five links, three have no web address: a mail address, a relative path and a script.
    // The other two share one address, so links() must hold a single entry.
    XBoardNoticeBody body(QStringLiteral("[site](https://kolven.test/a) [mail](mailto:help@kolven.test) "
                                         "[here](/relative) [run](javascript:alert(1)) [again](https://kolven.test/a)"));
    EXPECT_EQ(body.links(), QStringList{QStringLiteral("https://kolven.test/a")}) << "one handler for the address";
    for (const char* inert : {"mail", "here", "run"}) {
        const RichSpan* span = spanOf(body, QString::fromLatin1(inert));
        ASSERT_NE(span, nullptr) << inert;
        EXPECT_TRUE(span->link.isEmpty() && !span->accent) << inert << " is plain text";
    }
    RichText* text = textWith(body, QStringLiteral("site"));
    ASSERT_NE(text, nullptr);
    // Activates an address that stands in the notice but was not made live. The current route must
    // still not be an alert afterwards, which the cast shows by giving nullptr.
    text->activateLink(QStringLiteral("mailto:help@kolven.test"));
    w.settle();
    EXPECT_EQ(qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute()), nullptr) << "nothing but a live link asks";

    text->activateLink(QStringLiteral("https://kolven.test/a"));
    w.settle();
    auto* route = qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    auto* dialog = route->page()->findChild<vantor_ui::AlertDialog*>();
    // findChild looks only at descendants, so the route's page itself is tried when the dialog is
    // not found below it.
    if (!dialog)
        dialog = qobject_cast<vantor_ui::AlertDialog*>(route->page());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("External link"));
    EXPECT_TRUE(launched.isEmpty()) << "asked first";
    // The second action is the one that confirms. The comparison below wants exactly one address,
    // so launching twice would fail too.
    QTest::mouseClick(dialog->args().actions.at(1), Qt::LeftButton);
    w.settle();
    w.flush();
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("https://kolven.test/a"))});
    vantor_ui::setRootNavigator(nullptr);
}

TEST_F(XBoardNoticeBodyTest, AListIsNumberedFromItsStartOnlyWhenItCameAsMarkdown)
{
    // Content that is HTML from its first character ignores start="3" and counts 1, 2.
    XBoardNoticeBody html(QStringLiteral("<ol start=\"3\"><li>a</li><li>b</li></ol>"));
    EXPECT_EQ(texts(html, QStringLiteral("xboard-notice-marker")), (QStringList{QStringLiteral("1."), QStringLiteral("2.")}));
    // The leading line "Steps:" makes the same list part of a Markdown text, and there start="3"
    // is honoured: 3, 4.
    XBoardNoticeBody markdown(QStringLiteral("Steps:\n\n<ol start=\"3\"><li>a</li><li>b</li></ol>\n"));
    EXPECT_EQ(texts(markdown, QStringLiteral("xboard-notice-marker")), (QStringList{QStringLiteral("3."), QStringLiteral("4.")}));
    XBoardNoticeBody bullets(QStringLiteral("<ul><li>one</li><li>two</li></ul>"));
    EXPECT_EQ(texts(bullets, QStringLiteral("xboard-notice-marker")), (QStringList{QStringLiteral("•"), QStringLiteral("•")}));
    EXPECT_TRUE(texts(bullets).contains(QStringLiteral("one")) && texts(bullets).contains(QStringLiteral("two")));
}

TEST_F(XBoardNoticeBodyTest, WhiteSpaceShowsNothingAndNewContentReplacesTheRendering)
{
    XBoardNoticeBody body(QStringLiteral("  \n\n\t "));
    EXPECT_TRUE(body.findChildren<RichText*>().isEmpty());

    body.setContent(QStringLiteral("First [old](https://kolven.test/old)"));
    EXPECT_EQ(body.links(), QStringList{QStringLiteral("https://kolven.test/old")});
    // The count is taken after the first real content, so the next call is measured alone: passing
    // content() back must leave it as it is.
    const int parses = body.parses();
    body.setContent(body.content());
    EXPECT_EQ(body.parses(), parses) << "the same content is not parsed again";
    body.setContent(QStringLiteral("Second [new](https://kolven.test/new)"));
    EXPECT_EQ(body.links(), QStringList{QStringLiteral("https://kolven.test/new")}) << "the old link handlers are gone";
    // A widget released with deleteLater stays a child until its DeferredDelete event is
    // delivered. Delivering these events here makes the search below see only the current
    // rendering.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(texts(body), QStringList{QStringLiteral("Second new")});
}

TEST_F(XBoardNoticeBodyTest, PicturesLoadFromWebAddressesAndTheirTextStandsInOtherwise)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer must be open for writing before save; it then writes the encoded picture straight
    // into png.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QStringList asked;
    // Set before the body is built, because the fetches start in its constructor. The loader never
    // suspends, so each fetch has ended, with bytes or an exception, when the call returns.
    XBoardNoticeBody::setImageLoaderForTesting([&](QUrl url) -> QCoro::Task<QByteArray> {
        asked << url.toString();
        if (url.path().endsWith(QLatin1String("broken.png")))
            throw std::runtime_error("no such picture");
        co_return png;
    });
    // One picture for each case: one that loads, one whose fetch throws, one with inline data and
    // one with a relative path. Only the first two may reach the loader.
    XBoardNoticeBody body(QStringLiteral("![Map](https://kolven.test/map.png) ![Gone](https://kolven.test/broken.png) "
                                         "![Inline](data:image/png;base64,AAAA) ![Local](/map.png)"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("https://kolven.test/map.png"), QStringLiteral("https://kolven.test/broken.png")}))
        << "only web addresses are fetched";
    // All four pictures stand in one paragraph, so the failed one's text finds the paragraph that
    // also holds the loaded one.
    RichText* text = textWith(body, QStringLiteral("Gone"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->showsImage(QStringLiteral("https://kolven.test/map.png")));
    EXPECT_FALSE(text->showsImage(QStringLiteral("https://kolven.test/broken.png")));
    const QString shown = text->plainText();
    EXPECT_FALSE(shown.contains(QStringLiteral("Map"))) << "the picture took its place";
    for (const char* alt : {"Gone", "Inline", "Local"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(alt))) << alt << " in " << shown.toStdString();
    // The span keeps its text "Map" even though plainText() leaves it out once the picture shows,
    // so it can still be found by it.
    const RichSpan* map = spanOf(body, QStringLiteral("Map"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->imageMaxHeight, 280);
}

// A body that wraps on a narrow window makes its card as tall as its lines: nothing is cut at
// the height the lines would take unwrapped.
TEST_F(XBoardNoticeBodyTest, ANarrowCardIsAsTallAsItsWrappedLines)
{
    vantor_ui::testing::RoutesWindow w(true, vantor_ui::Brightness::dark, QSize(320, 900));
    auto* page = new QWidget(&w.root);
    page->setGeometry(0, 0, 320, 900);
    auto* column = new QVBoxLayout(page);
    // Three copies in one paragraph are far wider than 320 pixels, so the text has to wrap.
    const QString words = QStringLiteral("The nodes in Tokyo move to new servers on Monday, and Osaka closes for good. ");
    const nlohmann::ordered_json notice{{"title", "Moving"},
        {"content", (QStringLiteral("<p>") + words + words + words + QStringLiteral("</p><ul><li>") + words
                     + QStringLiteral("</li></ul><table><tr><th>Region</th></tr><tr><td>Asia</td></tr><tr><td>Europe</td></tr></table>"))
                        .toStdString()}};
    auto* card = new XBoardNoticeCard(notice);
    column->addWidget(card);
    column->addStretch(1);
    page->show();
    // A wrapped text's height depends on its width, and getting the final width can post further
    // layout requests. Events are therefore run between two settles before anything is measured.
    w.settle();
    QCoreApplication::processEvents();
    w.settle();
    const auto texts = card->findChildren<RichText*>();
    // Keeps the loop below from passing with nothing to check: the paragraph, the list item and
    // the three table cells alone make five.
    ASSERT_GE(texts.size(), 5);
    // Each text is measured against the height it needs at the width it really got, so one laid
    // out for fewer lines than it wraps to fails.
    for (const RichText* text : texts)
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->plainText().left(30).toStdString();
    auto* table = card->findChild<QScrollArea*>(QStringLiteral("xboard-notice-table"));
    ASSERT_NE(table, nullptr);
    // The table has its vertical bar switched off, so rows below its edge would be out of reach of
    // any bar.
    EXPECT_GE(table->height(), table->widget()->height()) << "every row of the table shows";
}

// A table wider than a narrow window scrolled sideways under the platform's own bar; only the
// kit's bar may show, along the table's bottom, and dragging it scrolls the columns.
TEST_F(XBoardNoticeBodyTest, AWideTableShowsTheKitsBarAlongItsBottomAndNoPlatformBar)
{
    vantor_ui::testing::RoutesWindow w(true, vantor_ui::Brightness::light, QSize(320, 600));
    auto* page = new QWidget(&w.root);
    page->setGeometry(0, 0, 320, 600);
    auto* column = new QVBoxLayout(page);
    QString header, cells;
    for (int i = 0; i < 8; ++i) {
        header += QStringLiteral("<th>Region %1</th>").arg(i);
        cells += QStringLiteral("<td>Tokyo and Osaka %1</td>").arg(i);
    }
    // The two-argument arg fills both places in one pass, giving one header row and one data row
    // of eight cells each.
    auto* body = new XBoardNoticeBody(QStringLiteral("<table><tr>%1</tr><tr>%2</tr></table>").arg(header, cells));
    column->addWidget(body);
    column->addStretch(1);
    page->show();
    w.settle();
    QCoreApplication::processEvents();
    w.settle();

    auto* table = body->findChild<QScrollArea*>(QStringLiteral("xboard-notice-table"));
    ASSERT_NE(table, nullptr);
    // The platform's bar stays hidden but still holds the scroll range and position, so the test
    // reads both from it.
    QScrollBar* own = table->horizontalScrollBar();
    // A maximum of 0 would mean that all columns fit, and the checks on the bar and the drag would
    // prove nothing.
    ASSERT_GT(own->maximum(), 0) << "the columns must overflow the window";
    for (const QScrollBar* platform : page->findChildren<QScrollBar*>())
        EXPECT_FALSE(platform->isVisible());
    EXPECT_GE(table->height(), table->widget()->height()) << "the table keeps room for all its rows";

    const auto bars = table->findChildren<vantor_ui::ListScrollbar*>();
    // Exactly one kit bar, and it is horizontal, so the table has no second one for its rows.
    ASSERT_EQ(bars.size(), 1);
    vantor_ui::ListScrollbar* bar = bars.front();
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_TRUE(bar->isVisible());
    // Over the viewport's bottom edge, along its whole width.
    const QRect viewport = table->viewport()->geometry();
    EXPECT_EQ(bar->geometry().bottom(), viewport.bottom());
    EXPECT_EQ(bar->geometry().left(), viewport.left());
    EXPECT_EQ(bar->width(), viewport.width());
    // The bar is a strip over the viewport, not a cover across the rows.
    EXPECT_LT(bar->height(), viewport.height());

    // The thumb is as long as the share of the columns in view; dragging it to the end shows the last.
    const vantor_ui::ScrollbarThumb thumb = bar->thumb();
    EXPECT_GT(thumb.length, 0);
    EXPECT_LT(thumb.length, bar->width());
    // Presses the middle of the thumb: one starting at 0 and 100 long is gripped at x = 50.
    const QPoint grip(int(thumb.start + thumb.length / 2), bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // Moves past what the thumb needs. With a bar 300 wide and that thumb, the pointer travels 249
    // while the thumb has at most 200 to go, so the value must stop at the maximum.
    QTest::mouseMove(bar, QPoint(bar->width() - 1, grip.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 1, grip.y()));
    EXPECT_EQ(own->value(), own->maximum());
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace kolven::views::xboard
