#include "vantor_ui/controls/rule_wrap_layout.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace vantor_ui {

namespace {
bool isLesserBreak(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.';
}

// Word modes only: a field that asks for no wrap, or for wrap anywhere, keeps the stock lines.
bool wrapsAtWords(const QTextOption& option)
{
    const auto mode = option.wrapMode();
    return mode == QTextOption::WordWrap || mode == QTextOption::WrapAtWordBoundaryOrAnywhere;
}
} // namespace

RuleWrapLayout::RuleWrapLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

int RuleWrapLayout::lineEnd(const QString& text, int from, int fitEnd)
{
    if (fitEnd >= text.size() || fitEnd <= from)
        return fitEnd;
    QTextBoundaryFinder words(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int lesser = -1;
    for (int p = fitEnd; p > from; --p) {
        clusters.setPosition(p);
        if (!clusters.isAtBoundary() || text.at(p).isSpace())
            continue;
        const QChar before = text.at(p - 1);
        words.setPosition(p);
        // The line breaker joins a space to a '/' after it ("directory /home/…"), which ended
        // such a line a whole word early; a path may start the next line.
        const bool pathAfterSpace = before.isSpace() && (text.at(p) == u'/' || text.at(p) == u'~');
        if (before == u',' || pathAfterSpace || (words.isAtBoundary() && !isLesserBreak(before)))
            return p;
        if (lesser < 0 && isLesserBreak(before))
            lesser = p;
    }
    return lesser >= 0 ? lesser : fitEnd;
}

QRectF RuleWrapLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The stock layout may have laid the block out (an edit, a cursor move): ours carries
    // the wrap-anywhere option it measures with, the stock one the document's own.
    if (block.isValid() && wrapsAtWords(document()->defaultTextOption())) {
        QTextLayout* tl = block.layout();
        if (tl->lineCount() == 0 || tl->textOption().wrapMode() != QTextOption::WrapAnywhere)
            layoutLines(block);
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void RuleWrapLayout::layoutLines(const QTextBlock& block) const
{
    QTextDocument* doc = document();
    QTextLayout* tl = block.layout();
    // The stock pass first: its lines carry the width this editor lays out at, margins taken off.
    if (tl->lineCount() == 0)
        ensureBlockLayout(block);
    // A size change signalled from that pass may already have laid it out our way.
    if (tl->lineCount() == 0 || tl->textOption().wrapMode() == QTextOption::WrapAnywhere)
        return;
    const qreal available = tl->lineAt(0).width();
    QTextOption option = doc->defaultTextOption();
    // Measured anywhere, so each line's end can be chosen here rather than by the stock breaker.
    option.setWrapMode(QTextOption::WrapAnywhere);
    tl->setTextOption(option);
    const qreal margin = doc->documentMargin();

    const QString text = block.text();
    qreal height = 0;
    tl->beginLayout();
    for (;;) {
        QTextLine line = tl->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        const int from = line.textStart();
        const int fitEnd = from + line.textLength();
        const int end = lineEnd(text, from, fitEnd);
        if (end != fitEnd) {
            const int after = end + (text.at(end).isHighSurrogate() ? 2 : 1);
            const qreal width = line.cursorToX(end) - line.cursorToX(from);
            const qreal next = line.cursorToX(after) - line.cursorToX(end);
            line.setLineWidth(width + std::max(next / 2, qreal(0.01)));
            // Right-to-left runs do not measure this way: their line keeps the stock end.
            if (line.textStart() + line.textLength() != end)
                line.setLineWidth(available);
        }
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    tl->endLayout();

    auto* self = const_cast<RuleWrapLayout*>(this);
    const int before = doc->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? tl->lineCount() : 0);
    if (doc->lineCount() != before)
        emit self->documentSizeChanged(documentSize());
}

} // namespace vantor_ui
