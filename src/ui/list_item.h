#pragma once

#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "vantor_ui/controls/text_field.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::ui {

// The one row of the application's settings-style lists: leading, title, subtitle, trailing and
// one behaviour (tap, open a page, pick from a menu, switch). In a grouped section (grouped set)
// it is the section's decorated row, so generateSection gives it its rounded place; elsewhere a
// plain list row that shows press feedback only when it can be tapped. Titles and subtitles are
// plain text. UI thread only.
struct ListItemArgs {
    QWidget* leading = nullptr;
    QString title;
    QString subtitle;
    QWidget* trailing = nullptr;
    std::optional<QMarginsF> padding;
    std::optional<double> minHeight; // 56 when absent
    std::function<void()> onTap;
    bool grouped = false;
    // The title wraps to as many lines as it takes (a hint the row exists to say); else two at most.
    bool wholeTitle = false;
};

// The dialog of an input row: what InputDialog shows and checks.
struct ListItemInput {
    QString dialogTitle;
    QString value;
    std::optional<QString> suffixText;
    std::function<std::optional<QString>(const QString&)> validator;
    std::optional<int> maxLength;
    // None: the URL keyboard.
    std::optional<vantor_ui::KeyboardType> keyboardType;
    std::optional<QString> resetValue;
    // A secret: masked in the dialog, with its reveal button.
    bool obscureText = false;
};

namespace ListItem {
inline constexpr double kMinHeight = 56.0;
inline constexpr double kMinVerticalPadding = 10.0;

[[nodiscard]] QWidget* plain(ListItemArgs args);
// A switch row: a tap anywhere flips it; without onChanged neither the row nor the switch reacts.
[[nodiscard]] QWidget* toggle(ListItemArgs args, bool value, std::function<void(bool)> onChanged);
// Picks one of options from a popup menu anchored at the value button; tapping the row opens the
// same menu. The option equal to value is marked.
[[nodiscard]] QWidget* options(ListItemArgs args, QStringList options, int value, std::function<void(int)> onChanged);
// A row laid out as an options row around a trailing value button the caller made.
[[nodiscard]] QWidget* optionsRow(ListItemArgs args);
// The value button of an options row; opener receives the function that opens its menu.
[[nodiscard]] QWidget* optionsButton(const QStringList& options, int value, std::function<void(int)> onChanged,
                                     std::shared_ptr<std::function<void()>> opener);
// Opens the page built by makePage; onChanged gets what it closed with. In the mobile view the
// row is the closed form of an open container and the page is pushed over the whole window;
// beside the sidebar the page opens on the row's own navigator: as a page with forceFull, else
// as a side sheet. The view mode is read at the tap, so a resized window opens the right way.
[[nodiscard]] QWidget* open(ListItemArgs args, std::function<QWidget*()> makePage,
                            std::function<void(std::any)> onChanged = {}, bool forceFull = true);
// Edits a text in the kit's input dialog on the root navigator; onChanged gets the entered text,
// the reset value for Reset, or none when the dialog is cancelled or dismissed. input() is
// read at every tap, so the dialog starts from the current value.
[[nodiscard]] QWidget* input(ListItemArgs args, std::function<ListItemInput()> input,
                             std::function<void(std::optional<QString>)> onChanged);
// The kit's list row inside a row this namespace built (for a later subtitle or trailing).
[[nodiscard]] QWidget* listRowOf(QWidget* item);
} // namespace ListItem

} // namespace kolven::ui
