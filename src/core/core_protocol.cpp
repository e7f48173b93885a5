#include "core/core_protocol.h"

namespace kolven::core {

namespace {

std::optional<std::string> optionalText(const Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text, not " + it->type_name());
    return it->get<std::string>();
}

std::string requiredText(const Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

} // namespace

Json CoreMethodCall::toJson() const
{
    Json o = Json::object();
    if (id)
        o["id"] = *id;
    o["method"] = std::string(wireName(method));
    o["arguments"] = arguments;
    return o;
}

CoreMethodCall CoreMethodCall::fromJson(const Json& o)
{
    CoreMethodCall c;
    c.id = optionalText(o, "id");
    c.method = coreMethodFromWireName(requiredText(o, "method"));
    auto it = o.find("arguments");
    c.arguments = it == o.end() ? Json() : *it;
    return c;
}

Json CoreMethodError::toJson() const
{
    return Json{{"code", code.toStdString()}, {"message", message.toStdString()}, {"details", details}};
}

CoreMethodError CoreMethodError::fromJson(const Json& o)
{
    CoreMethodError e;
    e.code = QString::fromStdString(requiredText(o, "code"));
    e.message = QString::fromStdString(requiredText(o, "message"));
    auto it = o.find("details");
    e.details = it == o.end() ? Json() : *it;
    return e;
}

Json CoreMethodResponse::toJson() const
{
    Json o = Json::object();
    if (id)
        o["id"] = *id;
    o["result"] = result;
    if (error)
        o["error"] = error->toJson();
    if (file)
        o["file"] = *file;
    return o;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json& o)
{
    CoreMethodResponse r;
    r.id = optionalText(o, "id");
    r.file = optionalText(o, "file");
    auto err = o.find("error");
    if (err != o.end() && err->is_object())
        r.error = CoreMethodError::fromJson(*err);
    auto res = o.find("result");
    r.result = res == o.end() ? Json() : *res;
    return r;
}

ParsedFrame parseFrame(const QByteArray& bytes)
{
    try {
        // The parser rejects malformed UTF-8 inside texts; anything else malformed is a syntax error.
        Json value = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!value.is_object())
            return FrameParseError{QString::fromUtf8("Core transport data is not an object")};
        if (value.contains("method"))
            return CoreMethodCall::fromJson(value);
        return CoreMethodResponse::fromJson(value);
    } catch (const InvalidArgument& e) {
        return FrameParseError{e.message() + QString::fromUtf8(" (") + e.name() + QString::fromUtf8(")")};
    } catch (const std::exception& e) {
        return FrameParseError{QString::fromUtf8(e.what())};
    }
}

} // namespace kolven::core
