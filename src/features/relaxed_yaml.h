#pragma once

#include "features/editor_schema.h"

#include <QString>

#include <exception>
#include <optional>

namespace kolven::features {

// Rewrites hand-edited configuration YAML line by line against the editor's key tree: tabs and
// full-width blanks in the indentation, keys in the wrong case or with a full-width colon, scalar
// lists written on one line, a pasted section heading and misaligned nesting. None when the
// editor's root is not a map. Never fails and reads each line once; the result may still not parse.
[[nodiscard]] std::optional<QString> relaxYaml(const QString& text, EditorSchema schema);

// Parses text; only when that throws, parses its relaxed rewrite. When the rewrite is missing,
// equal to the text or fails too, the first error is thrown again, so the caller sees either a
// result or the error of the text as written.
template <typename Parse>
auto readRelaxed(const QString& text, EditorSchema schema, Parse&& parse) -> decltype(parse(text))
{
    std::exception_ptr first;
    try {
        return parse(text);
    } catch (...) {
        first = std::current_exception();
    }
    const std::optional<QString> rewrite = relaxYaml(text, schema);
    if (rewrite && *rewrite != text) {
        try {
            return parse(*rewrite);
        } catch (...) {
            // The relaxed text fails too: the original's own failure is the one to report.
        }
    }
    std::rethrow_exception(first);
}

} // namespace kolven::features
