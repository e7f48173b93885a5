/*
 * Wraps an ErrorBanner, turning a list of issues into its one message and adding outer padding
 * when pinned. Its height is derived from the inner banner's, so each step of the banner's
 * animation arrives as a layout request and is passed upwards.
 */
#include "ui/forms/custom_issues_banner.h"

#include "ui/forms/error_banner.h"
#include "ui/forms/issue_messages.h"
#include "vantor_ui/theme/context.h"

#include <QEvent>

namespace kolven::ui {

namespace {

std::optional<QString> messageOf(const std::vector<models::CustomIssue>& issues)
{
    if (issues.empty())
        return std::nullopt;
    return customIssuesMessage(issues);
}

} // namespace

// m_banner is built from the member m_issues, not the moved-from parameter; this relies on
// m_issues being declared before it.
CustomIssuesBanner::CustomIssuesBanner(std::vector<models::CustomIssue> issues, bool pinned, QWidget* parent)
    : KitWidget(parent)
    , m_issues(std::move(issues))
    , m_pinned(pinned)
    , m_banner(new ErrorBanner(messageOf(m_issues), nullptr, std::nullopt, this))
{
    setObjectName(QStringLiteral("CustomIssuesBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CustomIssuesBanner::setIssues(std::vector<models::CustomIssue> issues, bool animated)
{
    m_issues = std::move(issues);
    m_banner->setMessage(messageOf(m_issues), animated);
    updateGeometry();
}

QMargins CustomIssuesBanner::padding() const
{
    if (!m_pinned)
        return {};
    auto* self = const_cast<CustomIssuesBanner*>(this);
    return {16, int(vantor_ui::BuildContextExtension::sectionsTopPadding(self)), 16, 0};
}

// The inner banner is measured at the width left inside the padding: pinned at 400, it gets 400 -
// 16 - 16 = 368. While it animates, the padding still counts even at height 0, and it goes once
// the banner is closed and at rest.
int CustomIssuesBanner::heightForWidth(int width) const
{
    const QMargins p = padding();
    const int banner = m_banner->heightForWidth(width - p.left() - p.right());
    // A pinned banner without issues takes no room at all.
    return banner == 0 && !m_banner->animating() ? 0 : banner + p.top() + p.bottom();
}

QSize CustomIssuesBanner::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize CustomIssuesBanner::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

bool CustomIssuesBanner::event(QEvent* e)
{
    // The banner's space moves while it animates: pass it on to the layout above.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return KitWidget::event(e);
}

// Must use the same padding as heightForWidth, or the banner would get another height than it was
// measured for.
void CustomIssuesBanner::resizeEvent(QResizeEvent*)
{
    const QMargins p = padding();
    m_banner->setGeometry(rect().marginsRemoved(p));
}

void CustomIssuesBanner::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    updateGeometry();
}

} // namespace kolven::ui
