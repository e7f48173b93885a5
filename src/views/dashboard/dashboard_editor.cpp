/*
 * Runs the dashboard's edit mode: cards sway, are dragged to a new place, removed or added back,
 * and the new list is saved at once. m_cards is the working list and still holds cards that are
 * fading out, which m_leaving marks; cards() is the list without them, and is what gets saved.
 * Edits by the user go one way: change the list and its marks, call rebuild to match the widgets
 * to them, then save. When an exit ends, settle drops the card for good. Mouse input on a card
 * reaches the editor through an event filter.
 */
#include "views/dashboard/dashboard_editor.h"

#include "l10n/app_localizations.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_cards.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

namespace {

vantor_ui::ButtonStyle roundButtonStyle(Color background, Color foreground)
{
    vantor_ui::ButtonStyle::FromArgs style;
    style.fixedSize = QSizeF(28, 28);
    style.minimumSize = QSizeF(28, 28);
    style.tapTargetSize = vantor_ui::TapTargetSize::shrinkWrap;
    style.backgroundColor = background;
    style.foregroundColor = foreground;
    style.shape = vantor_ui::AppShape::all(14);
    return vantor_ui::ButtonStyle::from(style);
}

vantor_ui::IconButton* roundButton(const vantor_ui::Glyph& glyph, const QString& tooltip, Color background,
                                   Color foreground, std::function<void()> onPressed, QWidget* parent)
{
    vantor_ui::IconButton::Args args;
    args.glyph = &glyph;
    args.tooltip = tooltip;
    args.onPressed = std::move(onPressed);
    args.iconSize = 16;
    args.padding = QMarginsF();
    args.style = roundButtonStyle(background, foreground);
    auto* button = new vantor_ui::IconButton(std::move(args), parent);
    button->setFixedSize(28, 28);
    // A glyph alone says nothing to a screen reader: the button is named by what it does.
    button->setAccessibleName(tooltip);
    return button;
}

// The "Available to add" label.
class EditorSectionLabel final : public vantor_ui::KitWidget {
public:
    explicit EditorSectionLabel(QString text, QWidget* parent = nullptr) : KitWidget(parent), m_text(std::move(text))
    {
        setFixedHeight(int(std::ceil(4 + lineHeightOf(this, style()) + 10)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintLine(p, this, style(), QRectF(8, 4, width() - 16, height() - 14), m_text);
    }

private:
    TextStyle style()
    {
        return vantor_ui::textStyleOf(AppTextStyle::footnote, this, true).withColor(scheme().onSurfaceVariant);
    }
    QString m_text;
};

} // namespace

// The slot's height follows the lower part of the presence: it opens from 0 to kEditorRoomShare
// and stays full above that. On entry the room is there before the card appears; on exit the
// presence falls, so the card fades first and the slot closes after it.
double editorRoomValue(double presence, bool forward)
{
    const double t = std::clamp(presence / kEditorRoomShare, 0.0, 1.0);
    return forward ? vantor_ui::Curves::easeOutCubic()->transform(t) : vantor_ui::Curves::easeInCubic()->transform(t);
}

// The part of the presence above kEditorRoomShare drives the opacity, which stays 0 until the slot
// is fully open.
double editorAppearValue(double presence)
{
    const double t = std::clamp((presence - kEditorRoomShare) / (1 - kEditorRoomShare), 0.0, 1.0);
    return vantor_ui::Curves::easeOutCubic()->transform(t);
}

// Speed and starting phase depend on the kind, so that the cards don't move in unison: kind 4
// takes 4 % 3 = 1, hence 7 cycles per loop, shifted by 4 * 1.7 = 6.8 radians. The cycle counts
// must stay whole numbers, or a card would jump when v goes from 1 back to 0.
EditorSway editorSwayOf(DashboardWidget kind, double v)
{
    const int n = int(kind);
    static constexpr int kFrequencies[3] = {6, 7, 5};
    const double phase = v * 2 * M_PI * kFrequencies[n % 3] + n * 1.7;
    return {1.25 * std::cos(phase), std::sin(phase) * 0.0122173};
}

// A card in edit mode: its own input absorbed, a remove button on its corner, dragged as a whole.
class DashboardEditor::EditableCard final : public QWidget {
public:
    EditableCard(DashboardWidget kind, QWidget* card, const QString& label, std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent), m_kind(kind), m_card(card)
    {
        // The card becomes a child that ignores the mouse, so presses on it land on this widget,
        // where the editor's filter sees them.
        card->setParent(this);
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::OpenHandCursor);
        if (onRemove) {
            const auto sch = vantor_ui::BuildContextExtension::colorScheme(this);
            m_remove = roundButton(DashboardGlyphs::minus(), l10n::currentAppLocalizations().remove() + QLatin1Char(' ') + label,
                                   sch.errorContainer, sch.onErrorContainer, std::move(onRemove), this);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] DashboardWidget kind() const { return m_kind; }
    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] vantor_ui::IconButton* removeButton() const { return m_remove; }
    // The card is built before it stands under the window's theme: its button takes the theme's
    // colours once it is shown, and again whenever the theme changes.
    void recolour()
    {
        if (!m_remove)
            return;
        const auto sch = vantor_ui::BuildContextExtension::colorScheme(this);
        m_remove->setStyle(roundButtonStyle(sch.errorContainer, sch.onErrorContainer));
    }
    [[nodiscard]] double presence() const { return m_presence; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int full = fullHeightFor(w);
        return int(std::round(full * editorRoomValue(m_presence, m_forward)));
    }
    // The height is worked out for a width of at least 320, which stands in until layout gives a
    // real one.
    QSize sizeHint() const override { return {m_card->sizeHint().width(), heightForWidth(std::max(width(), 320))}; }

    // Runs the entry (from absent) or turns towards present or absent; onSettled when a run ends.
    void animatePresence(bool present, std::function<void()> onSettled)
    {
        // Replacing the callback drops the one from a run turned round midway, so only the latest
        // request hears of the end.
        m_onSettled = std::move(onSettled);
        m_forward = present;
        // A leaving card takes no more clicks or drags, and its remove button is shut off with it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !present);
        const double target = present ? 1.0 : 0.0;
        const auto full = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(460));
        const double distance = std::abs(target - m_presence);
        if (full.count() == 0 || distance == 0) {
            m_anim.stop();
            m_presence = target;
            applyPresence();
            QPointer<EditableCard> self(this);
            // Reported from the event loop, because callers such as remove are still midway here
            // and settle may rebuild the cards under them.
            QMetaObject::invokeMethod(this, [self] {
                if (self && self->m_onSettled)
                    self->m_onSettled();
            }, Qt::QueuedConnection);
            return;
        }
        // A turn midway takes only its share of the time: with the full 460 ms, going from
        // presence 0.25 up to 1 takes 460 * 0.75 = 345 ms. No curve is passed here, as
        // editorRoomValue and editorAppearValue apply their own.
        const auto d = std::chrono::duration_cast<vantor_ui::Duration>(full * distance);
        m_anim.start([this, target] {
            m_presence = m_anim.value();
            applyPresence();
            if (!m_anim.animating() && m_presence == target && m_onSettled)
                m_onSettled();
        }, m_presence, target, d);
    }
    void setPresence(double value)
    {
        m_presence = value;
        applyPresence();
    }
    void setSway(const EditorSway& sway)
    {
        if (sway.dy == m_sway.dy)
            return;
        m_sway = sway;
        placeCard();
    }
    void setLifted(bool lifted)
    {
        m_lifted = lifted;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        placeCard();
        // The height depends on the width, so it is set again when the width changes; the check
        // ends the chain of resizes once it fits.
        const int h = heightForWidth(width());
        if (height() != h)
            setFixedHeight(h);
        if (m_remove) {
            // The button, 28 wide, ends 2 short of the right edge: at width 360 it stands at x =
            // 330. Raising it keeps it above the card.
            m_remove->move(width() - 28 - 2, 0);
            m_remove->raise();
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_lifted)
            return;
        vantor_ui::SmoothPainter p(this);
        const auto sch = vantor_ui::BuildContextExtension::colorScheme(this);
        const double m = DashboardCard::kShadowMargin;
        // Drawn on this widget and so behind its child card; the shadow is set lower than the card
        // to make it look lifted.
        vantor_ui::AppShape::all(34).fill(p, QRectF(rect()).adjusted(m - 2, m + 4, -m + 2, -m + 8),
                                          sch.shadow.withAlpha(0.16).toQColor());
    }

private:
    [[nodiscard]] int fullHeightFor(int w) const
    {
        return m_card->hasHeightForWidth() ? m_card->heightForWidth(w) : m_card->sizeHint().height();
    }
    // The card keeps its own height, at the top of its slot; the slot opens and closes around it.
    void placeCard()
    {
        m_card->setGeometry(QRect(0, int(std::round(m_sway.dy)), width(), fullHeightFor(width())));
    }
    void applyPresence()
    {
        const double appear = editorAppearValue(m_presence);
        vantor_ui::setOpacityEffect(this, appear);
        const int h = heightForWidth(width() > 0 ? width() : 320);
        setFixedHeight(h);
        // An arriving card stays visible even at height 0, while one that has closed is hidden, so
        // the column drops its spacing as well.
        setVisible(h > 0 || m_forward);
        updateGeometry();
    }

    DashboardWidget m_kind;
    QWidget* m_card;
    vantor_ui::IconButton* m_remove = nullptr;
    bool m_lifted = false;
    double m_presence = 1.0;
    bool m_forward = true;
    EditorSway m_sway;
    vantor_ui::SimpleAnimation m_anim;
    std::function<void()> m_onSettled;
};

// A kind that can be added back: plus button, the kind's glyph on a tile, its label and description.
class DashboardEditor::AddRow final : public vantor_ui::KitWidget {
public:
    AddRow(DashboardWidget kind, QString label, std::function<void()> onAdd, QWidget* parent)
        : KitWidget(parent), m_kind(kind), m_label(std::move(label))
    {
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto sch = scheme();
        m_add = roundButton(DashboardGlyphs::plus(), l10n::currentAppLocalizations().add() + QLatin1Char(' ') + m_label,
                            sch.primary, sch.onPrimary, std::move(onAdd), this);
        m_add->move(12, 18);
    }
    [[nodiscard]] DashboardWidget kind() const { return m_kind; }
    [[nodiscard]] vantor_ui::IconButton* addButton() const { return m_add; }
    void recolour()
    {
        const auto sch = scheme();
        m_add->setStyle(roundButtonStyle(sch.primary, sch.onPrimary));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        vantor_ui::AppShape::all(22).fill(p, rect(), palette.card.withAlpha(0.55).toQColor());
        // The tile starts after the button at 12 + 28 + 12 = 52 and ends at 92, so the text begins
        // at 104.
        const QRectF tile(12 + 28 + 12, 12, 40, 40);
        vantor_ui::AppShape::all(14).fill(p, tile, palette.card.toQColor());
        vantor_ui::paintGlyph(p, DashboardWidgetView::glyph(m_kind), QRectF(tile.center().x() - 10, tile.center().y() - 10, 20, 20),
                              sch.onSurfaceVariant, 0.0);
        const double x = tile.right() + 12;
        const TextStyle title = vantor_ui::textStyleOf(AppTextStyle::subheadline, this, true);
        const QString description = DashboardWidgetView::description(m_kind);
        const double th = lineHeightOf(this, title);
        // An empty description counts as height 0, which centres the title alone; lines of 20 and
        // 16 would start at (64 - 36) / 2 = 14.
        const double dh = description.isEmpty() ? 0 : lineHeightOf(this, DashboardText::label(this));
        const double top = (height() - th - dh) / 2;
        paintLine(p, this, title, QRectF(x, top, width() - x - 8, th), m_label);
        if (dh > 0)
            paintLine(p, this, DashboardText::label(this), QRectF(x, top + th, width() - x - 8, dh), description);
    }

private:
    DashboardWidget m_kind;
    QString m_label;
    vantor_ui::IconButton* m_add;
};

// m_args must be declared before m_cards, since the list is read from the member after the
// parameter has been moved from. Strong focus lets the editor itself receive Escape.
DashboardEditor::DashboardEditor(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args)), m_cards(uniqueWidgets(m_args.widgets))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(int(m_args.spacing));
    column->addLayout(m_cardColumn);
    m_addSection = new QWidget;
    m_addColumn = new QVBoxLayout(m_addSection);
    m_addColumn->setContentsMargins(0, 14, 0, 0);
    m_addColumn->setSpacing(8);
    column->addWidget(m_addSection);
    column->addStretch();
    rebuild();
    startSway();
}

void DashboardEditor::startSway()
{
    // Repeats every 3600 ms while shown; with reduced motion the cards stand still.
    const auto d = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(3600));
    if (d.count() == 0)
        return;
    m_sway.start([this] {
        m_swayValue = m_sway.value();
        for (auto* e : m_editables)
            e->setSway(m_dragged == e ? EditorSway {} : editorSwayOf(e->kind(), m_swayValue));
        // The next loop is started from the event loop, not from inside this run's own callback,
        // and reads the motion setting afresh.
        if (!m_sway.animating())
            QMetaObject::invokeMethod(this, [this] { startSway(); }, Qt::QueuedConnection);
    }, 0.0, 1.0, d);
}

// A card that is fading out still has its slot in m_cards but counts as gone here, so it can be
// offered for adding again before its exit has ended.
DashboardWidgets DashboardEditor::cards() const
{
    DashboardWidgets out;
    for (DashboardWidget kind : m_cards)
        if (!m_leaving.contains(kind))
            out.push_back(kind);
    return out;
}

// Called at the end of an entry or an exit. A kind that is not in m_leaving has arrived or was
// taken back, and stays; otherwise it leaves m_cards only now, and rebuild deletes its widget.
void DashboardEditor::settle(DashboardWidget kind)
{
    m_arriving.erase(kind);
    if (!m_leaving.erase(kind))
        return;
    m_cards.erase(std::remove(m_cards.begin(), m_cards.end(), kind), m_cards.end());
    rebuild();
}

QString DashboardEditor::labelOf(DashboardWidget kind) const
{
    if (m_args.labelBuilder)
        if (auto label = m_args.labelBuilder(kind))
            return *label;
    return DashboardWidgetView::label(kind);
}

DashboardWidgets DashboardEditor::addable() const
{
    return addableWidgets(m_args.availableWidgets, cards(), m_args.platform);
}

// Returns an EditableCard from m_editables or null; add and remove rely on this when they cast the
// result.
QWidget* DashboardEditor::cardWidget(DashboardWidget kind) const
{
    for (auto* e : m_editables)
        if (e->kind() == kind)
            return e;
    return nullptr;
}

// Brings the widgets in line with m_cards: the cards are taken out of the column and put back in
// list order, those no longer listed are deleted and missing ones are built. The add rows are
// simply made anew.
void DashboardEditor::rebuild()
{
    // Cards of kinds still shown are kept, so their state survives a reorder.
    std::vector<EditableCard*> kept;
    for (auto* e : m_editables) {
        m_cardColumn->removeWidget(e);
        // Deletion waits for the event loop, as this can run inside the card's own animation
        // callback by way of settle.
        if (std::find(m_cards.begin(), m_cards.end(), e->kind()) == m_cards.end())
            e->deleteLater();
        else
            kept.push_back(e);
    }
    m_editables.clear();
    for (DashboardWidget kind : m_cards) {
        auto it = std::find_if(kept.begin(), kept.end(), [kind](EditableCard* e) { return e->kind() == kind; });
        EditableCard* editable = nullptr;
        if (it != kept.end()) {
            editable = *it;
        } else {
            QWidget* card = m_args.cardBuilder ? m_args.cardBuilder(kind) : nullptr;
            if (!card)
                card = buildDashboardCard(m_container, kind);
            std::function<void()> onRemove;
            if (canRemove(kind))
                onRemove = [this, kind] { remove(kind); };
            editable = new EditableCard(kind, card, labelOf(kind), onRemove, this);
            editable->installEventFilter(this);
            if (m_arriving.contains(kind)) {
                // A new card has presence 1 by default, so without this there would be no distance
                // to run and no entry.
                editable->setPresence(0);
                editable->animatePresence(true, [this, kind] { settle(kind); });
                // Bring the new card into view while its slot opens.
                QPointer<EditableCard> target(editable);
                // Queued so that it runs after this rebuild has put the card in the column; the
                // card may be gone by then, hence the guarded pointer.
                QMetaObject::invokeMethod(this, [this, target] {
                    for (QWidget* w = parentWidget(); target && w; w = w->parentWidget())
                        if (auto* area = qobject_cast<QScrollArea*>(w)) {
                            area->ensureWidgetVisible(target, 0, 20);
                            break;
                        }
                }, Qt::QueuedConnection);
            }
        }
        m_cardColumn->addWidget(editable);
        m_editables.push_back(editable);
    }
    // A taken item belongs to the caller and is deleted here, while its widget is deleted later:
    // the call may come from that row's own plus button.
    while (auto* item = m_addColumn->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const DashboardWidgets addableKinds = addable();
    m_addSection->setVisible(!addableKinds.empty());
    if (!addableKinds.empty()) {
        m_addColumn->addWidget(new EditorSectionLabel(l10n::currentAppLocalizations().dashboardAddableSection()));
        for (DashboardWidget kind : addableKinds)
            m_addColumn->addWidget(new AddRow(kind, labelOf(kind), [this, kind] { add(kind); }, m_addSection));
    }
    recolour();
    updateGeometry();
}

void DashboardEditor::recolour()
{
    // Rows and cards are made before the editor stands under the window's theme, so their
    // buttons take the theme's colours here: when shown, after a rebuild, on a theme change.
    (void)scheme(); // the editor hears of the theme's changes
    for (EditableCard* card : m_editables)
        card->recolour();
    // The rows carry no meta-object of their own, so a cast of the kit's type would take the
    // section label for a row.
    for (QObject* child : m_addSection->children())
        if (auto* row = dynamic_cast<AddRow*>(child))
            row->recolour();
}

void DashboardEditor::scopeChanged(const QByteArray& key)
{
    recolour();
    KitWidget::scopeChanged(key);
}

bool DashboardEditor::event(QEvent* e)
{
    if (e->type() == QEvent::Show)
        recolour();
    return KitWidget::event(e);
}

void DashboardEditor::add(DashboardWidget kind)
{
    // Clearing the mark first means settle no longer drops the kind when a run ends. The rebuild
    // below keeps the card and renews the add rows.
    if (m_leaving.erase(kind)) {
        // Taken back before its exit ended: it fades in again at its old place.
        if (auto* e = static_cast<EditableCard*>(cardWidget(kind)))
            e->animatePresence(true, [this, kind] { settle(kind); });
        rebuild();
        save();
        return;
    }
    if (std::find(m_cards.begin(), m_cards.end(), kind) != m_cards.end())
        return;
    // Marked before rebuild, which reads the mark to start the entry.
    m_arriving.insert(kind);
    m_cards.push_back(kind);
    rebuild();
    save();
}

// With cards A, B and C, removing B saves A and C at once, while m_cards keeps all three until B
// has faded. The rebuild here therefore leaves B's card in place and only renews the add rows.
void DashboardEditor::remove(DashboardWidget kind)
{
    if (!canRemove(kind) || m_leaving.contains(kind))
        return;
    if (std::find(m_cards.begin(), m_cards.end(), kind) == m_cards.end())
        return;
    m_leaving.insert(kind);
    m_arriving.erase(kind);
    if (auto* e = static_cast<EditableCard*>(cardWidget(kind)))
        e->animatePresence(false, [this, kind] { settle(kind); });
    rebuild();
    save();
}

// Both indexes are places in m_cards, fading cards included; a drop passes a target that
// dropIndexFor has already capped.
void DashboardEditor::reorder(int from, int to)
{
    if (from == to || from < 0 || from >= int(m_cards.size()))
        return;
    m_cards = copyAndReorder(m_cards, from, to);
    rebuild();
    save();
}

void DashboardEditor::setWidgets(const DashboardWidgets& widgets)
{
    const DashboardWidgets next = uniqueWidgets(widgets);
    // The echo of a save changes nothing, so fading cards go on fading.
    if (next == cards())
        return;
    // A list that really differs replaces everything, running exits included: a fading card that
    // is not in it goes without finishing its fade.
    m_cards = next;
    m_leaving.clear();
    m_arriving.clear();
    rebuild();
}

void DashboardEditor::save()
{
    const DashboardWidgets stored =
        m_args.savedWidgets ? *m_args.savedWidgets : m_container.read(providers::appSettingProvider).dashboardWidgets;
    const DashboardWidgets next = keepingUnavailableWidgets(stored, cards(), m_args.platform, m_args.availableWidgets);
    if (m_args.savedWidgets)
        m_args.savedWidgets = next;
    if (m_args.onSave) {
        m_args.onSave(next);
        return;
    }
    m_container.read(providers::appSettingProvider.notifier())->update([next](models::AppSettingProps s) {
        s.dashboardWidgets = next;
        return s;
    });
}

// Counts the cards whose centre lies above the dropped one: with the others centred at 150 and
// 250, a drop at 180 gives 1. On release m_dragged is already null, and the strict comparison
// keeps the card from counting itself.
int DashboardEditor::dropIndexFor(double centreY) const
{
    int index = 0;
    for (auto* e : m_editables) {
        if (e == m_dragged)
            continue;
        if (centreY > e->geometry().center().y())
            ++index;
    }
    // A place in the working list, fading cards included.
    index = std::min(index, int(m_cards.size()) - 1);
    return index;
}

bool DashboardEditor::eventFilter(QObject* watched, QEvent* event)
{
    // EditableCard declares no Q_OBJECT, so qobject_cast could not single it out.
    auto* editable = dynamic_cast<EditableCard*>(watched);
    if (!editable)
        return KitWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_dragged = editable;
        // The press is kept in editor coordinates, since the card moves under the pointer, and the
        // grab in the card's own.
        m_pressAt = editable->mapTo(this, e->position().toPoint());
        m_dragGrab = e->position().y();
        m_dragging = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (m_dragged != editable)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF at = editable->mapTo(this, e->position().toPoint());
        if (!m_dragging && std::abs(at.y() - m_pressAt.y()) < 6)
            return true;
        if (!m_dragging) {
            m_dragging = true;
            editable->setLifted(true);
            editable->raise();
            editable->setCursor(Qt::ClosedHandCursor);
        }
        // Only y follows the mouse: grabbed 30 down the card, with the pointer at 200, its top
        // goes to 170.
        editable->move(editable->x(), int(at.y() - m_dragGrab));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_dragged != editable)
            return false;
        const bool dragged = m_dragging;
        m_dragging = false;
        m_dragged = nullptr;
        editable->setLifted(false);
        editable->setCursor(Qt::OpenHandCursor);
        if (dragged) {
            const int from = int(std::find(m_cards.begin(), m_cards.end(), editable->kind()) - m_cards.begin());
            const int to = dropIndexFor(editable->geometry().center().y());
            // A drop in the old place leaves the list unchanged, but the card was moved by hand,
            // so the layout is invalidated to put it back.
            if (to != from)
                reorder(from, to);
            else
                m_cardColumn->invalidate();
        }
        return true;
    }
    default:
        return false;
    }
}

void DashboardEditor::keyPressEvent(QKeyEvent* e)
{
    // Escape is taken only when onDone is set; otherwise it goes to the base class like other
    // keys.
    if (e->key() == Qt::Key_Escape && m_args.onDone) {
        m_args.onDone();
        return;
    }
    KitWidget::keyPressEvent(e);
}

} // namespace kolven::views::dashboard
