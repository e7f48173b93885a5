// Surfaces: cards, press looks, chips and marks, banners, indicators, empty states, skeletons,
// tooltips, switchers and the line chart.
#include "gallery.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/banner.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/line_chart.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/surfaces/switchers.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace vantor_ui;

// Turns one of the app's text styles into the TextStyle that TextLabel takes. The spec gives the
// line height as a length, while height is a multiple of the font size, hence the division: a size
// of 16 with a line height of 24 would give 1.5. The emphasized flag swaps only the weight, so
// both forms keep the same size and line spacing.
TextLabel* label(const QString& text, AppTextStyle style, bool emphasized = false)
{
    TextStyle s;
    s.fontSize = specOf(style).size;
    s.height = specOf(style).lineHeight / specOf(style).size;
    s.fontWeight = emphasized ? specOf(style).emphasized : specOf(style).regular;
    return new TextLabel(text, s);
}

// A caption under a sample, in the page's own muted colour.
class Caption final : public KitWidget {
public:
    // The fixed height makes captions side by side in a row take the same strip, so samples of
    // equal cells end on the same line.
    explicit Caption(QString text) : m_text(std::move(text)) { setFixedHeight(18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Font and colour are looked up at each paint rather than stored, so the caption needs no
        // update of its own when the theme around it differs.
        p.setFont(textStyleOf(AppTextStyle::caption1, this).toFont());
        p.setPen(scheme().onSurfaceVariant.toQColor());
        // The text stays on one line and is not shortened with an ellipsis. A caption wider than
        // its sample is cut at the widget's edges, which is why narrow samples are given a minimum
        // width through captioned().
        p.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// Puts a sample above its caption in one box that the caller adds to its own layout. With the
// default align the sample is stretched over the free space; with an alignment it keeps its
// preferred size. minWidth makes room for the caption under a small sample, since Caption sets a
// height but no width of its own.
QWidget* captioned(QWidget* sample, const QString& caption, Qt::Alignment align = {}, int minWidth = 0)
{
    auto* box = new QWidget();
    box->setMinimumWidth(minWidth);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    // The stretch of 1 hands the spare height to the sample, and the caption keeps its 18 pixels.
    l->addWidget(sample, 1, align);
    l->addWidget(new Caption(caption));
    return box;
}

// Leading glyph, title and subtitle, as the application's rows and profile cards show them.
QWidget* cardRow(const QString& title, const QString& subtitle, const Glyph& glyph = Marks::inbox())
{
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new GlyphMark(glyph), 0, Qt::AlignVCenter);
    auto* texts = new QWidget();
    auto* v = new QVBoxLayout(texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // Equal stretches above and below the two labels keep them centred as a pair, 2 pixels apart,
    // when the card is taller than the text.
    v->addStretch(1);
    v->addWidget(label(title, AppTextStyle::body, true));
    v->addWidget(label(subtitle, AppTextStyle::footnote));
    v->addStretch(1);
    // The texts take the width left over by the glyph, so titles start at the same place in cards
    // of different widths.
    h->addWidget(texts, 1);
    return row;
}

// Builds a card around a cardRow. The options arrive by value because the padding may be filled in
// here before they are moved into the card.
Card* sampleCard(Card::Options o, const QString& title, const QString& subtitle, const Glyph& glyph = Marks::inbox())
{
    // Only a missing padding is replaced, so a caller can still pass its own, including one of
    // zero.
    if (!o.padding)
        o.padding = QMarginsF(16, 16, 16, 16);
    return new Card(std::move(o), cardRow(title, subtitle, glyph));
}

// Puts a widget into its pressed look without a real pointer. The enter event goes first, as it
// would with a mouse, then the left button goes down at the centre; no release follows, so the
// press is still held when the shot is taken. sendEvent delivers before it returns, which is why
// the events can live on the stack.
void pressAt(QWidget* w)
{
    const QPointF c = QRectF(w->rect()).center();
    QEnterEvent enter(c, c, w->mapToGlobal(c));
    QApplication::sendEvent(w, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Pairs a glyph with an error flag for NullStatus. The glyph is kept by reference and not copied,
// so it has to outlive this object.
class Illustrated final : public Illustration {
public:
    Illustrated(const Glyph& g, bool error) : m_glyph(g), m_error(error) {}
    const Glyph& glyph() const override { return m_glyph; }
    bool isError() const override { return m_error; }

private:
    const Glyph& m_glyph;
    bool m_error;
};

// The object is a function-local static because the factories made by nullStatus hold a reference
// to it and run long after registration. A temporary here would be gone by then.
const Illustrated& emptyProfiles()
{
    static const Illustrated i(Marks::inbox(), false);
    return i;
}
// The error counterpart of emptyProfiles(), static for the same reason. Its true flag also makes
// nullStatus pick the failure texts.
const Illustrated& failedLoad()
{
    static const Illustrated i(Marks::alert(), true);
    return i;
}

// A stand-in page under the banners.
class PageBehind final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor card = colorOf(SurfaceLevel::card, s).toQColor();
        // Rows are 52 high and start every 64 pixels, which leaves gaps of 12; a row is drawn only
        // if it ends at least 8 above the bottom. At a height of 300 they start at 96, 160 and
        // 224, since the next would end at 340. At 240 there is room for two.
        for (double y = 96; y + 52 <= height() - 8; y += 64)
            AppShape::all(16).fill(p, QRectF(16, y, width() - 32, 52), card);
    }
};

// An empty type whose constructor does the registering, so that defining one object at the end of
// the page is enough to add the samples.
struct Registered {
    Registered();
};

// Runs during static initialisation, before main. It therefore hands over descriptions and
// factories and builds no widgets: these need a QApplication and are created when the gallery
// calls make. State that a shot needs on top, such as a press or a banner, is applied afterwards
// by applyState to the widget that make returned. Whatever a factory captures must still be valid
// at that later time.
Registered::Registered()
{
    const QString page = QStringLiteral("Surfaces");

    gallery::add({.page = page,
                  .id = QStringLiteral("card"),
                  .title = QStringLiteral("Card in each interaction state"),
                  .size = {380, 128},
                  .states = gallery::kAllStates,
                  .make = [](const gallery::Shot&) -> QWidget* {
                      // The callback does nothing, but it must be there: a card with no callback
                      // shows the disabled look, as the card-variants sample does on purpose.
                      return sampleCard({.onPressed = [] {}}, QStringLiteral("Home network"),
                                        QStringLiteral("Rule mode · 24 proxies"));
                  },
                  .applyState = [](QWidget* w, const gallery::Shot& shot) {
                      // Focus only lands in the active window.
                      if (shot.state == gallery::State::focused)
                          QApplication::setActiveWindow(w->window());
                      // Comes after the window is made active, because the focused state set here
                      // would otherwise not take hold.
                      gallery::applyDefaultState(w, shot);
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("card-variants"),
                  .title = QStringLiteral("Selected, danger, nested, display-only and disabled cards"),
                  .size = {640, 300},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* w = new QWidget();
                      auto* g = new QGridLayout(w);
                      g->setContentsMargins(0, 0, 0, 0);
                      g->setSpacing(12);
                      // One empty callback shared by the cards that should look enabled. Leaving
                      // it out of a card's options changes that card's look.
                      const auto cb = [] {};
                      // Compare with the last cell of the grid: both cards are selected, and
                      // filledWhenSelected is the option that sets them apart.
                      g->addWidget(captioned(sampleCard({.selected = true, .filledWhenSelected = true, .onPressed = cb},
                                                        QStringLiteral("Work"), QStringLiteral("In use"), Marks::check()),
                                             QStringLiteral("selected, filled")),
                                   0, 0);
                      g->addWidget(captioned(sampleCard({.danger = true, .onPressed = cb}, QStringLiteral("Delete"),
                                                        QStringLiteral("Cannot be undone"), Marks::alert()),
                                             QStringLiteral("danger")),
                                   0, 1);
                      // A card inside a card takes the next surface level.
                      auto* inner = new QWidget();
                      // The outer card's content is a plain widget holding a label and a second
                      // card, so the inner card finds itself inside another one and needs no
                      // option to say so.
                      auto* v = new QVBoxLayout(inner);
                      v->setContentsMargins(0, 0, 0, 0);
                      v->setSpacing(8);
                      v->addWidget(label(QStringLiteral("Outer card"), AppTextStyle::body, true));
                      // Built directly rather than with sampleCard, since it holds a single label
                      // and wants a tighter padding and radius than the outer card.
                      v->addWidget(new Card({.onPressed = cb, .padding = QMarginsF(12, 10, 12, 10), .radius = 12},
                                            label(QStringLiteral("Inner, one level up"), AppTextStyle::footnote)));
                      g->addWidget(captioned(new Card({.onPressed = cb, .padding = QMarginsF(14, 14, 14, 14)}, inner),
                                             QStringLiteral("nested")),
                                   0, 2);
                      // An inert card has no callback either, but it is meant for display and so
                      // is not drawn as disabled. The next cell is the same case without the flag.
                      g->addWidget(captioned(sampleCard({.inert = true}, QStringLiteral("Usage"),
                                                        QStringLiteral("12.4 of 100 GB")),
                                             QStringLiteral("display only (inert)")),
                                   1, 0);
                      // Empty options give the disabled look, because there is nothing to press.
                      // sampleCard still adds its padding of 16, so the content lines up with the
                      // other cards.
                      g->addWidget(captioned(sampleCard({}, QStringLiteral("Offline"), QStringLiteral("No action")),
                                             QStringLiteral("disabled")),
                                   1, 1);
                      g->addWidget(captioned(sampleCard({.selected = true, .onPressed = cb}, QStringLiteral("Backup"),
                                                        QStringLiteral("Selected, unfilled")),
                                             QStringLiteral("selected, not filled")),
                                   1, 2);
                      // Equal stretches share the width evenly: 640 less two gaps of 12 leaves
                      // about 205 pixels for each of the three columns, as long as no card needs
                      // more.
                      g->setColumnStretch(0, 1);
                      g->setColumnStretch(1, 1);
                      g->setColumnStretch(2, 1);
                      return w;
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("press-looks"),
                  .title = QStringLiteral("Press feedback: ink, tint and none"),
                  .size = {520, 120},
                  .states = {gallery::State::rest, gallery::State::pressed, gallery::State::focused},
                  .make = [](const gallery::Shot& shot) -> QWidget* {
                      auto* w = new QWidget();
                      auto* h = new QHBoxLayout(w);
                      h->setContentsMargins(0, 0, 0, 0);
                      h->setSpacing(16);
                      // The colours come from the shot's brightness and not from the widget,
                      // because w has no parent or window yet while make is running. A shot in the
                      // other brightness builds its widgets anew with the other scheme.
                      const ColorScheme scheme = *ThemeData::defaultScheme(shot.brightness);
                      // The name serves twice, as the text on the surface and as the end of the
                      // caption, so the first row reads "ink" above "PressLook.ink".
                      const struct {
                          PressLook look;
                          const char* name;
                      } looks[] = {{PressLook::ink, "ink"}, {PressLook::tint, "tint"}, {PressLook::none, "none"}};
                      for (const auto& l : looks) {
                          PressSurface::Args a;
                          // The three surfaces share these arguments and differ in look alone, so
                          // what differs between them in the pressed shot comes from the press
                          // feedback.
                          a.color = scheme.primaryContainer;
                          a.foregroundColor = scheme.onPrimaryContainer;
                          a.textStyle = textStyleOf(AppTextStyle::subheadline, *ThemeData::create({.brightness = shot.brightness}), true);
                          a.shape = AppShape::all(14);
                          a.look = l.look;
                          a.padding = QMarginsF(16, 12, 16, 12);
                          a.onPressed = [] {};
                          a.standsOff = true;
                          auto* text = label(QString::fromLatin1(l.name), AppTextStyle::subheadline, true);
                          text->setAlignment(Qt::AlignCenter);
                          auto* s = new PressSurface(a, text);
                          // The three surfaces carry the same object name on purpose: applyState
                          // collects them by it. If the two strings differ, the list is empty and
                          // the pressed and focused shots look like the one at rest.
                          s->setObjectName(QStringLiteral("sample"));
                          s->setMinimumHeight(56);
                          h->addWidget(captioned(s, QStringLiteral("PressLook.") + QLatin1String(l.name)), 1);
                      }
                      return w;
                  },
                  .applyState = [](QWidget* w, const gallery::Shot& shot) {
                      // Limited by type and name, so that other press surfaces inside the samples
                      // would not be picked up. The rest state passes through both conditions
                      // below and changes nothing.
                      const auto samples = w->findChildren<PressSurface*>(QStringLiteral("sample"));
                      if (shot.state == gallery::State::pressed)
                          for (PressSurface* s : samples)
                              pressAt(s);
                      // Keyboard focus belongs to one widget at a time, so only the first surface
                      // shows it, while the press above goes to all three. The check for an empty
                      // list guards front().
                      if (shot.state == gallery::State::focused && !samples.isEmpty()) {
                          QApplication::setActiveWindow(w->window());
                          // Set before the focus moves, so that the surface already finds the
                          // focus marked as moved by key when it receives it. The Tab reason on
                          // the next line tells the same story to Qt.
                          FocusMovedByKey::instance().setMoved(true);
                          samples.front()->setFocus(Qt::TabFocusReason);
                      }
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("chips"),
                  .title = QStringLiteral("Chips, tonal and meta chips, selection marks and dividers"),
                  .size = {600, 236},
                  .make = [](const gallery::Shot& shot) -> QWidget* {
                      auto* w = new QWidget();
                      auto* v = new QVBoxLayout(w);
                      v->setContentsMargins(0, 0, 0, 0);
                      v->setSpacing(14);
                      auto* chips = new QHBoxLayout();
                      chips->setSpacing(8);
                      chips->addWidget(new Chip(QStringLiteral("All"), {}, [] {}, true));
                      chips->addWidget(new Chip(QStringLiteral("Proxies"), {}, [] {}, false));
                      // This chip passes its callback in the second argument, where its neighbours
                      // leave that empty and use the third.
                      chips->addWidget(new Chip(QStringLiteral("DIRECT"), [] {}, {}, false));
                      // The stretch gives this chip what the other three leave of the row. That is
                      // less than the label asks for, so the shot shows how a long label is cut.
                      chips->addWidget(new Chip(QStringLiteral("A rather long filter label that is cut"), {}, [] {}, false), 1);
                      v->addLayout(chips);
                      v->addWidget(new Divider(16, 0));
                      auto* marks = new QHBoxLayout();
                      marks->setSpacing(8);
                      const ColorScheme s = *ThemeData::defaultScheme(shot.brightness);
                      // The six marks are narrower than their captions, hence the minimum width of
                      // 84. Six boxes and the five gaps of 8 between them come to 544, which fits
                      // into the 600 of the page.
                      marks->addWidget(captioned(new TonalChip(QStringLiteral("7 days left"), s.tertiaryContainer,
                                                               s.onTertiaryContainer),
                                                 QStringLiteral("tonal chip"), Qt::AlignHCenter, 84));
                      // The same chip as before with a callback added, which is what makes it
                      // pressable.
                      marks->addWidget(captioned(new TonalChip(QStringLiteral("Renew"), s.primaryContainer,
                                                               s.onPrimaryContainer, [] {}),
                                                 QStringLiteral("pressable"), Qt::AlignHCenter, 84));
                      marks->addWidget(captioned(new MetaChip(QStringLiteral("TUN")), QStringLiteral("meta chip"), Qt::AlignHCenter, 84));
                      marks->addWidget(captioned(new SelectionCheck(), QStringLiteral("check"), Qt::AlignHCenter, 84));
                      marks->addWidget(captioned(new SelectionBadge(22, Marks::check(), false), QStringLiteral("badge"), Qt::AlignHCenter, 84));
                      // Same size and glyph as the badge before it; the last argument is the one
                      // difference, so the pair shows the subdued colours side by side with the
                      // normal ones.
                      marks->addWidget(captioned(new SelectionBadge(22, Marks::check(), true), QStringLiteral("subdued"), Qt::AlignHCenter, 84));
                      // Takes up the rest of the row, so the marks stay together at the left and
                      // are not spread out.
                      marks->addStretch(1);
                      v->addLayout(marks);
                      v->addWidget(new Divider(17, 1));
                      v->addStretch(1);
                      return w;
                  }});

    // Makes a make factory for the two banner samples. The flag is copied into the inner lambda,
    // since that one runs after this constructor has returned. No banner is shown here: the stage
    // only gets its host, and applyState asks that host for banners later.
    auto bannerStage = [](bool stacked) {
        return [stacked](const gallery::Shot&) -> QWidget* {
            auto* stage = new PageBehind();
            BannerHost::install(stage, stacked, 0);
            return stage;
        };
    };
    gallery::add({.page = page,
                  .id = QStringLiteral("banners-stacked"),
                  .title = QStringLiteral("Banners stacked: success, warning and error over a page"),
                  .size = {600, 300},
                  .make = bannerStage(true),
                  .applyState = [](QWidget* w, const gallery::Shot&) {
                      // The host is used without a check because bannerStage installed one on this
                      // very widget. A sample with another make function would have to install its
                      // own first.
                      BannerHost* host = BannerHost::maybeOf(w);
                      // Three calls in a row, on a host installed with stacking on, put the three
                      // banners on the page together. Each has a different level, so one shot
                      // covers three of them.
                      host->show(QStringLiteral("Profile “Home network” updated"), BannerLevel::success);
                      host->show(QStringLiteral("The subscription expires in 3 days"), BannerLevel::warning);
                      host->show(QStringLiteral("Could not reach the core: connection refused"), BannerLevel::error);
                  },
                  .settleFrames = 90});
    gallery::add({.page = page,
                  .id = QStringLiteral("banner-single"),
                  .title = QStringLiteral("An info banner, one at a time, long text cut after three lines"),
                  .size = {420, 240},
                  .make = bannerStage(false),
                  .applyState = [](QWidget* w, const gallery::Shot&) {
                      // This host was installed without stacking and receives a single banner. The
                      // text is long enough to run past three lines at a width of 420, which is
                      // what makes the cut visible; a shorter one would defeat the sample. Unlike
                      // the stacked ones, this banner also gets a callback.
                      BannerHost::maybeOf(w)->show(
                          QStringLiteral("The configuration was saved. Restart the core to apply the new DNS settings, "
                                         "the rule providers and the changed outbound interface; the current connections "
                                         "stay open until then and are closed when the core restarts."),
                          BannerLevel::info, [] {});
                  },
                  .settleFrames = 90});

    gallery::add({.page = page,
                  .id = QStringLiteral("indicators"),
                  .title = QStringLiteral("Activity indicators, loading bar and linear progress"),
                  .size = {600, 250},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* w = new QWidget();
                      auto* h = new QHBoxLayout(w);
                      h->setContentsMargins(0, 0, 0, 0);
                      h->setSpacing(28);
                      auto* left = new QVBoxLayout();
                      left->setSpacing(10);
                      auto* spinners = new QHBoxLayout();
                      spinners->setSpacing(24);
                      // Bottom alignment stands the three sizes on one line above their captions,
                      // although they differ in height. The size is a double for the indicator and
                      // is cut to an int for the caption, so 16.0 reads as "16".
                      for (double size : {16.0, 24.0, 36.0})
                          spinners->addWidget(captioned(new ActivityIndicator(size), QString::number(int(size)),
                                                        Qt::AlignHCenter | Qt::AlignBottom, 64));
                      spinners->addStretch(1);
                      left->addLayout(spinners);
                      // For the bars the caption is added before the widget and so stands above
                      // it, the other way round from captioned(). The bars then fill the width of
                      // the column.
                      left->addWidget(new Caption(QStringLiteral("loading bar")));
                      left->addWidget(new LoadingBar(true));
                      left->addWidget(new Caption(QStringLiteral("progress 37 %")));
                      // The value is a fraction of one, so 0.37 is the 37 % named in the caption.
                      // The last bar is created without a value, and that is what makes it
                      // indeterminate.
                      left->addWidget(new LinearProgressIndicator(0.37));
                      left->addWidget(new Caption(QStringLiteral("indeterminate")));
                      left->addWidget(new LinearProgressIndicator());
                      left->addStretch(1);
                      h->addLayout(left, 1);
                      // The first argument is left empty, so the size is not set here as it is for
                      // the small spinners. The column beside it has the stretch and takes the
                      // remaining width: 600 less the gap of 28 and these 150 leaves 422.
                      h->addWidget(captioned(new ActivityIndicator(std::nullopt, std::nullopt, true),
                                             QStringLiteral("large, loading a pane"), Qt::AlignHCenter | Qt::AlignBottom, 150));
                      return w;
                  },
                  .settleFrames = 30});

    // Returns a make factory for an empty state. The illustration is captured by reference and
    // must outlive the gallery's use of the factory, which holds for the statics from
    // emptyProfiles() and failedLoad(). The other arguments are copied, because they are gone once
    // this call returns.
    auto nullStatus = [](const Illustration& ill, bool withAction, IllustrationArt::Entrance e, int shape, int accents) {
        return [&ill, withAction, e, shape, accents](const gallery::Shot&) -> QWidget* {
            // Stays null when no action is wanted, and NullStatus is then given no button to show.
            QWidget* action = nullptr;
            if (withAction) {
                auto* text = label(QStringLiteral("Add a profile"), AppTextStyle::subheadline, true);
                text->setAlignment(Qt::AlignCenter);
                action = new Card({.onPressed = [] {}, .padding = QMarginsF(20, 14, 20, 14), .radius = 18}, text);
            }
            // Title and message both follow isError(), so the illustration passed in decides which
            // of the two stories the sample tells, and the texts cannot disagree with the picture.
            auto* status = new NullStatus(ill, ill.isError() ? QStringLiteral("Could not load the providers")
                                                             : QStringLiteral("No profiles yet"),
                                          ill.isError() ? QStringLiteral("The subscription server did not answer. "
                                                                         "Check the network and try again.")
                                                        : QStringLiteral("Import a subscription link or a local file "
                                                                         "to start."),
                                          action);
            // Names the entrance and both numbers outright, so that the picture does not depend on
            // a choice made elsewhere and two runs can be compared.
            status->illustration()->choose(e, shape, accents);
            return status;
        };
    };
    gallery::add({.page = page,
                  .id = QStringLiteral("null-status"),
                  .title = QStringLiteral("Empty state with title, message and action"),
                  .size = {440, 470},
                  .make = nullStatus(emptyProfiles(), true, IllustrationArt::Entrance::spin, 1, 1),
                  .settleFrames = 80});
    gallery::add({.page = page,
                  .id = QStringLiteral("null-status-error"),
                  .title = QStringLiteral("Failed load, drawn in the error colour"),
                  .size = {440, 400},
                  .make = nullStatus(failedLoad(), false, IllustrationArt::Entrance::orbit, 3, 6),
                  .settleFrames = 80});
    gallery::add({.page = page,
                  .id = QStringLiteral("illustration-entrances"),
                  .title = QStringLiteral("Illustration entrances at 0.15, 0.35, 0.6 and 1 (spin, morph, orbit)"),
                  .size = {600, 440},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      // Draws twelve stills in one paint, three entrances down and four moments
                      // across. Each moment is passed to paint() as a number, so no animation has
                      // to run or be timed for this sample.
                      class Frames final : public KitWidget {
                      protected:
                          void paintEvent(QPaintEvent*) override
                          {
                              const ColorScheme s = scheme();
                              QPainter p(this);
                              const double ts[] = {0.15, 0.35, 0.6, 1.0};
                              const IllustrationArt::Entrance es[] = {IllustrationArt::Entrance::spin,
                                                                      IllustrationArt::Entrance::morph,
                                                                      IllustrationArt::Entrance::orbit};
                              // At 600 by 440 a cell is 150 wide and about 146.7 high. The smaller
                              // side less 12 gives a square of about 134.7, which is centred
                              // across the cell and starts 6 below its top, leaving 6 free beneath
                              // it.
                              const double cell = width() / 4.0, rowH = height() / 3.0;
                              for (int r = 0; r < 3; ++r)
                                  for (int c = 0; c < 4; ++c) {
                                      const double d = std::min(cell, rowH) - 12;
                                      // The row number also varies the picture: rows 0, 1 and 2
                                      // pass 1, 2 and 3 before the glyph and 0, 3 and 6 after the
                                      // colour, and the last row swaps the inbox glyph for the
                                      // search one. Within a row only the moment changes, so the
                                      // four stills can be read as one movement.
                                      IllustrationArt::paint(p, QRectF(c * cell + (cell - d) / 2, r * rowH + 6, d, d), r + 1,
                                                             r == 2 ? Marks::search() : Marks::inbox(), s.primary, r * 3,
                                                             es[r], ts[c]);
                                  }
                          }
                      };
                      return new Frames();
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("skeletons"),
                  .title = QStringLiteral("Skeleton placeholders in a dashboard card"),
                  .size = {420, 200},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* body = new QWidget();
                      auto* g = new QGridLayout(body);
                      g->setContentsMargins(0, 0, 0, 0);
                      g->setHorizontalSpacing(16);
                      g->setVerticalSpacing(12);
                      // The names and widths belong together by index, and the loop runs to a
                      // fixed 4. A new row needs an entry in both arrays and a higher limit.
                      const char* names[] = {"Outbound IP", "Intranet IP", "Rules", "Reachability"};
                      const double widths[] = {120, 96, 56, 140};
                      for (int i = 0; i < 4; ++i) {
                          g->addWidget(label(QString::fromLatin1(names[i]), AppTextStyle::subheadline), i, 0);
                          // The placeholders differ in width and sit at the right edge, as values
                          // of different lengths would once they are loaded.
                          g->addWidget(new SkeletonText(widths[i]), i, 1, Qt::AlignRight);
                      }
                      return new Card({.inert = true, .padding = QMarginsF(16, 16, 16, 16)}, body);
                  },
                  .settleFrames = 20});

    gallery::add({.page = page,
                  .id = QStringLiteral("tooltip"),
                  .title = QStringLiteral("Tooltip below a hovered control"),
                  .size = {360, 130},
                  .states = {gallery::State::hover},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* w = new QWidget();
                      auto* h = new QHBoxLayout(w);
                      h->setContentsMargins(0, 0, 0, 0);
                      auto* chip = new Chip(QStringLiteral("Global mode"), {}, [] {}, false);
                      // applyState finds the chip by this name and uses the result unchecked, so
                      // the two strings have to stay the same.
                      chip->setObjectName(QStringLiteral("target"));
                      Tooltip::attach(chip, QStringLiteral("Send every connection through one proxy"));
                      // Keeps the chip at the top of the 130 pixels, which leaves the space
                      // underneath for the tooltip.
                      h->addWidget(chip, 0, Qt::AlignHCenter | Qt::AlignTop);
                      return w;
                  },
                  .applyState = [](QWidget* w, const gallery::Shot&) {
                      auto* target = w->findChild<QWidget*>(QStringLiteral("target"));
                      const QPointF c = QRectF(target->rect()).center();
                      // An enter event sent by hand stands in for the mouse pointer, in the same
                      // way as in pressAt() but without the press. The tooltip was attached in
                      // make, so it is already in place when the event arrives.
                      QEnterEvent enter(c, c, target->mapToGlobal(c));
                      QApplication::sendEvent(target, &enter);
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("line-chart"),
                  .title = QStringLiteral("Line chart: speeds, a single spike, an empty history"),
                  .size = {600, 190},
                  .make = [](const gallery::Shot& shot) -> QWidget* {
                      auto* w = new QWidget();
                      auto* h = new QHBoxLayout(w);
                      h->setContentsMargins(0, 0, 0, 0);
                      h->setSpacing(12);
                      // The charts take fixed colours and not roles of the scheme, so a light and
                      // a dark shade are chosen by hand for each line.
                      const bool dark = shot.brightness == Brightness::dark;
                      // Builds one chart from its samples. The count is taken from the vector, so
                      // the empty history passes 0 next to the same 30 that the full ones pass.
                      auto chart = [&](std::vector<double> values, double minPeak, std::uint32_t color) {
                          auto* c = new LineChart();
                          c->setData(values, (long long)values.size(), 30, minPeak, Color::fromArgb32(color));
                          c->setMinimumHeight(110);
                          return c;
                      };
                      std::vector<double> down, up;
                      // Sums of sines give uneven but repeatable curves, so each run draws the
                      // same lines. The constants keep them above zero: down stays within 90000
                      // plus or minus 65000, and up within 24000 plus or minus 9000. The first
                      // samples come out at about 111037 and 32184.
                      for (int i = 0; i < 30; ++i) {
                          down.push_back(60000 + 40000 * std::sin(i * 0.45) + 25000 * std::sin(i * 1.3 + 1) + 30000);
                          up.push_back(15000 + 9000 * std::sin(i * 0.6 + 2) + 9000);
                      }
                      std::vector<double> spike(30, 0.0);
                      // One sample out of 30 is not zero, the nineteenth, so the peak has flat
                      // line on both sides.
                      spike[18] = 100000;
                      auto* speeds = new QWidget();
                      auto* stack = new QGridLayout(speeds);
                      stack->setContentsMargins(0, 0, 0, 0);
                      // Both charts go into the same grid cell and so lie on top of each other,
                      // with the upload line above because it is added second. In a layout with
                      // one cell per widget they would stand side by side.
                      stack->addWidget(chart(down, 8192, dark ? 0xFF8AB4FF : 0xFF3F6FD8), 0, 0);
                      stack->addWidget(chart(up, 8192, dark ? 0xFF7DD99A : 0xFF2E9B55), 0, 0);
                      // Here cb holds card options, unlike the empty callback of that name in
                      // card-variants. The cards are display only, and the same options are reused
                      // for all three.
                      const auto cb = Card::Options{.inert = true, .padding = QMarginsF(12, 12, 12, 12)};
                      // A stretch of 2 against 1 and 1 gives the speeds half the width: 600 less
                      // two gaps of 12 is 576, shared as 288, 144 and 144 if the charts allow it.
                      h->addWidget(captioned(new Card(cb, speeds), QStringLiteral("download and upload")), 2);
                      h->addWidget(captioned(new Card(cb, chart(spike, 8192, dark ? 0xFFFFB86B : 0xFFD2691E)),
                                             QStringLiteral("one spike")),
                                   1);
                      h->addWidget(captioned(new Card(cb, chart({}, 8192, dark ? 0xFF8AB4FF : 0xFF3F6FD8)),
                                             QStringLiteral("no samples")),
                                   1);
                      return w;
                  }});

    gallery::add({.page = page,
                  .id = QStringLiteral("switchers"),
                  .title = QStringLiteral("Switchers half way: fade-through, fade and fade-scale at 150 ms"),
                  .size = {600, 150},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* w = new QWidget();
                      auto* h = new QHBoxLayout(w);
                      h->setContentsMargins(0, 0, 0, 0);
                      h->setSpacing(16);
                      // The three kinds are handled through their common base, so the loop below
                      // sets them up alike and the shot compares nothing but their transitions.
                      // The names array must keep the same order.
                      SwitcherBase* switchers[] = {new FadeThroughBox(nullptr, Qt::AlignCenter), new FadeBox(),
                                                   new FadeScaleBox()};
                      const char* names[] = {"fade-through", "fade", "fade-scale"};
                      for (int i = 0; i < 3; ++i) {
                          switchers[i]->setObjectName(QStringLiteral("switcher"));
                          // The minimum leaves room for either card while they change places.
                          // Three boxes of 150 and two gaps of 16 need 482 of the 600 available.
                          switchers[i]->setMinimumSize(150, 80);
                          switchers[i]->setAlignment(Qt::AlignCenter);
                          auto* first = new Card({.inert = true, .padding = QMarginsF(16, 12, 16, 12)},
                                                 label(QStringLiteral("Outgoing"), AppTextStyle::subheadline, true));
                          // The first child is set with 0 and its successor in applyState with 1,
                          // so the two are told apart. This one has to be in place beforehand, or
                          // there would be nothing to fade out.
                          switchers[i]->setChild(first, 0);
                          h->addWidget(captioned(switchers[i], QString::fromLatin1(names[i])), 1);
                      }
                      return w;
                  },
                  .applyState = [](QWidget* w, const gallery::Shot&) {
                      // The swap starts here and not in make, so the shot catches it under way.
                      // The sample then settles for 9 frames, and at 60 frames a second that makes
                      // the 150 ms named in the title; a larger number would show the later part
                      // of the transition or its end.
                      for (auto* s : w->findChildren<SwitcherBase*>(QStringLiteral("switcher"))) {
                          // Selected and filled, unlike the plain outgoing card, so that the two
                          // can be told apart while both are partly visible.
                          auto* next = new Card({.selected = true, .filledWhenSelected = true, .onPressed = [] {},
                                                 .padding = QMarginsF(16, 12, 16, 12)},
                                                label(QStringLiteral("Incoming"), AppTextStyle::subheadline, true));
                          s->setChild(next, 1);
                      }
                  },
                  .settleFrames = 9});
}

// Nothing reads this object. Its construction when the program starts is what adds the page, so it
// must stay even though it looks unused.
const Registered registered;

} // namespace
