#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>

#include <vector>

namespace vantor_ui {

class TextLabel;

// The header of a list section: the title (headline in onSurfaceVariant, at most two lines),
// an optional trailing view and optional action buttons, with the list header padding trimmed
// so the row of section-sized buttons stays on the text's line. UI thread only.
class ListHeader final : public KitWidget {
    Q_OBJECT
public:
    explicit ListHeader(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // Owned; nullptr removes.
    void setTrailing(QWidget* trailing);
    // The action buttons, in order (owned).
    void setActions(std::vector<QWidget*> actions);

    // The padding of a header at the context's text scale: list header padding with the top and
    // bottom reduced by half the difference between the button height (36) and the line height.
    [[nodiscard]] static QMarginsF paddingOf(QWidget* context);
    [[nodiscard]] static double heightFor(QWidget* context, double width, const QString& title);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void place();
    TextLabel* m_title;
    QWidget* m_trailing = nullptr;
    std::vector<QWidget*> m_actions;
};

// The caption under a section: footnote in onSurfaceVariant, padding 16, 8, 16, 0 (shrinking
// with small text, never growing).
class ListFooter final : public KitWidget {
    Q_OBJECT
public:
    explicit ListFooter(const QString& footer, QWidget* parent = nullptr);
    void setFooter(const QString& footer);
    [[nodiscard]] static QMarginsF paddingOf(QWidget* context);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    TextLabel* m_text;
};

// The gap before a section without a title: as high as the top of the list header padding.
class ListSectionGap final : public KitWidget {
    Q_OBJECT
public:
    explicit ListSectionGap(QWidget* parent = nullptr);
    [[nodiscard]] static double heightOf(QWidget* context);
    QSize sizeHint() const override;
};

} // namespace vantor_ui
