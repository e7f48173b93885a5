#pragma once

#include "models/custom_issue.h"
#include "vantor_ui/theme/kit_widget.h"

#include <vector>

namespace kolven::ui {

class ErrorBanner;

// The error banner of a custom-profile editor: the issues' message (bulleted when there are
// several), nothing without issues. pinned: the form for the top of a scrolling list, padded 16
// at the sides and by the sections' top padding above, placed over the list so the problems stay
// in sight while it scrolls. UI thread only.
class CustomIssuesBanner final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit CustomIssuesBanner(std::vector<models::CustomIssue> issues = {}, bool pinned = false,
                                QWidget* parent = nullptr);

    void setIssues(std::vector<models::CustomIssue> issues, bool animated = true);
    [[nodiscard]] const std::vector<models::CustomIssue>& issues() const { return m_issues; }
    [[nodiscard]] ErrorBanner* banner() const { return m_banner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    [[nodiscard]] QMargins padding() const;
    std::vector<models::CustomIssue> m_issues;
    bool m_pinned;
    ErrorBanner* m_banner;
};

} // namespace kolven::ui
