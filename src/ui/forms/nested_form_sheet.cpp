#include "ui/forms/nested_form_sheet.h"

#include "ui/dialogs.h"

#include <QCoreApplication>
#include "l10n/app_localizations.h"

namespace kolven::ui {

NestedFormSheet::NestedFormSheet(Args args, QWidget* parent)
    : KitWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("NestedFormSheet"));
    m_sheet = new vantor_ui::NestedPagedSheet(
        {.builder = m_args.builder,
         .onClose = m_scope.bind([this] { (void)handleDismiss(false); }),
         .onDismiss = m_scope.bind([this](bool hasPushedPages) { (void)handleDismiss(hasPushedPages); })},
        this);
}

NestedFormSheet::~NestedFormSheet() = default;

NestedFormSheet* NestedFormSheet::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<const NestedFormSheet*>(w))
            return const_cast<NestedFormSheet*>(sheet);
    return nullptr;
}

reactive::ProviderContainer* NestedFormSheet::containerOf(const QWidget* context)
{
    NestedFormSheet* sheet = of(context);
    return sheet ? sheet->m_args.container.get() : nullptr;
}

std::optional<qint64> NestedFormSheet::profileIdOf(const QWidget* context)
{
    NestedFormSheet* sheet = of(context);
    return sheet ? sheet->m_args.profileId : std::nullopt;
}

void NestedFormSheet::bindSave(const QWidget* context, SaveFunction save)
{
    if (NestedFormSheet* sheet = of(context))
        sheet->m_save = std::move(save);
}

bool NestedFormSheet::changed() const
{
    return m_args.changed && m_args.changed(*m_args.container);
}

void NestedFormSheet::close()
{
    m_sheet->close();
}

QCoro::Task<void> NestedFormSheet::handleDismiss(bool confirm)
{
    // One question at a time: a second request while one is handled is dropped.
    if (m_exiting)
        co_return;
    m_exiting = true;
    struct Clear {
        NestedFormSheet* sheet;
        runtime::ScopeRef scope;
        ~Clear()
        {
            if (!scope.isGone())
                sheet->m_exiting = false;
        }
    } clear{this, m_scope.ref()};
    if (confirm && !changed()) {
        const auto l10n = l10n::currentAppLocalizations();
        const auto answer = co_await m_scope.guard(Dialogs::instance().showMessage(
            l10n.confirmExitWindow(), {.title = l10n.tip(), .cancelText = l10n.cancel(), .confirmText = l10n.confirm()}));
        if (answer != true)
            co_return;
    }
    co_await m_scope.guard(handleExit());
}

QCoro::Task<void> NestedFormSheet::handleExit()
{
    if (!changed()) {
        close();
        co_return;
    }
    const auto answer = co_await m_scope.guard(Dialogs::instance().showSaveChanges());
    if (!answer)
        co_return;
    if (*answer) {
        // The save closes the sheet when it succeeds; otherwise the editor shows what is wrong.
        if (m_save)
            co_await m_scope.guard(m_save());
        co_return;
    }
    close();
}

QSize NestedFormSheet::sizeHint() const
{
    const QSize pages = m_sheet->sizeHint();
    return {pages.width(), heightForWidth(pages.width())};
}

int NestedFormSheet::heightForWidth(int width) const
{
    // Form pages scroll and claim no height of their own: they take all the card may have.
    const int pages = m_sheet->heightForWidth(width);
    return pages > 0 ? pages : QWIDGETSIZE_MAX;
}

bool NestedFormSheet::event(QEvent* e)
{
    // The pages' height changed (a page shown, pushed or grown): the card around follows. Without
    // this and a height of its own the card of a centred form sheet had none, and the editor in
    // it never showed on a desktop-sized window.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The pages read which sheet holds them when their own parent changes; this widget is put
    // into the sheet after it made them, so they hear of the move from here (else they took the
    // sheet for a page and stood at no height).
    if (e->type() == QEvent::ParentChange && m_sheet) {
        QEvent moved(QEvent::ParentChange);
        QCoreApplication::sendEvent(m_sheet, &moved);
    }
    return KitWidget::event(e);
}

void NestedFormSheet::resizeEvent(QResizeEvent*)
{
    m_sheet->setGeometry(rect());
}

} // namespace kolven::ui
