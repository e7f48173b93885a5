#pragma once

#include "util/plain.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::util {

// Heavy pure work that leaves the UI thread: each runs on a short-lived background worker with
// its input copied in; the returned task fails with the worker's error.

// writeYaml of the document.
[[nodiscard]] QCoro::Task<QString> encodeYamlTask(Plain document);
[[nodiscard]] QCoro::Task<QString> encodeYamlTask(nlohmann::ordered_json document);
// The file as UTF-8 text; absent when the file does not exist. Unreadable files and malformed
// UTF-8 fail the task.
[[nodiscard]] QCoro::Task<std::optional<QString>> readTextFileTask(QString path);
// subtractCidrs of the two lists.
[[nodiscard]] QCoro::Task<QStringList> subtractCidrsTask(QStringList included, QStringList excluded);

// The synchronous body of readTextFileTask, for callers already on a worker.
[[nodiscard]] std::optional<QString> readTextFile(const QString& path);

} // namespace kolven::util
