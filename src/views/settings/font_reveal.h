#pragma once

#include "vantor_ui/theme/theme_data.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

namespace vantor_ui {
class TextLabel;
}

namespace kolven::views::settings {

// A family's name drawn plainly until its family has been revealed, then in that family. Loading
// a family costs a frame, so families are revealed one per frame, and never while the label
// moves (its page sliding in or out, its list scrolling); a family once revealed stays so for the
// life of the process and shows at once in a label made later. Owned by its label. UI thread only.
class FontReveal final : public QObject {
    Q_OBJECT
public:
    // Draws label in style with family once the family is revealed.
    static FontReveal* attach(vantor_ui::TextLabel* label, const QString& family, vantor_ui::TextStyle style);
    ~FontReveal() override;

    [[nodiscard]] const QString& family() const { return m_family; }
    [[nodiscard]] bool revealed() const { return m_revealed; }
    [[nodiscard]] static bool isShown(const QString& family);
    // Forgets the families shown and the labels waiting (tests).
    static void resetForTesting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FontReveal(vantor_ui::TextLabel* label, QString family, vantor_ui::TextStyle style);
    void reveal();
    static void frame();
    static void scheduleFrame();

    QPointer<vantor_ui::TextLabel> m_label;
    QString m_family;
    vantor_ui::TextStyle m_style;
    bool m_revealed = false;
    bool m_seen = false;
    std::optional<QPoint> m_lastAt;
};

} // namespace kolven::views::settings
