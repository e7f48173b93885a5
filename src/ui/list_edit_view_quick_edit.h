#pragma once

#include "models/text_map.h"
#include "ui/scaffold.h"
#include "util/list_input.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::ui {

// What the quick edit of a value is opened with. The editor page shows the text; when the user
// leaves it with a changed text, the apply callback takes it.
struct QuickEditRequest {
    QString title;
    QString initialText;
    // "yaml" or "text"; and the key schema of a YAML text ("config", "dns", "ntp", "sniffer").
    QString language = QStringLiteral("yaml");
    QString schema = QStringLiteral("config");
    // Throws (synchronously or from the task) when the text cannot be applied.
    std::function<QCoro::Task<void>(QString)> apply;
    // Shown instead of a parse failure's own text.
    std::optional<QString> invalidMessage;
};

// The editor page that quick edit opens, registered by the editor; without one no quick edit is
// offered. The opener pushes its page and runs quickEditLeave when the user leaves it dirty.
using QuickEditOpener = std::function<QCoro::Task<void>(QWidget* context, QuickEditRequest request)>;
void setQuickEditOpener(QuickEditOpener opener);
[[nodiscard]] bool quickEditAvailable();

// Opens the text in the registered editor page; completes when the page closes (at once
// without an editor).
QCoro::Task<void> showQuickEdit(QWidget* context, QuickEditRequest request);

// The leave hook of a quick edit page: true lets the page go. An unchanged text leaves; a changed
// one is applied, and a refused one asks whether to discard it (yes leaves, no stays).
QCoro::Task<bool> quickEditLeave(const QuickEditRequest& request, QString text);

// Throws the first three issues of a parse, one "Line <n>: <message>" per line; returns for none.
void throwInputIssues(const util::ParsedInput<QString>& parsed, const std::function<QString(const util::InputIssue&)>& describe);
void throwInputIssues(const util::ParsedInput<util::MapInputEntry>& parsed,
                      const std::function<QString(const util::InputIssue&)>& describe);
// The first three issues as the lines above; none without issues.
[[nodiscard]] std::optional<QString> inputIssuesText(const QList<util::InputIssue>& issues,
                                                     const std::function<QString(const util::InputIssue&)>& describe);

// The text a list's or a map's quick edit starts with, and what it reads back (throws the issues).
[[nodiscard]] QString listQuickEditText(const QStringList& items);
[[nodiscard]] QStringList listQuickEditParse(const QString& text, int itemMaxLength,
                                             const std::function<std::optional<QString>(const QString&)>& itemValidator);
[[nodiscard]] QString mapQuickEditText(const std::vector<util::MapInputEntry>& entries);
[[nodiscard]] std::vector<util::MapInputEntry> mapQuickEditParse(const QString& text, int maxKeyLength, int maxValueLength);

QCoro::Task<void> showListQuickEdit(QWidget* context, QStringList items, std::function<void(QStringList)> apply,
                                    QString title, int itemMaxLength,
                                    std::function<std::optional<QString>(const QString&)> itemValidator);
QCoro::Task<void> showMapQuickEdit(QWidget* context, std::vector<util::MapInputEntry> entries, int maxKeyLength,
                                   std::function<void(std::vector<util::MapInputEntry>)> apply, QString title,
                                   int maxValueLength);

// The pencil of quick edit actions.
[[nodiscard]] const vantor_ui::Glyph& quickEditGlyph();

// The add control of a list-shaped editor page's bar: the circled plus; with quick edit (while an
// editor page exists) or extra entries it opens a menu of "Add", the extras and "Quick edit".
struct ListEditorAddAction {
    std::function<void()> onAdd;
    std::function<void()> onQuickEdit;
    std::vector<vantor_ui::PopupMenuItemRef> items;

    // The menu's entries in order; empty when the button adds straight away.
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems() const;
    // The bar action; the menu opens under the bar's end edge of the anchor.
    [[nodiscard]] IconButtonData action(QWidget* anchor) const;
};

} // namespace kolven::ui
