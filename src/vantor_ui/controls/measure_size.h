#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantor_ui {

// Holds one child filling it and reports its size after the frame whenever it changes, never
// during layout; repeated layouts at one size report once. UI thread only.
class MeasureSize final : public QWidget {
    Q_OBJECT
public:
    MeasureSize(std::function<void(QSize)> onChange, QWidget* child, QWidget* parent = nullptr);
    // Takes effect at the next change.
    void setOnChange(std::function<void(QSize)> onChange) { m_onChange = std::move(onChange); }
    [[nodiscard]] std::optional<QSize> lastSize() const { return m_lastSize; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::function<void(QSize)> m_onChange;
    QPointer<QWidget> m_child;
    std::optional<QSize> m_lastSize;
};

} // namespace vantor_ui
