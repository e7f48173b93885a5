#include "manager/init_error_app.h"

#include "core/completer.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/scheduler.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::manager {

namespace {

// The warning glyph in a circular badge.
class Badge final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& scheme = StartupRoot::schemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - 72) / 2.0, 0, 72, 72);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(scheme.errorContainer));
        p.drawEllipse(circle);
        paintStartupGlyph(p, StartupGlyph::warning, circle.adjusted(18, 17, -18, -19), qcolor(scheme.onErrorContainer));
    }
};

// A section title above a rounded box holding selectable plain text.
QWidget* makeSection(const QString& title, const QString& body, bool monospace, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = new QLabel(title, section);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(startupFont(13, QFont::DemiBold));
    layout->addWidget(heading);

    auto* box = new QLabel(body, section);
    box->setObjectName(QStringLiteral("detailsBox"));
    box->setTextFormat(Qt::PlainText);
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setCursor(Qt::IBeamCursor);
    QFont font = monospace ? QFont(QStringLiteral("monospace")) : startupFont(13);
    if (monospace) {
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(12);
    }
    box->setFont(font);
    box->setMargin(14);
    layout->addWidget(box);
    return section;
}

// The pill at the bottom that tells what just happened; it takes no pointer input.
class Notice final : public QLabel {
public:
    explicit Notice(QWidget* parent)
        : QLabel(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(startupFont(13, QFont::Medium));
        setContentsMargins(18, 9, 18, 9);
        setAccessibleName(QStringLiteral("notice"));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const auto& scheme = StartupRoot::schemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(scheme.inverseSurface));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, qcolor(scheme.inverseOnSurface));
        setPalette(pal);
        QLabel::paintEvent(e);
    }
};

} // namespace

struct InitErrorScreen::Parts {
    QScrollArea* scroll = nullptr;
    QWidget* bar = nullptr;
    StartupButton* clear = nullptr;
    StartupButton* copy = nullptr;
    StartupButton* exit = nullptr;
    Notice* notice = nullptr;
    QGraphicsOpacityEffect* noticeOpacity = nullptr;
    QPropertyAnimation* noticeFade = nullptr;
    std::optional<QString> noticeText;
    bool noticeVisible = false;
    runtime::TimerId noticeTimer = 0;
};

QString initErrorDetails(const QString& error, const QString& stackTrace)
{
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

StartupRoot* buildInitErrorApp(InitErrorArgs args)
{
    auto* screen = new InitErrorScreen(std::move(args));
    auto* root = new StartupRoot(0xFF007AFF, screen);
    screen->applyScheme(root->scheme());
    root->setWindowTitle(QStringLiteral("KOLVEN"));
    return root;
}

InitErrorScreen::InitErrorScreen(InitErrorArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_parts(std::make_unique<Parts>())
{
    if (!m_args.confirmClearData)
        m_args.confirmClearData = confirmInOverlay;
    const l10n::AppLocalizations l10n;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_parts->scroll = new QScrollArea(this);
    m_parts->scroll->setFrameShape(QFrame::NoFrame);
    m_parts->scroll->setWidgetResizable(true);
    m_parts->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_parts->scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 40, 24, 88);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kMaxContentWidth);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(new Badge(column));
    content->addSpacing(20);
    auto* title = new QLabel(l10n.initFailed(), column);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(startupFont(22, QFont::DemiBold));
    content->addWidget(title);
    content->addSpacing(10);
    auto* tip = new QLabel(l10n.initFailedTip(), column);
    tip->setTextFormat(Qt::PlainText);
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignHCenter);
    tip->setFont(startupFont(14));
    tip->setObjectName(QStringLiteral("tip"));
    content->addWidget(tip);
    content->addSpacing(28);
    content->addWidget(makeSection(l10n.errorDetails(), m_args.error, false, column));
    content->addSpacing(20);
    content->addWidget(makeSection(l10n.stackTrace(), m_args.stackTrace, true, column));
    content->addStretch(1);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    m_parts->scroll->setWidget(page);
    outer->addWidget(m_parts->scroll, 1);

    m_parts->bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(m_parts->bar);
    barRow->setContentsMargins(24, 12, 24, 16);
    auto* buttons = new QWidget(m_parts->bar);
    buttons->setMaximumWidth(kMaxContentWidth);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_parts->clear = new StartupButton(l10n.clearData(), StartupGlyph::clear, false, buttons);
    m_parts->copy = new StartupButton(l10n.copy(), StartupGlyph::copy, false, buttons);
    m_parts->exit = new StartupButton(l10n.exit(), StartupGlyph::none, true, buttons);
    row->addWidget(m_parts->clear);
    row->addWidget(m_parts->copy);
    row->addWidget(m_parts->exit);
    barRow->addStretch(1);
    barRow->addWidget(buttons, 100);
    barRow->addStretch(1);
    outer->addWidget(m_parts->bar);

    m_parts->notice = new Notice(this);
    m_parts->noticeOpacity = new QGraphicsOpacityEffect(m_parts->notice);
    m_parts->noticeOpacity->setOpacity(0);
    m_parts->notice->setGraphicsEffect(m_parts->noticeOpacity);
    m_parts->noticeFade = new QPropertyAnimation(m_parts->noticeOpacity, "opacity", this);
    m_parts->noticeFade->setDuration(200);
    m_parts->notice->hide();

    connect(m_parts->copy, &QAbstractButton::clicked, this, [this] { copyDetails(); });
    connect(m_parts->clear, &QAbstractButton::clicked, this, [this] { (void)clearData(); });
    connect(m_parts->exit, &QAbstractButton::clicked, this, [this] { (void)exit(); });
}

void InitErrorScreen::applyScheme(const vantor_ui::ColorScheme& scheme)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, qcolor(scheme.onSurface));
    setPalette(pal);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->objectName() == QStringLiteral("detailsBox")) {
            label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 14px; }")
                                     .arg(qcolor(scheme.surfaceContainer).name(), qcolor(scheme.onSurface).name(), qcolor(scheme.outlineVariant).name()));
        } else if (label->objectName() == QStringLiteral("tip")) {
            label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(qcolor(scheme.onSurfaceVariant).name()));
        } else if (label != m_parts->notice) {
            label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(qcolor(scheme.onSurface).name()));
        }
    }
}

InitErrorScreen::~InitErrorScreen()
{
    *m_alive = false;
    if (m_parts->noticeTimer)
        runtime::Scheduler::instance().cancel(m_parts->noticeTimer);
}

QAbstractButton* InitErrorScreen::clearButton() const { return m_parts->clear; }
QAbstractButton* InitErrorScreen::copyButton() const { return m_parts->copy; }
QAbstractButton* InitErrorScreen::exitButton() const { return m_parts->exit; }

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
    auto* scrim = new QWidget(screen);
    scrim->setAttribute(Qt::WA_StyledBackground);
    const auto& scheme = StartupRoot::schemeOf(screen);
    scrim->setStyleSheet(QStringLiteral("background: %1;").arg(qcolor(scheme.scrim.withAlpha(0.32)).name(QColor::HexArgb)));
    scrim->setGeometry(screen->rect());

    auto* card = new QWidget(scrim);
    card->setObjectName(QStringLiteral("confirmCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#confirmCard { background: %1; border-radius: 20px; }").arg(qcolor(scheme.surfaceContainerHigh).name()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(l10n.clearData(), card);
    title->setTextFormat(Qt::PlainText);
    title->setFont(startupFont(18, QFont::DemiBold));
    auto* text = new QLabel(l10n.clearDataAndExitTip(), card);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(startupFont(14));
    layout->addWidget(title);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new StartupButton(l10n.cancel(), StartupGlyph::none, false, card);
    auto* confirm = new StartupButton(l10n.confirm(), StartupGlyph::none, true, card);
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addSpacing(6);
    layout->addLayout(row);
    const int w = std::min(400, screen->width() - 48);
    card->setFixedWidth(w);
    card->adjustSize();
    card->move((screen->width() - w) / 2, (screen->height() - card->height()) / 2);
    scrim->show();
    confirm->setFocus();

    core::Completer<bool> answer;
    QObject::connect(cancel, &QAbstractButton::clicked, scrim, [answer]() mutable { answer.complete(false); });
    QObject::connect(confirm, &QAbstractButton::clicked, scrim, [answer]() mutable { answer.complete(true); });
    QObject::connect(scrim, &QObject::destroyed, [answer]() mutable { answer.complete(false); });
    QPointer<QWidget> guard(scrim);
    const bool result = co_await answer.future();
    if (guard)
        guard->deleteLater();
    co_return result;
}

QCoro::Task<void> InitErrorScreen::clearData()
{
    auto alive = m_alive;
    const bool confirmed = co_await m_args.confirmClearData(this);
    if (!confirmed || !*alive)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await m_args.clearData();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!*alive)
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
    co_await m_args.exit();
}

QCoro::Task<void> InitErrorScreen::exit()
{
    setBusy(true);
    co_await m_args.exit();
}

void InitErrorScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_parts->clear->setEnabled(!busy);
    m_parts->exit->setEnabled(!busy);
}

void InitErrorScreen::showNotice(const QString& text)
{
    auto& scheduler = runtime::Scheduler::instance();
    if (m_parts->noticeTimer)
        scheduler.cancel(m_parts->noticeTimer);
    m_parts->noticeText = text;
    m_parts->noticeVisible = true;
    m_parts->notice->setText(text);
    m_parts->notice->show();
    m_parts->notice->raise();
    placeNotice();
    m_parts->noticeFade->stop();
    m_parts->noticeFade->setStartValue(m_parts->noticeOpacity->opacity());
    m_parts->noticeFade->setEndValue(1.0);
    m_parts->noticeFade->start();
    auto alive = m_alive;
    m_parts->noticeTimer = scheduler.singleShot(runtime::Millis(kNoticeMs), [this, alive] {
        if (!*alive)
            return;
        m_parts->noticeTimer = 0;
        m_parts->noticeVisible = false;
        m_parts->noticeFade->stop();
        m_parts->noticeFade->setStartValue(m_parts->noticeOpacity->opacity());
        m_parts->noticeFade->setEndValue(0.0);
        m_parts->noticeFade->start();
    });
}

void InitErrorScreen::placeNotice()
{
    if (!m_parts->notice->isVisible())
        return;
    const int available = width() - 32;
    m_parts->notice->setMaximumWidth(available);
    m_parts->notice->setWordWrap(false);
    m_parts->notice->adjustSize();
    const int w = std::min(available, m_parts->notice->sizeHint().width());
    const int h = m_parts->notice->sizeHint().height();
    const int bottom = m_parts->scroll->geometry().bottom();
    m_parts->notice->setGeometry((width() - w) / 2, bottom - 16 - h, w, h);
}

void InitErrorScreen::resizeEvent(QResizeEvent*)
{
    placeNotice();
}

void InitErrorScreen::paintEvent(QPaintEvent*)
{
    const auto& scheme = StartupRoot::schemeOf(this);
    QPainter p(this);
    p.fillRect(rect(), qcolor(scheme.surface));
    // A hairline over the button bar.
    const QRect bar = m_parts->bar->geometry();
    p.setPen(QPen(qcolor(scheme.outlineVariant), 1));
    p.drawLine(bar.topLeft(), bar.topRight());
}

} // namespace kolven::manager
