#pragma once

#include "ui/active_polling.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme_data.h"
#include "vantor_ui/theme/wrapper_widget.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLabel;

namespace vantor_ui {
class Card;
class TextLabel;
class TonalChip;
} // namespace vantor_ui

namespace kolven::ui {

// An expiry date on a tinted stadium: error colour once past, primary before.
class ExpireChip final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ExpireChip(QDateTime expiry, QWidget* parent = nullptr);
    // The date text's width in the caption1 emphasised style plus 16.
    [[nodiscard]] static double widthOf(QWidget* context, const QDateTime& expiry);
    [[nodiscard]] bool expired() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QDateTime m_expiry;
};

// How long ago something was updated, refreshed every minute while its page is shown and the
// application in front; no ticker without a time. Footnote text in the scheme's on-surface colour
// at 60 %, or as a list caption.
class LastUpdateTimeText final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    LastUpdateTimeText(std::optional<QDateTime> time, bool compact = false, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    // The footnote in the on-surface-variant colour, as list captions are drawn.
    void useListCaptionStyle();
    [[nodiscard]] TickBuilder* ticker() const { return m_ticker; }

private:
    void refresh();
    std::optional<QDateTime> m_time;
    bool m_compact;
    vantor_ui::TextLabel* m_label;
    TickBuilder* m_ticker = nullptr;
};

// Whether a title row of width maxWidth keeps its expiry chip: the title keeps at least half the
// row (or its whole width when shorter) before the chip is given up; the tag is never dropped.
// tagChipWidth is the tag's tonal chip width, none without a tag.
[[nodiscard]] bool chipTitleFitsExpire(double maxWidth, double titleWidth, std::optional<double> tagChipWidth,
                                       double expireChipWidth);

// A one-line title, elided, followed by an optional tag chip and an optional expiry chip that is
// dropped when the row is too narrow. The title is plain text. UI thread only.
class ChipTitle final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        std::optional<QString> tag;
        std::optional<QDateTime> expiry;
        std::optional<vantor_ui::TextStyle> style;
    };
    explicit ChipTitle(Args args, QWidget* parent = nullptr);

    [[nodiscard]] bool expiryShown() const;
    [[nodiscard]] vantor_ui::TextLabel* titleLabel() const { return m_title; }
    [[nodiscard]] vantor_ui::TonalChip* tagChip() const { return m_tag; }
    [[nodiscard]] ExpireChip* expireChip() const { return m_expire; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    // Gives the title and the tag chip the colours read now; true when anything changed.
    bool restyle(bool force);
    [[nodiscard]] vantor_ui::TextStyle titleStyle();
    void relayout();

    Args m_args;
    vantor_ui::TextLabel* m_title;
    vantor_ui::TonalChip* m_tag = nullptr;
    vantor_ui::TextStyle m_titleStyle;
    std::pair<vantor_ui::Color, vantor_ui::Color> m_tagColors;
    ExpireChip* m_expire = nullptr;
};

// A tappable card holding a text, filled with the primary colour when selected.
class SettingTextCard final : public vantor_ui::WrapperWidget {
    Q_OBJECT
public:
    SettingTextCard(QString text, bool selected, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] vantor_ui::Card* card() const { return m_card; }
    [[nodiscard]] vantor_ui::TextLabel* label() const { return m_label; }

protected:
    bool event(QEvent* e) override;
    void restyle() override;

private:
    [[nodiscard]] vantor_ui::TextStyle labelStyle();

    bool m_selected;
    std::function<void()> m_onPressed;
    vantor_ui::Card* m_card;
    vantor_ui::TextLabel* m_label;
    vantor_ui::TextStyle m_labelStyle;
};

// The application's logo at size by size: the shipped "assets/images/icon.png" resource when the
// build carries one, else the mark drawn in code.
class AppLogo final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit AppLogo(double size, QWidget* parent = nullptr);
    [[nodiscard]] double logoSize() const { return m_size; }
    // The logo as an image at a pixel ratio.
    [[nodiscard]] static QImage render(double size, double devicePixelRatio);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_size;
    QImage m_cache;
};

} // namespace kolven::ui
