/*
 * Turns a parse of a multi-line field into two texts: an error wording for the form and a preview
 * under the field. The change handler goes straight to the text field, so typing alone doesn't
 * touch the footer; that happens when setParsed is called with a parse. BatchInput only words
 * results, and its error text depends on whether a submit was tried.
 */
#include "ui/forms/batch_input.h"

#include "ui/list_edit_view_quick_edit.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/sectioned_list.h"

#include <QVBoxLayout>

namespace kolven::ui {

std::optional<QString> BatchInput::issuesOf(const std::optional<util::ParsedInput<QString>>& parsed) const
{
    if (!parsed)
        return std::nullopt;
    return inputIssuesText(parsed->issues, describeIssue);
}

// Issues win over the empty text: a parse with no values but one bad line reports that line even
// after a submit. An untouched field stays silent until submitted is true, and then a missing
// parse counts as empty too.
std::optional<QString> BatchInput::errorOf(const std::optional<util::ParsedInput<QString>>& parsed, bool submitted) const
{
    if (auto issues = issuesOf(parsed))
        return issues;
    if (submitted && (!parsed || parsed->values.isEmpty()))
        return emptyText;
    return std::nullopt;
}

BatchSection::BatchSection(BatchInput input, vantor_ui::TextEditingController* controller,
                           std::function<void(const QString&)> onChanged, QWidget* parent)
    : KitWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("BatchSection"));
    vantor_ui::InputDecoration decoration;
    decoration.hintText = input.hint;
    decoration.border = vantor_ui::InputBorder::noBorder();
    m_field = new vantor_ui::TextField({.controller = controller,
                                        .decoration = decoration,
                                        .keyboardType = vantor_ui::KeyboardType::multiline,
                                        .autocorrect = false,
                                        .maxLines = std::nullopt,
                                        .minLines = 4,
                                        .onChanged = std::move(onChanged)});
    // The area sits in a row of its own, so the section draws its card around it.
    auto* row = new vantor_ui::DecorationListItem();
    row->row()->setTitle(m_field);
    // A click on the row beside the text still puts the cursor in the field.
    row->setOptions({.onTap = [field = m_field] { field->setFocus(Qt::MouseFocusReason); }});
    m_section = vantor_ui::generateSection({row});
    m_footer = new vantor_ui::ListFooter(QString());
    m_footer->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_section);
    layout->addWidget(m_footer);
}

void BatchSection::setParsed(const std::optional<util::ParsedInput<QString>>& parsed)
{
    m_preview.clear();
    // Reads the controller's current text, so it must already hold what was parsed. Text of only
    // blanks shows no preview, even with a parse at hand.
    if (parsed && !m_controller->text().trimmed().isEmpty())
        m_preview = l10n::currentAppLocalizations().batchPreviewTip(int(parsed->values.size()), parsed->count);
    m_footer->setFooter(m_preview);
    m_footer->setVisible(!m_preview.isEmpty());
    updateGeometry();
}

QSize BatchSection::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

int BatchSection::heightForWidth(int width) const
{
    int h = m_section->hasHeightForWidth() ? m_section->heightForWidth(width) : m_section->sizeHint().height();
    // isVisibleTo asks whether the footer would show with the section, so its height counts before
    // the section itself is on screen.
    if (m_footer->isVisibleTo(this))
        h += m_footer->heightForWidth(width);
    return h;
}

} // namespace kolven::ui
