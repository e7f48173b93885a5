#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vantor_ui {

// Shows its page live at rest and, while it moves, a snapshot of it (one grab per motion) scaled
// about its centre and faded. The live page is moved out of sight meanwhile, so it keeps its
// focus and state. UI thread only.
class SnapshotTransition : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotTransition(QWidget* page, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* page() const { return m_page; }
    [[nodiscard]] bool moving() const { return m_moving; }
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] int snapshotCount() const { return m_snapshots; }
    void setDevicePixelRatioForPainting(double dpr) { m_dpr = dpr; }

protected:
    void setFrame(bool moving, double scale, double opacity);
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void place();
    QPointer<QWidget> m_page;
    QPixmap m_snapshot;
    bool m_moving = false;
    double m_scale = 1.0;
    double m_opacity = 1.0;
    int m_snapshots = 0;
    double m_dpr = 0.0;
    bool m_grabbing = false;
};

} // namespace vantor_ui
