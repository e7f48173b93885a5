#include "views/settings/settings_page_body.h"

#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/lists/scroll_area.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::settings {

namespace {
QScrollArea* scrollingColumn(QWidget*& content, QVBoxLayout*& column, QMargins margins, int spacing)
{
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    // The scroll area fills its widget with the window colour; the page's own surface shows instead.
    content->setAutoFillBackground(false);
    column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return scroll;
}
} // namespace

QScrollArea* settingsPageBody(QWidget*& content, QVBoxLayout*& column, QMargins margins, int gap, int spacing)
{
    QScrollArea* scroll = scrollingColumn(content, column, margins, spacing);
    ui::padBelowBar(content, column, gap);
    return scroll;
}

void showHelpSheet(QWidget* context, const QString& title, int maxWidth, int spacing,
                   std::function<void(QVBoxLayout* column)> fill)
{
    (void)vantor_ui::showSheet<bool>(
        [title, maxWidth, spacing, fill = std::move(fill)](QWidget*) -> QWidget* {
            // The sheet's body lies below its bar; a window too short for the rows scrolls them
            // instead of squeezing them into each other.
            QWidget* content = nullptr;
            QVBoxLayout* column = nullptr;
            QScrollArea* body = scrollingColumn(content, column, QMargins(16, 16, 16, 16), spacing);
            fill(column);
            column->addStretch(1);
            body->setMaximumWidth(maxWidth);
            return new ui::Scaffold(title, body);
        },
        context);
}

} // namespace kolven::views::settings
