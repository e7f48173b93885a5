#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace kolven::xboard {

// One node of a parsed notice body: an element with its lower-case local name, attributes and
// children, a text node, or anything else (comments, doctypes), which counts for nothing.
struct NoticeNode {
    enum class Kind { element, text, other };
    Kind kind = Kind::other;
    QString name;
    QString text;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<NoticeNode> children;

    [[nodiscard]] bool isElement(const char* local) const { return kind == Kind::element && name == QLatin1String(local); }
    // The attribute's value, or none when absent.
    [[nodiscard]] std::optional<QString> attribute(const QString& key) const;
    // All descendant text, in document order.
    [[nodiscard]] QString textContent() const;
    // The element's own HTML source as a serialiser writes it back.
    [[nodiscard]] QString outerHtml() const;
    bool operator==(const NoticeNode&) const = default;
};

// The panel sends notices of any size; past this many UTF-16 units a body is cut, so that
// parsing (which grows with the square of the nesting depth) and laying it out stay quick.
inline constexpr qsizetype kMaxNoticeBody = 32'768;
// Elements nested deeper than this keep only their text: no panel writes such bodies, and the
// conversions below walk the tree recursively.
inline constexpr int kMaxNoticeDepth = 40;

// An HTML fragment as nodes, repaired by the usual HTML5 rules.
[[nodiscard]] std::vector<NoticeNode> parseHtmlFragment(const QString& html);
// Markdown with the GitHub extensions (tables, strike-through, task lists, autolinks) as HTML.
[[nodiscard]] QString markdownToHtml(const QString& markdown);
// Whether a body is HTML: it opens, after white space, with a block tag (any case, attributes allowed).
[[nodiscard]] bool noticeIsHtml(const QString& content);
// One node as Markdown, the way an HTML body is turned into the Markdown every body goes through.
[[nodiscard]] QString noticeHtmlMarkdown(const NoticeNode& node);
// A notice body, HTML or Markdown, as the nodes the screen renders.
[[nodiscard]] std::vector<NoticeNode> parseNoticeBody(const QString& content);
// A link or image address the body may open or load: http or https with a host and no user
// part; anything else (relative, mailto, data, javascript) is none.
[[nodiscard]] std::optional<QUrl> noticeWebUri(const QString& text);

} // namespace kolven::xboard
