#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QString>

#include <functional>
#include <vector>

namespace vantor_ui {
class Glyph;
}

namespace kolven::ui {

// One bar action: its glyph, what it does and the tooltip that names it.
struct IconButtonData {
    const vantor_ui::Glyph* glyph = nullptr;
    std::function<void()> onPressed;
    QString tooltip;
    bool isSelected = false;
};

// The application's page frame: a bar 72 high with the page title (plain text) and at most
// three actions, the body below it. The body learns the bar's height through the top inset
// scope. UI thread only.
class Scaffold : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 72;
    static constexpr int kMaxBarActions = 3;

    Scaffold(QString title, QWidget* body, std::vector<IconButtonData> actions = {}, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] QWidget* body() const { return m_body; }
    // Compact bars (mobile layout or a sheet) keep 16 to the edges, others 20.
    [[nodiscard]] bool compact();
    [[nodiscard]] double edgeGap() { return compact() ? 16 : 20; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_title;
    QWidget* m_body;
    std::vector<QWidget*> m_actionButtons;
};

// The frame of a page whose screens come later: its scaffold with an empty state showing the
// page's glyph.
class EmptyPageFrame final : public Scaffold {
    Q_OBJECT
public:
    EmptyPageFrame(QString title, const vantor_ui::Glyph& glyph, QWidget* parent = nullptr);
};

} // namespace kolven::ui
