/*
 * Turns a list or a map into plain text, opens it in the registered editor page and parses the
 * edited text back. The opener is one program-wide function; until it is set, opening does nothing
 * and the add menu leaves quick edit out. On leaving, quickEditLeave passes a changed text to the
 * request's apply function, which either throws the parse issues as one message or hands the
 * parsed values to the caller. The add button of list-shaped pages is built here too, since its
 * menu depends on the same opener.
 */
#include "ui/list_edit_view_quick_edit.h"

#include "l10n/app_localizations.h"
#include "models/format_error.h"
#include "ui/dialogs.h"
#include "ui/shell_glyphs.h"
#include "vantor_ui/glyphs/glyph_shapes.h"

#include <QPointer>

namespace kolven::ui {

namespace {

// A function-local static exists from its first use, so registering an opener does not depend on
// the order in which translation units initialise their globals.
QuickEditOpener& opener()
{
    static QuickEditOpener o;
    return o;
}

constexpr int kShownIssues = 3;

// Reads only the issues, never the values, which lets the list and map overloads share it.
template <class T>
void throwIssuesOf(const util::ParsedInput<T>& parsed, const std::function<QString(const util::InputIssue&)>& describe)
{
    if (auto text = inputIssuesText(parsed.issues, describe))
        throw runtime::Error(QStringLiteral("message"), *text);
}

} // namespace

const vantor_ui::Glyph& quickEditGlyph()
{
    // Static, because menu items are given the glyph's address and it must stay valid for as long
    // as they do.
    static const vantor_ui::Glyph g(QStringLiteral("quick-edit"),
                                    {vantor_ui::linePath(QStringLiteral("M4 20 H8 L18.5 9.5 L14.5 5.5 L4 16 Z")),
                                     vantor_ui::linePath(QStringLiteral("M12.5 7.5 L16.5 11.5"))});
    return g;
}

void setQuickEditOpener(QuickEditOpener o)
{
    // A later opener replaces the earlier one, and an empty function switches quick edit off
    // again.
    opener() = std::move(o);
}

bool quickEditAvailable()
{
    return static_cast<bool>(opener());
}

QCoro::Task<void> showQuickEdit(QWidget* context, QuickEditRequest request)
{
    if (!opener())
        co_return;
    co_await opener()(context, std::move(request));
}

// The request is held by reference across the waits below, so the caller must keep it alive until
// the task has finished.
QCoro::Task<bool> quickEditLeave(const QuickEditRequest& request, QString text)
{
    if (text == request.initialText || !request.apply)
        co_return true;
    // Declared outside the try because C++ forbids co_await inside a catch handler: the handlers
    // only note the message, and the question is asked afterwards.
    QString message;
    try {
        co_await request.apply(text);
        co_return true;
    } catch (const models::FormatError& e) {
        // The request's own message stands in for format errors only; other failures reach the
        // catch-all and show their own text.
        message = request.invalidMessage.value_or(e.text());
    } catch (...) {
        message = runtime::errorText(std::current_exception());
    }
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await Dialogs::instance().showMessage(
        message + QStringLiteral("\n\n") + l10n.discardChanges(), {.destructive = true});
    // Only an explicit yes discards the text; a dismissed question keeps the page open.
    co_return answer == true;
}

std::optional<QString> inputIssuesText(const QList<util::InputIssue>& issues,
                                       const std::function<QString(const util::InputIssue&)>& describe)
{
    if (issues.isEmpty())
        return std::nullopt;
    const auto l10n = l10n::currentAppLocalizations();
    QStringList lines;
    // QList::mid stops at the end of a shorter list, so 2 issues give 2 lines and 5 give 3.
    for (const util::InputIssue& issue : issues.mid(0, kShownIssues))
        lines << l10n.lineIssueTip(QString::number(issue.line), describe(issue));
    return lines.join(QLatin1Char('\n'));
}

void throwInputIssues(const util::ParsedInput<QString>& parsed, const std::function<QString(const util::InputIssue&)>& describe)
{
    throwIssuesOf(parsed, describe);
}

void throwInputIssues(const util::ParsedInput<util::MapInputEntry>& parsed,
                      const std::function<QString(const util::InputIssue&)>& describe)
{
    throwIssuesOf(parsed, describe);
}

QString listQuickEditText(const QStringList& items)
{
    return items.join(QLatin1Char('\n'));
}

QStringList listQuickEditParse(const QString& text, int itemMaxLength,
                               const std::function<std::optional<QString>(const QString&)>& itemValidator)
{
    std::function<bool(const QString&)> isValid;
    // The parser wants a yes or no while the validator returns a message, so no message means
    // valid. Without a validator the function stays empty.
    if (itemValidator)
        isValid = [itemValidator](const QString& v) { return !itemValidator(v).has_value(); };
    const auto parsed = util::parseListInput(text, itemMaxLength > 0 ? std::optional<int>(itemMaxLength) : std::nullopt, isValid);
    // Throws before anything is returned, so the caller never gets a partly accepted list.
    throwInputIssues(parsed, [itemValidator, itemMaxLength](const util::InputIssue& issue) {
        const auto l10n = l10n::currentAppLocalizations();
        // The parser keeps only the kind and raw text of a refused item, so the validator is asked
        // again for its message. Other kinds are reported as too long.
        if (issue.kind == util::InputIssueKind::invalidValue && itemValidator)
            return itemValidator(issue.raw).value_or(QString());
        return l10n.valueMaxLengthTip(itemMaxLength);
    });
    return QStringList(parsed.values.begin(), parsed.values.end());
}

QString mapQuickEditText(const std::vector<util::MapInputEntry>& entries)
{
    QStringList lines;
    // The key a with the value 1 becomes the line "a: 1".
    for (const auto& [key, value] : entries)
        lines << key + QStringLiteral(": ") + value;
    return lines.join(QLatin1Char('\n'));
}

std::vector<util::MapInputEntry> mapQuickEditParse(const QString& text, int maxKeyLength, int maxValueLength)
{
    // The limits go to the parser as they are, unlike the list's, where 0 or less is turned into
    // no limit.
    const auto parsed = util::parseMapInput(text, false, maxKeyLength, maxValueLength);
    throwInputIssues(parsed, [maxKeyLength, maxValueLength](const util::InputIssue& issue) {
        const auto l10n = l10n::currentAppLocalizations();
        switch (issue.kind) {
        case util::InputIssueKind::keyTooLong:
            return l10n.keyMaxLengthTip(maxKeyLength);
        case util::InputIssueKind::valueTooLong:
            return l10n.valueMaxLengthTip(maxValueLength);
        default:
            return l10n.valueEmpty();
        }
    });
    return {parsed.values.begin(), parsed.values.end()};
}

namespace {

// A plain-text quick edit whose saved text reaches apply as what parse makes of it.
template <class Values>
QCoro::Task<void> showParsedQuickEdit(QWidget* context, QString title, QString text,
                                      std::function<Values(const QString&)> parse, std::function<void(Values)> apply)
{
    QuickEditRequest request{.title = std::move(title), .initialText = std::move(text),
                             .language = QStringLiteral("text")};
    // A coroutine lambda reads its captures from the closure, not from its own frame. This one
    // never suspends before it ends, so the closure has to live only through the call.
    request.apply = [parse = std::move(parse), apply = std::move(apply)](QString edited) -> QCoro::Task<void> {
        // An exception from parse skips apply, is kept in the task and surfaces where
        // quickEditLeave awaits it.
        Values values = parse(edited);
        if (apply)
            apply(std::move(values));
        co_return;
    };
    co_await showQuickEdit(context, std::move(request));
}

} // namespace

QCoro::Task<void> showListQuickEdit(QWidget* context, QStringList items, std::function<void(QStringList)> apply,
                                    QString title, int itemMaxLength,
                                    std::function<std::optional<QString>(const QString&)> itemValidator)
{
    // The items are written out as text before the page opens, so the editor works on a snapshot
    // of them.
    co_await showParsedQuickEdit<QStringList>(
        context, std::move(title), listQuickEditText(items),
        [itemMaxLength, itemValidator](const QString& text) {
            return listQuickEditParse(text, itemMaxLength, itemValidator);
        },
        std::move(apply));
}

QCoro::Task<void> showMapQuickEdit(QWidget* context, std::vector<util::MapInputEntry> entries, int maxKeyLength,
                                   std::function<void(std::vector<util::MapInputEntry>)> apply, QString title,
                                   int maxValueLength)
{
    co_await showParsedQuickEdit<std::vector<util::MapInputEntry>>(
        context, std::move(title), mapQuickEditText(entries),
        [maxKeyLength, maxValueLength](const QString& text) {
            return mapQuickEditParse(text, maxKeyLength, maxValueLength);
        },
        std::move(apply));
}

std::vector<vantor_ui::PopupMenuItemRef> ListEditorAddAction::menuItems() const
{
    // Quick edit needs both a handler and a registered editor. If it is missing and there are no
    // extra items, the empty result tells action to let the button add directly.
    const bool quick = onQuickEdit && quickEditAvailable();
    if (!quick && items.empty())
        return {};
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<vantor_ui::PopupMenuItemRef> out;
    out.push_back(vantor_ui::PopupMenuItem::make({.label = l10n.add(), .glyph = &addCircleGlyph(), .onPressed = onAdd}));
    out.insert(out.end(), items.begin(), items.end());
    if (quick)
        out.push_back(vantor_ui::PopupMenuItem::make({.label = l10n.quickEdit(), .glyph = &quickEditGlyph(), .onPressed = onQuickEdit}));
    return out;
}

IconButtonData ListEditorAddAction::action(QWidget* anchor) const
{
    const auto l10n = l10n::currentAppLocalizations();
    auto menu = menuItems();
    std::function<void()> pressed = onAdd;
    if (!menu.empty()) {
        // The anchor may be destroyed before the button is pressed, so it is tracked weakly; the
        // menu is captured as built now.
        QPointer<QWidget> at(anchor);
        pressed = [at, menu] {
            // For an anchor 400 wide the menu is placed at x 384, 16 short of the right edge, and
            // at 12 less than the bar's height.
            if (at)
                (void)vantor_ui::showPopupMenuAt(at, QPointF(at->width() - 16, Scaffold::kBarHeight - 12), menu);
        };
    }
    return {.glyph = &addCircleGlyph(), .onPressed = std::move(pressed), .tooltip = l10n.add()};
}

} // namespace kolven::ui
