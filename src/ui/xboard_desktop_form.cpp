#include "ui/xboard_desktop_form.h"

#include "ui/desktop_forms.h"
#include "ui/home_page.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"

#include <QVBoxLayout>

namespace kolven::ui {

namespace {

// The label of the page the shell shows, when that page sits under the same sheet navigator.
std::optional<l10n::PageLabel> shownPageLabel(QWidget* context, vantor_ui::Navigator* navigator)
{
    if (!context || !navigator)
        return std::nullopt;
    auto* home = context->window()->findChild<HomePage*>();
    if (!home || home->currentIndex() < 0 || home->currentIndex() >= int(home->items().size()))
        return std::nullopt;
    const l10n::PageLabel label = home->items()[std::size_t(home->currentIndex())].label;
    QWidget* page = home->builtPage(label);
    if (!page || vantor_ui::sheetNavigatorOf(page) != navigator)
        return std::nullopt;
    return label;
}

// Holds a flow in the form's card: the card is sized by this hint, and a page that scrolls
// reports only a few lines of its own.
class FormContent final : public QWidget {
public:
    FormContent(QWidget* child, int height, QWidget* parent) : QWidget(parent), m_height(height)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (child)
            layout->addWidget(child);
    }
    QSize sizeHint() const override { return {440, m_height}; }
    bool hasHeightForWidth() const override { return false; }

private:
    int m_height;
};

} // namespace

XBoardDesktopForm::XBoardDesktopForm(QWidget* context, vantor_ui::SheetBuilder builder, bool slideFromBottom,
                                     int height)
    : m_navigator(vantor_ui::sheetNavigatorOf(context))
{
    builder = [builder = std::move(builder), height](QWidget* c) -> QWidget* {
        return new FormContent(builder ? builder(c) : nullptr, height, c);
    };
    m_pageLabel = shownPageLabel(context, m_navigator);
    if (!m_navigator)
        return;
    const auto& scheme = vantor_ui::Theme::of(context, false)->colorScheme();
    auto* route = new vantor_ui::FormSheetRoute(vantor_ui::ColorSchemeExtension::alertScrim(scheme),
                                                vantor_ui::UiLocalizations::of(context)->close(), std::move(builder),
                                                vantor_ui::FormSheetLayout::bottomAligned);
    route->setSlideFromBottom(slideFromBottom);
    m_route = route;
}

XBoardDesktopForm::~XBoardDesktopForm()
{
    // A form never shown still owns its route.
    if (!m_shown && m_route)
        delete m_route.data();
}

QCoro::Task<void> XBoardDesktopForm::show()
{
    if (m_shown || !m_navigator || !m_route)
        co_return;
    m_shown = true;
    QPointer<vantor_ui::FormSheetRoute> route = m_route;
    // Listed until this ends, also when the task is dropped with the page that awaited it:
    // a form left on the list would take every later tap on its destination.
    struct Listed {
        std::uint64_t id;
        ~Listed() { DesktopForms::instance().remove(id); }
    };
    const Listed listed{DesktopForms::instance().add(
        m_pageLabel, [route] { return route && route->isCurrent(); },
        [route] {
            if (route)
                route->dismiss();
        },
        [route] { return route && route->navigator() && !route->isActive(); })};
    // A route that goes with its navigator (the page that held it closed) never completes.
    QObject::connect(route, &QObject::destroyed, [id = listed.id] { DesktopForms::instance().remove(id); });
    // Popped, it starts closing: the sidebar's barrier goes at once, not after the motion.
    QObject::connect(route, &vantor_ui::Route::stateChanged, &DesktopForms::instance(),
                     [] { DesktopForms::instance().closingChanged(); });
    (void)m_navigator->pushRoute(route);
    // Until the closing motion has ended, not merely until the pop.
    if (route)
        co_await route->completed();
}

QCoro::Task<void> showXBoardForm(QWidget* context, vantor_ui::SheetBuilder builder, bool slideFromBottom,
                                 std::vector<double> mobileDetents, int height)
{
    if (vantor_ui::BuildContextExtension::isMobileView(context)) {
        vantor_ui::SheetProps props;
        props.detents = std::move(mobileDetents);
        (void)co_await vantor_ui::showFormSheetRoute(std::move(builder), context,
                                                     vantor_ui::FormSheetLayout::bottomAligned, props);
        co_return;
    }
    XBoardDesktopForm form(context, std::move(builder), slideFromBottom, height);
    co_await form.show();
}

} // namespace kolven::ui
