#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/popup_placement.h"
#include "vantor_ui/runtime/spring.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// A press still down on the anchor, carried into the popup content: the content fills the slots
// while it lives and clears them when it goes.
struct CarriedPress {
    std::function<void(QPointF global)> slideCarried;
    std::function<void(QPointF global)> releaseCarried;
    std::function<void()> cancelCarried;
};

// The card the popup returns from when it closes (the top submenu card), filled by the content.
struct PopupSurface {
    std::function<std::optional<QRectF>(QWidget* in)> topCardIn;
};

// What an anchored popup route hands its content, found from the content's widgets.
struct PopupScopeData {
    class AnchoredPopupRoute* route = nullptr;
    CarriedPress* carriedPress = nullptr;
    PopupSurface* surface = nullptr;
    // Runs a picked action at once, or after the popup has returned into its anchor.
    std::function<void(std::function<void()>)> runPicked;
};
class PopupScope final {
public:
    [[nodiscard]] static std::optional<PopupScopeData> maybeOf(const QWidget* context);
};

// The observable image of an anchor, taken once per opening.
class SourceImage final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    void setImage(QImage image);
    void release() { setImage({}); }

signals:
    void changed();

private:
    QImage m_image;
};

// The glass a popup morphs into; none when glass is off.
struct PopupGlass {
    bool standardQuality = true;
};

// A transparent popup route that places its content next to an anchor rectangle, grows out of
// the anchor and returns into it, dismisses itself on an outside press (passing the press on
// below when not modal) and hands a press still down on the anchor into the content.
// The future completes with none in practice: a choice reaches the caller only through the
// chosen item's own action. UI thread only.
class AnchoredPopupRoute : public Route {
    Q_OBJECT
public:
    using AnchorRect = std::function<std::optional<QRectF>()>;
    using ContentBuilder = std::function<QWidget*(QWidget* context)>;
    struct Options {
        std::optional<QRectF> avoid;
        bool bareSource = false;
        bool elevated = false;
        bool modal = true;
        Color sourceColor;
        // Owned by the opener; none when no morph from an anchor image is wanted.
        QPointer<SourceImage> sourceImage;
    };
    AnchoredPopupRoute(AnchorRect anchorRect, QString barrierLabel, ContentBuilder builder, PopupPlacement placement,
                       Options options, QObject* parent = nullptr);
    AnchoredPopupRoute(AnchorRect anchorRect, QString barrierLabel, ContentBuilder builder, PopupPlacement placement,
                       QObject* parent = nullptr);
    ~AnchoredPopupRoute() override;

    bool isModal() const override { return m_options.modal; }
    bool opaque() const override { return false; }
    bool takesFocus() const override { return m_options.modal; }
    bool barrierDismissible() const override { return true; }
    QString barrierLabel() const override { return m_barrierLabel; }
    Duration transitionDuration() const override { return Duration(450'000); }
    Duration reverseTransitionDuration() const override;
    bool canTransitionTo(const Route*) const override { return false; }
    bool canTransitionFrom(const Route*) const override { return false; }

    QWidget* buildPage(QWidget* context) override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    QWidget* buildBarrier(QWidget* context) override;
    bool didPop(const std::any& result) override;
    void dispose() override;

    // Runs action at once without a source image; else once the route has completed.
    void runPicked(std::function<void()> action);
    // An outside press: pops the route when it is the current route of its navigator.
    void handleDismiss();

    [[nodiscard]] bool platter() const { return m_platter; }
    [[nodiscard]] bool unfolded() const { return m_unfolded; }
    void setUnfolded(bool unfolded);
    [[nodiscard]] CarriedPress& carriedPress() { return m_carriedPress; }
    [[nodiscard]] PopupSurface& surface() { return m_surface; }
    [[nodiscard]] PopupPin& pin() { return m_pin; }
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] PopupPlacement placement() const { return m_placement; }
    // The anchor rectangle the popup is placed against now (refreshed after frames that changed
    // the window).
    [[nodiscard]] QRectF anchorRect() const { return m_anchor; }
    // Places the popup again (its content changed size); the pin keeps its top-right corner.
    void relayoutPopup();
    // The popup's rectangle in the route's coordinates.
    [[nodiscard]] QRectF popupRect() const;
    [[nodiscard]] class PopupMorph* morph() const { return m_morph; }

signals:
    void platterChanged();

private:
    void updatePlatter();
    void scheduleSync();
    friend class PopupLayer;

    AnchorRect m_anchorRect;
    QString m_barrierLabel;
    ContentBuilder m_builder;
    PopupPlacement m_placement;
    Options m_options;
    bool m_platter = true;
    bool m_unfolded = false;
    CarriedPress m_carriedPress;
    PopupSurface m_surface;
    PopupPin m_pin;
    QRectF m_anchor;
    bool m_syncScheduled = false;
    QPointer<class PopupLayer> m_layer;
    QPointer<class PopupMorph> m_morph;
    std::vector<std::function<void()>> m_picked;
};

// Grows a popup out of its anchor's shape and returns it there: the card's rectangle, corner
// radius and fill run from the anchor to the popup along the route's animation, with the
// anchor's snapshot cross-fading out and the content fading in. A plain fill stands where glass
// is off. The content is a child widget placed inside.
class PopupMorph final : public QWidget {
    Q_OBJECT
public:
    struct Args {
        Animation* animation = nullptr;
        std::function<bool()> platter;
        // True once the content draws its own cards (a submenu has opened).
        std::function<bool()> unfolded;
        PopupSurface* surface = nullptr;
        Color sourceColor;
        QPointer<SourceImage> sourceImage;
        bool bareSource = false;
        Color surfaceColor;
        double shadowFactor = 1.0;
        std::optional<PopupGlass> glass;
        double radius = 22.0;
    };
    PopupMorph(Args args, QWidget* content, QWidget* parent = nullptr);

    void setAnchor(QRectF anchorInParent) { m_anchor = anchorInParent; update(); }
    // The popup's resting rectangle in the parent's coordinates; the morph covers the union.
    void setTarget(QRectF targetInParent);
    [[nodiscard]] QRectF target() const { return m_target; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    // Geometry of the card now, in the parent's coordinates.
    [[nodiscard]] QRectF currentRect() const;
    [[nodiscard]] double progress() const;
    void setColorsForPainting(Color surface, bool dark);

    // Pictures of the content taken for the motion (one per opening or return).
    [[nodiscard]] int contentSnapshotCount() const { return m_contentShots; }
    void setDevicePixelRatioForPainting(double dpr) { m_dpr = dpr; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct ReturnShape {
        QRectF shape;
        double radius = 0.0;
        QRectF glyph;
        double contentOpacity = 0.0;
        double d = 0.0;
        QRectF content;
    };
    void place();
    [[nodiscard]] bool settled() const;
    [[nodiscard]] QRectF dropAnchor() const;
    [[nodiscard]] bool hasImage() const;
    [[nodiscard]] ReturnShape returnShape(double seconds) const;

    Args m_args;
    QPointer<QWidget> m_content;
    QRectF m_anchor;
    QRectF m_target;
    bool m_dark = false;
    double m_reverseStart = 1.0;
    std::optional<double> m_returnFrameT;
    std::optional<QRectF> m_returnCard;
    QPixmap m_contentShot;
    int m_contentShots = 0;
    double m_dpr = 0.0;
};

// Wraps a button-like child and opens an anchored popup from the child's bounds on the press
// (not the release), so a press can slide onto a menu row and lift there. While the popup
// shows, the child is hidden and its snapshot travels into the popup and back. The child gets
// the open function, so keyboard activation opens the popup too.
class PopupAnchor final : public QWidget {
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget*(std::function<void()> open)>;
    using PopupBuilder = std::function<QWidget*(QWidget* context)>;
    PopupAnchor(ChildBuilder builder, PopupBuilder popupBuilder, PopupPlacement placement, bool bareSource,
                QWidget* parent = nullptr);
    ~PopupAnchor() override;

    void open();
    [[nodiscard]] AnchoredPopupRoute* route() const { return m_route; }
    [[nodiscard]] bool hidden() const { return m_hidden; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    // The anchor's bounds in the coordinates of the navigator its popup stands on; none when not
    // laid out.
    [[nodiscard]] std::optional<QRectF> sourceRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    [[nodiscard]] bool canOpen() const;
    [[nodiscard]] bool targetEnabled() const;
    [[nodiscard]] Color anchorSourceColor();
    void captureSource();
    void setHidden(bool hidden);
    void handlePress(QPointF global);
    void handleMove(QPointF global, bool mouse);
    void handleRelease(QPointF global);
    void handleCancel();

    ChildBuilder m_builder;
    PopupBuilder m_popupBuilder;
    PopupPlacement m_placement;
    bool m_bareSource;
    QPointer<QWidget> m_child;
    QPointer<AnchoredPopupRoute> m_route;
    SourceImage* m_sourceImage = nullptr;
    bool m_hidden = false;
    bool m_carrying = false;
    bool m_dragging = false;
    QPointF m_pressPosition;
    std::optional<QPointF> m_pendingPress;
};

// Spans of an animation, a submenu's unfold spring.
struct Span {
    double begin = 0.0;
    double end = 1.0;
    [[nodiscard]] double transform(double t) const;
};
[[nodiscard]] const SpringDescription& unfoldSpring();

} // namespace vantor_ui
