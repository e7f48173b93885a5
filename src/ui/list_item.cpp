/*
 * Builds settings-style rows out of the kit's widgets. The row builders adjust a ListItemArgs
 * value, adding a trailing widget or replacing onTap, then pass it to buildListItemRow, which
 * picks the outer widget and has fillListRow write the content. Tap handlers are made before the
 * row they act on exists, so open and input share a QPointer holder with them and fill it last,
 * while options shares a function that the popup anchor fills. Pages and dialog contents are made
 * at the tap, when the row may already be gone, hence the null checks in the handlers.
 */
#include "ui/list_item.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"

#include <QHBoxLayout>

#include <QPointer>

#include <limits>

namespace kolven::ui {

namespace {
// Two chevrons, one up and one down: the value beside it is one of several.
const vantor_ui::Glyph& chevronUpDownGlyph()
{
    using V = vantor_ui::GlyphVertex;
    // Made on the first call and kept for the process, so the returned reference stays valid. The
    // lower chevron mirrors the upper one about y = 12: 9.5 becomes 14.5 and 5 becomes 19.
    static const vantor_ui::Glyph g(QStringLiteral("chevronUpDown"),
                                    {vantor_ui::line({V{7.5, 9.5}, V{12.0, 5.0, 0.4}, V{16.5, 9.5}}),
                                     vantor_ui::line({V{7.5, 14.5}, V{12.0, 19.0, 0.4}, V{16.5, 14.5}})});
    return g;
}

// The options row's value: the current option, then the up-down chevron, in the row's title
// type and the quieter colour, so its end lines up with the chevrons of the rows around it.
QWidget* optionsValueButton(const QString& current, std::function<void()> open)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* value = new vantor_ui::TextLabel(current, vantor_ui::TextStyle{}, content);
    value->setMaxLines(1);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One line of at most 160, so a long option leaves room for the title.
    value->setMaximumWidth(160);
    row->addWidget(value, 0, Qt::AlignVCenter);
    row->addWidget(new vantor_ui::GlyphIcon(chevronUpDownGlyph(), content), 0, Qt::AlignVCenter);

    vantor_ui::StyledButton::Config config;
    config.onPressed = std::move(open);
    // The theme is read through the context widget whenever this function is called, not fixed
    // when the button is made.
    config.themeStyle = [](QWidget* context) -> std::optional<vantor_ui::ButtonStyle> {
        const vantor_ui::Color quiet = vantor_ui::Theme::of(context)->colorScheme().onSurfaceVariant;
        return vantor_ui::ButtonStyle::from(
            {.foregroundColor = quiet,
             .padding = QMarginsF(8, 0, 8, 0),
             .textStyle = vantor_ui::BuildContextExtension::listTitleStyle(context).withColor(quiet)});
    };
    config.defaultStyle = [](QWidget* context) {
        return vantor_ui::LabelButton::defaultsOf(vantor_ui::LabelButtonKind::text, true, context);
    };
    return new vantor_ui::StyledButton(std::move(config), content);
}

// A padding set by the caller wins over both defaults. The narrow end leaves 8 for rows whose
// trailing control has an inset of its own: the options button adds 8 on its right, and 8 + 8
// gives the 16 of the other rows.
QMarginsF listItemPadding(const ListItemArgs& args, bool narrowEnd)
{
    return args.padding.value_or(narrowEnd ? QMarginsF(16, 0, 8, 0) : QMarginsF(16, 0, 16, 0));
}

void fillListRow(vantor_ui::ListRow* row, ListItemArgs& args, QMarginsF padding)
{
    if (args.leading)
        row->setLeading(args.leading);
    row->setTitleText(args.title);
    // The label is looked up after setTitleText has set the title; a title that is not a TextLabel
    // keeps its own line limit.
    if (args.wholeTitle)
        if (auto* title = qobject_cast<vantor_ui::TextLabel*>(row->title()))
            title->setMaxLines(std::numeric_limits<int>::max());
    if (!args.subtitle.isEmpty())
        row->setSubtitleText(args.subtitle);
    if (args.trailing)
        row->setTrailing(args.trailing);
    // The metrics are read, changed and written back whole, so the ones not named here keep the
    // row's own values.
    auto metrics = row->metrics();
    metrics.padding = padding;
    metrics.minVerticalPadding = ListItem::kMinVerticalPadding;
    metrics.minHeight = args.minHeight.value_or(ListItem::kMinHeight);
    row->setMetrics(metrics);
}

// A grouped row is always a DecorationListItem, which takes the tap itself. Otherwise the result
// is a bare ListRow without onTap, or a PressSurface around one with it, so callers that need the
// inner row go through listRowOf.
QWidget* buildListItemRow(ListItemArgs args, bool narrowEnd)
{
    const QMarginsF padding = listItemPadding(args, narrowEnd);
    if (args.grouped) {
        auto* item = new vantor_ui::DecorationListItem();
        fillListRow(item->row(), args, padding);
        vantor_ui::DecorationListItem::Options options;
        options.onTap = args.onTap;
        options.padding = padding;
        options.minVerticalPadding = ListItem::kMinVerticalPadding;
        item->setOptions(std::move(options));
        return item;
    }
    auto* row = new vantor_ui::ListRow();
    fillListRow(row, args, padding);
    if (!args.onTap)
        return row;
    vantor_ui::PressSurface::Args surface;
    // Alpha 0: whatever lies behind the row shows through the surface.
    surface.color = vantor_ui::Color::fromArgb32(0x00000000);
    surface.look = vantor_ui::PressLook::ink;
    surface.onPressed = args.onTap;
    surface.childFills = true;
    return new vantor_ui::PressSurface(std::move(surface), row);
}
} // namespace

QWidget* ListItem::plain(ListItemArgs args)
{
    return buildListItemRow(std::move(args), false);
}

// Replaces any trailing widget and onTap the caller set. The row's tap reports the opposite of the
// value given here, which is captured once: built with false, it reports true on every tap until
// the row is built again with the new value.
QWidget* ListItem::toggle(ListItemArgs args, bool value, std::function<void(bool)> onChanged)
{
    auto* control = new vantor_ui::Switch(value, onChanged);
    args.trailing = control;
    if (onChanged)
        args.onTap = [onChanged, value] { onChanged(!value); };
    else
        args.onTap = {};
    return buildListItemRow(std::move(args), true);
}

// The anchor hands its open function to the first builder, which stores it in opener and also
// gives it to the button, so both taps reach one menu. opener must not be null, as it is written
// without a check.
QWidget* ListItem::optionsButton(const QStringList& options, int value, std::function<void(int)> onChanged,
                                 std::shared_ptr<std::function<void()>> opener)
{
    // An index outside the list, such as -1 for no choice, shows an empty value and leaves every
    // menu item unmarked.
    const QString current = value >= 0 && value < options.size() ? options[value] : QString();
    return new vantor_ui::PopupAnchor(
        [opener, current](std::function<void()> open) -> QWidget* {
            *opener = open;
            return optionsValueButton(current, open);
        },
        [options, value, onChanged](QWidget*) -> QWidget* {
            std::vector<vantor_ui::PopupMenuItemRef> items;
            // Each item captures its own i, so with three options and value 1 the second is marked
            // and pressing the third calls onChanged(2).
            for (int i = 0; i < options.size(); ++i)
                items.push_back(vantor_ui::PopupMenuItem::make(
                    {.label = options[i], .onPressed = [onChanged, i] { if (onChanged) onChanged(i); }, .checked = i == value}));
            return new vantor_ui::PopupMenu(std::move(items));
        },
        vantor_ui::PopupPlacement::overAnchorEnd, false);
}

QWidget* ListItem::optionsRow(ListItemArgs args)
{
    return buildListItemRow(std::move(args), true);
}

QWidget* ListItem::options(ListItemArgs args, QStringList options, int value, std::function<void(int)> onChanged)
{
    // Shared because the row's tap handler is made here while the function is stored by the
    // anchor's builder; until that has run, a tap does nothing.
    auto opener = std::make_shared<std::function<void()>>();
    args.trailing = optionsButton(options, value, std::move(onChanged), opener);
    args.onTap = [opener] {
        if (*opener)
            (*opener)();
    };
    return buildListItemRow(std::move(args), true);
}

QWidget* ListItem::open(ListItemArgs args, std::function<QWidget*()> makePage, std::function<void(std::any)> onChanged,
                        bool forceFull)
{
    if (!args.trailing)
        args.trailing = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight());
    // Filled once the container exists, at the end of this method. The QPointer turns null when
    // the container is deleted, so the handler never follows a dead row.
    auto holder = std::make_shared<QPointer<vantor_ui::OpenContainer>>();
    // The page made at the tap, for the container's open form to take.
    auto made = std::make_shared<QPointer<QWidget>>();
    vantor_ui::OpenContainer::Args container;
    container.transition = vantor_ui::OpenContainerTransition::push;
    // Takes the page out of made, so one page is handed over once. An empty widget stands in when
    // no page is waiting, as the builder has to return one.
    container.openBuilder = [made](std::function<void(std::any)>) -> QWidget* {
        QWidget* page = made->data();
        *made = nullptr;
        return page ? page : new QWidget();
    };
    container.onClosed = [onChanged](std::any value) {
        if (onChanged)
            onChanged(std::move(value));
    };
    args.onTap = [holder, made, makePage, onChanged, forceFull] {
        vantor_ui::OpenContainer* from = holder->data();
        // The page is built before the view mode is checked, since both ways of opening need it;
        // without a row or makePage nothing opens.
        QWidget* page = from && makePage ? makePage() : nullptr;
        if (!page)
            return;
        if (vantor_ui::BuildContextExtension::isMobileView(from)) {
            *made = page;
            from->open();
            return;
        }
        // Copied before the push: pushing restyles the row, which may drop this very handler.
        auto changed = onChanged;
        // The route calls its builder later, so the page is watched by a QPointer and replaced by
        // an empty widget if it was deleted meanwhile.
        QPointer<QWidget> built(page);
        vantor_ui::showExtendRoute(
            from, [built](QWidget*) -> QWidget* { return built ? built.data() : new QWidget(); },
            {.forceFull = forceFull})
            .whenDone([onChanged = std::move(changed)](const std::optional<std::any>& result) {
                // A route that ends without a result reports an empty std::any.
                if (onChanged)
                    onChanged(result.value_or(std::any()));
            });
    };
    // The tap handler must be in args by now, because args are moved into the closed row, which
    // the container then shows.
    QPointer<QWidget> closed(buildListItemRow(std::move(args), false));
    container.closedBuilder = [closed](std::function<void()>) { return closed.data(); };
    auto* row = new vantor_ui::OpenContainer(std::move(container));
    *holder = row;
    return row;
}

QWidget* ListItem::input(ListItemArgs args, std::function<ListItemInput()> input,
                         std::function<void(std::optional<QString>)> onChanged)
{
    auto holder = std::make_shared<QPointer<QWidget>>();
    args.onTap = [holder, input, onChanged] {
        QWidget* from = holder->data();
        // The root navigator is preferred; the row itself serves only when there is none.
        QWidget* on = vantor_ui::rootNavigator() ? static_cast<QWidget*>(vantor_ui::rootNavigator()) : from;
        if (!on || !input)
            return;
        const ListItemInput in = input();
        vantor_ui::InputDialog::Args dialog;
        dialog.title = in.dialogTitle;
        dialog.value = in.value;
        dialog.suffixText = in.suffixText;
        dialog.resetValue = in.resetValue;
        dialog.validator = in.validator;
        if (in.maxLength)
            dialog.inputFormatters.push_back(vantor_ui::lengthLimitingFormatter(*in.maxLength));
        dialog.keyboardType = in.keyboardType;
        dialog.obscureText = in.obscureText;
        dialog.selectAll = false;
        dialog.autovalidateMode = vantor_ui::AutovalidateMode::onUserInteraction;
        (void)[](vantor_ui::InputDialog::Args dialog, QPointer<QWidget> on,
           std::function<void(std::optional<QString>)> onChanged) -> QCoro::Task<void> {
            // The dialog, its parent and the callback come in as parameters, which live in the
            // coroutine's frame. Captures would go with the temporary lambda while the dialog is
            // still open.
            std::optional<QString> result = co_await vantor_ui::InputDialog::show(std::move(dialog), on);
            if (onChanged)
                onChanged(std::move(result));
        }(std::move(dialog), QPointer<QWidget>(on), onChanged);
    };
    QWidget* row = buildListItemRow(std::move(args), false);
    *holder = row;
    return row;
}

// A bare row is returned as it is, a wrapped one is searched for among the descendants, and null
// gives null.
QWidget* ListItem::listRowOf(QWidget* item)
{
    if (auto* row = qobject_cast<vantor_ui::ListRow*>(item))
        return row;
    return item ? item->findChild<vantor_ui::ListRow*>() : nullptr;
}

} // namespace kolven::ui
