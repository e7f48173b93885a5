#pragma once

#include "ui/forms/batch_input.h"
#include "ui/forms/form_host.h"

#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {
class TextEditingController;
} // namespace vantor_ui

namespace kolven::ui {

class FormPage;
class FormRow;

// One URL the named-URL form closes with; in batch mode the name and the key stay empty.
struct NamedUrl {
    QString ageSecretKey;
    QString label;
    QString url;
    friend bool operator==(const NamedUrl&, const NamedUrl&) = default;
};

using TextValidator = std::function<std::optional<QString>(const QString&)>;

// A form sheet asking for one named URL (a name, the URL and, when asked, an age secret key), or,
// in batch mode, for many URLs one or more a line. Nothing is written by the form: the caller
// decides what the URLs become. UI thread only.
class NamedUrlForm final : public FormHost {
    Q_OBJECT
public:
    static constexpr int kMaxLabelLength = 64;
    static constexpr int kMaxUrlLength = 2048;
    enum class Field { label, url };
    struct Issue {
        Field field;
        QString text;
        friend bool operator==(const Issue&, const Issue&) = default;
    };
    struct Args {
        QString title;
        // Names the URL field, its messages and the batch's; none: "URL".
        std::optional<QString> urlLabel;
        // None: "One URL per line".
        std::optional<QString> batchTip;
        TextValidator labelValidator;
        TextValidator urlValidator;
        QSet<QString> existingUrls;
        bool withAgeSecretKey = false;
    };

    explicit NamedUrlForm(Args args, QWidget* parent = nullptr);

    [[nodiscard]] bool batch() const { return m_batch; }
    [[nodiscard]] bool submitted() const { return m_submitted; }
    [[nodiscard]] vantor_ui::TextEditingController* label() const { return m_label; }
    [[nodiscard]] vantor_ui::TextEditingController* url() const { return m_url; }
    [[nodiscard]] vantor_ui::TextEditingController* ageSecretKey() const { return m_key; }
    [[nodiscard]] vantor_ui::TextEditingController* batchText() const { return m_batchText; }
    [[nodiscard]] FormRow* urlRow() const { return m_urlRow; }
    [[nodiscard]] BatchSection* batchSection() const { return m_batchSection; }
    [[nodiscard]] const std::optional<util::ParsedInput<QString>>& parsed() const { return m_parsed; }
    [[nodiscard]] const BatchInput& batchInput() const { return m_batchInput; }

    // The single mode's problem: the name validator's, then the URL check's.
    [[nodiscard]] std::optional<Issue> issue() const;
    [[nodiscard]] QString urlLabel() const;
    // The URL check: the caller's validator, else empty and "must be a URL".
    [[nodiscard]] std::optional<QString> validateUrl(const QString& text) const;
    // What a submit would close with; none while something is wrong.
    [[nodiscard]] std::optional<std::vector<NamedUrl>> result() const;

    void toggleBatch();
    void submit();


private:
    void refresh();
    void batchChanged(const QString& text);
    void updateIssue();
    [[nodiscard]] std::optional<QString> validateBatchUrl(const QString& text) const;

    Args m_args;
    bool m_batch = false;
    bool m_submitted = false;
    std::optional<util::ParsedInput<QString>> m_parsed;
    BatchInput m_batchInput;
    vantor_ui::TextEditingController* m_label;
    vantor_ui::TextEditingController* m_url;
    vantor_ui::TextEditingController* m_key;
    vantor_ui::TextEditingController* m_batchText;
    QWidget* m_single = nullptr;
    FormRow* m_labelRow = nullptr;
    FormRow* m_urlRow = nullptr;
    BatchSection* m_batchSection = nullptr;
};

// Opens the form in a form sheet: one record per URL, none when the sheet is dismissed.
QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlsForm(QWidget* context, NamedUrlForm::Args args);

} // namespace kolven::ui
