#pragma once

#include <QLayout>
#include <QList>

namespace vantor_ui {

// Lays its items side by side in equal shares while each fits its share whole, else one above the
// other at the full width, so a row of buttons is never cut in a narrow window or a long language.
// Its height follows the width it is given. UI thread only.
class FitRowLayout final : public QLayout {
public:
    explicit FitRowLayout(QWidget* parent = nullptr, int gap = 12);
    ~FitRowLayout() override;

    // Whether the items stand side by side at this width (inside the margins).
    [[nodiscard]] bool sideBySideAt(int width) const;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] QList<QLayoutItem*> shown() const;
    [[nodiscard]] static int heightOf(QLayoutItem* item, int width);
    // The height of the items alone (no margins) at an inner width.
    [[nodiscard]] int innerHeight(int width) const;
    QList<QLayoutItem*> m_items;
};

} // namespace vantor_ui
