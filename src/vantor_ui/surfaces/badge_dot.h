#pragma once

#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

// A small round mark in the destructive colour that tells something new waits behind the
// control it sits on; it lets every pointer through to that control.
class BadgeDot final : public KitWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 7;
    explicit BadgeDot(QWidget* parent = nullptr);
    // Stands at the anchor's top end, 2 beyond it (anchor in the parent's coordinates).
    void placeAt(const QRect& anchor);

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace vantor_ui
