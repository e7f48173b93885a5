#pragma once

#include "ui/scaffold.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kolven::ui {

class ErrorBanner;

// The page of every small editor: the title bar with an optional save action (the check mark),
// the error banner of the form's one problem on top, then the form's rows in one scrolling
// column, or a filled button pinned below them. The page keeps none of the form's values and
// tracks no changes; the form decides what is wrong and sets it here. UI thread only.
class FormPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        std::function<void()> onSave;
        // None: "Save".
        std::optional<QString> saveTooltip;
        std::vector<IconButtonData> actions;
        std::optional<QString> error;
        bool saving = false;
        bool showSave = true;
        // The content, as a rule sections of form rows; the page takes ownership.
        std::vector<QWidget*> children;
        // Pinned under the content instead of the save action (owned).
        QWidget* bottomButton = nullptr;
    };

    explicit FormPage(Args args, QWidget* parent = nullptr);
    ~FormPage() override;

    [[nodiscard]] const QString& title() const { return m_args.title; }
    [[nodiscard]] Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] ErrorBanner* banner() const { return m_banner; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] QWidget* bottomButton() const { return m_args.bottomButton; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_args.error; }
    [[nodiscard]] bool saving() const { return m_args.saving; }
    // The save action as the title bar carries it; none when the page shows no save.
    [[nodiscard]] std::optional<IconButtonData> saveAction() const;

    // The form's problem changed (the banner grows or shrinks in place).
    void setError(std::optional<QString> error, bool animated = true);
    void setSaving(bool saving);
    // Appends content under the rows already there (owned).
    void addChild(QWidget* child);

    // The whole form's height, so a form sheet sized to its content shows it all (the scroll
    // area alone would report none of it).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void updateBar();
    void revealCaret();
    void updatePadding();

    Args m_args;
    Scaffold* m_scaffold = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_buttonBox = nullptr;
    ErrorBanner* m_banner = nullptr;
    QMetaObject::Connection m_caretWatch;
};

} // namespace kolven::ui
