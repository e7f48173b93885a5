#pragma once

#include <QString>

#include <utility>

namespace vantor_ui {

// A vector icon. Glyphs are constants made once and handed around by reference; two glyphs
// are the same icon only when they are the same object.
class Glyph final {
public:
    explicit Glyph(QString name)
        : m_name(std::move(name))
    {
    }
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // For logs and tests only.
    [[nodiscard]] const QString& name() const { return m_name; }

    friend bool operator==(const Glyph& a, const Glyph& b) { return &a == &b; }

private:
    QString m_name;
};

} // namespace vantor_ui
