#pragma once

#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QImage>
#include <QMap>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QTextDocument;

namespace vantor_ui {

class RichTextBrowser;

// One run of a rich text: text in a step of the type scale, or an inline picture. Styles are
// read from the theme above whenever the text lays out, so they follow the theme.
struct RichSpan {
    QString text;
    AppTextStyle role = AppTextStyle::body;
    bool emphasized = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // The code face (a monospaced family).
    bool monospace = false;
    // In the scheme's primary colour (links).
    bool accent = false;
    // A tap target: the key the link handler gets; the pointer is the clicking hand over it.
    QString link;
    // An inline picture, shown as `text` (its alternative text) until setImage gives it; then at
    // most imageMaxWidth wide (never wider than the text) and imageMaxHeight high.
    QString imageKey;
    double imageMaxWidth = std::numeric_limits<double>::infinity();
    double imageMaxHeight = std::numeric_limits<double>::infinity();
    bool operator==(const RichSpan&) const = default;
};

// Wrapping text of styled runs that can be selected and copied (the kit's selection menu on a
// right click), with links and inline pictures. Text from outside stays text: the runs are
// never read as markup, and the text names no resource it could fetch. UI thread only.
class RichText final : public KitWidget {
    Q_OBJECT
public:
    // Lines are at least as tall as the base role's.
    explicit RichText(std::vector<RichSpan> spans, AppTextStyle baseRole = AppTextStyle::body, QWidget* parent = nullptr);
    ~RichText() override;

    void setSpans(std::vector<RichSpan> spans);
    [[nodiscard]] const std::vector<RichSpan>& spans() const { return m_spans; }
    void setLinkHandler(std::function<void(const QString& link)> handler) { m_onLink = std::move(handler); }
    // The picture of a span's image key; a null image keeps the alternative text.
    void setImage(const QString& key, const QImage& image);
    [[nodiscard]] bool showsImage(const QString& key) const;

    [[nodiscard]] QString plainText() const;
    // The link under a point of this widget, or the empty text.
    [[nodiscard]] QString linkAt(QPoint point) const;
    // What a tap on a link does.
    void activateLink(const QString& link);
    [[nodiscard]] QString selectedText() const;
    void selectAll();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void rebuild();
    void fill(QTextDocument* document, double width);
    void showSelectionMenu(QPoint at);

    std::vector<RichSpan> m_spans;
    AppTextStyle m_baseRole;
    QMap<QString, QImage> m_images;
    std::function<void(const QString&)> m_onLink;
    RichTextBrowser* m_browser;
    // A copy laid out at the widths a layout asks about, so that asking moves nothing on screen.
    std::unique_ptr<QTextDocument> m_measure;
};

} // namespace vantor_ui
