/*
 * Hands YAML encoding, file reading and CIDR subtraction to a worker through runtime::runInWorker
 * and returns the task that yields the result. Each input is moved into the worker's lambda, so
 * the job holds its own data and doesn't depend on the caller's variables.
 */
#include "util/background_tasks.h"

#include "util/cidr.h"
#include "util/message_exception.h"
#include "util/utf8_text.h"
#include "util/yaml_writer.h"
#include "platform/runtime/task.h"

#include <QFile>
#include <QFileInfo>

namespace kolven::util {

QCoro::Task<QString> encodeYamlTask(Plain document)
{
    return runtime::runInWorker([document = std::move(document)] { return writeYaml(document); });
}

QCoro::Task<QString> encodeYamlTask(nlohmann::ordered_json document)
{
    return runtime::runInWorker([document = std::move(document)] { return writeYaml(document); });
}

std::optional<QString> readTextFile(const QString& path)
{
    QFile file(path);
    // The existence test comes before open() so that a missing file gives nullopt, while a file
    // that exists but can't be opened throws. A file that vanishes between the two steps therefore
    // counts as unreadable, not as absent.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw MessageException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (auto text = strictUtf8(file.readAll()))
        return text;
    throw MessageException(QStringLiteral("Malformed UTF-8 in %1").arg(path));
}

QCoro::Task<std::optional<QString>> readTextFileTask(QString path)
{
    return runtime::runInWorker([path = std::move(path)] { return readTextFile(path); });
}

QCoro::Task<QStringList> subtractCidrsTask(QStringList included, QStringList excluded)
{
    return runtime::runInWorker(
        [included = std::move(included), excluded = std::move(excluded)] { return subtractCidrs(included, excluded); });
}

} // namespace kolven::util
