/*
 * Draws and places the in-bar search while it is open or moving. The scaffold's motion supplies a
 * frame, and sync turns it into geometry and opacities, the pill first and then the flank row and
 * Cancel beside it. Painting and mouse handling read what sync stored, so a new frame shows only
 * after sync has run. While the motion plays, the side controls are hidden and their snapshots
 * painted; at rest the live widgets take over in the places where the motion ended.
 */
#include "ui/bar_search_layer.h"

#include "ui/scaffold.h"
#include "ui/search_motion.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kolven::ui {

namespace {

// Opacity on a live child; the effect goes once fully shown so rest frames add no layer.
void setSearchChildOpacity(QWidget* w, double opacity)
{
    if (w)
        vantor_ui::setOpacityEffect(w, opacity >= 0.999 ? 1.0 : opacity);
}

} // namespace

// The layer is built hidden and stays so until sync finds the search open or moving. The flank
// widgets are reparented into one row, so they move, fade and are snapshotted as a single piece;
// without flanks no row is made and the flank width stays 0.
BarSearchLayer::BarSearchLayer(Scaffold& scaffold, std::vector<QWidget*> flanks, QWidget* cancel, QWidget* parent)
    : KitWidget(parent)
    , m_scaffold(scaffold)
    , m_cancel(cancel)
{
    vantor_ui::TonalButtonTheme::install(this, vantor_ui::TonalButtonSize::bar);
    m_pillBox = new QWidget(this);
    vantor_ui::SearchField::Args args;
    args.controller = scaffold.searchController();
    args.glyph = &vantor_ui::Glyphs::search();
    args.height = BarSearchLayout::kExtent;
    QPointer<Scaffold> owner(&scaffold);
    args.onChanged = [owner](const QString& text) {
        // The page may have dropped its search since the field was built.
        if (owner && owner->m_state && owner->m_state->onSearch)
            owner->m_state->onSearch(text);
    };
    m_field = new vantor_ui::SearchField(args, m_pillBox);
    if (!flanks.empty()) {
        m_flankRow = new QWidget(this);
        auto* row = new QHBoxLayout(m_flankRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (QWidget* w : flanks)
            row->addWidget(w);
        m_flankWidth = barSearchFlankWidth(static_cast<int>(flanks.size()));
        m_flank.widget = m_flankRow;
    }
    if (m_cancel) {
        // Reparenting hides a widget in Qt; sync shows it again at rest.
        m_cancel->setParent(this);
        m_cancelPiece.widget = m_cancel;
    }
    hide();
}

BarSearchLayer::~BarSearchLayer() = default;

BarSearchLayout BarSearchLayer::layout() const
{
    return BarSearchLayout::of(QSizeF(size()), 0, 0, m_flankWidth, m_cancel != nullptr,
                               layoutDirection() == Qt::RightToLeft);
}

void BarSearchLayer::resizeEvent(QResizeEvent*)
{
    sync();
}

// The widget goes back to its nominal box before the grab, so the picture is taken at that size
// whatever box the widget had at rest.
void BarSearchLayer::snapshot(Piece& piece)
{
    if (!piece.widget)
        return;
    piece.widget->setGeometry(piece.nominal.toRect());
    piece.snapshot = piece.widget->grab();
}

// Reads m_pill, so sync must set the pill for this frame first. The flank row and Cancel pass
// opposite direction flags, and both flags swap in a right-to-left layout.
void BarSearchLayer::placePieces(const SearchFrame& f)
{
    const auto l = layout();
    const bool rtl = l.rightToLeft;
    m_flank.nominal = l.flank;
    if (m_flankRow) {
        m_flank.now = searchFlankRect(m_pill, l.flank, !rtl, std::nullopt, f);
        m_flank.opacity = f.flankOpacity;
    }
    if (m_cancel && l.cancel) {
        m_cancelPiece.nominal = *l.cancel;
        std::optional<QRectF> home;
        // Cancel gets a home box only when the search has an origin with a leading square; the
        // flank row is given none.
        const auto& origin = m_scaffold.searchOrigin();
        if (origin && origin->leadingSquare)
            home = origin->to;
        m_cancelPiece.now = searchFlankRect(m_pill, *l.cancel, rtl, home, f);
        m_cancelPiece.opacity = f.flankOpacity;
    }
}

void BarSearchLayer::sync()
{
    const auto& motion = m_scaffold.searchMotion();
    const bool open = m_scaffold.isSearching();
    // A closing motion gets past this test although the search is no longer open, so it plays to
    // its end before the layer hides.
    if (!open && !motion.isAnimating()) {
        hide();
        return;
    }
    const SearchFrame& f = motion.frame();
    const auto l = layout();
    m_pill = searchPillRect(l, m_scaffold.searchOrigin(), f);
    placePieces(f);
    m_layerOpacity = std::clamp(f.layerOpacity, 0.0, 1.0);
    m_fieldOpacity = std::clamp(f.fieldOpacity, 0.0, 1.0);
    m_pillGlyphOpacity = std::clamp(f.pillGlyphOpacity, 0.0, 1.0);

    const bool atRest = open && !motion.isAnimating();
    // Must follow placePieces, which sets the nominal boxes that snapshot uses. m_atRest still
    // holds the state of an earlier sync here; it starts true, so a first sync in mid-motion takes
    // the pictures too.
    if (!atRest && m_atRest) {
        // Moving from rest: take the snapshots the motion paints.
        snapshot(m_flank);
        snapshot(m_cancelPiece);
    }
    m_atRest = atRest;

    m_pillBox->setGeometry(m_pill.toAlignedRect());
    const double fw = l.field.width();
    // The field keeps its layout width and is centred in the pill: with a pill 100 wide and a
    // field 260 wide, x is (100 - 260) / 2 = -80, and the pill box, being the parent, clips the
    // overhang.
    m_field->setGeometry(QRectF((m_pill.width() - fw) / 2, (m_pill.height() - l.kExtent) / 2, fw, l.kExtent).toRect());
    // The painter opacity set in paintEvent does not reach child widgets, so the layer's share is
    // multiplied in: 0.5 under a layer at 0.8 gives 0.4.
    setSearchChildOpacity(m_field, m_fieldOpacity * m_layerOpacity);
    m_field->setVisible(m_fieldOpacity > 0.001);
    for (Piece* piece : {&m_flank, &m_cancelPiece}) {
        if (!piece->widget)
            continue;
        // At rest the controls stand where the motion left them, beside the pill; their nominal
        // box is only where they are measured and snapshotted (on a desktop bar it lies over the
        // title, far from the pill).
        piece->widget->setGeometry((atRest ? piece->now : piece->nominal).toAlignedRect());
        piece->widget->setVisible(atRest);
        piece->widget->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    }
    // open is already false while the closing motion plays, so a field that is still visible takes
    // no more presses.
    m_field->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    m_field->setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
    show();
    raise();
    update();
}

void BarSearchLayer::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(m_layerOpacity);
    const auto s = scheme();
    const auto pillColor = vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), s);
    const auto capsule = vantor_ui::AppShape::all(1000);
    if (m_scaffold.isSearching() || m_scaffold.searchMotion().isAnimating()) {
        // A faint lift so the pill reads as its own surface over the bar.
        capsule.fill(p, m_pill.translated(0, 1), s.shadow.withAlpha(0.06).toQColor());
        capsule.fill(p, m_pill, pillColor.toQColor());
    }
    if (m_pillGlyphOpacity > 0) {
        p.save();
        p.setOpacity(m_layerOpacity * m_pillGlyphOpacity);
        const QRectF box(m_pill.center().x() - 12, m_pill.center().y() - 12, 24, 24);
        vantor_ui::paintGlyph(p, vantor_ui::Glyphs::search(), box, s.onSurface, 1.0);
        p.restore();
    }
    // At rest the live widgets are visible; painting the snapshots as well would show the controls
    // twice.
    if (m_atRest)
        return;
    for (const Piece* piece : {&m_flank, &m_cancelPiece}) {
        if (!piece->widget || piece->snapshot.isNull() || piece->now.width() <= 0.5)
            continue;
        p.save();
        p.setOpacity(m_layerOpacity * std::clamp(piece->opacity, 0.0, 1.0));
        p.drawPixmap(piece->now, piece->snapshot, QRectF(QPointF(0, 0), piece->snapshot.deviceIndependentSize()));
        p.restore();
    }
}

// A press on the pill that reaches the layer still moves the focus to the editor. Both branches
// accept the event, so it does not travel on to the parent widget.
void BarSearchLayer::mousePressEvent(QMouseEvent* e)
{
    if (m_pill.contains(e->position())) {
        if (auto* editor = m_field->field()->editor())
            editor->setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    // A press beside the pill leaves the field, which closes an empty desktop search.
    if (m_field->field()->editor())
        m_field->field()->editor()->clearFocus();
    e->accept();
}

} // namespace kolven::ui
