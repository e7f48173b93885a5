#pragma once

#include "edrovin/rope.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::edrovin {

// A document to hand to an editor controller: its rope and, when made from a short text, that
// text. The controller takes a snapshot, so the document may be disposed right after loading.
class EdrovinDocument final {
public:
    // Texts of this many UTF-16 units or more are encoded off the UI thread and not kept.
    static constexpr qsizetype kLargeText = 131072;

    EdrovinDocument(Rope rope, std::optional<QString> text);

    // Fails with runtime::FileSystemException (missing or unreadable path) or EditorFormatError.
    static QCoro::Task<EdrovinDocument> openFile(QString path);
    static QCoro::Task<EdrovinDocument> fromText(QString text);
    // Fails with EditorFormatError when the bytes are not UTF-8.
    static QCoro::Task<EdrovinDocument> fromUtf8(QByteArray bytes);

    [[nodiscard]] const Rope& rope() const { return m_rope; }
    [[nodiscard]] const std::optional<QString>& text() const { return m_text; }
    void dispose() { m_rope.dispose(); }

private:
    Rope m_rope;
    std::optional<QString> m_text;
};

} // namespace kolven::edrovin
