/*
 * Collects one named URL, or a text of many, and pops the sheet with a vector of NamedUrl either
 * way. refresh builds a page for the current mode, while the text controllers belong to the form,
 * so typed text outlives a switch. In batch mode m_parsed mirrors the batch text: edits reach it
 * through batchChanged, and toggleBatch parses before it rebuilds. submit asks result for the
 * records; when there are none it sets m_submitted, and from then on edits in single mode recheck
 * the fields.
 */
#include "ui/forms/named_url_form.h"

#include "ui/forms/form_glyphs.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "l10n/app_localizations.h"
#include "util/string_extension.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>

namespace kolven::ui {

NamedUrlForm::NamedUrlForm(Args args, QWidget* parent)
    : FormHost(parent)
    , m_args(std::move(args))
    , m_label(new vantor_ui::TextEditingController(QString(), this))
    , m_url(new vantor_ui::TextEditingController(QString(), this))
    , m_key(new vantor_ui::TextEditingController(QString(), this))
    , m_batchText(new vantor_ui::TextEditingController(QString(), this))
{
    setObjectName(QStringLiteral("NamedUrlForm"));
    m_batchInput.emptyText = m_args.urlLabel ? l10n::currentAppLocalizations().emptyTip(*m_args.urlLabel)
                                             : l10n::currentAppLocalizations().urlEmpty();
    m_batchInput.hint = m_args.batchTip.value_or(l10n::currentAppLocalizations().batchUrlInputTip());
    QPointer<NamedUrlForm> self(this);
    // Once the form is destroyed the guarded pointer is null and an empty result comes back.
    // Otherwise a token is accepted when validateBatchUrl finds no problem, hence the negation.
    m_batchInput.parse = [self](const QString& text) {
        if (!self)
            return util::ParsedInput<QString>{};
        return util::parseUrlInput(text, self->m_args.existingUrls,
                                   [self](const QString& token) { return !self->validateBatchUrl(token); });
    };
    // An issue's text is worked out on demand by checking its raw token again; a token the check
    // finds nothing wrong with gets an empty text.
    m_batchInput.describeIssue = [self](const util::InputIssue& issue) {
        return self ? self->validateBatchUrl(issue.raw).value_or(QString()) : QString();
    };
    refresh();
    // Pasted, typed or set: every change of the batch text is parsed again.
    connect(m_batchText, &vantor_ui::TextEditingController::changed, this, [this] {
        if (m_batch)
            batchChanged(m_batchText->text());
    });
}

QString NamedUrlForm::urlLabel() const
{
    return m_args.urlLabel.value_or(l10n::currentAppLocalizations().url());
}

std::optional<QString> NamedUrlForm::validateUrl(const QString& text) const
{
    // The caller's validator replaces both built-in checks and gets the text untrimmed, so it has
    // to cope with surrounding spaces itself.
    if (m_args.urlValidator)
        return m_args.urlValidator(text);
    const auto l10n = l10n::currentAppLocalizations();
    const QString url = text.trimmed();
    if (url.isEmpty())
        return m_args.urlLabel ? l10n.emptyTip(*m_args.urlLabel) : l10n.urlEmpty();
    if (util::isUrl(url))
        return std::nullopt;
    return m_args.urlLabel ? l10n.urlTip(*m_args.urlLabel) : l10n.urlInvalidTip();
}

std::optional<QString> NamedUrlForm::validateBatchUrl(const QString& text) const
{
    const auto l10n = l10n::currentAppLocalizations();
    // The single field is held to the limit by its input formatter; batch tokens are measured
    // here, before the URL check. A token of 2048 characters goes on to that check, one of 2049 is
    // refused.
    if (text.size() > kMaxUrlLength)
        return m_args.urlLabel ? l10n.maxLengthTip(*m_args.urlLabel, kMaxUrlLength) : l10n.urlMaxLengthTip(kMaxUrlLength);
    return validateUrl(text);
}

std::optional<NamedUrlForm::Issue> NamedUrlForm::issue() const
{
    if (m_args.labelValidator) {
        if (auto text = m_args.labelValidator(m_label->text()))
            return Issue{Field::label, *text};
    }
    if (auto text = validateUrl(m_url->text()))
        return Issue{Field::url, *text};
    return std::nullopt;
}

std::optional<std::vector<NamedUrl>> NamedUrlForm::result() const
{
    if (m_batch) {
        // A batch is taken whole or not at all: one issue among ten tokens blocks the other nine,
        // and a text without values gives no result.
        if (!m_parsed || !m_parsed->issues.isEmpty() || m_parsed->values.isEmpty())
            return std::nullopt;
        std::vector<NamedUrl> out;
        for (const QString& url : m_parsed->values)
            out.push_back({QString(), QString(), url});
        return out;
    }
    if (issue())
        return std::nullopt;
    // The fields are all QString, so a swapped order would still compile: key, name, URL. The key
    // is left empty when the form was not asked to collect one, whatever its controller holds.
    return std::vector<NamedUrl>{{m_args.withAgeSecretKey ? m_key->text().trimmed() : QString(),
                                  m_label->text().trimmed(), m_url->text().trimmed()}};
}

void NamedUrlForm::refresh()
{
    // The page is built afresh for each mode: its title and bar action follow the mode, the
    // texts stay in the form's controllers.
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<NamedUrlForm> self(this);
    std::optional<QString> error;
    std::vector<QWidget*> children;
    // These point into the page about to be replaced. Clearing them leaves the pointers of the
    // other mode null, which batchChanged checks for.
    m_labelRow = nullptr;
    m_urlRow = nullptr;
    m_batchSection = nullptr;
    if (m_batch) {
        error = m_batchInput.errorOf(m_parsed, m_submitted);
        m_batchSection = new BatchSection(m_batchInput, m_batchText, {});
        m_batchSection->setParsed(m_parsed);
        children.push_back(m_batchSection);
    } else {
        const auto current = m_submitted ? issue() : std::nullopt;
        if (current)
            error = current->text;
        const auto changed = [self](const QString&) {
            if (self && self->m_submitted && self->page())
                self->updateIssue();
        };
        const auto submit = [self](const QString&) { if (self) self->submit(); };
        std::vector<QWidget*> rows;
        // Null when no key is asked for; that one pointer then decides the URL field's input
        // action, where Enter goes from it, and whether a third row is added.
        auto* keyField = m_args.withAgeSecretKey
                             ? new FormRowSecretTextField({.controller = m_key,
                                                           .hint = l10n.optional(),
                                                           .textInputAction = vantor_ui::TextInputAction::done,
                                                           .onFieldSubmitted = submit})
                             : nullptr;
        // The fields are made last to first, because an Enter handler captures the field after it.
        // Enter goes from name to URL to key and then submits, or submits from the URL when there
        // is no key field.
        auto* urlField = new FormRowTextField(
            {.controller = m_url,
             .hint = l10n.required(),
             .keyboardType = vantor_ui::KeyboardType::url,
             .textInputAction = keyField ? vantor_ui::TextInputAction::next : vantor_ui::TextInputAction::done,
             .inputFormatters = {vantor_ui::lengthLimitingFormatter(kMaxUrlLength)},
             .obscureText = false,
             .autofocus = true,
             .autocorrect = false,
             .enableSuggestions = true,
             .onChanged = changed,
             .onFieldSubmitted = [self, keyField, submit](const QString& text) {
                 if (!self)
                     return;
                 if (keyField)
                     keyField->field()->field()->setFocus(Qt::TabFocusReason);
                 else
                     submit(text);
             }});
        auto* labelField = new FormRowTextField({.controller = m_label,
                                                 .hint = l10n.optional(),
                                                 .textInputAction = vantor_ui::TextInputAction::next,
                                                 .inputFormatters = {vantor_ui::lengthLimitingFormatter(kMaxLabelLength)},
                                                 .obscureText = false,
                                                 .autofocus = false,
                                                 .autocorrect = true,
                                                 .enableSuggestions = true,
                                                 .onChanged = changed,
                                                 .onFieldSubmitted = [urlField](const QString&) {
                                                     urlField->field()->setFocus(Qt::TabFocusReason);
                                                 }});
        m_labelRow = new FormRow({.title = l10n.name(), .trailing = labelField,
                                  .invalid = current && current->field == Field::label});
        m_urlRow = new FormRow({.title = urlLabel(), .trailing = urlField,
                                .invalid = current && current->field == Field::url});
        rows = {m_labelRow, m_urlRow};
        if (keyField)
            rows.push_back(new FormRow({.title = l10n.ageSecretKey(), .trailing = keyField}));
        children.push_back(vantor_ui::generateSection(rows));
    }
    IconButtonData toggle{.glyph = m_batch ? &twoLinesGlyph() : &listPlusGlyph(),
                          .onPressed = [self] { if (self) self->toggleBatch(); },
                          .tooltip = m_batch ? l10n.singleImport() : l10n.batchImport()};
    auto* page = new FormPage({.title = m_batch ? l10n.batchImport() : m_args.title,
                               .onSave = [self] { if (self) self->submit(); },
                               .saveTooltip = l10n.submit(),
                               .actions = {toggle},
                               .error = error,
                               .children = std::move(children)});
    setPage(page);
    updateGeometry();
}

// For single mode, as the rows are null in batch mode. It changes the page in place: refresh would
// replace the field being typed in and lose its focus and caret.
void NamedUrlForm::updateIssue()
{
    const auto current = issue();
    page()->setError(current ? std::optional<QString>(current->text) : std::nullopt);
    m_labelRow->setInvalid(current && current->field == Field::label);
    m_urlRow->setInvalid(current && current->field == Field::url);
}

void NamedUrlForm::batchChanged(const QString& text)
{
    m_parsed = m_batchInput.parse(text);
    page()->setError(m_batchInput.errorOf(m_parsed, m_submitted));
    // toggleBatch can land here while the single page is still up and no section exists yet.
    if (m_batchSection)
        m_batchSection->setParsed(m_parsed);
}

void NamedUrlForm::toggleBatch()
{
    m_batch = !m_batch;
    // The new mode starts without the old mode's refused save, so its fields aren't marked before
    // a submit.
    m_submitted = false;
    if (m_batch) {
        // The typed URL seeds the batch text only while that is empty, so lines entered earlier
        // survive going back and forth; nothing is copied back to the URL field.
        if (m_batchText->text().isEmpty())
            m_batchText->setText(m_url->text().trimmed());
        // Parsed here as well, because a batch text that was kept raises no change signal.
        m_parsed = m_batchInput.parse(m_batchText->text());
    }
    refresh();
}

void NamedUrlForm::submit()
{
    if (auto records = result()) {
        vantor_ui::Route* route = vantor_ui::Route::of(this);
        if (route && route->navigator())
            route->navigator()->popRoute(route, std::any(std::move(*records)));
        return;
    }
    m_submitted = true;
    // The batch section already holds the parse, so just the page error has to change.
    if (m_batch)
        page()->setError(m_batchInput.errorOf(m_parsed, true));
    else
        updateIssue();
}


QCoro::Task<std::optional<std::vector<NamedUrl>>> showNamedUrlsForm(QWidget* context, NamedUrlForm::Args args)
{
    co_return co_await vantor_ui::showFormSheet<std::vector<NamedUrl>>(
        [args](QWidget*) -> QWidget* { return new NamedUrlForm(args); }, context);
}

} // namespace kolven::ui
