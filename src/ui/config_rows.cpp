/*
 * Decides what a configuration row writes back and updates rows already built. The row templates
 * pass a dialog's or editor page's result to the change functions, where an answer of none means
 * no write, and call the helpers when the watched setting changes. The factory that builds the
 * list editor page is kept here as shared state.
 */
#include "l10n/app_localizations.h"
#include "ui/config_rows.h"

#include "ui/list_edit_view.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/glyphs/glyphs.h"

#include <QClipboard>
#include <QGuiApplication>
#include "vantor_ui/lists/list_row.h"

#include <QPointer>

namespace kolven::ui {

// A normalize that answers none leaves the text as typed; a missing text stays missing.
std::optional<QString> ConfigTextRule::normalized(const std::optional<QString>& text) const
{
    if (!text)
        return std::nullopt;
    if (normalize) {
        if (auto replaced = normalize(*text))
            return replaced;
    }
    return text;
}

// The normalised text is judged: if normalize trims, a typed "  " becomes "" and falls under the
// empty rule. The validator is given non-empty text only.
std::optional<QString> ConfigTextRule::validate(const std::optional<QString>& text, const l10n::AppLocalizations& l10n) const
{
    const auto value = normalized(text);
    if (value && !value->isEmpty())
        return validator ? validator(*value, l10n) : std::nullopt;
    if (allowEmpty)
        return std::nullopt;
    return emptyText ? emptyText(l10n) : l10n.valueEmpty();
}

// With a trimming normalize and current "a", the result " a " becomes "a" and nothing is written.
// An empty text that is not allowed is dropped here too, whatever the dialog let through.
std::optional<QString> ConfigTextRule::changeFor(const std::optional<QString>& result, const QString& current) const
{
    const auto value = normalized(result);
    if (!value || *value == current || (value->isEmpty() && !allowEmpty))
        return std::nullopt;
    return value;
}

QString configSecretMask(const QString& secret)
{
    return secret.isEmpty() ? QString() : QString(8, QChar(0x2022));
}

QString configListSummary(const QStringList& list, const l10n::AppLocalizations& l10n)
{
    return list.isEmpty() ? l10n.none() : l10n.itemsCount(list.size());
}

std::optional<QStringList> configListChange(const std::any& result, const QStringList& current)
{
    QStringList next;
    // The pointer form of any_cast answers null for another type instead of throwing, so an empty
    // result ends as none.
    if (const auto* list = std::any_cast<QStringList>(&result))
        next = *list;
    else if (const auto* vector = std::any_cast<std::vector<QString>>(&result))
        next = QStringList(vector->begin(), vector->end());
    else
        return std::nullopt;
    if (next == current)
        return std::nullopt;
    return next;
}

namespace {
ListEditViewFactory& configListEditFactory()
{
    static ListEditViewFactory factory;
    return factory;
}
} // namespace

// An empty factory brings the shell's editor back.
void setListEditViewFactory(ListEditViewFactory factory)
{
    configListEditFactory() = std::move(factory);
}

const ListEditViewFactory& listEditViewFactory()
{
    static const ListEditViewFactory shellEditor = [](ListEditRequest request) -> QWidget* {
        return new ListEditView(std::move(request));
    };
    return configListEditFactory() ? configListEditFactory() : shellEditor;
}

namespace config_rows_detail {

// The text is read at the press, through the pointer configTextItem's subscription keeps up to
// date, so the latest value is copied.
QWidget* secretCopyButton(std::shared_ptr<const QString> secret)
{
    return new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::copy(),
                                      .onPressed = [secret] {
                                          if (!secret->isEmpty())
                                              QGuiApplication::clipboard()->setText(*secret);
                                      },
                                      .tooltip = l10n::currentAppLocalizations().copy()});
}

void setRowSubtitle(QWidget* row, const QString& subtitle)
{
    auto* list = qobject_cast<vantor_ui::ListRow*>(ListItem::listRowOf(row));
    if (!list)
        return;
    if (subtitle.isEmpty())
        list->setSubtitle(nullptr);
    else
        list->setSubtitleText(subtitle);
}

void setRowSwitch(QWidget* row, bool value)
{
    if (auto* control = row->findChild<vantor_ui::Switch*>())
        control->setValue(value);
}

void setRowTrailing(QWidget* row, QWidget* trailing)
{
    // After the event: the change may come from a press inside the button being replaced.
    QPointer<vantor_ui::ListRow> list(row->findChild<vantor_ui::ListRow*>());
    QPointer<QWidget> next(trailing);
    // Queued calls run in order, so of two quick changes the later button stays.
    QMetaObject::invokeMethod(
        row,
        [list, next] {
            // With the list row gone nothing would take the new button, so it is deleted.
            if (list && next)
                list->setTrailing(next);
            else
                delete next.data();
        },
        Qt::QueuedConnection);
}

} // namespace config_rows_detail

} // namespace kolven::ui
