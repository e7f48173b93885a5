/*
 * Builds the start-up screen: logo and name, then either an activity indicator with a message or a
 * message with a retry button. The constructor settles which form it is by whether a retry action
 * was given. The page can be built before it has a place in a window, so its event handler looks
 * the texts up again when it is given a parent or shown.
 */
#include "views/xboard/xboard_startup_page.h"

#include "l10n/app_localizations.h"
#include "manager/startup_surface.h"
#include "ui/display_pieces.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::xboard {

XBoardBrand::XBoardBrand(QString name, QWidget* parent) : KitWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new ui::AppLogo(kBrandLogoSize, this), 0, Qt::AlignHCenter);
    auto* title = new vantor_ui::TextLabel(std::move(name), {}, this);
    title->setRole(vantor_ui::AppTextStyle::largeTitle, true);
    title->setAlignment(Qt::AlignCenter);
    title->setMaxLines(2);
    column->addWidget(title);
}

XBoardStartupPage::XBoardStartupPage(std::optional<QString> message, std::function<void()> onRetry, QWidget* parent)
    : KitWidget(parent), m_message(std::move(message)), m_onRetry(std::move(onRetry))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setParent(this);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // Equal stretches at both ends centre the block; in a low window they shrink away and the
    // content scrolls.
    column->addStretch(1);
    column->addWidget(new XBoardBrand(QStringLiteral("KOLVEN"), content));
    column->addSpacing(32);
    if (!m_onRetry)
        column->addWidget(new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, false, content), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* label = new vantor_ui::TextLabel(messageText(), {}, content);
    label->setRole(vantor_ui::AppTextStyle::subheadline);
    label->setAlignment(Qt::AlignCenter);
    label->setMaxLines(6);
    label->setAccessibleName(messageText());
    m_label = label;
    column->addWidget(label);
    if (m_onRetry) {
        column->addSpacing(8);
        // The handler holds its own copy of the action and does not capture the page.
        auto retry = m_onRetry;
        m_retry = new vantor_ui::TextButton({.label = textsOf(this).retry(), .onPressed = [retry] { retry(); }}, content);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // setWidget turns the content's background fill on, so the call that turns it off has to come
    // after this one.
    scroll->setWidget(content);
    // The scroll area fills its widget with the window colour; the page's own surface shows instead.
    content->setAutoFillBackground(false);
    // Lets the content grow to the viewport, which gives the two stretches room to centre the
    // block.
    scroll->setWidgetResizable(true);
}

QString XBoardStartupPage::messageText() const
{
    // The test is on the optional, so a given message wins even when it is empty.
    return m_message ? *m_message : textsOf(this).xboardStarting();
}

bool XBoardStartupPage::event(QEvent* e)
{
    // Made before it stands under the root's localisation scope: its texts follow once placed.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        retext();
    return KitWidget::event(e);
}

void XBoardStartupPage::retext()
{
    if (m_label) {
        m_label->setText(messageText());
        m_label->setAccessibleName(messageText());
    }
    // The waiting form has no retry button, and this pointer stays null there.
    if (m_retry)
        m_retry->setLabel(textsOf(this).retry());
}

void XBoardStartupPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), scheme().surface.toQColor());
}

QWidget* buildXBoardStartupApp()
{
    return manager::buildStartupRoot(manager::kStartupSeed, new XBoardStartupPage);
}

} // namespace kolven::views::xboard
