#pragma once

#include "platform/runtime/error.h"

#include "platform/engine/channel_value.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kolven::engine {

// A message that cannot be decoded: truncated, an unknown type tag or trailing bytes.
class CodecError : public runtime::Error {
public:
    explicit CodecError(const char* what) : runtime::Error(QStringLiteral("codec"), QString::fromStdString(what)) { }
};

struct MethodCall {
    QString method;
    Value arguments;
    bool operator==(const MethodCall&) const = default;
};

// What a method call answered. An empty reply message means "not implemented".
struct MethodOutcome {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    Value value; // success
    QString code; // error
    QString message; // error, may be empty
    Value details; // error
    bool operator==(const MethodOutcome&) const = default;

    static MethodOutcome success(Value v) { return {Kind::success, std::move(v), {}, {}, {}}; }
    static MethodOutcome failure(QString code, QString message = {}, Value details = {})
    {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodOutcome notImplemented() { return {}; }
};

// The standard binary codec of channel messages. Little-endian; each value is a type tag
// followed by its payload; sizes take one byte below 254, else a 254/255 marker and 2/4 bytes.
namespace codec {

[[nodiscard]] QByteArray encodeValue(const Value& v);
[[nodiscard]] Value decodeValue(const QByteArray& bytes);

[[nodiscard]] QByteArray encodeMethodCall(const MethodCall& call);
[[nodiscard]] MethodCall decodeMethodCall(const QByteArray& bytes);

// Success: 0 + value. Error: 1 + code + message (null when empty) + details. Not implemented: empty.
[[nodiscard]] QByteArray encodeOutcome(const MethodOutcome& outcome);
[[nodiscard]] MethodOutcome decodeOutcome(const QByteArray& bytes);

} // namespace codec

} // namespace kolven::engine
