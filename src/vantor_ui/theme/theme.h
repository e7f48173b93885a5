#pragma once

#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/theme_data.h"

#include <QPalette>

namespace vantor_ui {

// The theme of a widget subtree. A different object notifies every dependant (themes have no
// value equality) and re-colours the host's palette, so stock widgets below follow too. Just
// before a change it announces the old and new theme, so a snapshot of the old look can be taken.
class ThemeScope final : public ScopeBase {
    Q_OBJECT
public:
    ThemeScope(QWidget* host, ThemeDataRef data);

    [[nodiscard]] const ThemeDataRef& data() const { return m_data; }
    void setData(ThemeDataRef data);

    [[nodiscard]] static QByteArray staticKey() { return QByteArrayLiteral("vantor_ui.scope.Theme"); }
    [[nodiscard]] static ThemeScope* nearestOf(const QWidget* context);
    [[nodiscard]] ThemeDataRef read(QWidget* context, bool listen);

signals:
    void aboutToChange(const vantor_ui::ThemeDataRef& oldTheme, const vantor_ui::ThemeDataRef& newTheme);

private:
    ThemeDataRef m_data;
};

class Theme final {
public:
    // Installs the theme on host, or replaces the theme of the scope already there.
    static ThemeScope* install(QWidget* host, ThemeDataRef data);
    // The theme above the context (a dependency when listening); the fallback theme without one.
    [[nodiscard]] static ThemeDataRef of(QWidget* context, bool listen = true);
    [[nodiscard]] static Brightness brightnessOf(QWidget* context) { return of(context)->brightness(); }
    // Re-installs the theme that context sees around another subtree (routes and overlays).
    static ThemeScope* wrap(QWidget* context, QWidget* host) { return install(host, of(context, false)); }
};

// The palette stock widgets take from a scheme.
[[nodiscard]] QPalette paletteOf(const ColorScheme& scheme);

// The palette and font of desktop menus drawn outside the window (the status-bar menu): the card,
// its text, the highlighted row in the primary colour, secondary text and the hairline edge.
[[nodiscard]] QPalette menuPaletteOf(const ColorScheme& scheme);
[[nodiscard]] QFont menuFontOf(const ThemeData& theme);
// Makes them the application's palette and font of the QMenu class, so menus that belong to no
// window (and so to no theme scope) follow the theme. Only a change is applied.
void publishMenuLook(const ThemeData& theme);

// Text selection highlight: primary at 0.35 on dark schemes, 0.2 on light ones.
[[nodiscard]] Color textSelectionColorOf(const ColorScheme& scheme);

// Cursor and selection colours of text below.
struct SelectionStyle {
    Color cursorColor;
    Color selectionColor;
    bool operator==(const SelectionStyle&) const = default;
};
class SelectionStyleScope final {
public:
    using ScopeType = Scope<SelectionStyle>;
    static ScopeType* install(QWidget* host, const ColorScheme& scheme);
    [[nodiscard]] static std::optional<SelectionStyle> of(QWidget* context);
};

} // namespace vantor_ui
