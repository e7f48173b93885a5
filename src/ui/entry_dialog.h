#pragma once

#include "models/managed_resources.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kolven::ui {

// The one-field dialog list editors add or edit an entry with: the field's validator decides
// first, then an empty entry is refused; Confirm closes with the entered text only when the form
// validates. UI thread only.
class EntryDialog final {
public:
    struct Args {
        QString title;
        models::Field field;
        std::optional<int> maxLength;
    };

    // The dialog (not yet shown); submitted is called with the text on a valid Confirm.
    [[nodiscard]] static QWidget* build(Args args);
    // The field's check as the dialog runs it.
    [[nodiscard]] static std::optional<QString> check(const models::Field& field, const QString& text);

    // Shows it with the dialogs service; none when dismissed.
    static QCoro::Task<std::optional<QString>> show(Args args, QWidget* context = nullptr);
    template <class T>
    static QCoro::Task<std::optional<T>> show(Args args, std::function<T(const QString&)> convert,
                                              QWidget* context = nullptr)
    {
        auto text = co_await show(std::move(args), context);
        if (!text)
            co_return std::nullopt;
        co_return convert(*text);
    }
};

} // namespace kolven::ui
