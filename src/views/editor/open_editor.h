#pragma once

#include "views/editor/editor_page.h"

#include <QWidget>

#include <any>
#include <optional>

namespace kolven::views::editor {

// A loader of a file on disk (a missing one opens as ifMissing).
[[nodiscard]] EditorDocumentLoader fileLoader(QString path, QString ifMissing = {});
// A loader of bytes (UTF-8) or of a text.
[[nodiscard]] EditorDocumentLoader bytesLoader(QByteArray bytes);
[[nodiscard]] EditorDocumentLoader textLoader(QString text);

// Pushes the editor page over the context's navigator and completes with what the caller's
// callback closed it with (none when it was left or failed to load).
QCoro::Task<std::optional<std::any>> openEditor(QWidget* context, reactive::ProviderContainer& container,
                                                EditorPage::Args args);

// A text shown read-only on the editor page (a captured body, a preview).
QCoro::Task<void> openReadOnlyText(QWidget* context, reactive::ProviderContainer& container, QString title,
                                   QString text, features::Language language = features::Language::text);

} // namespace kolven::views::editor
