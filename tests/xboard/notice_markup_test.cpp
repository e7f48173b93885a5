// Notice bodies as the panel sends them: which count as HTML, how HTML becomes the Markdown every
// body goes through, which addresses are live, and bodies built to break the reader.
#include "xboard/notice_markup.h"

#include "support/case_names.h"

#include <gtest/gtest.h>


namespace kolven::xboard {
namespace {

NoticeNode element(const char* name, std::vector<NoticeNode> children = {},
                   std::vector<std::pair<QString, QString>> attributes = {})
{
    NoticeNode node;
    node.kind = NoticeNode::Kind::element;
    node.name = QString::fromLatin1(name);
    node.children = std::move(children);
    node.attributes = std::move(attributes);
    return node;
}

NoticeNode text(const char* value)
{
    NoticeNode node;
    node.kind = NoticeNode::Kind::text;
    node.text = QString::fromUtf8(value);
    return node;
}

const NoticeNode* find(const std::vector<NoticeNode>& nodes, const char* name)
{
    for (const NoticeNode& node : nodes) {
        if (node.isElement(name))
            return &node;
        if (const NoticeNode* inner = find(node.children, name))
            return inner;
    }
    return nullptr;
}

int depthOf(const std::vector<NoticeNode>& nodes)
{
    int most = 0;
    for (const NoticeNode& node : nodes)
        most = std::max(most, 1 + depthOf(node.children));
    return most;
}

struct HtmlBodyCase {
    const char* name;
    const char* body;
    bool html;
};

class NoticeHtmlBodies : public ::testing::TestWithParam<HtmlBodyCase> { };

// A body is HTML only when it opens with a block tag.
TEST_P(NoticeHtmlBodies, AreToldFromMarkdown)
{
    EXPECT_EQ(noticeIsHtml(QString::fromUtf8(GetParam().body)), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Bodies, NoticeHtmlBodies,
                         ::testing::Values(HtmlBodyCase{"upper case paragraph after blanks", "  \n\t<P class=\"lead\">Hello</P>", true},
                                           HtmlBodyCase{"div", "<div>a</div>", true},
                                           HtmlBodyCase{"heading", "<h6>a</h6>", true},
                                           HtmlBodyCase{"quote", "<blockquote>a</blockquote>", true},
                                           HtmlBodyCase{"inline tag", "<span>a</span>", false},
                                           HtmlBodyCase{"words before a tag", "Plain words <p>later</p>", false},
                                           HtmlBodyCase{"preformatted", "<pre>code</pre>", false},
                                           HtmlBodyCase{"longer tag name", "<paragraph>", false},
                                           HtmlBodyCase{"markdown", "# Markdown", false}),
                         kolven::case_tables::CaseName());

TEST(NoticeMarkup, HtmlBecomesMarkdownNodeByNode)
{
    const std::pair<NoticeNode, const char*> cases[] = {
        {element("ul", {element("li", {text(" one ")}), text("\n"), element("li", {text("two")})}), "\n- one\n- two\n"},
        // The start of an ordered list is not carried over.
        {element("ol", {element("li", {text("a")}), element("li", {text("b")})}, {{"start", "3"}}), "\n1. a\n2. b\n"},
        {element("blockquote", {element("p", {text("one\ntwo")})}), "\n> one\n> two\n"},
        {element("pre", {element("code", {text("x < 1")})}), "\n```\nx < 1\n```\n"},
        {element("p", {text("a"), element("br"), element("strong", {text("b")}), element("em", {text("c")}),
                       element("del", {text("d")}), element("code", {text("e")})}),
         "\n\na  \n**b***c*~~d~~`e`\n\n"},
        {element("h3", {text("Title")}), "\n\n### Title\n\n"},
        {element("a", {text("here")}, {{"href", "https://kolven.test/a"}}), "[here](https://kolven.test/a)"},
        {element("a", {text("none")}), "[none]()"},
        {element("img", {}, {{"src", "https://kolven.test/i.png"}, {"alt", "Map"}}), "![Map](https://kolven.test/i.png)"},
        {element("hr"), "\n\n---\n\n"},
        {element("span", {element("u", {text("kept")}), element("script", {text("alert(1)")}),
                          element("style", {text("p{}")}), element("iframe")}),
         "kept"},
        {element("table", {element("tr", {element("th", {text("A & B")})})}, {{"class", "x\"y"}}),
         "<table class=\"x&quot;y\"><tr><th>A &amp; B</th></tr></table>"},
    };
    for (const auto& [node, markdown] : cases)
        EXPECT_EQ(noticeHtmlMarkdown(node), QString::fromUtf8(markdown)) << markdown;
}

TEST(NoticeMarkup, AnOrderedListKeepsItsStartOnlyInsideMarkdown)
{
    const auto html = parseNoticeBody(QStringLiteral("<ol start=\"3\"><li>a</li><li>b</li></ol>"));
    const NoticeNode* list = find(html, "ol");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->attribute(QStringLiteral("start"))) << "the whole HTML body went through Markdown";

    const auto markdown = parseNoticeBody(QStringLiteral("Steps:\n\n<ol start=\"3\"><li>a</li></ol>\n"));
    list = find(markdown, "ol");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->attribute(QStringLiteral("start")), QStringLiteral("3")) << "raw HTML passes the converter";
}

TEST(NoticeMarkup, MarkdownGetsTheGitHubExtensionsAndATableStaysATable)
{
    const auto nodes = parseNoticeBody(QStringLiteral("# News\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ https://kolven.test/x"));
    EXPECT_NE(find(nodes, "h1"), nullptr);
    EXPECT_NE(find(nodes, "table"), nullptr);
    EXPECT_NE(find(nodes, "del"), nullptr);
    const NoticeNode* link = find(nodes, "a");
    ASSERT_NE(link, nullptr) << "a bare address becomes a link";
    EXPECT_EQ(link->attribute(QStringLiteral("href")), QStringLiteral("https://kolven.test/x"));

    const auto html = parseNoticeBody(QStringLiteral("<p>t</p><table><tr><th>H</th></tr><tr><td>v</td></tr></table>"));
    const NoticeNode* table = find(html, "table");
    ASSERT_NE(table, nullptr) << "an HTML table passes through as HTML";
    EXPECT_NE(find(table->children, "th"), nullptr);
}

struct LiveAddressCase {
    const char* name;
    const char* address;
    bool live;
};

class NoticeAddresses : public ::testing::TestWithParam<LiveAddressCase> { };

// Only web addresses are live.
TEST_P(NoticeAddresses, AreLiveOnlyOnTheWeb)
{
    EXPECT_EQ(noticeWebUri(QString::fromUtf8(GetParam().address)).has_value(), GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(Addresses, NoticeAddresses,
                         ::testing::Values(LiveAddressCase{"https with query and fragment", "https://kolven.test/a?b=1#c", true},
                                           LiveAddressCase{"http", "http://kolven.test", true},
                                           LiveAddressCase{"padded", " https://kolven.test/padded ", true},
                                           LiveAddressCase{"upper case", "HTTPS://KOLVEN.TEST/", true},
                                           LiveAddressCase{"relative path", "/relative/path", false},
                                           LiveAddressCase{"no scheme", "kolven.test/no-scheme", false},
                                           LiveAddressCase{"mail", "mailto:help@kolven.test", false},
                                           LiveAddressCase{"phone", "tel:+15550100", false},
                                           LiveAddressCase{"script", "javascript:alert(1)", false},
                                           LiveAddressCase{"data", "data:text/html,<b>x</b>", false},
                                           LiveAddressCase{"file", "file:///etc/passwd", false},
                                           LiveAddressCase{"credentials in the address", "https://user:secret@kolven.test/", false},
                                           LiveAddressCase{"no host", "https:///no-host", false},
                                           LiveAddressCase{"empty", "", false}),
                         kolven::case_tables::CaseName());

TEST(NoticeMarkup, HostileBodiesAreReadWithinBounds)
{
    // A script goes with the conversion; inside a table, which passes as markup re-written from
    // the parsed tree, it stays an element for the renderer to drop.
    const auto scripted = parseNoticeBody(
        QStringLiteral("<p>Hi<script>alert(1)</script><img src=x onerror=alert(1)></p><table><tr><td>\"><script>x</script></td></tr></table>"));
    const NoticeNode* paragraph0 = find(scripted, "p");
    ASSERT_NE(paragraph0, nullptr);
    EXPECT_EQ(paragraph0->textContent(), QStringLiteral("Hi"));
    const NoticeNode* cell = find(scripted, "td");
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(find(cell->children, "script"), nullptr);

    // Far too long: cut, parsed, and every word that stayed is text.
    const QString huge = QStringLiteral("<p>") + QString(kMaxNoticeBody * 4, QLatin1Char('a')) + QStringLiteral("</p>");
    const auto cut = parseNoticeBody(huge);
    const NoticeNode* paragraph = find(cut, "p");
    ASSERT_NE(paragraph, nullptr);
    EXPECT_LE(paragraph->textContent().size(), kMaxNoticeBody);

    // Nested past any reason: the tree stays shallow and the innermost words are kept.
    QString deep = QStringLiteral("<div>");
    for (int i = 0; i < 3000; ++i)
        deep += QStringLiteral("<span>");
    deep += QStringLiteral("inner words");
    const auto nested = parseHtmlFragment(deep);
    EXPECT_LE(depthOf(nested), kMaxNoticeDepth + 1);
    ASSERT_FALSE(nested.empty());
    EXPECT_TRUE(nested.front().textContent().contains(QStringLiteral("inner words")));

    // Unknown and broken tags are repaired by the parser's rules; their words stay.
    const auto broken = parseNoticeBody(QStringLiteral("<div><kolven-tag a=1>odd</kolven-tag><b>open <i>never closed</div>"));
    ASSERT_FALSE(broken.empty());
    QString words;
    for (const NoticeNode& node : broken)
        words += node.textContent();
    EXPECT_TRUE(words.contains(QStringLiteral("odd"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("never closed"))) << words.toStdString();
}

} // namespace
} // namespace kolven::xboard
