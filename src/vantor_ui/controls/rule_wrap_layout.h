#pragma once

#include <QPlainTextDocumentLayout>

namespace vantor_ui {

// Lays out a plain editor's lines so a rule ("DOMAIN-SUFFIX,example.com,Proxy") wraps after its
// commas, then after '-', '/' or '.', and only cut inside a word when nothing else fits. The stock
// breaker sees no break between a comma and a letter, so it cut such a line mid-word. Only the
// layout's lines change: the document's text, and with it every caret and selection position,
// stays exactly as typed.
class RuleWrapLayout final : public QPlainTextDocumentLayout {
public:
    explicit RuleWrapLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Where a line of `text` starting at `from` should end when no more than up to `fitEnd` fits.
    [[nodiscard]] static int lineEnd(const QString& text, int from, int fitEnd);

private:
    void layoutLines(const QTextBlock& block) const;
};

} // namespace vantor_ui
