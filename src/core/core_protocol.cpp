#include "core/core_protocol.h"

#include "util/json_depth.h"
#include "util/json_parse.h"

#include <algorithm>
#include <cstring>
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

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skipSpace(const char*& p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
}

// A text without escapes, made of printable ASCII only; false for anything else.
bool plainText(const char*& p, const char* end, std::string_view& out)
{
    const char* start = ++p; // past the opening quote
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            out = std::string_view(start, std::size_t(p - start));
            ++p;
            return true;
        }
        if (c == '\\' || c < 0x20 || c >= 0x7f)
            return false;
    }
    return false;
}

// Finds the end of one value without building it. It checks only what finding the end needs, and
// what the tree parser refuses before parsing: nesting deeper than maxDepth and a NUL byte outside
// a text (which the JSON parser would take for the end of its input). The value is parsed (and so
// checked) when it is used.
bool skipValue(const char*& p, const char* end, int maxDepth)
{
    int depth = 0;
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && ++p == end)
                    return false;
            if (p == end)
                return false;
            ++p;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return false;
            ++p;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return false;
            --depth;
            ++p;
        } else if (c == '\0') {
            return false;
        } else if (depth == 0) {
            const char* start = p;
            while (p < end && *p != ',' && *p != '}' && *p != ']' && !isSpace(*p) && *p != '\0')
                ++p;
            return p != start;
        } else {
            ++p;
        }
        if (depth == 0)
            return true;
    }
    return false;
}

Json valueOf(std::string_view text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    if (text == "null")
        return nullptr;
    if (text.front() == '"') {
        const char* p = text.data();
        std::string_view plain;
        if (plainText(p, text.data() + text.size(), plain) && p == text.data() + text.size())
            return std::string(plain);
    }
    return util::parseJson(text);
}

// A text field: null, or a plain text. False leaves the frame to the tree parser.
bool textField(std::optional<std::string_view> raw, std::optional<std::string>& out)
{
    if (!raw || *raw == "null")
        return true;
    const char* p = raw->data();
    std::string_view plain;
    if (raw->front() != '"' || !plainText(p, raw->data() + raw->size(), plain))
        return false;
    out = std::string(plain);
    return true;
}

// The usual frame, read straight into its record without a tree for the envelope: an object of
// the known keys of a response or a call, each once, with plain texts. Anything else (an error
// answer, escapes, an unknown key, a malformed frame) gets nothing here and goes through the
// tree parser, which also words the errors.
bool readUsualFrame(const QByteArray& bytes, ParsedFrame& out)
{
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    enum : unsigned { kId = 1, kMethod = 2, kArguments = 4, kResult = 8, kFile = 16 };
    unsigned seen = 0;
    std::optional<std::string_view> values[5];
    skipSpace(p, end);
    if (p == end || *p != '{')
        return false;
    ++p;
    skipSpace(p, end);
    if (p < end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            std::string_view key;
            if (p == end || *p != '"' || !plainText(p, end, key))
                return false;
            skipSpace(p, end);
            if (p == end || *p != ':')
                return false;
            ++p;
            skipSpace(p, end);
            const char* start = p;
            // The envelope is one level of the frame's nesting.
            if (!skipValue(p, end, util::kMaxJsonDepth - 1))
                return false;
            unsigned bit = 0;
            int slot = 0;
            if (key == "id") {
                bit = kId, slot = 0;
            } else if (key == "method") {
                bit = kMethod, slot = 1;
            } else if (key == "arguments") {
                bit = kArguments, slot = 2;
            } else if (key == "result") {
                bit = kResult, slot = 3;
            } else if (key == "file") {
                bit = kFile, slot = 4;
            } else {
                return false;
            }
            if (seen & bit)
                return false;
            seen |= bit;
            values[slot] = std::string_view(start, std::size_t(p - start));
            skipSpace(p, end);
            if (p < end && *p == ',') {
                ++p;
                skipSpace(p, end);
                continue;
            }
            if (p < end && *p == '}') {
                ++p;
                break;
            }
            return false;
        }
    }
    skipSpace(p, end);
    if (p != end)
        return false;
    try {
        // Written in place: a half-filled record is overwritten by the tree parser's.
        if (seen & kMethod) {
            if (seen & (kResult | kFile))
                return false;
            auto& c = out.emplace<CoreMethodCall>();
            std::optional<std::string> method;
            if (!textField(values[0], c.id) || !textField(values[1], method) || !method)
                return false;
            c.method = coreMethodFromWireName(*method);
            if (values[2])
                c.arguments = valueOf(*values[2]);
            return true;
        }
        if (seen & kArguments)
            return false;
        auto* r = std::get_if<CoreMethodResponse>(&out);
        if (!r)
            r = &out.emplace<CoreMethodResponse>();
        if (!textField(values[0], r->id) || !textField(values[4], r->file))
            return false;
        if (values[3])
            r->result = valueOf(*values[3]);
        return true;
    } catch (...) {
        return false; // the tree parser reports it
    }
}

} // namespace

ParsedFrame parseFrameTree(const QByteArray& bytes)
{
    // Refused before a tree is built: a deeper tree would be copied and converted recursively.
    const util::JsonTextScan scan = util::scanJsonText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (scan.tooDeep)
        return FrameParseError{QString::fromUtf8("Core transport data nests deeper than %1 levels").arg(util::kMaxJsonDepth)};
    if (scan.nulByte)
        return FrameParseError{QString::fromUtf8("Core transport data holds a NUL byte")};
    try {
        // The parser rejects malformed UTF-8 inside texts; anything else malformed is a syntax error.
        Json value = util::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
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

ParsedFrame parseFrame(const QByteArray& bytes)
{
    ParsedFrame out;
    if (!readUsualFrame(bytes, out))
        out = parseFrameTree(bytes);
    return out;
}

bool jsonAtLeastBytes(const Json& value, std::size_t bytes)
{
    // Walks only until the budget is spent, so a large tree costs no more than a small one. A
    // tree of many nodes counts as large long before its bytes add up: visiting them is the cost.
    constexpr std::size_t kNodeBudget = 4096;
    if (!value.is_structured()) // most calls: no walk, no stack
        return (value.is_string() ? value.get_ref<const std::string&>().size() + 2 : 4) >= bytes;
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

namespace {

bool plainJsonText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
    });
}

} // namespace

QByteArray encodeCall(const std::string& id, CoreMethod method, const Json& arguments)
{
    // The same text as CoreMethodCall{id, method, arguments}.toJson().dump(), without copying
    // the arguments into a new tree first, written into a buffer of its final size.
    const std::string_view name = wireName(method);
    // No serializer for the usual call without arguments, nor for a plain id. Method names are
    // plain by construction.
    const std::string body = arguments.is_null() ? std::string() : arguments.dump();
    const std::string_view args = arguments.is_null() ? std::string_view("null") : std::string_view(body);
    const std::string escapedId = plainJsonText(id) ? std::string() : Json(id).dump();
    auto textSize = [](std::string_view plain, const std::string& escaped) {
        return escaped.empty() ? plain.size() + 2 : escaped.size();
    };
    constexpr std::string_view kOpen = "{\"id\":";
    constexpr std::string_view kMethod = ",\"method\":";
    constexpr std::string_view kArguments = ",\"arguments\":";
    const std::size_t size = kOpen.size() + textSize(id, escapedId) + kMethod.size() + name.size() + 2
        + kArguments.size() + args.size() + 1;
    QByteArray frame(qsizetype(size), Qt::Uninitialized);
    char* out = frame.data();
    auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    auto putText = [&](std::string_view plain, const std::string& escaped) {
        if (!escaped.empty())
            return put(escaped);
        *out++ = '"';
        put(plain);
        *out++ = '"';
    };
    put(kOpen);
    putText(id, escapedId);
    put(kMethod);
    putText(name, {});
    put(kArguments);
    put(args);
    *out = '}';
    return frame;
}

} // namespace kolven::core
