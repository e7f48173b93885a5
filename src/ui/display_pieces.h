#pragma once

#include "ui/active_polling.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme_data.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QLabel;

namespace kolven::ui {

// An expiry date on a tinted stadium: error colour once past, primary before.
class ExpireChip final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ExpireChip(QDateTime expiry, QWidget* parent = nullptr);
    // The date text's width in the caption1 emphasised style plus 16.
    [[nodiscard]] static double widthOf(QWidget* context, const QDateTime& expiry);
    [[nodiscard]] bool expired() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QDateTime m_expiry;
};

// How long ago something was updated, refreshed every minute while its page is shown and the
// application in front; no ticker without a time.
class LastUpdateTimeText final : public QWidget {
    Q_OBJECT
public:
    LastUpdateTimeText(std::optional<QDateTime> time, bool compact = false, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] TickBuilder* ticker() const { return m_ticker; }

private:
    void refresh();
    std::optional<QDateTime> m_time;
    bool m_compact;
    QLabel* m_label;
    TickBuilder* m_ticker = nullptr;
};

} // namespace kolven::ui
