#pragma once

#include "vantor_ui/controls/button.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {

class LinearProgressIndicator;

// Bar metrics shared by the kit and the application.
namespace BarMetrics {
inline constexpr double kPageBarHeight = 72;
inline constexpr double kSheetBarHeight = 48;
inline constexpr double kSheetTopInset = 68;
inline constexpr double kBottomBarRoom = 64;
inline constexpr double kScrimOverhang = 16;
inline constexpr double kScrimTopOpacity = 0.9;
inline constexpr double kTitleMaxTextScale = 1.34;
inline constexpr double kCompactEdge = 16;
inline constexpr double kRegularEdge = 20;
inline constexpr double kBarButtonExtent = 44;
} // namespace BarMetrics

// True in the mobile layout or inside a sheet of any kind but a page.
[[nodiscard]] bool isCompactBar(QWidget* context, bool isMobile);
[[nodiscard]] double appBarLeadingWidth(bool compact);

// The facts of the surface a scaffold stands on.
struct ScaffoldSurface {
    std::optional<SheetScopeData> provider;
    bool inNonPageSheet = false;
    bool inSheet = false; // a bottom or form sheet
    bool inBottomSheet = false;
    [[nodiscard]] static ScaffoldSurface of(QWidget* context);
};

// The scrim behind a floating bar at a fraction y of its height plus overhang (0 top, 1 bottom):
// 0.9 down to the solid fraction, then eight eased steps to 0.
[[nodiscard]] double barScrimOpacity(double y, double solidFraction);
// The centred place of a title of a height in a bar of a height (overflowing equally).
[[nodiscard]] double titleTopIn(double barHeight, double titleHeight);

// The top bar slot of a scaffold: on a page it floats over the body on a colour scrim (the body
// shows through, nothing is blurred) and keeps clear of the window buttons; in a sheet it is the
// sheet's 48-high tool bar. A 3-high loading strip runs under its bottom edge. UI thread only.
class ScaffoldBar final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        bool inSheet = false;
        // The bar content (an AppBar, say); the bar takes ownership.
        QWidget* content = nullptr;
        bool loading = false;
        std::optional<Color> backgroundColor;
        // The page is an opaque pushed route of the root navigator: its leading control keeps
        // right of window buttons that float over the content.
        bool clearsWindowControls = false;
    };
    explicit ScaffoldBar(Args args, QWidget* parent = nullptr);
    [[nodiscard]] double preferredHeight() const;
    [[nodiscard]] bool inSheet() const { return m_args.inSheet; }
    void setLoading(bool loading);
    [[nodiscard]] bool loading() const { return m_args.loading; }
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_args.content; }
    // The system top inset the bar stands below (set by the scaffold).
    void setTopInset(double inset);
    // Room at the start kept for the window buttons (0 unless they float over this page).
    [[nodiscard]] double windowControlsClearance();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void relayout();
    Args m_args;
    double m_topInset = 0;
    LinearProgressIndicator* m_loading = nullptr;
    friend class VantorScaffold;
};

// Leading control, title and actions of a bar: the leading box is exactly the leading width,
// the title (title3 in onSurface, text scale at most 1.34, one line, ellipsised) follows after
// the title spacing or is centred when asked, the actions sit at the end. UI thread only.
class AppBar final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        QWidget* leading = nullptr;
        // A widget, or a plain text title.
        QWidget* title = nullptr;
        QString titleText;
        std::vector<QWidget*> actions;
        bool centerTitle = false;
        double titleSpacing = 16;
        // Room kept free after the title, inside its slot (a page frame pads its title's end).
        double titleEndPadding = 0;
        double toolbarHeight = 72;
        std::optional<TextStyle> titleTextStyle;
        // Keep the leading control, the actions and the title still over card route motion and
        // let them hand over to the next page's (bar item presence); gaps (childless widgets
        // that take no pointer, and ActionEdgeGap) stay plain.
        bool presence = false;
    };
    // A label of this name inside a title widget (a title menu's button) takes the title style.
    static constexpr const char* kTitleTextName = "appBarTitleText";

    explicit AppBar(Args args, QWidget* parent = nullptr);
    void setTitleText(const QString& text);
    void setActions(std::vector<QWidget*> actions);
    [[nodiscard]] QWidget* titleWidget() const { return m_title; }
    [[nodiscard]] QWidget* leadingWidget() const { return m_args.leading; }
    [[nodiscard]] const std::vector<QWidget*>& actionWidgets() const { return m_args.actions; }
    [[nodiscard]] bool compact();
    // The style of the title: given, else title3 in onSurface.
    [[nodiscard]] TextStyle titleStyle();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* event) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void relayout();
    // What stands in the bar for w: w itself, or its bar item presence.
    QWidget* slotOf(QWidget* w, bool title = false);
    Args m_args;
    QWidget* m_title = nullptr;
};

// One action of a bar: the kit's icon button, a spinner (and disabled) while loading, a primary
// fill while selected (none in the glass look).
class AppBarActionButton final : public KitWidget {
    Q_OBJECT
public:
    explicit AppBarActionButton(IconButtonData data, QWidget* icon = nullptr, QWidget* parent = nullptr);
    void setData(IconButtonData data);
    [[nodiscard]] const IconButtonData& data() const { return m_data; }
    [[nodiscard]] IconButton* button() const { return m_button; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    IconButtonData m_data;
    QPointer<QWidget> m_icon;
    IconButton* m_button = nullptr;
};

// The gap after the last action of a bar: 16 in compact bars, 20 otherwise.
class ActionEdgeGap final : public QWidget {
    Q_OBJECT
public:
    explicit ActionEdgeGap(QWidget* parent = nullptr);
    [[nodiscard]] static double spaceOf(QWidget* context, bool isMobile);
    QSize sizeHint() const override;
};

// Places its child below the bar: padded by the app bar inset, with a floating bar scope of 0.
class AppBarClearance final : public KitWidget {
    Q_OBJECT
public:
    explicit AppBarClearance(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] double inset();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* m_child;
};

// The kit's page frame: a top bar, the body, optional content pinned under the bar, an optional
// bottom bar and foot actions, on the page surface. On a page the bar floats over the body,
// which extends under it and learns its bottom edge as top inset; in a bottom or form sheet the
// bar is the sheet's tool bar and content starts 68 below the top. Keyboard focus that lands on a
// field under the bar scrolls it out from under it. UI thread only.
class VantorScaffold final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        ScaffoldBar* bar = nullptr;
        QWidget* body = nullptr;
        // Content pinned directly under the bar.
        QWidget* underBar = nullptr;
        QWidget* bottomBar = nullptr;
        bool sortMode = false;
        double bottomBarHeight = BarMetrics::kBottomBarRoom;
        QWidget* footActions = nullptr;
        std::optional<Color> backgroundColor;
        std::optional<bool> avoidsBottomInset;
    };
    explicit VantorScaffold(Args args, QWidget* parent = nullptr);
    ~VantorScaffold() override;

    void setSortMode(bool sortMode);
    void setUnderBar(QWidget* underBar);
    [[nodiscard]] ScaffoldBar* bar() const { return m_args.bar; }
    [[nodiscard]] QWidget* body() const { return m_args.body; }
    [[nodiscard]] QWidget* bottomBar() const { return m_args.bottomBar; }
    // The bar's bottom edge below the scaffold's top (0 without a bar).
    [[nodiscard]] double barBottom();
    // The top inset the body sees (the bar's bottom edge, 68 in a sheet, 0 with under-bar content).
    [[nodiscard]] double contentTop();
    [[nodiscard]] QRect bodyRect() const;
    // Scrolls the nearest vertical scroll area above w so w's top meets the bar's bottom edge.
    void revealBelowBar(QWidget* w);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;
    void showEvent(QShowEvent*) override;

private:
    void relayout();
    void focusMoved(QWidget* now);
    Args m_args;
    QWidget* m_bodyHost;
    QWidget* m_scrim = nullptr;
    // The bottom bar's presence, which holds the bar.
    QWidget* m_foot = nullptr;
    QMetaObject::Connection m_focusWatch;
};

} // namespace vantor_ui
