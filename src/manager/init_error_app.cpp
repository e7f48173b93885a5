/*
 * Builds and runs the screen shown when start-up fails: the error and stack in a scrolling page, a
 * bar with three buttons below, and a floating notice above the bar. buildInitErrorApp wraps the
 * screen in its own navigator, and the constructor lays out the helper widgets and keeps pointers
 * to the ones used later in Parts. Copy writes to the clipboard and shows a notice. Clear data
 * asks first, runs the supplied action, then either exits or reports the failure in the same
 * notice. setBusy locks Clear and Exit while an operation runs, and one timer plus one fade
 * animation drive the notice.
 */
#include "manager/init_error_app.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kolven::manager {

namespace {

// The warning glyph in a circular badge.
class Badge final : public vantor_ui::KitWidget {
public:
    using KitWidget::KitWidget;
    QSize sizeHint() const override { return {72, 72}; }

protected:
    // The circle is centred across whatever width the layout gives but stays at the top edge.
    // Insetting it by 18 on each side leaves a 36 by 36 square for the glyph.
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme s = scheme();
        vantor_ui::SmoothPainter p(this);
        const QRectF circle((width() - 72) / 2.0, 0, 72, 72);
        p.setPen(Qt::NoPen);
        p.setBrush(s.errorContainer.toQColor());
        p.drawEllipse(circle);
        vantor_ui::paintGlyph(p, warningGlyph(), circle.adjusted(18, 18, -18, -18), s.onErrorContainer, 0.0);
    }
};

// A rounded box in the surface's container colour behind its one child.
class DetailsBox final : public vantor_ui::KitWidget {
public:
    explicit DetailsBox(QWidget* child)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme s = scheme();
        vantor_ui::SmoothPainter p(this);
        p.setPen(QPen(s.outlineVariant.toQColor(), 1));
        p.setBrush(s.surfaceContainer.toQColor());
        // A 1-wide pen is centred on its path, so the half-pixel inset keeps the whole stroke
        // inside the widget instead of clipping its outer half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Texts take their style from the kit's type scale once the theme above them is known.
class StyledColumn final : public QWidget {
public:
    using Styler = std::function<void(QWidget* context)>;
    explicit StyledColumn(QWidget* parent = nullptr) : QWidget(parent) { }
    // A styler runs again on every matching event, so it must be repeatable and must only capture
    // widgets that live as long as this column.
    void onStyle(Styler styler) { m_stylers.push_back(std::move(styler)); }

protected:
    // Reparenting and style changes can alter what the theme lookup finds, and Show covers the
    // first display, so the stylers run on all three. The column passes itself as the context of
    // the lookup.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange)
            for (const Styler& styler : m_stylers)
                styler(this);
        return QWidget::event(e);
    }

private:
    std::vector<Styler> m_stylers;
};

// A section title above a rounded box holding selectable plain text.
QWidget* makeSection(StyledColumn* column, const QString& title, const QString& body, bool monospace)
{
    auto* section = new QWidget(column);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = new vantor_ui::TextLabel(title);
    layout->addWidget(heading);
    // Left empty for ordinary text, so SelectableText gets no style of its own; only the stack
    // trace asks for a fixed-width font at size 12.
    std::optional<vantor_ui::TextStyle> style;
    if (monospace) {
        style = vantor_ui::TextStyle{};
        style->fontFamily = QStringLiteral("monospace");
        style->fontSize = 12;
    }
    layout->addWidget(new DetailsBox(new vantor_ui::SelectableText(body, style)));
    column->onStyle([heading](QWidget* context) {
        heading->setStyle(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, context, true));
    });
    return section;
}

// The pill at the bottom that tells what just happened; it takes no pointer input.
class Notice final : public vantor_ui::KitWidget {
public:
    explicit Notice(QWidget* parent) : KitWidget(parent)
    {
        // The notice floats over the scrolling page, so clicks have to pass through it, also after
        // it has faded to nothing while still being shown.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("notice"));
    }
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleDescription(text);
        // The font is settled before the geometry update, because sizeHint measures the text with
        // font() and a stale font would give the wrong width.
        refreshFont();
        updateGeometry();
        update();
    }
    // It paints its own opacity: a graphics effect is left out of pictures rendered off screen.
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    // Measured in the font it is drawn in, so the text is never cut: the whole advance rounded
    // up, and a pixel more, as eliding counts the glyphs' fractions the rounded advance drops.
    QSize sizeHint() const override
    {
        // The 36 is the 18 of padding on each side that paintEvent also takes off. An advance of
        // 100.3 gives 101 + 1 + 36 = 138, which leaves 102 for the text when it is drawn.
        const QFontMetricsF m(font());
        return {int(std::ceil(m.horizontalAdvance(m_text))) + 1 + 36, int(std::ceil(m.height())) + 18};
    }

protected:
    void scopeChanged(const QByteArray& key) override
    {
        refreshFont();
        KitWidget::scopeChanged(key);
    }
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme s = scheme();
        vantor_ui::SmoothPainter p(this);
        p.setOpacity(m_opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(s.inverseSurface.toQColor());
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(s.inverseOnSurface.toQColor());
        p.setFont(font());
        // Eliding only takes effect when placeNotice has had to make the pill narrower than its
        // size hint; the width passed here must match the 18 insets of the rectangle.
        p.drawText(rect().adjusted(18, 0, -18, 0), Qt::AlignCenter,
                   QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width() - 36));
    }

private:
    void refreshFont()
    {
        const QFont f = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, this).toFont();
        // Returning early for an unchanged font avoids a needless setFont and relayout each time a
        // scope change or a new text comes through here.
        if (f == font())
            return;
        setFont(f);
        updateGeometry();
    }

    QString m_text;
    double m_opacity = 0;
};

// The page under the screen: the surface colour and a hairline over the button bar.
class ScreenSurface final : public vantor_ui::KitWidget {
public:
    using KitWidget::KitWidget;
    // Null until the screen's constructor sets it. It must be a direct child of this surface,
    // since paintEvent uses its y() as a coordinate of its own.
    QWidget* bar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme s = scheme();
        QPainter p(this);
        p.fillRect(rect(), s.surface.toQColor());
        if (bar) {
            p.setPen(QPen(s.outlineVariant.toQColor(), 1));
            p.drawLine(QPoint(0, bar->y()), QPoint(width(), bar->y()));
        }
    }
};

// Lays the buttons right-aligned, wrapping to further right-aligned lines 8 apart.
class WrapRow final : public QWidget {
public:
    explicit WrapRow(QWidget* parent) : QWidget(parent) { }
    // The order of the calls is the order of placement, left to right and then line by line. The
    // widget becomes a child of the row, which thereby owns it.
    void add(QWidget* w) { w->setParent(this); m_items.push_back(w); }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same placement as resizeEvent without moving anything, so the height reported to
    // the layout matches the lines that are later laid out.
    int heightForWidth(int width) const override { return place(width, false); }
    // The size wanted for a single line: all widths plus 8 between neighbours, and the tallest
    // item. Wrapping is answered by heightForWidth instead.
    QSize sizeHint() const override
    {
        int w = 0;
        int h = 0;
        for (QWidget* item : m_items) {
            w += item->sizeHint().width() + (w ? 8 : 0);
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Works in two passes: items are first broken into lines greedily, then each line is measured
    // and set against the right edge. With widths 100, 80 and 60 in a row of 200, the first two
    // use 188 and the third would need 256, so it wraps; the first line then starts at x = 12 and
    // the second at 140.
    int place(int width, bool apply) const
    {
        std::vector<std::vector<QWidget*>> lines(1);
        int used = 0;
        for (QWidget* item : m_items) {
            const int w = item->sizeHint().width();
            // The empty check keeps an item wider than the row on the line it is on; without it a
            // blank line would be left above such an item.
            if (!lines.back().empty() && used + 8 + w > width) {
                lines.emplace_back();
                used = 0;
            }
            used += (lines.back().empty() ? 0 : 8) + w;
            lines.back().push_back(item);
        }
        int y = 0;
        for (const auto& line : lines) {
            int lineWidth = 0;
            int lineHeight = 0;
            for (QWidget* item : line) {
                lineWidth += item->sizeHint().width() + (lineWidth ? 8 : 0);
                lineHeight = std::max(lineHeight, item->sizeHint().height());
            }
            int x = width - lineWidth;
            for (QWidget* item : line) {
                if (apply)
                    item->setGeometry(x, y + (lineHeight - item->sizeHint().height()) / 2, item->sizeHint().width(),
                                      item->sizeHint().height());
                x += item->sizeHint().width() + 8;
            }
            y += lineHeight + 8;
        }
        // Each line added 8 after itself, so the last gap is taken off again: two lines of height
        // 32 give 80 - 8 = 72. With no items the single empty line leaves 8 - 8 = 0.
        return std::max(0, y - 8);
    }
    std::vector<QWidget*> m_items;
};

} // namespace

// The widgets here belong to their Qt parents and are only pointed to. The fade lives here as
// well, and since members are destroyed before QWidget deletes its children, it is gone before the
// notice it animates.
struct InitErrorScreen::Parts {
    QScrollArea* scroll = nullptr;
    ScreenSurface* surface = nullptr;
    QWidget* bar = nullptr;
    QWidget* clear = nullptr;
    QWidget* copy = nullptr;
    QWidget* exit = nullptr;
    Notice* notice = nullptr;
    vantor_ui::SimpleAnimation noticeFade;
    // Keeps the last text after the notice has gone; visibleNotice goes by noticeVisible to decide
    // whether to hand it out.
    std::optional<QString> noticeText;
    bool noticeVisible = false;
    // Zero means that no timer is pending.
    runtime::TimerId noticeTimer = 0;
};

QString initErrorDetails(const QString& error, const QString& stackTrace)
{
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

vantor_ui::VantorApp* buildInitErrorApp(InitErrorArgs args)
{
    // The screen is the first route of a navigator of its own, so its dialog has a place to open.
    auto* navigator = new vantor_ui::Navigator;
    // Shared so the route's builder can be copied and can run more than once; each run gives the
    // new screen its own copy of the arguments.
    auto shared = std::make_shared<InitErrorArgs>(std::move(args));
    navigator->addRoute(new vantor_ui::HomeRoute([shared](QWidget*) { return new InitErrorScreen(*shared); }));
    return buildStartupRoot(kStartupSeed, navigator);
}

InitErrorScreen::InitErrorScreen(InitErrorArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_parts(std::make_unique<Parts>())
{
    // Filling in the default once here means clearData can call the confirmation without checking
    // for an empty function.
    if (!m_args.confirmClearData)
        m_args.confirmClearData = confirmInOverlay;
    const l10n::AppLocalizations l10n;

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    m_parts->surface = new ScreenSurface(this);
    fill->addWidget(m_parts->surface);
    auto* outer = new QVBoxLayout(m_parts->surface);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_parts->scroll = vantor_ui::makeScrollArea();
    m_parts->scroll->setParent(m_parts->surface);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    // The larger bottom margin lets the end of the stack trace be scrolled up, clear of the strip
    // where the notice floats.
    centre->setContentsMargins(24, 40, 24, 88);
    auto* column = new StyledColumn(page);
    column->setMaximumWidth(kMaxContentWidth);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(new Badge(column));
    content->addSpacing(20);
    auto* title = new vantor_ui::TextLabel(l10n.initFailed());
    title->setAlignment(Qt::AlignHCenter);
    content->addWidget(title);
    content->addSpacing(10);
    auto* tip = new vantor_ui::TextLabel(l10n.initFailedTip());
    // The explanation is a paragraph: it wraps instead of being cut.
    tip->setMaxLines(std::numeric_limits<int>::max());
    tip->setAlignment(Qt::AlignHCenter);
    content->addWidget(tip);
    content->addSpacing(28);
    content->addWidget(makeSection(column, l10n.errorDetails(), m_args.error, false));
    content->addSpacing(20);
    content->addWidget(makeSection(column, l10n.stackTrace(), m_args.stackTrace, true));
    content->addStretch(1);
    column->onStyle([title, tip](QWidget* context) {
        title->setStyle(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::title2, context, true));
        vantor_ui::TextStyle body = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::body, context);
        body.color = vantor_ui::Theme::of(context)->colorScheme().onSurfaceVariant;
        tip->setStyle(body);
    });
    // The column outweighs the side stretches 100 to 1 until it reaches its maximum width, after
    // which they share the rest. With 1000 available the column stops at 720 and each side gets
    // 140.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    m_parts->scroll->setWidget(page);
    outer->addWidget(m_parts->scroll, 1);

    m_parts->bar = new QWidget(m_parts->surface);
    // Tells the surface where to draw its hairline; without this it paints only the background.
    m_parts->surface->bar = m_parts->bar;
    auto* barRow = new QHBoxLayout(m_parts->bar);
    barRow->setContentsMargins(24, 12, 24, 16);
    auto* buttons = new WrapRow(m_parts->bar);
    buttons->setMaximumWidth(kMaxContentWidth);
    // QCoro tasks start at once and keep running when the returned task is dropped, so the button
    // handlers can discard it.
    m_parts->clear = new vantor_ui::OutlinedButton(
        {.label = l10n.clearData(), .icon = &clearDataGlyph(), .onPressed = [this] { (void)clearData(); }});
    m_parts->copy = new vantor_ui::OutlinedButton(
        {.label = l10n.copy(), .icon = &vantor_ui::Glyphs::copy(), .onPressed = [this] { copyDetails(); }});
    m_parts->exit = new vantor_ui::FilledButton({.label = l10n.exit(), .onPressed = [this] { (void)exit(); }});
    buttons->add(m_parts->clear);
    buttons->add(m_parts->copy);
    buttons->add(m_parts->exit);
    barRow->addStretch(1);
    barRow->addWidget(buttons, 100);
    barRow->addStretch(1);
    outer->addWidget(m_parts->bar);

    // The notice is in no layout, so placeNotice sets its geometry by hand. The explicit hide
    // keeps it from appearing together with the screen.
    m_parts->notice = new Notice(m_parts->surface);
    m_parts->notice->hide();
}

InitErrorScreen::~InitErrorScreen()
{
    // A pending timer would otherwise stay in the scheduler after the screen it was started for is
    // gone.
    if (m_parts->noticeTimer)
        runtime::Scheduler::instance().cancel(m_parts->noticeTimer);
}

QWidget* InitErrorScreen::clearButton() const { return m_parts->clear; }
QWidget* InitErrorScreen::copyButton() const { return m_parts->copy; }
QWidget* InitErrorScreen::exitButton() const { return m_parts->exit; }

std::optional<QString> InitErrorScreen::visibleNotice() const
{
    if (!m_parts->noticeVisible)
        return std::nullopt;
    return m_parts->noticeText;
}

void InitErrorScreen::copyDetails()
{
    QGuiApplication::clipboard()->setText(initErrorDetails(m_args.error, m_args.stackTrace));
    showNotice(l10n::AppLocalizations().copySuccess());
}

QCoro::Task<bool> InitErrorScreen::confirmInOverlay(QWidget* screen)
{
    const l10n::AppLocalizations l10n;
    auto* dialog = new vantor_ui::AlertDialog({.title = l10n.clearData(),
                                               .content = vantor_ui::AlertDialog::message(l10n.clearDataAndExitTip()),
                                               .actions = {vantor_ui::AlertDialog::popAction(l10n.cancel(), false),
                                                           vantor_ui::AlertDialog::popAction(l10n.confirm(), true)}});
    const std::optional<bool> answer = co_await vantor_ui::showFloatingDialog<bool>(dialog, screen);
    // Closing the dialog without a choice yields no value, and an empty optional never equals
    // true, so that counts as a refusal just like Cancel.
    co_return answer == true;
}

QCoro::Task<void> InitErrorScreen::clearData()
{
    const bool confirmed = co_await m_scope.guard(m_args.confirmClearData(this));
    if (!confirmed)
        co_return;
    // Set only after the confirmation, so a refusal leaves the buttons as they were. On success it
    // is not undone, because the exit follows.
    setBusy(true);
    // Cleared data ends the application also when the clearing took the screen with it.
    const auto exitApp = m_args.exit;
    const runtime::ScopeRef screen = m_scope.ref();
    std::exception_ptr failure;
    try {
        co_await m_args.clearData();
    } catch (...) {
        // The exception is carried out of the handler so that the check for a vanished screen
        // comes before anything touches its members.
        failure = std::current_exception();
    }
    if (failure) {
        // A failed clearing does not end the application; with the screen gone there is also no
        // notice to show the failure in, so nothing more happens.
        if (screen.isGone())
            co_return;
        setBusy(false);
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("unknown error");
        }
        showNotice(l10n::AppLocalizations().clearDataFailed(text));
        co_return;
    }
    co_await exitApp();
}

// Leaves the screen busy after the action returns, so neither Exit nor Clear can be pressed a
// second time while the application is ending.
QCoro::Task<void> InitErrorScreen::exit()
{
    setBusy(true);
    co_await m_args.exit();
}

// Copy stays enabled throughout, so the error text can still be taken while clearing or exiting is
// under way.
void InitErrorScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_parts->clear->setEnabled(!busy);
    m_parts->exit->setEnabled(!busy);
}

void InitErrorScreen::showNotice(const QString& text)
{
    auto& scheduler = runtime::Scheduler::instance();
    // Without this the timer of an earlier notice would fade out the new one before its own four
    // seconds were over.
    if (m_parts->noticeTimer)
        scheduler.cancel(m_parts->noticeTimer);
    m_parts->noticeText = text;
    m_parts->noticeVisible = true;
    m_parts->notice->setText(text);
    // Showing comes before placing because placeNotice returns at once for an invisible notice.
    m_parts->notice->show();
    m_parts->notice->raise();
    placeNotice();
    fadeNotice(1.0);
    m_parts->noticeTimer = scheduler.singleShot(runtime::Millis(kNoticeMs), m_scope.bind([this] {
        // The id is cleared first, as the timer is spent and must not be cancelled later. From
        // here visibleNotice reports nothing, although the pill is still fading; the widget itself
        // is not hidden, only painted with opacity 0.
        m_parts->noticeTimer = 0;
        m_parts->noticeVisible = false;
        fadeNotice(0.0);
    }));
}

// The notice fades on the kit's frame clock, so the motion policy decides how long it takes.
void InitErrorScreen::fadeNotice(double to)
{
    Notice* notice = m_parts->notice;
    vantor_ui::SimpleAnimation& fade = m_parts->noticeFade;
    // Starts from the opacity of the moment, so a notice that replaces one halfway through its
    // fade goes on from there without a jump.
    fade.start([notice, &fade] { notice->setOpacity(fade.value()); }, notice->opacity(), to,
               std::chrono::milliseconds(200));
}

void InitErrorScreen::placeNotice()
{
    if (!m_parts->notice->isVisible())
        return;
    // Leaves at least 16 on each side. In a screen 400 wide the limit is 368, so a pill that wants
    // 500 gets 368 at x = 16 and its text is elided.
    const int available = width() - 32;
    m_parts->notice->setMaximumWidth(available);
    m_parts->notice->adjustSize();
    const int w = std::min(available, m_parts->notice->sizeHint().width());
    const int h = m_parts->notice->sizeHint().height();
    // The scroll area's coordinates are those of the surface, which fills the screen without
    // margins, so they can be combined with width() here. The pill ends 16 above the button bar.
    const int bottom = m_parts->scroll->geometry().bottom();
    m_parts->notice->setGeometry((width() - w) / 2, bottom - 16 - h, w, h);
}

void InitErrorScreen::resizeEvent(QResizeEvent*)
{
    placeNotice();
}

} // namespace kolven::manager
