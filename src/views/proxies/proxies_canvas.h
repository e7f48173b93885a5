#pragma once

#include "models/group.h"
#include "models/theme_props.h"
#include "providers/proxies_card_state.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/runtime/ticker.h"
#include "vantor_ui/theme/kit_widget.h"
#include "views/proxies/group_header_painter.h"
#include "views/proxies/proxies_geometry.h"
#include "views/proxies/proxy_card_painter.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kolven::views::proxies {

// The scrolling surface of both proxies presentations. In list mode every group is a section
// (a pinned header and, unfolded, rows of cards) spread over up to three lanes that scroll
// together; in grid mode it is one group's cards without a header. Every cell, row and header
// has a fixed height, so the layout is arithmetic: painting and hit tests touch only what is on
// screen, whatever the number of proxies. Cards read their selection, delay and test phase from
// a snapshot; a new snapshot repaints only the visible cards whose answer changed. UI thread only.
class ProxiesCanvas final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Mode { list, grid };

    struct Callbacks {
        std::function<void(const QString& group)> toggle;
        std::function<void(const QString& group)> scrollToSelected;
        std::function<void(const QString& group)> testGroup;
        std::function<void(const models::Group& group, const models::Proxy& proxy)> select;
        std::function<void(const models::Group& group, const models::Proxy& proxy)> testProxy;
        std::function<void(const models::Group& group, const models::Proxy& proxy, const QPoint& global)> menu;
    };

    // A card on screen, for tests and the bench.
    struct CardHit {
        int group = -1;
        int proxy = -1;
        QRectF rect;
        int section = -1; // the laid-out section, which is not the group's index
    };

    explicit ProxiesCanvas(Mode mode, QWidget* parent = nullptr);
    ~ProxiesCanvas() override;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Shared with the state it comes from; a null list shows no groups.
    void setGroups(models::GroupList groups);
    [[nodiscard]] const std::vector<models::Group>& groups() const { return *m_groups; }
    [[nodiscard]] const models::GroupList& groupList() const { return m_groups; }
    // Which groups are unfolded; a change animates the sections unless told not to.
    void setUnfolded(const std::set<QString>& unfolded, bool animated = true);
    [[nodiscard]] const std::set<QString>& unfolded() const { return m_unfolded; }
    void setStyle(models::ProxyCardType cardType, models::ProxiesLayout layout, models::ProxiesIconStyle iconStyle);
    // View mode: 0 mobile (one lane), 1 laptop, 2 desktop.
    void setViewMode(int viewModeIndex);
    void setSnapshot(providers::ProxiesSnapshot snapshot);
    void setTestingGroups(QSet<QString> testing);
    void setPadding(double top, double bottom);

    // Arithmetic of the last layout.
    [[nodiscard]] ListLayout listLayout() const { return m_layout; }
    [[nodiscard]] int columns() const { return m_layout.columns; }
    [[nodiscard]] double headerHeight() const;
    [[nodiscard]] double rowExtent() const;
    [[nodiscard]] double itemHeight() const;
    [[nodiscard]] models::ProxyCardType cardType() const { return m_cardType; }
    // Offsets of the fold state (not of a running animation).
    [[nodiscard]] GroupOffsets groupOffsets() const;

    // Scrolling, in logical pixels from the top of the content (the top padding included).
    [[nodiscard]] double scrollOffset() const { return m_offset; }
    [[nodiscard]] double maxScrollOffset() const;
    [[nodiscard]] double contentExtent() const;
    [[nodiscard]] double viewportExtent() const { return height(); }
    [[nodiscard]] bool hasPosition() const { return height() > 0 && width() > 0; }
    void jumpTo(double offset);
    // Clamped, over 300 ms with an ease-out cubic curve.
    void animateTo(double offset);
    [[nodiscard]] bool isScrollAnimating() const { return m_scrollAnimation.animating(); }

    [[nodiscard]] std::vector<CardHit> visibleCards();
    // The card the keyboard stands on (group and proxy index), and whether on its delay display.
    struct FocusedCard {
        int group = -1;
        int proxy = -1;
        bool delay = false;
        bool operator==(const FocusedCard&) const = default;
    };
    [[nodiscard]] std::optional<FocusedCard> focusedCard() const { return m_focus; }
    void setFocusedCard(std::optional<FocusedCard> focus);
    // Cards whose repaint the last snapshot asked for.
    [[nodiscard]] int lastDirtyCards() const { return m_lastDirty; }
    [[nodiscard]] std::optional<providers::CardStatus> statusOf(const QString& group, const QString& proxy);
    // The header of a group as laid out now (pinned where it floats), or none off screen.
    [[nodiscard]] std::optional<QRectF> headerRect(const QString& group);
    [[nodiscard]] std::optional<GroupHeaderLook> headerLook(const QString& group);
    [[nodiscard]] GroupHeaderPainter& headerPainter() { return m_header; }
    [[nodiscard]] ProxyCardPainter& cardPainter() { return m_card; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    struct Section {
        int group = 0;
        int lane = 0;
        double top = 0;        // from the top of the first section
        double header = 0;     // 0 in grid mode
        int rows = 0;
        double openness = 1;   // 0 folded .. 1 unfolded, eased
        [[nodiscard]] double rowsExtent(double rowExtent) const { return rows > 0 ? rows * rowExtent + 2 : 0; }
    };
    struct Target {
        int section = -1;
        std::optional<HeaderPart> header;
        int proxy = -1;
        bool delay = false;
        bool scrollbar = false;
        bool operator==(const Target&) const = default;
    };

    void relayout();
    void ensureLayout();
    [[nodiscard]] double laneLeft(int lane) const;
    [[nodiscard]] double laneWidth() const;
    [[nodiscard]] double cellWidth() const;
    [[nodiscard]] double sectionExtent(const Section& s) const;
    [[nodiscard]] QRectF cellRect(const Section& s, int proxy) const;
    // The header's top in content coordinates, pinned below the top padding while its rows pass.
    [[nodiscard]] double pinnedHeaderTop(const Section& s, double* floating, double* lift) const;
    [[nodiscard]] GroupHeaderLook lookOf(const Section& s, double floating, double lift);
    [[nodiscard]] QRectF headerRectOf(const Section& s);
    [[nodiscard]] std::vector<int> visibleSections();
    [[nodiscard]] Target targetAt(const QPointF& pos);
    [[nodiscard]] ProxyCardLook cardLookOf(const Section& s, int proxy);
    [[nodiscard]] const providers::CardStatus& cachedStatus(const Section& s, int proxy);
    [[nodiscard]] QRectF scrollbarThumb() const;
    void setHover(const Target& t);
    void setOffsetInternal(double offset);
    void updateTicking();
    void updateTarget(const Target& t);
    // The cards in keyboard order: section by section as laid out, unfolded ones only.
    [[nodiscard]] std::vector<FocusedCard> focusOrder();
    [[nodiscard]] int sectionOfGroup(int group) const;
    void moveFocus(int key);
    void revealFocus();
    void updateFocusedCard();
    void showTooltipAt(const QPointF& pos);
    void tellShown(const std::vector<int>& sections);
    [[nodiscard]] static QString cardKey(const QString& group, const QString& proxy);

    Mode m_mode;
    Callbacks m_callbacks;
    models::GroupList m_groups = std::make_shared<const std::vector<models::Group>>();
    std::set<QString> m_unfolded;
    models::ProxyCardType m_cardType = models::ProxyCardType::standard;
    models::ProxiesLayout m_layoutStyle = models::ProxiesLayout::standard;
    models::ProxiesIconStyle m_iconStyle = models::ProxiesIconStyle::filled;
    int m_viewMode = 1;
    providers::ProxiesSnapshot m_snapshot;
    QSet<QString> m_testing;
    double m_topPadding = 0;
    double m_bottomPadding = 16;

    ProxyCardPainter m_card;
    GroupHeaderPainter m_header;
    ListLayout m_layout;
    std::vector<Section> m_sections;
    std::vector<std::vector<int>> m_lanes;
    bool m_layoutDirty = true;
    std::map<QString, std::unique_ptr<vantor_ui::SimpleAnimation>> m_folds;
    QHash<QString, providers::CardStatus> m_statuses;
    int m_lastDirty = 0;

    double m_offset = 0;
    vantor_ui::SimpleAnimation m_scrollAnimation;
    vantor_ui::Ticker m_spinner;
    Target m_hover;
    std::optional<Target> m_press;
    std::optional<FocusedCard> m_focus;
    // The ring shows while focus came or moved by the keyboard, not after a click.
    bool m_keyboardFocus = false;
    std::optional<double> m_thumbGrab;
};

} // namespace kolven::views::proxies
