#pragma once

#include "vantor_ui/theme/theme.h"

#include <QWidget>

namespace vantor_ui {

// The base of the kit's painted widgets: when a scope it read changes (theme, measurer, media,
// surface level...) it hears of it and repaints, so nothing keeps a stale colour.
class KitWidget : public QWidget {
    Q_OBJECT
public:
    explicit KitWidget(QWidget* parent = nullptr);

protected:
    // The scheme of the theme above, read as a dependency.
    [[nodiscard]] ColorScheme scheme() { return Theme::of(this)->colorScheme(); }
    [[nodiscard]] ThemeDataRef theme() { return Theme::of(this); }
    // Called for every change of a scope this widget depends on; repaints by default.
    virtual void scopeChanged(const QByteArray& key);
    bool event(QEvent* e) override;

    // Puts child in slot as a child of this widget in place of the one there, which is deleted;
    // false (and nothing done) when child is there already.
    template <class Slot>
    bool replaceChild(Slot& slot, QWidget* child, bool visible = true)
    {
        if (slot == child)
            return false;
        delete slot;
        slot = child;
        if (child) {
            child->setParent(this);
            child->setVisible(visible);
        }
        return true;
    }
};

// A widget that holds one child filling it: a layer of the root element or of a host.
class LayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit LayerWidget(QWidget* parent = nullptr, const char* name = nullptr);
    // Takes ownership; the previous child is deleted.
    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A child whose height follows its width (wrapping text) lends the layer the same.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* m_child = nullptr;
};

} // namespace vantor_ui
