#include "views/settings/settings_page_body.h"

#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::settings {

namespace {
// More than any help text wraps to in the narrowest sheet.
constexpr int kHelpTextLines = 16;
} // namespace

QScrollArea* settingsPageBody(QWidget*& content, QVBoxLayout*& column, QMargins margins, int gap, int spacing)
{
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    // The scroll area fills its widget with the window colour; the page's own surface shows instead.
    content->setAutoFillBackground(false);
    column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    ui::padBelowBar(content, column, gap);
    column->setSpacing(spacing);
    return scroll;
}

void showHelpSheet(QWidget* context, const QString& title, int maxWidth, int spacing,
                   std::function<void(QVBoxLayout* column)> fill)
{
    (void)vantor_ui::showSheet<bool>(
        [title, maxWidth, spacing, fill = std::move(fill)](QWidget*) -> QWidget* {
            // A window too short for the rows scrolls them instead of squeezing them into each other;
            // the body lies under the sheet's bar like a page's.
            QWidget* content = nullptr;
            QVBoxLayout* column = nullptr;
            QScrollArea* body = settingsPageBody(content, column, QMargins(16, 16, 16, 16), 0, spacing);
            fill(column);
            // Rows cut their texts after two lines; a help sheet is there to be read in full.
            for (auto* row : content->findChildren<vantor_ui::ListRow*>())
                for (QWidget* text : {row->title(), row->subtitle()})
                    if (auto* label = qobject_cast<vantor_ui::TextLabel*>(text))
                        label->setMaxLines(kHelpTextLines);
            column->addStretch(1);
            body->setMaximumWidth(maxWidth);
            return new ui::Scaffold(title, body);
        },
        context);
}

} // namespace kolven::views::settings
