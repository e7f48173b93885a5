#include "core/core_spill.h"

#include "core/core_paths.h"
#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace kolven::core {

bool isSpillFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString parent = QDir::cleanPath(QFileInfo(QDir::cleanPath(path)).absolutePath());
    return parent == QDir::cleanPath(QFileInfo(CorePaths::spillDirPath()).absoluteFilePath());
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString::fromUtf8("Cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

QString decodeUtf8Strict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("Spilled text is not valid UTF-8");
    return text;
}

void deleteQuietly(const QString& path)
{
    QFile::remove(path);
}

} // namespace

QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method)
{
    const QString path = QString::fromStdString(*response.file);
    if (!isSpillFile(path)) {
        co_return CoreMethodResponse{response.id, nullptr,
            CoreMethodError{QString::fromUtf8("spill_error"),
                QString::fromUtf8("Core answered with a file outside its spill directory: ") + path, nullptr},
            std::nullopt};
    }
    try {
        Json object = co_await runtime::runInWorker([path, method] {
            try {
                const QByteArray bytes = readAll(path);
                Json value = Json::parse(bytes.constBegin(), bytes.constEnd());
                if (!value.is_object())
                    throw std::runtime_error("Spilled response is not an object");
                (void)method;
                deleteQuietly(path);
                return value;
            } catch (...) {
                deleteQuietly(path);
                throw;
            }
        });
        CoreMethodResponse inner = CoreMethodResponse::fromJson(object);
        inner.id = response.id;
        co_return inner;
    } catch (const std::exception& e) {
        co_return CoreMethodResponse{response.id, nullptr,
            CoreMethodError{QString::fromUtf8("spill_error"), QString::fromUtf8(e.what()), nullptr}, std::nullopt};
    }
}

void discardSpilledFile(const Json& value)
{
    if (!value.is_string())
        return;
    const QString path = QString::fromStdString(value.get<std::string>());
    if (!isSpillFile(path))
        return;
    (void)QtConcurrent::run([path] { deleteQuietly(path); });
}

void discardSpilledResponse(const CoreMethodResponse& response)
{
    if (response.file)
        discardSpilledFile(Json(*response.file));
    discardSpilledFile(response.result);
}

QCoro::Task<QString> readSpilledText(QString path)
{
    if (!isSpillFile(path))
        throw CoreMethodException(QString::fromUtf8("spill_error"), QString::fromUtf8("Core wrote a file outside its spill directory: ") + path);
    auto opener = CorePaths::sealedOpener();
    try {
        QString text = co_await runtime::runInWorker([path, opener] {
            try {
                QString t = decodeUtf8Strict(opener(readAll(path)));
                deleteQuietly(path);
                return t;
            } catch (...) {
                deleteQuietly(path);
                throw;
            }
        });
        co_return text;
    } catch (const CoreMethodException&) {
        throw;
    } catch (const std::exception& e) {
        throw CoreMethodException(QString::fromUtf8("spill_error"), QString::fromUtf8(e.what()));
    }
}

} // namespace kolven::core
