#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <map>
#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace vantor_ui {
class Glyph;
class IconButton;
class TextLabel;
} // namespace vantor_ui

namespace kolven::views::dashboard {

// The frame of the dashboard's detail sheets: a titled panel with bar actions, a close button
// and a scrolling body. It can show a second page (the service management) in place of its body.
class DashboardSheetPanel final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    DashboardSheetPanel(QString title, QWidget* body, QWidget* parent = nullptr);
    vantor_ui::IconButton* addAction(const vantor_ui::Glyph& glyph, const QString& tooltip, std::function<void()> onPressed);
    // Shows a spinner in the action's place while busy.
    void setActionBusy(vantor_ui::IconButton* action, bool busy);
    [[nodiscard]] bool actionBusy(vantor_ui::IconButton* action) const;
    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // Shows a page over the body with a back action; back returns to the body.
    void pushPage(QString title, QWidget* page);
    void popPage();
    [[nodiscard]] bool hasPage() const { return m_page != nullptr; }
    void close();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Shows the body or a pushed page in the scroll area, with its title and the actions that go with it.
    void showInScroll(QWidget* shown, const QString& title, bool pushed);

    vantor_ui::TextLabel* m_title;
    QString m_bodyTitle;
    QHBoxLayout* m_actions;
    vantor_ui::IconButton* m_back;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QWidget* m_page = nullptr;
    std::map<vantor_ui::IconButton*, QWidget*> m_spinners;
};

// Opens the panel over the context's page; returns at once.
void openDashboardSheet(QWidget* context, DashboardSheetPanel* panel);

} // namespace kolven::views::dashboard
