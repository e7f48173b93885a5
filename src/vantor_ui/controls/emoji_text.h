#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QRegularExpression>
#include <QTextLayout>

#include <optional>
#include <vector>

namespace vantor_ui {

// A stretch of a text: emoji runs go to the emoji font, the rest keeps the style.
struct EmojiRun {
    int start = 0;
    int length = 0;
    bool emoji = false;
    bool operator==(const EmojiRun&) const = default;
};
// The runs of a text in order; one plain run without a pattern; no empty runs.
[[nodiscard]] std::vector<EmojiRun> emojiRunsOf(const QString& text, const QRegularExpression* pattern);

// A text whose emoji are drawn in the application's emoji font (from the emoji font scope above;
// plain text without one), so flags in proxy and group names look alike everywhere. Text from
// outside stays plain text. Cut after maxLines, with an ellipsis when asked, else clipped.
// UI thread only.
class EmojiText final : public KitWidget {
    Q_OBJECT
public:
    explicit EmojiText(QString text, std::optional<TextStyle> style = std::nullopt, std::optional<int> maxLines = 1,
                       bool ellipsis = true, QWidget* parent = nullptr);

    // The one-line width of a text in a style with its emoji font, at the context's text scale.
    [[nodiscard]] static double widthOf(QWidget* context, const QString& text, const TextStyle& style);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    void setStyle(std::optional<TextStyle> style);
    void setAlignment(Qt::Alignment a);
    // Whether the last paint's layout ran past maxLines.
    [[nodiscard]] bool didExceedMaxLines() const { return m_exceeded; }
    // The lines as drawn at a width (the last one cut when the text runs on).
    [[nodiscard]] QStringList linesAt(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Line {
        QString text;
        std::vector<EmojiRun> runs;
    };
    [[nodiscard]] std::vector<Line> layoutAt(double width);
    [[nodiscard]] TextStyle effectiveStyle();
    [[nodiscard]] QFont baseFont();

    QString m_text;
    std::optional<TextStyle> m_style;
    std::optional<int> m_maxLines;
    bool m_ellipsis;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_exceeded = false;
};

} // namespace vantor_ui
