#pragma once

#include "platform/reactive/provider_container.h"
#include "providers/runtime_records.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <functional>

#include <optional>

namespace vantor_ui {
class FilledButton;
}

namespace kolven::views::dashboard {

// The ready state's colours: a quiet container of the success hue and the ink on success.
[[nodiscard]] vantor_ui::Color updateSuccessContainer(const vantor_ui::ColorScheme& scheme);
[[nodiscard]] vantor_ui::Color updateOnSuccess(const vantor_ui::ColorScheme& scheme);

// Where the popover stands on a page: at most 320 by 300 inside the safe area; centred without
// an anchor; near the anchor's end otherwise (below it unless on a phone-sized view).
[[nodiscard]] QRectF updatePopoverFrame(QSizeF page, QMarginsF safeArea, std::optional<QRectF> anchor, bool mobile);

// The popover's text in at most two lines of width: one when it fits, else broken at the blank
// that leaves the two lines most even (no word alone on the second line), the second cut with an
// ellipsis when even that does not fit.
[[nodiscard]] QStringList updateTextLines(const QString& text, double width,
                                          const std::function<double(const QString&)>& advance);

// The download's pill for a bar: its progress while downloading, "100%" once ready; hidden
// without a download. A press opens the popover below it.
class UpdateProgressButton final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit UpdateProgressButton(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] QString labelText() const;
    [[nodiscard]] const std::optional<providers::UpdateDownload>& download() const { return m_download; }
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    reactive::ProviderContainer& m_container;
    std::optional<providers::UpdateDownload> m_download;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The download with a ticked dial and a stop that asks first, or the ready update with both
// versions and its install. Closes itself when the download state goes away.
class UpdatePopover final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 300;
    static constexpr double kMaxWidth = 320;
    explicit UpdatePopover(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    [[nodiscard]] bool confirmingStop() const { return m_confirmingStop; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString bodyText() const;
    // The buttons as shown, in order.
    [[nodiscard]] std::vector<vantor_ui::FilledButton*> buttons() const;
    QSize sizeHint() const override { return {int(kMaxWidth), int(kHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    // The title and the body for the download's state, decided together.
    struct Texts {
        QString title;
        QString body;
    };
    [[nodiscard]] Texts texts() const;
    void rebuild();
    void followTheme();
    void close();
    [[nodiscard]] QRectF heroRect() const;

    reactive::ProviderContainer& m_container;
    std::optional<providers::UpdateDownload> m_download;
    bool m_confirmingStop = false;
    bool m_builtDark = false;
    QWidget* m_buttonRow;
    QWidget* m_close;
};

// Opens the popover on the root navigator of anchor (below it), or centred on the root
// navigator of fallback without an anchor; one per navigator at a time.
void showUpdatePopover(reactive::ProviderContainer& container, QWidget* anchor, QWidget* fallback = nullptr);
// Whether a popover is open on the navigator of context (tests).
[[nodiscard]] bool updatePopoverOpen(QWidget* context);

} // namespace kolven::views::dashboard
