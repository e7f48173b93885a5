#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::ui {

// A sub-editor in a form sheet with its own stack of pages and its own state scope, seeded with
// the value being edited. It remembers that value as it was when the sheet opened and guards
// every way out: a sheet whose value changed is never closed without asking whether to save;
// an unchanged one closes at once from its first page and after asking from a deeper one.
// UI thread only.
class NestedFormSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using SaveFunction = std::function<QCoro::Task<void>()>;
    struct Args {
        // The sheet's own state scope (owned): the editor's providers with their seeds.
        std::unique_ptr<reactive::ProviderContainer> container;
        // Whether the value now differs from the one the sheet opened with.
        std::function<bool(reactive::ProviderContainer&)> changed;
        vantor_ui::NestedPagedSheet::Builder builder;
        std::optional<qint64> profileId;
    };

    explicit NestedFormSheet(Args args, QWidget* parent = nullptr);
    ~NestedFormSheet() override;

    // The nearest sheet above a context, or none.
    [[nodiscard]] static NestedFormSheet* of(const QWidget* context);
    // The state scope of the nearest sheet above a context, or none.
    [[nodiscard]] static reactive::ProviderContainer* containerOf(const QWidget* context);
    // The profile the editor in the nearest sheet belongs to, if one was given.
    [[nodiscard]] static std::optional<qint64> profileIdOf(const QWidget* context);
    // Registers the editor's save on the nearest sheet; a later call replaces it; without a sheet
    // nothing happens. The save validates, stores and closes the sheet itself when it succeeds.
    static void bindSave(const QWidget* context, SaveFunction save);

    [[nodiscard]] reactive::ProviderContainer& container() const { return *m_args.container; }
    [[nodiscard]] vantor_ui::NestedPagedSheet* sheet() const { return m_sheet; }
    [[nodiscard]] bool changed() const;
    [[nodiscard]] bool exiting() const { return m_exiting; }
    [[nodiscard]] bool hasSave() const { return static_cast<bool>(m_save); }

    // What a close (confirm off) or a dismissal from outside (confirm: pages are pushed) does.
    QCoro::Task<void> handleDismiss(bool confirm);
    // Closes the sheet at once, dropping what changed.
    void close();

    // The sheet around it sizes its card by the pages' height.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QCoro::Task<void> handleExit();

    Args m_args;
    SaveFunction m_save;
    vantor_ui::NestedPagedSheet* m_sheet = nullptr;
    bool m_exiting = false;
    runtime::LifetimeScope m_scope;
};

// Opens an editor in a nested form sheet: its state scope is a child of parent with the given
// overrides; read gives the edited value from that scope (compared with its value at opening).
// Completes when the sheet is gone.
template <class T>
QCoro::Task<void> showNestedFormSheet(QWidget* context, reactive::ProviderContainer& parent,
                                      std::function<T(reactive::ProviderContainer&)> read,
                                      vantor_ui::NestedPagedSheet::Builder builder,
                                      std::vector<reactive::Override> overrides = {},
                                      std::optional<qint64> profileId = std::nullopt)
{
    auto* parentContainer = &parent;
    auto shared = std::make_shared<std::vector<reactive::Override>>(std::move(overrides));
    vantor_ui::SheetProps props;
    props.backgroundColor = vantor_ui::Color::fromArgb32(0x00000000);
    co_await vantor_ui::showFormSheetRoute(
        [parentContainer, shared, read, builder, profileId](QWidget*) -> QWidget* {
            auto container = std::make_unique<reactive::ProviderContainer>(*parentContainer, std::move(*shared));
            auto origin = std::make_shared<const T>(read(*container));
            return new NestedFormSheet(
                {.container = std::move(container),
                 .changed = [read, origin](reactive::ProviderContainer& c) { return !(read(c) == *origin); },
                 .builder = builder,
                 .profileId = profileId});
        },
        context, vantor_ui::FormSheetLayout::centered, props);
}

} // namespace kolven::ui
