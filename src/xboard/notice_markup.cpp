/*
 * Turns a notice body, HTML or Markdown, into a tree of nodes that owns all its text. An HTML body
 * is parsed, rewritten as Markdown and then joins the path of Markdown bodies: conversion to HTML
 * and a parse of that HTML, so both kinds reach the screen through the same rules. Length is cut
 * at each stage and depth is capped during conversion, which bounds the recursion in the functions
 * that walk the tree. Link and image addresses stay in the attributes as written; noticeWebUri()
 * is the separate test for them.
 */
#include "xboard/notice_markup.h"

#include <gumbo.h>
#include <md4c-html.h>
#include <md4c.h>

#include <QRegularExpression>
#include <QStringList>

namespace kolven::xboard {

namespace {

QString pieceText(const GumboStringPiece& piece)
{
    // A piece points into the source and has no terminating zero, so the length must be passed.
    return QString::fromUtf8(piece.data, qsizetype(piece.length));
}

QString elementName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // Gumbo has no name for tags it does not know, so the name is cut from the source text: <Foo
    // bar> gives foo. The call changes the piece it is given, hence the copy.
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return pieceText(original).toLower();
}

// All text below a node, walked with a stack of its own: only subtrees past the depth limit
// come here, and they may be deep.
QString flatText(const GumboNode* root)
{
    QString out;
    // Each entry pairs a node with the index of its next child to visit, so a parent resumes where
    // it stopped and the text comes out in document order.
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            out += QString::fromUtf8(node->v.text.text);
            stack.pop_back();
            continue;
        }
        if ((node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) || next >= node->v.element.children.length) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below, because growing the vector invalidates the
        // node and next references.
        const auto* child = static_cast<const GumboNode*>(node->v.element.children.data[next++]);
        stack.emplace_back(child, 0);
    }
    return out;
}

NoticeNode convert(const GumboNode* node, int depth)
{
    NoticeNode out;
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        out.kind = NoticeNode::Kind::text;
        out.text = QString::fromUtf8(node->v.text.text);
        return out;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        break;
    default:
        // Comments and the like keep the default kind, other, which the Markdown and HTML writers
        // turn into nothing.
        return out;
    }
    const GumboElement& element = node->v.element;
    // Top nodes have depth 0, so elements survive down to depth 39. One at depth 40 becomes a
    // single text node holding all the text below it.
    if (depth >= kMaxNoticeDepth) {
        out.kind = NoticeNode::Kind::text;
        out.text = flatText(node);
        return out;
    }
    out.kind = NoticeNode::Kind::element;
    out.name = elementName(element);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out.attributes.emplace_back(QString::fromUtf8(attribute->name), QString::fromUtf8(attribute->value));
    }
    out.children.reserve(element.children.length);
    for (unsigned i = 0; i < element.children.length; ++i)
        out.children.push_back(convert(static_cast<const GumboNode*>(element.children.data[i]), depth + 1));
    return out;
}

QString escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            // A quote needs escaping only inside an attribute value, where it would end the value;
            // in text it falls through and is copied as it is.
            if (attribute) {
                out += QLatin1String("&quot;");
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

// These elements have no content and take no closing tag. Writing one could add to the page, as
// HTML5 reads </br> as another line break.
bool isVoid(const QString& name)
{
    static const QStringList names{QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
        QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"),
        QStringLiteral("input"), QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr")};
    return names.contains(name);
}

void serialise(const NoticeNode& node, QString& out)
{
    if (node.kind == NoticeNode::Kind::text) {
        out += escaped(node.text, false);
        return;
    }
    if (node.kind != NoticeNode::Kind::element)
        return;
    out += QLatin1Char('<') + node.name;
    for (const auto& [key, value] : node.attributes)
        out += QLatin1Char(' ') + key + QLatin1String("=\"") + escaped(value, true) + QLatin1Char('"');
    out += QLatin1Char('>');
    if (isVoid(node.name))
        return;
    for (const NoticeNode& child : node.children)
        serialise(child, out);
    out += QLatin1String("</") + node.name + QLatin1Char('>');
}

QString innerMarkdown(const NoticeNode& node)
{
    QString inner;
    for (const NoticeNode& child : node.children)
        inner += noticeHtmlMarkdown(child);
    return inner;
}

void appendHtml(const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    // md4c delivers its output in pieces without a terminating zero. They are joined as bytes and
    // decoded once at the end, so a character split between two pieces would still come out whole.
    static_cast<QByteArray*>(userdata)->append(text, qsizetype(size));
}

} // namespace

std::optional<QString> NoticeNode::attribute(const QString& key) const
{
    for (const auto& [name, value] : attributes)
        if (name == key)
            return value;
    return std::nullopt;
}

QString NoticeNode::textContent() const
{
    if (kind == Kind::text)
        return text;
    QString out;
    for (const NoticeNode& child : children)
        out += child.textContent();
    return out;
}

QString NoticeNode::outerHtml() const
{
    QString out;
    serialise(*this, out);
    return out;
}

std::vector<NoticeNode> parseHtmlFragment(const QString& html)
{
    // The limit counts UTF-16 units, so the UTF-8 bytes can be more. The buffer must outlive the
    // gumbo output, whose original tag pieces point into it and are read by elementName().
    const QByteArray bytes = html.left(kMaxNoticeBody).toUtf8();
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), std::size_t(bytes.size()));
    std::vector<NoticeNode> nodes;
    if (!output)
        return nodes;
    // A fragment parses into the document's body; what the parser moved into the head (a style
    // or script before any content) is dropped by the renderer anyway.
    const GumboNode* root = output->root;
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(root->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
            // Gumbo builds a whole document around the fragment, so the fragment's own top nodes
            // are the children of the body.
            for (unsigned j = 0; j < child->v.element.children.length; ++j)
                nodes.push_back(convert(static_cast<const GumboNode*>(child->v.element.children.data[j]), 0));
        }
    }
    // The nodes hold copies, so they stay valid after this.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return nodes;
}

QString markdownToHtml(const QString& markdown)
{
    const QByteArray input = markdown.left(kMaxNoticeBody).toUtf8();
    QByteArray html;
    if (md_html(input.constData(), MD_SIZE(input.size()), appendHtml, &html, MD_DIALECT_GITHUB, 0) != 0)
        return escaped(markdown.left(kMaxNoticeBody), false); // the words at least, as text
    return QString::fromUtf8(html);
}

bool noticeIsHtml(const QString& content)
{
    // The tag name must be followed by white space or a closing bracket. So <p class="x"> is HTML,
    // while <pre> does not pass as p and is handled as Markdown.
    static const QRegularExpression html(QStringLiteral("^\\s*<(?:p|div|ul|ol|h[1-6]|blockquote)(?:\\s|>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return html.match(content).hasMatch();
}

QString noticeHtmlMarkdown(const NoticeNode& node)
{
    if (node.kind == NoticeNode::Kind::text)
        return node.text;
    if (node.kind != NoticeNode::Kind::element)
        return QString();
    const QString& n = node.name;
    const auto is = [&n](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (n == QLatin1String(name))
                return true;
        return false;
    };
    if (is({"script", "style", "iframe"}))
        return QString();
    // Takes the bare text, as Markdown signs made from inner tags would show literally inside a
    // fence.
    if (is({"pre"}))
        return QStringLiteral("\n```\n") + node.textContent() + QStringLiteral("\n```\n");
    // Goes out as HTML, which Markdown accepts as a raw block; cells and attributes are thus kept.
    if (is({"table"}))
        return node.outerHtml();
    if (is({"ul", "ol"})) {
        QStringList lines;
        int k = 0;
        for (const NoticeNode& child : node.children) {
            // White space between the items is a text node and must not take a number: two li
            // elements in an ol give "1." and "2." whatever lies between them.
            if (child.kind != NoticeNode::Kind::element)
                continue;
            const QString marker = n == QLatin1String("ol") ? QString::number(k + 1) + QLatin1Char('.') : QStringLiteral("-");
            lines << marker + QLatin1Char(' ') + noticeHtmlMarkdown(child).trimmed();
            ++k;
        }
        return QStringLiteral("\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n");
    }
    // The tags handled above return first because they need the nodes, not the Markdown of their
    // children.
    const QString inner = innerMarkdown(node);
    if (is({"p", "div", "section"}))
        return QStringLiteral("\n\n") + inner + QStringLiteral("\n\n");
    // Two spaces before the line end make a hard break in Markdown; a bare line end would be a
    // soft one.
    if (is({"br"}))
        return QStringLiteral("  \n");
    if (is({"strong", "b"}))
        return QStringLiteral("**") + inner + QStringLiteral("**");
    if (is({"em", "i"}))
        return QStringLiteral("*") + inner + QStringLiteral("*");
    if (is({"del", "s"}))
        return QStringLiteral("~~") + inner + QStringLiteral("~~");
    // The digit sets the number of signs, so h3 gives "### ". The range test keeps hr, also two
    // letters long, for its own case below.
    if (n.size() == 2 && n[0] == QLatin1Char('h') && n[1] >= QLatin1Char('1') && n[1] <= QLatin1Char('6'))
        return QStringLiteral("\n\n") + QString(n[1].digitValue(), QLatin1Char('#')) + QLatin1Char(' ') + inner
            + QStringLiteral("\n\n");
    if (is({"a"}))
        return QLatin1Char('[') + inner + QStringLiteral("](") + node.attribute(QStringLiteral("href")).value_or(QString())
            + QLatin1Char(')');
    if (is({"img"}))
        return QStringLiteral("![") + node.attribute(QStringLiteral("alt")).value_or(QString()) + QStringLiteral("](")
            + node.attribute(QStringLiteral("src")).value_or(QString()) + QLatin1Char(')');
    if (is({"blockquote"})) {
        QStringList lines = inner.trimmed().split(QLatin1Char('\n'));
        // Blank lines get the sign too, so two paragraphs stay in one quote: "a", blank, "b"
        // becomes "> a", "> ", "> b".
        for (QString& line : lines)
            line.prepend(QStringLiteral("> "));
        return QStringLiteral("\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n");
    }
    if (is({"code"}))
        return QLatin1Char('`') + inner + QLatin1Char('`');
    if (is({"hr"}))
        return QStringLiteral("\n\n---\n\n");
    // Elements without a case of their own, such as span and li, pass on only their content.
    return inner;
}

std::vector<NoticeNode> parseNoticeBody(const QString& content)
{
    QString text = content.left(kMaxNoticeBody);
    if (noticeIsHtml(text)) {
        QString markdown;
        for (const NoticeNode& node : parseHtmlFragment(text))
            markdown += noticeHtmlMarkdown(node);
        text = markdown;
    }
    // Both calls cut at kMaxNoticeBody again. Markdown made from HTML, or HTML made from Markdown,
    // can be longer than its source and then loses its end.
    return parseHtmlFragment(markdownToHtml(text) + QLatin1Char('\n'));
}

std::optional<QUrl> noticeWebUri(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    // QUrl stores the scheme in lower case, so HTTPS in capitals passes too.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    // A user part can look like a host name in front of the real host, so an address with one is
    // refused.
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace kolven::xboard
