/*
 * Turns the markup of a notice into widgets. The text is parsed into nodes, and render builds a
 * new widget tree from them: blocks parts the nodes into block elements and runs of inline
 * content, block makes the widget of one element, and textNodes flattens inline nodes into the
 * spans of one text. Links met on the way are gathered in m_links, the list openLink checks.
 * Pictures load asynchronously, are kept in m_images under their encoded address and are handed to
 * the texts that name them. The card sets a title, a date if there is one, and such a body below
 * each other.
 */
#include "views/xboard/xboard_notice_body.h"

#include "ui/dialogs.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/surfaces/text_label.h"
#include "xboard/json_readers.h"
#include "xboard/notice_feed.h"
#include "vantor_ui/controls/rich_text.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "xboard/support_image.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::views::xboard {

using kolven::xboard::NoticeNode;
using vantor_ui::AppTextStyle;
using vantor_ui::RichSpan;
using vantor_ui::RichText;

namespace {

constexpr int kBlockGap = 12;
// The height a picture may take in the text, sent along with its span; the limit below concerns
// the decoded pixels instead.
constexpr double kImageMaxHeight = 280;
// Pictures wider or taller than this are decoded smaller: a notice never shows them larger.
constexpr int kImageMaxSide = 2048;

// One loader for all bodies, empty until a test sets it; loadImage takes the network fetch while
// it is empty.
XBoardNoticeBody::ImageLoader& imageLoader()
{
    static XBoardNoticeBody::ImageLoader loader;
    return loader;
}

// Text nodes never match. The comparison is case-sensitive, so the names are given in lower case.
bool isOneOf(const NoticeNode& node, std::initializer_list<const char*> names)
{
    if (node.kind != NoticeNode::Kind::element)
        return false;
    for (const char* name : names)
        if (node.name == QLatin1String(name))
            return true;
    return false;
}

// Decides where a run of text ends: these elements get a widget of their own, while every other
// node, unknown elements included, joins the text around it.
bool isBlock(const NoticeNode& node)
{
    return isOneOf(node, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "blockquote", "pre", "hr", "table"});
}

// The first step of the scale as large as the given one: bold keeps the size it is set in.
AppTextStyle sameSized(AppTextStyle role)
{
    // The first step in the scale's order wins, so the result may be another role than the given
    // one, though of equal size. Callout is left for a size no step has.
    const double size = vantor_ui::specOf(role).size;
    for (const AppTextStyle candidate : vantor_ui::allAppTextStyles())
        if (vantor_ui::specOf(candidate).size == size)
            return candidate;
    return AppTextStyle::callout;
}

// Walks depth first, so rows come in document order even when they sit inside a tbody or a similar
// wrapper. The pointers lead into the node tree and hold only while that tree is unchanged.
void descendantRows(const NoticeNode& node, std::vector<const NoticeNode*>& rows)
{
    for (const NoticeNode& child : node.children) {
        if (child.kind != NoticeNode::Kind::element)
            continue;
        if (child.name == QLatin1String("tr"))
            rows.push_back(&child);
        descendantRows(child, rows);
    }
}

// Hands back the box and, through layout, the column to fill. The parent may be null when the box
// is given to another widget afterwards, as the quote does with its card.
QWidget* column(QWidget* parent, QVBoxLayout*& layout, int spacing)
{
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_TranslucentBackground);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

vantor_ui::Card* quietCard(QWidget* child, QWidget* parent)
{
    return new vantor_ui::Card({.inert = true, .padding = QMarginsF(12, 12, 12, 12)}, child, parent);
}

// A table as wide as its columns want, scrolled sideways when the body is narrower, under the
// kit's bar along its bottom.
class NoticeTable final : public QScrollArea {
public:
    NoticeTable(QWidget* grid, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("xboard-notice-table"));
        setFrameShape(QFrame::NoFrame);
        // The grid keeps its own size instead of being fitted to the viewport; that is what lets
        // it be wider than the body and scroll.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        vantor_ui::installScrollbar(this, Qt::Horizontal);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        setWidget(grid);
        // The scroll area fills its widget with the window colour; the table lies on its card.
        grid->setAutoFillBackground(false);
        // Gives the grid its full size now, before any layout pass has run.
        grid->adjustSize();
        grid->installEventFilter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The kit's bar lies over the cells' bottom padding: it takes no room of its own.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    // No minimum width, so a wide table does not widen the body. The full height is asked for
    // because there is no vertical scrolling to reach a hidden row.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        updateGeometry();
    }
    // The cells measure again once they stand under the window's theme: the table follows.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::Resize)
            updateGeometry();
        // The base class must see the event as well: it adjusts the scroll range when its widget
        // changes size.
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

XBoardNoticeBody::XBoardNoticeBody(QString content, QWidget* parent) : KitWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("xboard-notice-body"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout has to exist by now, since render adds its result to it; parse comes first
    // because render reads m_nodes.
    parse();
    render();
}

XBoardNoticeBody::~XBoardNoticeBody()
{
    clearLinks();
}

void XBoardNoticeBody::setImageLoaderForTesting(ImageLoader loader)
{
    imageLoader() = std::move(loader);
}

void XBoardNoticeBody::setContent(const QString& content)
{
    // The same text keeps its widgets, and with them the state a reader left them in, such as a
    // table scrolled sideways.
    if (content == m_content)
        return;
    m_content = content;
    // Links of the old text stop working before the new ones are gathered. m_images stays, so a
    // picture found in both texts is not fetched again.
    clearLinks();
    parse();
    render();
}

void XBoardNoticeBody::parse()
{
    m_nodes = kolven::xboard::parseNoticeBody(m_content);
    // Counts the parses actually done; setting an equal text leaves it as it was.
    ++m_parses;
}

void XBoardNoticeBody::clearLinks()
{
    m_links.clear();
}

QStringList XBoardNoticeBody::links() const
{
    QStringList out;
    for (const auto& [address, handler] : m_links)
        out << address;
    return out;
}

void XBoardNoticeBody::openLink(const QString& address)
{
    // Only an address the rendering made live: nothing else reaches the browser.
    if (const auto it = m_links.find(address); it != m_links.end())
        it->second();
}

void XBoardNoticeBody::render()
{
    // Deleted at once rather than later: loadImage searches the body's children for texts and must
    // not find those of the previous rendering. On the first pass there is nothing to delete.
    delete m_rendered;
    QVBoxLayout* into = nullptr;
    m_rendered = column(this, into, kBlockGap);
    blocks(m_nodes, m_rendered, into);
    layout()->addWidget(m_rendered);
    updateGeometry();
}

// Inline nodes wait in pending until a block element or the end comes. Thus text, bold text, a
// paragraph and more text give three widgets: the first two nodes share one, the paragraph has its
// own, and the rest makes the third.
void XBoardNoticeBody::blocks(const std::vector<NoticeNode>& nodes, QWidget* parent, QVBoxLayout* into)
{
    std::vector<NoticeNode> pending;
    const auto flush = [&] {
        // A run of nothing but white space, as found between two paragraphs, makes no widget and
        // so no extra gap. An element counts as content even without text.
        const bool worth = std::any_of(pending.begin(), pending.end(), [](const NoticeNode& node) {
            return node.kind != NoticeNode::Kind::text || !node.text.trimmed().isEmpty();
        });
        if (worth)
            into->addWidget(textNodes(pending, parent, Inline{}));
        pending.clear();
    };
    for (const NoticeNode& node : nodes) {
        if (!isBlock(node)) {
            pending.push_back(node);
            continue;
        }
        // What came before the block is placed first, which keeps the document's order.
        flush();
        if (QWidget* view = block(node, parent))
            into->addWidget(view);
    }
    // Inline content after the last block has no later block to push it out.
    flush();
}

QWidget* XBoardNoticeBody::block(const NoticeNode& element, QWidget* parent)
{
    const QString& name = element.name;
    if (name == QLatin1String("hr"))
        return new vantor_ui::Divider(16, 0, parent);
    if (name == QLatin1String("table")) {
        std::vector<const NoticeNode*> rows;
        descendantRows(element, rows);
        // Made without a parent: the scroll area takes it over in setWidget.
        auto* grid = new QWidget();
        grid->setAttribute(Qt::WA_TranslucentBackground);
        auto* cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        // Ties the grid to the size its cells want. When they measure differently the grid
        // resizes, which NoticeTable watches for.
        cells->setSizeConstraint(QLayout::SetFixedSize);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Counts elements only, so line feeds between two cells do not shift the columns: a
            // cell, a blank and another cell land in columns 0 and 1.
            int c = 0;
            for (const NoticeNode& cell : rows[r]->children) {
                if (cell.kind != NoticeNode::Kind::element)
                    continue;
                Inline style;
                style.emphasized = cell.name == QLatin1String("th");
                RichText* text = textNodes(cell.children, grid, style);
                text->setContentsMargins(0, 0, 0, 0);
                text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
                // The text is held at the width it asks for plus one pixel, so a narrow body does
                // not squeeze it; the table scrolls instead.
                text->setFixedWidth(text->sizeHint().width() + 1);
                auto* padded = new QWidget(grid);
                auto* pad = new QVBoxLayout(padded);
                pad->setContentsMargins(8, 8, 8, 8);
                pad->addWidget(text);
                cells->addWidget(padded, int(r), c++, Qt::AlignTop | Qt::AlignLeft);
            }
        }
        return new NoticeTable(grid, parent);
    }
    // Takes h1 to h6 only: a two-letter name whose second character is a digit in that range. h1
    // becomes title2, h2 title3, and h3 to h6 share headline.
    if (name.size() == 2 && name[0] == QLatin1Char('h') && name[1] >= QLatin1Char('1') && name[1] <= QLatin1Char('6')) {
        Inline style;
        style.emphasized = true;
        style.role = name[1] == QLatin1Char('1') ? AppTextStyle::title2
            : name[1] == QLatin1Char('2')        ? AppTextStyle::title3
                                                 : AppTextStyle::headline;
        return textNodes(element.children, parent, style);
    }
    if (name == QLatin1String("p") || name == QLatin1String("div"))
        return textNodes(element.children, parent, Inline{});
    if (name == QLatin1String("pre")) {
        QString code = element.textContent();
        // Only the end is trimmed, so the card has no blank last lines while the indentation of
        // the first line stays: two spaces, a letter and two line feeds keep the spaces and the
        // letter.
        while (!code.isEmpty() && code.back().isSpace())
            code.chop(1);
        Inline style;
        style.monospace = true;
        std::vector<RichSpan> runs;
        runs.push_back(RichSpan{.text = code, .role = style.role, .monospace = true});
        auto* text = new RichText(std::move(runs), style.role);
        text->setObjectName(QStringLiteral("xboard-notice-code"));
        return quietCard(text, parent);
    }
    if (name == QLatin1String("blockquote")) {
        QVBoxLayout* inner = nullptr;
        QWidget* box = column(nullptr, inner, kBlockGap);
        // Back into blocks, so a quote may hold paragraphs, lists and further quotes.
        blocks(element.children, box, inner);
        auto* card = quietCard(box, parent);
        card->setObjectName(QStringLiteral("xboard-notice-quote"));
        return card;
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
        const bool ordered = name == QLatin1String("ol");
        bool ok = false;
        // A missing or unreadable start fails the conversion and the list begins at 1. With a
        // start of 5 the items read 5., 6., 7.; zero and negative numbers are taken as they are.
        int start = element.attribute(QStringLiteral("start")).value_or(QString()).trimmed().toInt(&ok);
        if (!ok)
            start = 1;
        QVBoxLayout* items = nullptr;
        QWidget* list = column(parent, items, 8);
        list->setObjectName(QStringLiteral("xboard-notice-list"));
        int position = 0;
        for (const NoticeNode& child : element.children) {
            // White space between the items is neither shown nor counted, so it leaves no hole in
            // the numbering.
            if (child.kind != NoticeNode::Kind::element)
                continue;
            auto* row = new QWidget(list);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            const QString marker = ordered ? QString::number(start + position) + QLatin1Char('.') : QStringLiteral("•");
            auto* mark = new RichText({RichSpan{.text = marker, .role = AppTextStyle::callout}}, AppTextStyle::callout, row);
            mark->setObjectName(QStringLiteral("xboard-notice-marker"));
            // Markers of one width let the items' contents begin at the same place, whether the
            // marker is a bullet or a number.
            mark->setFixedWidth(24);
            line->addWidget(mark, 0, Qt::AlignTop);
            QVBoxLayout* inner = nullptr;
            QWidget* content = column(row, inner, kBlockGap);
            // An item's content runs through blocks too, which is how a list inside an item gets
            // its own rows.
            blocks(child.children, content, inner);
            line->addWidget(content, 1, Qt::AlignTop);
            items->addWidget(row);
            ++position;
        }
        return list;
    }
    // script, style, iframe, object and anything else at block level show nothing.
    return nullptr;
}

RichText* XBoardNoticeBody::textNodes(const std::vector<NoticeNode>& nodes, QWidget* parent, const Inline& style)
{
    std::vector<RichSpan> runs;
    spans(nodes, style, QString(), runs);
    // A run of blanks and line feeds between blocks adds nothing a reader sees.
    if (!runs.empty() && runs.back().imageKey.isEmpty()) {
        // Works from the end only: the spans "Hello" with a line feed, a lone line feed and a
        // blank come out as "Hello". A picture stops the trimming even when its alternative text
        // is empty.
        while (!runs.empty() && runs.back().imageKey.isEmpty() && runs.back().text.trimmed().isEmpty())
            runs.pop_back();
        if (!runs.empty() && runs.back().imageKey.isEmpty()) {
            QString& last = runs.back().text;
            while (!last.isEmpty() && last.back() == QLatin1Char('\n'))
                last.chop(1);
        }
    }
    auto* text = new RichText(std::move(runs), style.role, parent);
    text->setObjectName(QStringLiteral("xboard-notice-text"));
    text->setLinkHandler([this](const QString& address) { openLink(address); });
    // The spans are read back from the widget because runs has been moved from.
    for (const RichSpan& run : text->spans()) {
        if (run.imageKey.isEmpty())
            continue;
        // Inside a quote or a table this text is not yet below the body, so a load that ends at
        // once would not find it there; the lookup that follows covers that case.
        if (!m_images.contains(run.imageKey))
            loadImage(QUrl(run.imageKey));
        // A picture at hand (or loaded at once) shows now; a later one finds the text in the body.
        if (const auto it = m_images.find(run.imageKey); it != m_images.end())
            text->setImage(run.imageKey, it->second);
    }
    return text;
}

void XBoardNoticeBody::spans(const std::vector<NoticeNode>& nodes, const Inline& style, const QString& link,
                             std::vector<RichSpan>& out)
{
    for (const NoticeNode& node : nodes)
        span(node, style, link, out);
}

// Appends the spans of one node and what lies in it. Style and link are handed down as copies, so
// bold set by an element reaches its children and ends with it, while nested elements add up: em
// inside strong is both.
void XBoardNoticeBody::span(const NoticeNode& node, const Inline& style, const QString& link, std::vector<RichSpan>& out)
{
    if (node.kind == NoticeNode::Kind::text) {
        out.push_back(RichSpan{.text = node.text, .role = style.role, .emphasized = style.emphasized,
            .italic = style.italic, .underline = style.underline, .strikeOut = style.strikeOut,
            .monospace = style.monospace, .accent = style.accent, .link = link});
        return;
    }
    if (node.kind != NoticeNode::Kind::element || isOneOf(node, {"script", "style", "iframe", "object"}))
        return;
    Inline next = style;
    QString nextLink = link;
    if (node.isElement("br")) {
        // A line break becomes a text span of its own and carries no link.
        out.push_back(RichSpan{.text = QStringLiteral("\n"), .role = style.role, .emphasized = style.emphasized});
        return;
    }
    if (node.isElement("img")) {
        const QString alt = node.attribute(QStringLiteral("alt")).value_or(QString());
        const auto address = kolven::xboard::noticeWebUri(node.attribute(QStringLiteral("src")).value_or(QString()));
        RichSpan picture{.text = alt, .role = style.role, .emphasized = style.emphasized, .italic = style.italic,
            .underline = style.underline, .strikeOut = style.strikeOut, .monospace = style.monospace,
            .accent = style.accent, .link = link};
        // With no usable address the span has no image key and remains plain alternative text.
        if (address) {
            // The encoded address is the key everywhere: loadImage encodes the address it gets in
            // the same way, so the cache, the running loads and the spans agree.
            picture.imageKey = address->toString(QUrl::FullyEncoded);
            picture.imageMaxHeight = kImageMaxHeight;
        }
        out.push_back(std::move(picture));
        return;
    }
    if (isOneOf(node, {"strong", "b"})) {
        // Bold moves to a role of the same size, so a bold word does not change the height of its
        // line.
        next.role = sameSized(style.role);
        next.emphasized = true;
    } else if (isOneOf(node, {"em", "i"})) {
        next.italic = true;
    } else if (isOneOf(node, {"del", "s"})) {
        next.strikeOut = true;
    } else if (node.isElement("code")) {
        next.monospace = true;
    } else if (node.isElement("a")) {
        // An anchor whose address is refused still shows its text, in the style and with the link
        // of what surrounds it.
        if (const auto address = kolven::xboard::noticeWebUri(node.attribute(QStringLiteral("href")).value_or(QString()))) {
            nextLink = address->toString(QUrl::FullyEncoded);
            next.accent = true;
            next.underline = true;
            // Anchors with the same address share one handler.
            if (!m_links.contains(nextLink)) {
                m_links.emplace(nextLink, [address = *address] {
                    (void)ui::Dialogs::instance().openUrl(address.toString(QUrl::FullyEncoded));
                });
            }
        }
    }
    // An element without a branch above adds no style of its own; its children are still shown.
    spans(node.children, next, nextLink, out);
}

void XBoardNoticeBody::loadImage(const QUrl& address)
{
    const QString key = address.toString(QUrl::FullyEncoded);
    // One load per address at a time. A second text that names the same picture is served when the
    // running load ends.
    if (m_loading.contains(key))
        return;
    m_loading.insert(key);
    ImageLoader loader = imageLoader();
    if (!loader) {
        loader = [](QUrl url) -> QCoro::Task<QByteArray> {
            // Any web address the panel names: plain http as well as https.
            co_return co_await kolven::xboard::SupportImageFetch::fetch({}, std::move(url), false);
        };
    }
    // The lambda has no captures on purpose: it is gone at the end of this statement, while
    // parameters are kept in the coroutine's frame across the wait.
    [](runtime::ScopeRef scope, XBoardNoticeBody* self, ImageLoader loader, QUrl address, QString key) -> QCoro::Task<void> {
        QByteArray bytes;
        try {
            bytes = co_await scope.guard(loader(address));
        } catch (...) {
            // The alternative text stays in its place.
        }
        // Removed after a failure as well, so a later rendering may ask for the picture again.
        self->m_loading.remove(key);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // The size is read before decoding, so a large picture is never unpacked in full: 4096 by
        // 1024 is decoded to 2048 by 512. Only the longer side counts, so a quarter turn from the
        // auto transform makes no difference. When the format does not tell its size, the picture
        // is decoded as it is.
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > kImageMaxSide)
            reader.setScaledSize(size.scaled(kImageMaxSide, kImageMaxSide, Qt::KeepAspectRatio));
        const QImage image = bytes.isEmpty() ? QImage() : reader.read();
        // No bytes or unreadable ones end here: nothing is cached and the alternative text
        // remains.
        if (image.isNull())
            co_return;
        // Stored before the texts are served, so a rendering made later finds it without loading.
        self->m_images[key] = image;
        // Looks up the texts that exist now, not those that asked: the content may have changed
        // during the load, and a text is matched by the key of its spans alone.
        for (RichText* text : self->findChildren<RichText*>())
            for (const RichSpan& run : text->spans())
                if (run.imageKey == key) {
                    text->setImage(key, image);
                    break;
                }
    }(m_scope.ref(), this, std::move(loader), address, key);
}

XBoardNoticeCard::XBoardNoticeCard(const nlohmann::ordered_json& notice, QWidget* parent) : KitWidget(parent)
{
    setObjectName(QStringLiteral("xboard-notice-card"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The key is checked first because reading a missing one from a constant JSON object is not
    // allowed; without it the title is empty.
    m_title = notice.contains("title") ? kolven::xboard::xboardTextForm(notice["title"]) : QString();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = cardColumn(this, layout, QStringLiteral("xboard-notice"));
    column->setSpacing(0);
    // The labels need the widget that carries the column as their parent, and the walk up to the
    // card starts from it.
    QWidget* inner = column->parentWidget();
    // As tall as the body's lines at the card's width: a body wraps, so the card's height
    // follows its width rather than stopping at the height of its unwrapped lines.
    for (QWidget* up = inner->parentWidget(); up && up != this; up = up->parentWidget())
        if (auto* card = qobject_cast<vantor_ui::Card*>(up))
            card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* title = textLine(inner, AppTextStyle::title3, true, 4);
    title->setText(m_title);
    column->addWidget(title);
    // The date brings its own gap, so a notice without one leaves no hole between title and body.
    if (const auto date = kolven::xboard::xboardNoticeDate(notice)) {
        column->addSpacing(6);
        auto* when = textLine(inner, AppTextStyle::caption1, false, 1, true);
        when->setText(xboardDateText(*date));
        column->addWidget(when);
    }
    column->addSpacing(16);
    m_body = new XBoardNoticeBody(notice.contains("content") ? kolven::xboard::xboardTextForm(notice["content"]) : QString(), inner);
    column->addWidget(m_body);
    // Assistive tools get the title as the name of the whole card.
    setAccessibleName(m_title);
}

} // namespace kolven::views::xboard
