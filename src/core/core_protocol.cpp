#include "core/core_protocol.h"

#include <type_traits>
#include <vector>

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

// Reads a call or a response out of o; from a parsed frame of our own (non-const o) the payload
// is moved instead of copied, so a large result is never duplicated.
template<typename J>
Json payloadOf(J& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end())
        return Json();
    if constexpr (std::is_const_v<J>)
        return *it;
    else
        return std::move(*it);
}

template<typename J>
CoreMethodCall callFrom(J& o)
{
    CoreMethodCall c;
    c.id = optionalText(o, "id");
    c.method = coreMethodFromWireName(requiredText(o, "method"));
    c.arguments = payloadOf(o, "arguments");
    return c;
}

template<typename J>
CoreMethodResponse responseFrom(J& o)
{
    CoreMethodResponse r;
    r.id = optionalText(o, "id");
    r.file = optionalText(o, "file");
    auto err = o.find("error");
    if (err != o.end() && err->is_object())
        r.error = CoreMethodError::fromJson(*err);
    r.result = payloadOf(o, "result");
    return r;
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
    return callFrom(o);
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
    return responseFrom(o);
}

ParsedFrame parseFrame(const QByteArray& bytes)
{
    try {
        // The parser rejects malformed UTF-8 inside texts; anything else malformed is a syntax error.
        Json value = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!value.is_object())
            return FrameParseError{QString::fromUtf8("Core transport data is not an object")};
        // The payload is moved out of the parsed frame: a large result is never copied.
        if (value.contains("method"))
            return callFrom(value);
        return responseFrom(value);
    } catch (const InvalidArgument& e) {
        return FrameParseError{e.message() + QString::fromUtf8(" (") + e.name() + QString::fromUtf8(")")};
    } catch (const std::exception& e) {
        return FrameParseError{QString::fromUtf8(e.what())};
    }
}

bool jsonAtLeastBytes(const Json& value, std::size_t bytes)
{
    // Walks only until the budget is spent, so a large tree costs no more than a small one. A
    // tree of many nodes counts as large long before its bytes add up: visiting them is the cost.
    constexpr std::size_t kNodeBudget = 4096;
    std::size_t seen = 0;
    std::size_t nodes = 0;
    std::vector<const Json*> stack{&value};
    while (!stack.empty()) {
        const Json* v = stack.back();
        stack.pop_back();
        switch (v->type()) {
        case Json::value_t::string:
            seen += v->get_ref<const std::string&>().size() + 2;
            break;
        case Json::value_t::object:
            for (auto it = v->begin(); it != v->end(); ++it) {
                seen += it.key().size() + 4;
                stack.push_back(&it.value());
            }
            break;
        case Json::value_t::array:
            for (const auto& e : *v) {
                seen += 1;
                stack.push_back(&e);
            }
            break;
        default:
            seen += 4;
            break;
        }
        if (seen >= bytes || ++nodes >= kNodeBudget)
            return true;
    }
    return false;
}

QByteArray encodeCall(const std::string& id, CoreMethod method, const Json& arguments)
{
    // The same text as CoreMethodCall{id, method, arguments}.toJson().dump(), without copying
    // the arguments into a new tree first.
    std::string out = Json(id).dump();
    const std::string body = arguments.dump();
    const std::string methodText = Json(std::string(wireName(method))).dump();
    QByteArray frame;
    frame.reserve(qsizetype(out.size() + methodText.size() + body.size() + 32));
    frame.append("{\"id\":").append(out.data(), qsizetype(out.size()));
    frame.append(",\"method\":").append(methodText.data(), qsizetype(methodText.size()));
    frame.append(",\"arguments\":").append(body.data(), qsizetype(body.size()));
    frame.append('}');
    return frame;
}

} // namespace kolven::core
