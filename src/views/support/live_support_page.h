#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>

class QStackedLayout;

namespace vantor_ui {
class AppBarActionButton;
class Avatar;
class Glyph;
class Surface;
class TextLabel;
} // namespace vantor_ui

namespace kolven::xboard {
class XBoardController;
class XBoardLiveSupport;
struct XBoardSupportPreview;
} // namespace kolven::xboard

namespace kolven::views::support {

[[nodiscard]] const vantor_ui::Glyph& headsetGlyph();

// "Contact support": the chat's web view while it runs, "Connecting to support…" while it
// loads, the failure with Retry when it cannot. Opening the page opens the client; closing the
// page closes it, and a signed-in user's chat keeps running hidden.
class LiveSupportPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // With waitForArrival the client opens once the page stands in its route, and the web view
    // is mounted only when that route has settled.
    LiveSupportPage(std::shared_ptr<kolven::xboard::XBoardLiveSupport> client, bool waitForArrival = false,
                    QWidget* parent = nullptr);
    ~LiveSupportPage() override;

    [[nodiscard]] QString stateText() const;

    [[nodiscard]] bool imageOpen() const { return m_imageOpen; }
    // The bar's Refresh: off while the chat connects or loads hidden.
    [[nodiscard]] bool refreshEnabled() const;

    // The chat takes all the height its sheet gives: a sheet fitted to its content rests at its
    // stop instead of shrinking to the few lines of the cover.
    QSize sizeHint() const override { return {KitWidget::sizeHint().width(), QWIDGETSIZE_MAX}; }
    bool hasHeightForWidth() const override { return false; }

private:
    void rebuild();
    void showImage(const QUrl& url);
    void followRoute();
    void closeClient();
    [[nodiscard]] std::function<void()> refreshAction();
    void syncRefresh();

    std::shared_ptr<kolven::xboard::XBoardLiveSupport> m_client;
    bool m_imageOpen = false;
    bool m_waitForArrival = false;
    bool m_arrived = false;
    bool m_closed = false;
    QPointer<vantor_ui::AppBarActionButton> m_refresh;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_cover = nullptr;
    QWidget* m_failureBox = nullptr;
    vantor_ui::TextLabel* m_failureText = nullptr;
    QWidget* m_web = nullptr;
    QWidget* m_webHost = nullptr;
    const void* m_webTransport = nullptr;
    runtime::LifetimeScope m_scope;
};

// Where a signed-in user's chat runs while the support page is closed: it asks the client for
// background work (inbox polling, a hidden preload) and holds the hidden view of a preload.
class SupportBackgroundHost final : public QWidget {
public:
    SupportBackgroundHost(std::shared_ptr<kolven::xboard::XBoardLiveSupport> client, QWidget* parent = nullptr);
    ~SupportBackgroundHost() override;

private:
    void follow();

    std::shared_ptr<kolven::xboard::XBoardLiveSupport> m_client;
    QWidget* m_element = nullptr;
    const void* m_transport = nullptr;
};

// The card that announces an agent's reply beside the support button: the agent (or "Online
// support"), the start of the reply; pressing it opens the conversation, its cross dismisses it.
// Hidden while there is no preview.
class SupportPreviewCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 216;
    static constexpr double kElevation = 3.0;
    static constexpr vantor_ui::Duration kEnterDuration{180'000};
    static constexpr double kEnterRise = 6.0;
    // Room the shadow takes around the card's outline on every side.
    [[nodiscard]] static double shadowMargin();

    SupportPreviewCard(std::shared_ptr<kolven::xboard::XBoardLiveSupport> client, std::function<void()> openSupport,
                       QWidget* parent = nullptr);
    ~SupportPreviewCard() override;
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString messageText() const;
    void dismiss();
    void openConversation();

protected:
    void scopeChanged(const QByteArray& key) override;

private:
    void follow();
    void showAvatar(const QString& address);
    void applySurface();
    void enter();

    std::shared_ptr<kolven::xboard::XBoardLiveSupport> m_client;
    std::function<void()> m_openSupport;
    vantor_ui::Avatar* m_avatar = nullptr;
    vantor_ui::Surface* m_surface = nullptr;
    vantor_ui::SimpleAnimation m_enter;
    QString m_avatarAddress;
    vantor_ui::TextLabel* m_name = nullptr;
    vantor_ui::TextLabel* m_message = nullptr;
    runtime::LifetimeScope m_scope;
};

// Where the card stands in an overlay of that size with those insets: at most 216 wide, its
// right edge under the anchor's (the support button), 12 from either side, 8 below the anchor.
[[nodiscard]] QRect supportCardGeometry(QSize overlay, QMargins insets, QRect anchor, int height);

// The message line of a preview: the start of "Attachments" for an attachment, else the text,
// each with "..." when cut.
[[nodiscard]] QString supportPreviewLine(const l10n::AppLocalizations& t, const kolven::xboard::XBoardSupportPreview& preview);

// Opens the support page of the controller: a desktop form over the page it was opened from
// (desktop) or a bottom sheet (mobile). While it is open, opening again brings back the page
// its form belongs to.
void showLiveSupport(reactive::ProviderContainer& container, const std::shared_ptr<kolven::xboard::XBoardController>& controller,
                     QWidget* context);

} // namespace kolven::views::support
