#pragma once

#include "features/edrovin_completion.h"

#include <QStringList>

#include <memory>

namespace kolven::features::testing {

// Document lines held in memory, standing in for the editor's lazily fetched lines.
class MemoryLines final : public EdrovinDocumentLines {
public:
    explicit MemoryLines(QStringList lines) : m_lines(std::move(lines)) {}
    [[nodiscard]] int lineCount() const override { return int(m_lines.size()); }
    [[nodiscard]] QString line(int index) const override { return m_lines.at(index); }

private:
    QStringList m_lines;
};

inline std::shared_ptr<const EdrovinDocumentLines> linesOf(const QStringList& lines)
{
    return std::make_shared<MemoryLines>(lines);
}

inline std::shared_ptr<const EdrovinDocumentLines> linesOf(const QString& text)
{
    return linesOf(text.split(u'\n'));
}

} // namespace kolven::features::testing
