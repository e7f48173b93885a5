#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

#include <optional>

namespace vantor_ui {
class Glyph;
}

namespace kolven::ui {

// The picture glyph of icons that cannot be shown: a framed picture with a mountain and a sun.
[[nodiscard]] const vantor_ui::Glyph& pictureGlyph();

// The size icons take here: the ambient icon theme's, 24 without one.
[[nodiscard]] double ambientIconSize(QWidget* context);

// The mark of a group: the first letter or number upper-cased, else the first character.
[[nodiscard]] QString groupMonogramMark(const QString& name);

// A neutral square with the picture glyph at 0.7 of the icon size.
class IconPlaceholder final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit IconPlaceholder(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The first letter of a group's name in a square of the icon size; the placeholder for a name
// without any character. The name is drawn as plain text.
class GroupMonogram final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit GroupMonogram(QString name, QWidget* parent = nullptr);
    [[nodiscard]] const QString& mark() const { return m_mark; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_mark;
};

// An application package's icon; none can be obtained on this platform, so an empty 24 x 24 box.
class PackageIcon final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit PackageIcon(QString packageName, QWidget* parent = nullptr);
    void setPackageName(QString packageName);
    [[nodiscard]] int requests() const { return m_requests; }
    [[nodiscard]] QSize sizeHint() const override { return {24, 24}; }

private:
    QString m_packageName;
    int m_requests = 0;
};

// The icon of a proxy or a group from its icon text: a base64 data: address, a web address or
// nothing. Images are decoded off the UI thread; what cannot be shown ends on the fallback
// (the placeholder without one). A broken download is dropped from memory so it is fetched
// again next time. UI thread only.
class CommonTargetIcon final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Showing { fallback, loading, image };

    // Takes ownership of fallback.
    explicit CommonTargetIcon(QString icon, QWidget* fallback = nullptr, QWidget* parent = nullptr);
    void setIcon(QString icon);

    [[nodiscard]] Showing showing() const { return m_showing; }
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void showingChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void start();
    void showBytes(const QByteArray& bytes, bool remote);
    void showFallback();
    void setShowing(Showing showing);

    QString m_icon;
    QPointer<QWidget> m_fallback;
    Showing m_showing = Showing::loading;
    QImage m_image;
    std::optional<QByteArray> m_bytes;
    bool m_failed = false;
    int m_generation = 0;
    QObject* m_subscription = nullptr;
};

} // namespace kolven::ui
