// Notice bodies as the panel sends them: which count as HTML, how HTML becomes the Markdown every
// body goes through, which addresses are live, and bodies built to break the reader.
#include "xboard/notice_markup.h"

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

TEST(NoticeMarkup, ABodyIsHtmlOnlyWhenItOpensWithABlockTag)
{
    const std::pair<const char*, bool> cases[] = {
        {"  \n\t<P class=\"lead\">Hello</P>", true},
        {"<div>a</div>", true},
        {"<h6>a</h6>", true},
        {"<blockquote>a</blockquote>", true},
        {"<span>a</span>", false},
        {"Plain words <p>later</p>", false},
        {"<pre>code</pre>", false},
        {"<paragraph>", false},
        {"# Markdown", false},
    };
    for (const auto& [body, html] : cases)
        EXPECT_EQ(noticeIsHtml(QString::fromUtf8(body)), html) << body;
}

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

TEST(NoticeMarkup, OnlyWebAddressesAreLive)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://kolven.test/a?b=1#c", true},
        {"http://kolven.test", true},
        {" https://kolven.test/padded ", true},
        {"HTTPS://KOLVEN.TEST/", true},
        {"/relative/path", false},
        {"kolven.test/no-scheme", false},
        {"mailto:help@kolven.test", false},
        {"tel:+15550100", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"file:///etc/passwd", false},
        {"https://user:secret@kolven.test/", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const auto& [address, live] : cases)
        EXPECT_EQ(noticeWebUri(QString::fromUtf8(address)).has_value(), live) << address;
}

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
