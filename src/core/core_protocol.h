#pragma once

#include "core/core_errors.h"
#include "core/core_method.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <variant>

namespace kolven::core {

// A request to the core, or a callback from it.
struct CoreMethodCall {
    std::optional<std::string> id;
    CoreMethod method = CoreMethod::coreInit;
    Json arguments;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static CoreMethodCall fromJson(const Json& o);
    bool operator==(const CoreMethodCall&) const = default;
};

struct CoreMethodError {
    QString code;
    QString message;
    Json details;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static CoreMethodError fromJson(const Json& o);
    bool operator==(const CoreMethodError&) const = default;
};

struct CoreMethodResponse {
    std::optional<std::string> id;
    Json result;
    std::optional<CoreMethodError> error;
    std::optional<std::string> file;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static CoreMethodResponse fromJson(const Json& o);
    bool operator==(const CoreMethodResponse&) const = default;
};

// One frame from the core, read: a response, a callback, or the reason it could not be read.
struct FrameParseError {
    QString message;
};
using ParsedFrame = std::variant<CoreMethodResponse, CoreMethodCall, FrameParseError>;

// Decodes one frame (UTF-8 JSON object). Pure; safe on a worker.
[[nodiscard]] ParsedFrame parseFrame(const QByteArray& bytes);
// The same through a whole tree of the frame: what parseFrame falls back on for unusual frames.
[[nodiscard]] ParsedFrame parseFrameTree(const QByteArray& bytes);

// Encodes one request as its frame's text. Pure; safe on a worker.
[[nodiscard]] QByteArray encodeCall(const std::string& id, CoreMethod method, const Json& arguments);

// Trees whose text reaches this size are encoded and decoded off the UI thread.
inline constexpr std::size_t kWorkerJsonBytes = 256 * 1024;
// True when the text of value is at least about bytes long, or the tree has thousands of nodes;
// visits no more of it than that.
[[nodiscard]] bool jsonAtLeastBytes(const Json& value, std::size_t bytes);

} // namespace kolven::core
