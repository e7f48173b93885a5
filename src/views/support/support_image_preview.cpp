/*
 * Fetches one picture in a coroutine and shows it by switching a three-page stack between a
 * spinner, an error text and the viewer. The constructor builds all three pages and then starts
 * the load, whose outcome picks the page that stays. A failed fetch and bytes that cannot be
 * decoded both leave a null image, so they share one error path.
 */
#include "views/support/support_image_preview.h"

#include "l10n/app_localizations.h"
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "platform/runtime/error.h"
#include "platform/runtime/common_print.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/zoomable_image.h"
#include "xboard/support_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kolven::views::support {

namespace {

// Equal stretches above and below centre the item vertically; the returned box becomes its parent
// and so owns it.
QWidget* centredBox(QWidget* parent, QWidget* item)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    item->setParent(box);
    column->addWidget(item, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

SupportImagePreview::SupportImagePreview(QUrl url, xboard::XBoardHttpClient::Options deskOptions, QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("xboard-support-image-preview"));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setSpacing(0);
    ui::padBelowBar(body, bodyLayout, 0);
    m_stack = new QStackedLayout();
    bodyLayout->addLayout(m_stack);
    m_loading = centredBox(body, new vantor_ui::ActivityIndicator());
    m_stack->addWidget(m_loading);
    m_failed = centredBox(body, new vantor_ui::TextLabel(t.error()));
    m_stack->addWidget(m_failed);
    m_viewer = new vantor_ui::ZoomableImage(body);
    m_viewer->setObjectName(QStringLiteral("support-image"));
    m_viewer->setAccessibleName(t.preview());
    m_stack->addWidget(m_viewer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::Scaffold(t.preview(), body, {}));
    // Comes before the load: a QCoro task runs at once up to its first suspension, so a later call
    // could overwrite a result already shown.
    show(Phase::loading);
    (void)load(std::move(url), std::move(deskOptions));
}

QCoro::Task<void> SupportImagePreview::load(QUrl url, xboard::XBoardHttpClient::Options options)
{
    QImage image;
    try {
        const QByteArray bytes = co_await m_scope.guard(xboard::SupportImageFetch::fetch(std::move(options), url));
        QBuffer buffer;
        buffer.setData(bytes);
        // QImageReader opens the closed buffer read-only by itself.
        QImageReader reader(&buffer);
        // Applies the orientation stored in the file, so a photo tagged as rotated appears
        // upright.
        reader.setAutoTransform(true);
        image = reader.read();
    } catch (...) {
        // The address may carry a token: only the kind of failure is logged.
        runtime::logWarning(QStringLiteral("Support image failed: ") + runtime::errorCode(std::current_exception()));
    }
    if (image.isNull()) {
        show(Phase::failed);
        co_return;
    }
    m_viewer->setImage(std::move(image));
    show(Phase::shown);
}

// Hides QWidget::show() inside this class; the phase and the visible page change together here.
void SupportImagePreview::show(Phase phase)
{
    m_phase = phase;
    m_stack->setCurrentWidget(phase == Phase::loading ? m_loading : phase == Phase::failed ? m_failed : m_viewer);
}

} // namespace kolven::views::support
