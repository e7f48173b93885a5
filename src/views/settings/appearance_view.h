#pragma once

#include "models/theme_props.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "views/settings/appearance_mini_screen.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kolven::views::settings {

// The card at the top of the theme page: a miniature of the window in the current look whose
// bar destinations switch its pages with the chosen tab animation; colour changes tween over
// 300 ms, a new bar style cross-fades. UI thread only.
class ThemeLivePreview final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ThemeLivePreview(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] int currentPage() const { return m_page; }
    [[nodiscard]] std::optional<int> previousPage() const { return m_previous; }
    [[nodiscard]] MiniScreen* screen() const { return m_screen; }
    // Switches to page with the tab animation of the moment.
    void select(int page);

protected:
    void scopeChanged(const QByteArray& key) override;

private:
    void retarget(bool animated);
    void repaintScreen();
    [[nodiscard]] vantor_ui::ColorScheme targetScheme();

    reactive::ProviderContainer& m_container;
    MiniScreen* m_screen;
    int m_page = 0;
    std::optional<int> m_previous;
    int m_generation = 0;
    vantor_ui::SimpleAnimation m_slide;
    vantor_ui::SimpleAnimation m_colors;
    vantor_ui::SimpleAnimation m_barFade;
    vantor_ui::ColorScheme m_fromScheme;
    vantor_ui::ColorScheme m_toScheme;
    std::pair<bool, bool> m_bar{true, true};
    models::TabAnimation m_animation = models::TabAnimation::fade;
    runtime::Timer m_slideEnd;
};

// The theme page: every appearance setting in one scrolling list; each choice is written at
// once through its settings notifier and the window follows. UI thread only.
class ThemeView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ThemeView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~ThemeView() override;
    [[nodiscard]] ThemeLivePreview* preview() const { return m_preview; }
    // Opens the custom colour sheet to add a colour (as the add button does).
    void addColor();
    void editColor(qint64 color);
    void deleteColor(qint64 color);
    void resetColors();
    void openFontFamilies();

protected:
    bool event(QEvent* e) override;

private:
    struct Section {
        QWidget* slot = nullptr;
        QVBoxLayout* layout = nullptr;
        std::function<QString()> key;
        std::function<QWidget*()> build;
        QString built;
        QWidget* content = nullptr;
    };
    void addSection(QVBoxLayout* column, std::function<QString()> key, std::function<QWidget*()> build);
    void refresh(bool force);
    [[nodiscard]] QWidget* themeModeItem();
    [[nodiscard]] QWidget* pureBlackItem();
    [[nodiscard]] QWidget* primaryColorItem();
    [[nodiscard]] QWidget* navigationBarItem();
    [[nodiscard]] QWidget* tabAnimationItem();
    [[nodiscard]] QWidget* liquidGlassItem();
    [[nodiscard]] QWidget* sidebarBlurItem();
    [[nodiscard]] QWidget* fontFamilyItem();
    [[nodiscard]] QWidget* textScaleItem();
    void updateTheme(std::function<models::ThemeProps(models::ThemeProps)> change);
    QCoro::Task<void> showColorSheet(std::uint32_t initial, std::function<void(std::uint32_t)> onConfirm);
    QCoro::Task<void> confirmDelete(qint64 color);
    QCoro::Task<void> confirmReset();
    [[nodiscard]] MiniScreenSpec generatedSpec(vantor_ui::Brightness brightness, std::optional<bool> pureBlack);

    reactive::ProviderContainer& m_container;
    ThemeLivePreview* m_preview = nullptr;
    std::vector<Section> m_sections;
    std::optional<double> m_textScaleDrag;
    QWidget* m_body = nullptr;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// The font family picker's page (the theme page opens it in a sheet).
[[nodiscard]] QWidget* makeFontFamilySheet(reactive::ProviderContainer& container);

// The settings row that opens the theme page.
[[nodiscard]] QWidget* settingsThemeItem(reactive::ProviderContainer& container);

} // namespace kolven::views::settings
