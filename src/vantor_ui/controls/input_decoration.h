#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme_data.h"

#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vantor_ui {

// The outline of a text field: the kit's rounded superellipse with a side (a side of style none
// draws no line), or no border at all (a square fill, nothing stroked).
struct InputBorder {
    enum class Kind { app, none };
    Kind kind = Kind::app;
    BorderSide borderSide = BorderSide::solid(Color::fromArgb32(0xFF000000), 1.0);
    double borderRadius = 16.0;

    [[nodiscard]] static InputBorder app(BorderSide side = BorderSide::solid(Color::fromArgb32(0xFF000000), 1.0),
                                         double radius = 16.0)
    {
        return {Kind::app, side, radius};
    }
    [[nodiscard]] static InputBorder noBorder() { return {Kind::none, BorderSide::none(), 0.0}; }
    [[nodiscard]] bool isApp() const { return kind == Kind::app; }
    [[nodiscard]] bool hasLine() const { return isApp() && borderSide.isVisible(); }
    [[nodiscard]] InputBorder copyWith(std::optional<BorderSide> side, std::optional<double> radius = {}) const;
    [[nodiscard]] InputBorder scale(double t) const;
    // Sides and radii interpolated between two kit borders; across kinds the nearer end shows.
    [[nodiscard]] static InputBorder lerp(const InputBorder& a, const InputBorder& b, double t);
    [[nodiscard]] AppShape shape() const;
    void paintInterior(QPainter& p, const QRectF& rect, const Color& fill) const;
    void paint(QPainter& p, const QRectF& rect) const;
    bool operator==(const InputBorder&) const = default;
};

// Builds an element of a decoration (icon, hint, counter) on demand; the decorator owns it.
using ElementBuilder = std::function<QWidget*()>;

// The look around the editable text of a field. Immutable value; unset fields take the theme's.
// Directional paddings: left is the start edge, right the end edge.
struct InputDecoration {
    ElementBuilder hint;
    std::optional<QString> hintText;
    std::optional<int> hintMaxLines;
    // Any value, the empty text too, puts the field in its error state.
    std::optional<QString> errorText;
    std::optional<int> errorMaxLines;
    ElementBuilder counter;
    std::optional<QString> counterText;
    std::optional<TextStyle> counterStyle;
    std::optional<QString> prefixText;
    std::optional<QString> suffixText;
    ElementBuilder prefixIcon;
    ElementBuilder suffixIcon;
    std::optional<BoxConstraints> prefixIconConstraints;
    std::optional<BoxConstraints> suffixIconConstraints;
    std::optional<BoxConstraints> constraints;
    std::optional<QMarginsF> contentPadding;
    std::optional<bool> isDense;
    std::optional<bool> isCollapsed;
    std::optional<bool> filled;
    std::optional<Color> fillColor;
    std::optional<Color> hoverColor;
    std::optional<InputBorder> border;
    std::optional<InputBorder> enabledBorder;
    std::optional<InputBorder> disabledBorder;
    std::optional<InputBorder> focusedBorder;
    std::optional<InputBorder> errorBorder;
    std::optional<InputBorder> focusedErrorBorder;
    bool enabled = true;
};

struct InputDecorationThemeData {
    std::optional<QMarginsF> contentPadding;
    bool isDense = false;
    bool isCollapsed = false;
    bool filled = false;
    std::optional<Color> fillColor;
    std::optional<Color> hoverColor;
    InputBorder border = InputBorder::app();
    std::optional<InputBorder> enabledBorder;
    std::optional<InputBorder> disabledBorder;
    std::optional<InputBorder> focusedBorder;
    std::optional<InputBorder> errorBorder;
    std::optional<InputBorder> focusedErrorBorder;
};

// Fills the decoration's unset padding, fill, hover colour and borders from the theme; dense and
// collapsed become false when unset.
[[nodiscard]] InputDecoration applyDefaults(InputDecoration d, const InputDecorationThemeData& theme);

// The decoration defaults of a subtree; dependants hear of a different data object only.
class InputDecorationTheme final {
public:
    using Ref = std::shared_ptr<const InputDecorationThemeData>;
    using ScopeType = Scope<Ref, InputDecorationTheme>;
    static ScopeType* install(QWidget* host, InputDecorationThemeData data);
    [[nodiscard]] static InputDecorationThemeData of(QWidget* context, bool listen = true);
};

// Filled fields without lines, a 2-wide primary (error) line while focused; the fill is the raised
// surface level of the host unless given.
void installFilledInputTheme(QWidget* host, double borderRadius, QMarginsF contentPadding,
                             std::optional<Color> fillColor = std::nullopt);

struct DecoratorState {
    bool focused = false;
    bool hovering = false;
    bool enabled = true;
    bool error = false;
    bool filled = false;
};
// The border of the current state: a given state border as it is; else the base border with a
// side coloured for the state (2 wide while focused).
[[nodiscard]] InputBorder effectiveInputBorder(const InputDecoration& completed, const DecoratorState& s,
                                               const ColorScheme& scheme);
// The padding used when the decoration gives none.
[[nodiscard]] QMarginsF defaultContentPadding(bool collapsed, bool outlined, bool dense, bool filled);

// Draws the container, icon slots, hint, affixes and the error and counter line around an editor
// widget, which it hosts (and lays out) in the input slot. UI thread only.
class InputDecorator final : public KitWidget {
    Q_OBJECT
public:
    InputDecorator(InputDecoration decoration, QWidget* child, QWidget* parent = nullptr);
    ~InputDecorator() override;

    void setDecoration(InputDecoration decoration);
    [[nodiscard]] const InputDecoration& decoration() const { return m_decoration; }
    void setBaseStyle(std::optional<TextStyle> style);
    void setTextAlign(Qt::Alignment align);
    void setTextAlignVertical(std::optional<Qt::Alignment> align);
    void setFocused(bool focused);
    void setHovering(bool hovering);
    void setEmpty(bool empty);
    // The container and the editor take all the height given, not the editor's own.
    void setExpands(bool expands);
    [[nodiscard]] bool isFocused() const { return m_focused; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isEmpty() const { return m_empty; }

    // What is painted now, for tests and pictures.
    [[nodiscard]] InputDecoration completed();
    [[nodiscard]] InputBorder targetBorder();
    [[nodiscard]] InputBorder shownBorder() const;
    [[nodiscard]] std::optional<Color> fillColor();
    [[nodiscard]] std::optional<Color> hoverTint();
    [[nodiscard]] QRectF containerRect() const { return m_container; }
    [[nodiscard]] QRect inputRect() const { return m_inputRect; }
    [[nodiscard]] double hintOpacity() const;
    [[nodiscard]] double affixOpacity() const;
    [[nodiscard]] double errorFade() const;
    [[nodiscard]] bool hasSubtext() const;
    [[nodiscard]] QString shownCounterText() const;
    [[nodiscard]] QWidget* prefixIconWidget() const { return m_prefixIcon; }
    [[nodiscard]] QWidget* suffixIconWidget() const { return m_suffixIcon; }
    // The child's text style (body merged with the base style) for the editor to take.
    [[nodiscard]] TextStyle inputStyle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;
    bool event(QEvent* e) override;

private:
    struct Metrics;
    struct Box;
    [[nodiscard]] Metrics metrics();
    // The icon slots and the container height the metrics give, before the field's own height.
    [[nodiscard]] Box boxOf(const Metrics& m);
    void rebuildIcons();
    void relayout();
    void retarget(bool animate);
    [[nodiscard]] DecoratorState state();

    InputDecoration m_decoration;
    std::optional<TextStyle> m_baseStyle;
    Qt::Alignment m_textAlign = Qt::AlignLeft;
    std::optional<Qt::Alignment> m_textAlignVertical;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_empty = true;
    bool m_expands = false;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_prefixIcon;
    QPointer<QWidget> m_suffixIcon;
    QPointer<QWidget> m_hintWidget;
    QPointer<QWidget> m_counterWidget;
    QRectF m_container;
    QRect m_inputRect;
    double m_subtextTop = 0;
    std::optional<InputBorder> m_fromBorder;
    std::optional<InputBorder> m_toBorder;
    SimpleAnimation m_borderAnim;
    SimpleAnimation m_hintAnim;
    SimpleAnimation m_affixAnim;
    SimpleAnimation m_errorAnim;
    bool m_errorShown = false;
    bool m_shown = false;
};

} // namespace vantor_ui
