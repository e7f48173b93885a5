#pragma once

#include "util/list_input.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantor_ui {
class ListFooter;
class TextEditingController;
class TextField;
} // namespace vantor_ui

namespace kolven::ui {

// Many values typed as text, one or more a line: how a form parses them and words what is wrong.
struct BatchInput {
    // Shown once a submit found nothing, a sentence of its own such as "URL cannot be empty".
    QString emptyText;
    QString hint;
    std::function<util::ParsedInput<QString>(const QString&)> parse;
    std::function<QString(const util::InputIssue&)> describeIssue;

    // The first three issues, "Line <n>: <message>" a line; none without a parse or issues.
    [[nodiscard]] std::optional<QString> issuesOf(const std::optional<util::ParsedInput<QString>>& parsed) const;
    // The issues; else, once a submit was tried and nothing was parsed, the empty text.
    [[nodiscard]] std::optional<QString> errorOf(const std::optional<util::ParsedInput<QString>>& parsed,
                                                 bool submitted) const;
};

// The form section of a batch input: a borderless text area of at least four lines that grows
// with its text, and under it how many values a submit would add and skip. It keeps no state:
// the form owns the controller and the latest parse. UI thread only.
class BatchSection final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    BatchSection(BatchInput input, vantor_ui::TextEditingController* controller,
                 std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

    // Shows the preview of a parse ("<added> to add, <skipped> skipped as existing").
    void setParsed(const std::optional<util::ParsedInput<QString>>& parsed);
    [[nodiscard]] vantor_ui::TextField* field() const { return m_field; }
    [[nodiscard]] QString preview() const { return m_preview; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    vantor_ui::TextEditingController* m_controller;
    vantor_ui::TextField* m_field = nullptr;
    QWidget* m_section = nullptr;
    vantor_ui::ListFooter* m_footer = nullptr;
    QString m_preview;
};

} // namespace kolven::ui
