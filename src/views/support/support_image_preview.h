#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/xboard_http_client.h"

#include <QUrl>

class QStackedLayout;

namespace vantor_ui {
class ZoomableImage;
} // namespace vantor_ui

namespace kolven::views::support {

// "Preview": an image sent in the conversation, fetched with the desk's trust and shown in a
// pan-and-zoom viewer; an activity indicator while it loads, "Error" when it cannot be shown.
class SupportImagePreview final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    SupportImagePreview(QUrl url, xboard::XBoardHttpClient::Options deskOptions, QWidget* parent = nullptr);

    enum class Phase { loading, shown, failed };
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] vantor_ui::ZoomableImage* viewer() const { return m_viewer; }
    // As tall as a form card lets it be: the picture gets the room.
    QSize sizeHint() const override { return {440, 720}; }

private:
    QCoro::Task<void> load(QUrl url, xboard::XBoardHttpClient::Options options);
    void show(Phase phase);

    Phase m_phase = Phase::loading;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failed = nullptr;
    vantor_ui::ZoomableImage* m_viewer = nullptr;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::support
