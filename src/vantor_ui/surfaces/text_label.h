#pragma once

#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QFont>

#include <functional>
#include <optional>

class QTextLayout;

namespace vantor_ui {

// Plain text in a kit style: taken from the default text style above with the given fields laid
// over it, cut with an ellipsis after maxLines, at the measurer's text scale. Text from outside is
// always shown as plain text. UI thread only.
class TextLabel final : public KitWidget {
    Q_OBJECT
public:
    explicit TextLabel(QString text, TextStyle style = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    void setStyle(const TextStyle& style);
    // A step of the type scale read from the theme above whenever the label lays out or
    // paints, so it follows the theme and the text scale; the style's own fields still win.
    void setRole(AppTextStyle role, bool emphasized = false);
    // The colour as a role of the scheme above (on-surface-variant, error...), read likewise.
    void setColorRole(std::function<Color(const ColorScheme&)> role);
    void setMaxLines(int lines);
    // One part of the text in its own colour and weight (a figure inside a sentence); the rest
    // keeps the label's style. None, or an empty part, draws the text plainly.
    struct Emphasis {
        int start = 0;
        int length = 0;
        std::function<Color(const ColorScheme&)> color;
        int weight = 600;
    };
    void setEmphasis(std::optional<Emphasis> emphasis);
    [[nodiscard]] const std::optional<Emphasis>& emphasis() const { return m_emphasis; }
    void setAlignment(Qt::Alignment a);
    // A single line that is too wide shrinks to fit (never below three quarters, never up)
    // before it is cut with an ellipsis.
    void setFit(bool fit);
    [[nodiscard]] bool fits() const { return m_fit; }
    // The style in effect: inherited default, own fields over it.
    [[nodiscard]] TextStyle effectiveStyle();
    // The lines as drawn at a width (the last one elided when cut).
    [[nodiscard]] QStringList linesAt(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    [[nodiscard]] QFont font() const;
    // Wraps the text with its emphasised part at a width, each line placed lineHeight apart.
    void layOutEmphasised(QTextLayout& layout, double width, double lineHeight);
    QString m_text;
    std::optional<Emphasis> m_emphasis;
    TextStyle m_style;
    std::optional<std::pair<AppTextStyle, bool>> m_role;
    std::function<Color(const ColorScheme&)> m_colorRole;
    // The line count last laid out and what decided it: the layouts ask again and again for
    // the same width, and each answer lays the whole text out.
    struct LineCount {
        int width = 0;
        QFont font;
        QString text;
        int maxLines = 0;
        int lines = 0;
    };
    mutable std::optional<LineCount> m_lineCount;
    int m_maxLines = 1;
    bool m_fit = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace vantor_ui
