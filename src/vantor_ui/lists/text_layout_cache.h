#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QTextLayout>

#include <list>
#include <memory>

class QPainter;

namespace vantor_ui {

struct TextStyle;

// Laid-out texts of one font, cached by text and width, so painted rows measure and paint a line
// they have seen before without shaping it again. The least recently used layouts go first.
// Text is always plain. UI thread only.
class TextLayoutCache final {
public:
    struct Entry {
        QSizeF size;
        double baseline = 0.0;
        // The text after its leading emoji, if any.
        std::unique_ptr<QTextLayout> layout;
        // A leading emoji (a proxy name's flag) with the spaces after it, shaped once per font
        // and shared: Qt shapes a colour emoji a hundred times slower than a word, every time.
        std::shared_ptr<const QTextLayout> lead;
        QPointF leadAt;

        [[nodiscard]] int lineCount() const { return layout->lineCount(); }
        // Draws the text with its top left at topLeft, in the painter's pen colour.
        void draw(QPainter& p, const QPointF& topLeft) const;
    };

    explicit TextLayoutCache(QFont font = {}, int maxLines = 1, int limit = 4096);

    void setFont(const QFont& font);
    [[nodiscard]] const QFont& font() const { return m_font; }
    // The font and the line height of a style at a text scale.
    void setStyle(const TextStyle& style, double textScale);
    // The line height of the style last set (0 before): painted rows place each line by it.
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    void setMaxLines(int maxLines);

    // The text laid out in at most maxLines lines of that width (the last elided when cut).
    const Entry& get(const QString& text, double width);
    // Draws the laid-out text with its top left at topLeft, in the painter's pen colour.
    void draw(QPainter& p, const QString& text, double width, const QPointF& topLeft);

    [[nodiscard]] int size() const { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] int misses() const { return m_misses; }
    void clear();

private:
    struct Key {
        QString text;
        int quarterWidth;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.quarterWidth); }
    struct Node {
        Key key;
        Entry entry;
    };
    [[nodiscard]] Entry layout(const QString& text, double width) const;

    QFont m_font;
    double m_lineHeight = 0.0;
    int m_maxLines;
    int m_limit;
    int m_misses = 0;
    std::list<Node> m_entries;
    QHash<Key, std::list<Node>::iterator> m_index;
};

} // namespace vantor_ui
