/*
 * Shows a list of styled spans as one selectable text by writing them into the document of a child
 * text browser. Every change of spans, pictures or theme goes through a rebuild, which fills that
 * document and a second, unseen one with the same content; the size queries wrap the second one,
 * so the visible text stays put while a layout asks. A link or picture is named by its span's
 * index, and a click is turned back into the span's link by looking that index up in the current
 * spans. The browser is created before the first rebuild, and the measuring document exists from
 * that rebuild on.
 */
#include "vantor_ui/controls/rich_text.h"

#include "vantor_ui/controls/text_selection_menu.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/runtime/assign.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Links travel through the document as "#<index>", so no address text is ever resolved by it.
QString linkHref(int index)
{
    return QStringLiteral("#") + QString::number(index);
}

// Named by span and not by key, so two spans with the same picture get two resources; span 3
// becomes "rich-text-image:3".
QUrl imageName(int index)
{
    return QUrl(QStringLiteral("rich-text-image:") + QString::number(index));
}

} // namespace

// The text view inside: selectable, links by mouse, and a document that loads nothing itself.
class RichTextBrowser final : public QTextBrowser {
public:
    explicit RichTextBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With this off the browser reports a click through anchorClicked and does not try to
        // navigate to "#2" as a new source.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
        setFocusPolicy(Qt::ClickFocus);
        // The browser's stock menu is replaced by a signal, which RichText answers with the kit's
        // menu.
        setContextMenuPolicy(Qt::CustomContextMenu);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setUndoRedoEnabled(false);
    }

    // The document asks here for a resource it does not hold. Pictures handed over with
    // addResource are found before that, so they still show.
    QVariant loadResource(int, const QUrl&) override { return {}; }

protected:
    // The text is as tall as its lines and never scrolls inside itself: the page around it does.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

RichText::RichText(std::vector<RichSpan> spans, AppTextStyle baseRole, QWidget* parent)
    : KitWidget(parent), m_spans(std::move(spans)), m_baseRole(baseRole), m_browser(new RichTextBrowser(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        // The fragment of "#2" is "2". A failed conversion yields 0, a valid index, so ok has to
        // be tested as well.
        const int index = url.fragment().toInt(&ok);
        if (ok && index >= 0 && std::size_t(index) < m_spans.size())
            activateLink(m_spans[std::size_t(index)].link);
    });
    connect(m_browser, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showSelectionMenu(m_browser->mapTo(this, at)); });
    rebuild();
}

RichText::~RichText() = default;

void RichText::setSpans(std::vector<RichSpan> spans)
{
    // Equal spans skip the rebuild, which would clear the document and with it the reader's
    // selection.
    if (assignIfChanged(m_spans, std::move(spans)))
        rebuild();
}

void RichText::setImage(const QString& key, const QImage& image)
{
    // An ignored call leaves a picture set earlier under the same key in place.
    if (key.isEmpty() || image.isNull())
        return;
    m_images.insert(key, image);
    rebuild();
}

bool RichText::showsImage(const QString& key) const
{
    return m_images.contains(key);
}

void RichText::activateLink(const QString& link)
{
    if (!link.isEmpty() && m_onLink)
        m_onLink(link);
}

// Runs once for each document with the same width, so that the measured text has the same fonts
// and picture sizes as the shown one.
void RichText::fill(QTextDocument* document, double width)
{
    const TextStyle base = DefaultTextStyle::merged(this, textStyleOf(m_baseRole, this));
    const double scale = textScaleOf(this);
    const ColorScheme colors = scheme();
    document->clear();
    // Qt's default margin would be added to every measured size.
    document->setDocumentMargin(0);
    document->setDefaultFont(base.toFont(scale));
    QTextCursor cursor(document);
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const RichSpan& span = m_spans[i];
        TextStyle style = mergeTextStyle(base, textStyleOf(span.role, this, span.emphasized));
        if (span.monospace) {
            style.fontFamily = QStringLiteral("JetBrainsMono");
            style.fontFamilyFallback = QStringList{QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                QStringLiteral("monospace")};
        }
        if (span.accent)
            style.color = colors.primary;
        QTextCharFormat format;
        // setFont writes italic, underline and strike-out too, so the three setters below must
        // follow it.
        format.setFont(style.toFont(scale));
        format.setFontItalic(span.italic);
        format.setFontUnderline(span.underline);
        format.setFontStrikeOut(span.strikeOut);
        if (style.color)
            format.setForeground(style.color->toQColor());
        if (!span.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(linkHref(int(i)));
        }
        // An empty key counts as not found, so plain text and a picture that has not arrived take
        // the same branch.
        const auto picture = span.imageKey.isEmpty() ? m_images.end() : m_images.find(span.imageKey);
        if (picture == m_images.end()) {
            cursor.insertText(span.text, format);
            continue;
        }
        const QImage& image = *picture;
        // Before the first layout the width can be 0; the span's own limit then stands alone, and
        // if that is infinite the picture keeps its natural size.
        const double most = std::min(span.imageMaxWidth, width > 0 ? width : span.imageMaxWidth);
        // Pictures shrink but never grow. An 800×400 picture in a width of 300 with a height limit
        // of 100 gets min(1, 0.375, 0.25) = 0.25 and is drawn at 200×100.
        const double factor = std::min({1.0, most / std::max(1, image.width()), span.imageMaxHeight / std::max(1, image.height())});
        document->addResource(QTextDocument::ImageResource, imageName(int(i)), image);
        QTextImageFormat imageFormat;
        // Takes over the anchor as well, so a picture in a linked span can be clicked.
        imageFormat.merge(format);
        imageFormat.setName(imageName(int(i)).toString());
        imageFormat.setWidth(std::floor(image.width() * factor));
        imageFormat.setHeight(std::floor(image.height() * factor));
        cursor.insertImage(imageFormat);
    }
    // Every line at least the style's height, pictures as tall as they are.
    QTextBlockFormat block;
    block.setLineHeight(base.lineHeight(scale), QTextBlockFormat::MinimumHeight);
    // Line breaks inside a span start new blocks, so the height goes to the whole document and not
    // just to the cursor's last block.
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
}

void RichText::rebuild()
{
    fill(m_browser->document(), width());
    m_measure = std::make_unique<QTextDocument>();
    fill(m_measure.get(), width());
    const TextStyle base = DefaultTextStyle::merged(this, textStyleOf(m_baseRole, this));
    QPalette palette = m_browser->palette();
    // Spans whose style has no colour get no foreground in fill and are drawn in this one.
    if (base.color)
        palette.setColor(QPalette::Text, base.color->toQColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, scheme().primary.withAlpha(0.3).toQColor());
    // The highlight is translucent, so selected text keeps the normal text colour.
    palette.setColor(QPalette::HighlightedText, base.color ? base.color->toQColor() : palette.color(QPalette::Text));
    m_browser->setPalette(palette);
    // What it shows, for readers of the window (assistive tools, the journey tests).
    setProperty("text", plainText());
    setAccessibleName(plainText());
    updateGeometry();
    update();
}

QString RichText::plainText() const
{
    QString out = m_browser->document()->toPlainText();
    // Each inserted picture leaves one such character in the text; a picture still missing
    // contributes its alternative text.
    out.remove(QChar::ObjectReplacementCharacter);
    return out;
}

QString RichText::linkAt(QPoint point) const
{
    const QString href = m_browser->anchorAt(m_browser->viewport()->mapFrom(this, point));
    bool ok = false;
    const int index = href.mid(1).toInt(&ok);
    if (!href.startsWith(QLatin1Char('#')) || !ok || index < 0 || std::size_t(index) >= m_spans.size())
        return QString();
    return m_spans[std::size_t(index)].link;
}

QString RichText::selectedText() const
{
    // Going through the fragment gives newlines between paragraphs, where the cursor's own
    // selectedText would give U+2029.
    return m_browser->textCursor().selection().toPlainText();
}

void RichText::selectAll()
{
    m_browser->selectAll();
}

void RichText::showSelectionMenu(QPoint at)
{
    SelectionMenuContext context;
    context.text = plainText();
    const QTextCursor cursor = m_browser->textCursor();
    context.selectionStart = cursor.selectionStart();
    context.selectionEnd = cursor.selectionEnd();
    context.readOnly = true;
    std::vector<SelectionMenuItemType> items;
    // The callback below treats whatever is not copy as select all, so letting another item
    // through here needs a branch there.
    for (const auto item : selectionMenuItems(context))
        if (item == SelectionMenuItemType::copy || item == SelectionMenuItemType::selectAll)
            items.push_back(item);
    if (items.empty())
        return;
    // The menu can outlive this widget, so its callback must not hold a bare pointer.
    QPointer<RichText> self(this);
    presentSelectionMenu(this, at, selectionMenuEntries(items, [self](SelectionMenuItemType item) {
        if (!self)
            return;
        if (item == SelectionMenuItemType::copy)
            self->m_browser->copy();
        else
            self->m_browser->selectAll();
    }));
}

QSize RichText::sizeHint() const
{
    // A text width of -1 turns wrapping off, so the hint is as wide as the longest line. Each size
    // query sets its own width first and does not depend on the one before it.
    m_measure->setTextWidth(-1);
    const QSizeF natural = m_measure->size();
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize RichText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

int RichText::heightForWidth(int width) const
{
    // A negative width would mean "do not wrap" to the document, hence at least 1. Pictures keep
    // the size of the last fill, whatever width is asked about.
    m_measure->setTextWidth(std::max(1, width));
    return int(std::ceil(m_measure->size().height()));
}

bool RichText::event(QEvent* event)
{
    // Made before it stood under the window's theme (inside a box placed later), it read the
    // fallback theme: shown, it reads the one above it.
    if (event->type() == QEvent::Show)
        rebuild();
    return KitWidget::event(event);
}

void RichText::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    // The browser wraps its text to the new width by itself; just the pictures, whose sizes are
    // fixed in fill, need a rebuild, and a change of height alone needs none.
    m_browser->setGeometry(rect());
    // Pictures are fitted to the width they were laid out at.
    if (!m_images.isEmpty() && event->oldSize().width() != width())
        rebuild();
}

void RichText::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    // Fonts, text scale and colours are baked into the formats when the document is filled, so a
    // theme change shows up only after a refill.
    rebuild();
}

} // namespace vantor_ui
