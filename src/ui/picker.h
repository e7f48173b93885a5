#pragma once

#include <QImage>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kolven::ui {

// A file the user picked.
struct PickedFile {
    QString name;
    QString path;
    QByteArray bytes;
};

// The desktop's own file panels through Qt. Every result is none when the user cancels.
// UI thread only.
class Picker final {
public:
    [[nodiscard]] static Picker& instance();

    // Saves bytes where the user chooses (starting in the downloads directory); the chosen path.
    [[nodiscard]] QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes,
                                                              QString mimeType = QStringLiteral("application/octet-stream"));
    // One file with its content.
    [[nodiscard]] QCoro::Task<std::optional<PickedFile>> pickerFile();
    // The profile link in a picked image's QR codes as linkOf reads it (failing with its message
    // when the image holds none); none when no image was picked.
    [[nodiscard]] QCoro::Task<std::optional<QString>> pickerConfigQRCode(std::function<QString(const QImage&)> linkOf);

    // The window the panels are modal to; none for application-modal panels.
    void setParentWindow(QWidget* window) { m_parent = window; }

private:
    Picker() = default;
    QWidget* m_parent = nullptr;
};

} // namespace kolven::ui
