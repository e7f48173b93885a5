#pragma once

#include "edrovin/long_lines.h"

#include <QFont>
#include <QHash>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kolven::edrovin {

// The editor's text engine: lays a line out as a QTextLayout whose rows sit exactly one row
// height apart on one baseline (a forced strut), so wrapped rows, boxes and hit tests are row
// arithmetic; fallback fonts (emoji, CJK) never make a row taller. Keeps recent layouts by text,
// so the measurements of one line reuse one layout. A colour emoji is laid out as a clear placeholder run
// of its width and drawn over it from a layout of its own, made once per emoji: Qt decodes a colour
// glyph's picture every time it measures one, which makes a line with a flag ten times slower
// to lay out. UI thread only.
class QtLineMeasurer final : public LineMeasurer {
public:
    static constexpr int kCacheGeneration = 2048;

    QtLineMeasurer(QFont font, double lineHeight, int tabSize);

    void setFont(QFont font, double lineHeight);
    void setTabSize(int tabSize);
    [[nodiscard]] const QFont& font() const { return m_font; }
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    // Where a row's baseline lies below its top.
    [[nodiscard]] double baseline() const { return m_baseline; }

    // A plain layout of the text (cached).
    [[nodiscard]] std::shared_ptr<const QTextLayout> layout(const QString& text, std::optional<double> wrap) const;
    // A layout with character formats (the text's remembered one when its formats are the
    // same); remembered as the text's layout.
    std::shared_ptr<const QTextLayout> build(const QString& text, const QList<QTextLayout::FormatRange>& formats,
                                             std::optional<double> wrap);
    void clear() const;
    // Draws a layout made here, its emoji included, with its top left at `at`.
    void draw(QPainter& p, const QTextLayout& layout, const QPointF& at, const QRectF& clip = {}) const;
    // Where the layouts of a generation that ages out go, to be freed by the owner a few at a
    // time; without one they are freed at once.
    void setRetired(std::vector<std::shared_ptr<const QTextLayout>>* retired) { m_retired = retired; }

    // Whether a laid-out line's formats are the ones asked for (its own placeholder runs aside).
    [[nodiscard]] static bool sameFormats(const QList<QTextLayout::FormatRange>& laid,
                                          const QList<QTextLayout::FormatRange>& asked);
    [[nodiscard]] static int rowCount(const QTextLayout& layout) { return std::max(1, layout.lineCount()); }
    // Width of the widest row, trailing spaces included.
    [[nodiscard]] static double longestRow(const QTextLayout& layout);
    // Sum of the rows' widths: the width the text takes on one row.
    [[nodiscard]] static double intrinsicWidth(const QTextLayout& layout);

    double width(const QString& text, std::optional<double> wrapWidth = std::nullopt) const override;
    double height(const QString& text, std::optional<double> wrapWidth = std::nullopt) const override;
    std::optional<Glyph> glyphClosest(const QString& text, double x, double y,
                                      std::optional<double> wrapWidth = std::nullopt) const override;
    std::vector<Box> boxes(const QString& text, qsizetype start, qsizetype end,
                           std::optional<double> wrapWidth = std::nullopt) const override;
    qsizetype positionAt(const QString& text, double x, double y, std::optional<double> wrapWidth = std::nullopt) const override;

    // The same queries on a layout in hand.
    [[nodiscard]] std::vector<Box> boxesIn(const QTextLayout& layout, qsizetype start, qsizetype end) const;
    [[nodiscard]] std::optional<Glyph> glyphIn(const QTextLayout& layout, double x, double y) const;
    [[nodiscard]] qsizetype positionIn(const QTextLayout& layout, double x, double y) const;

private:
    [[nodiscard]] std::shared_ptr<QTextLayout> lay(const QString& text, const QList<QTextLayout::FormatRange>* formats,
                                                   std::optional<double> wrap) const;
    void remember(const QString& text, std::optional<double> wrap, std::shared_ptr<const QTextLayout> layout) const;
    [[nodiscard]] int rowAt(const QTextLayout& layout, double y) const;

    QFont m_font;
    double m_lineHeight;
    double m_baseline = 0;
    double m_tabStop = 0;
    int m_tabSize;
    // Two generations: a full one becomes the old one, and a hit there moves back.
    mutable QHash<QString, std::shared_ptr<const QTextLayout>> m_current;
    mutable QHash<QString, std::shared_ptr<const QTextLayout>> m_old;
    mutable std::optional<double> m_cacheWrap;
    std::vector<std::shared_ptr<const QTextLayout>>* m_retired = nullptr;
};

} // namespace kolven::edrovin
