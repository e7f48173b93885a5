#include "ui/picker.h"

#include "platform/runtime/atomic_file.h"
#include "util/message_exception.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace kolven::ui {

namespace {

// A downloads folder that is not there would open the panel with its name typed in as the file.
QString pickerDownloadsDir()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

// Opens the panel and waits for it without blocking the event loop; the chosen paths.
QCoro::Task<QStringList> pickerRun(QPointer<QFileDialog> dialog)
{
    // Deleted here once answered, not on close: the answer reaches this coroutine queued, and a
    // panel deleted on close would take that pending answer with it and leave the pick unanswered.
    dialog->open();
    const std::optional<int> result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return QStringList{};
    const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

Picker& Picker::instance()
{
    static Picker picker;
    return picker;
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes, QString mimeType)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, QString(), pickerDownloadsDir());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(fileName);
    if (!mimeType.isEmpty() && mimeType != QStringLiteral("application/octet-stream"))
        dialog->setMimeTypeFilters({mimeType, QStringLiteral("application/octet-stream")});
    const QStringList chosen = co_await pickerRun(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    // The user's own folder: the file gets the mode the user's umask gives.
    runtime::safeWriteAsBytes(chosen.front(), bytes, runtime::FileAccess::umask);
    co_return chosen.front();
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile()
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, QString(), pickerDownloadsDir());
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QStringList chosen = co_await pickerRun(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    QFile file(chosen.front());
    if (!file.open(QIODevice::ReadOnly))
        throw util::MessageException(file.errorString());
    co_return PickedFile{QFileInfo(chosen.front()).fileName(), chosen.front(), file.readAll()};
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode(std::function<QString(const QImage&)> linkOf)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, QString(), pickerDownloadsDir());
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    const QStringList chosen = co_await pickerRun(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    QImageReader reader(chosen.front());
    reader.setAllocationLimit(256);
    const QImage image = reader.read();
    co_return linkOf(image);
}

} // namespace kolven::ui
