#include "models/mitm_exchange.h"

#include "models/record_text.h"

namespace kolven::models {



namespace {

MitmHeaders headersOf(const Json& o, const char* key)
{
    MitmHeaders out;
    const Json& v = json::at(o, key);
    if (v.is_null())
        return out;
    json::requireObject(v, key);
    for (auto it = v.begin(); it != v.end(); ++it)
        out[QString::fromStdString(it.key())] = json::toTextList(it.value(), key);
    return out;
}

Json headersJson(const MitmHeaders& headers)
{
    Json o = Json::object();
    for (const auto& [name, values] : headers)
        o[name.toStdString()] = json::strList(values);
    return o;
}

template<typename T>
std::vector<T> objectsOf(const Json& o, const char* key)
{
    std::vector<T> out;
    const Json& v = json::at(o, key);
    if (v.is_null())
        return out;
    if (!v.is_array())
        json::failType(key, "array", v);
    for (const auto& e : v)
        out.push_back(T::fromJson(e));
    return out;
}

template<typename T>
Json objectsJson(const std::vector<T>& items)
{
    Json a = Json::array();
    for (const auto& i : items)
        a.push_back(i.toJson());
    return a;
}

} // namespace

MitmExchangeSummary MitmExchangeSummary::fromJson(const Json& o)
{
    json::requireObject(o, "exchange");
    MitmExchangeSummary s;
    s.id = json::requiredInteger(o, "id");
    s.start = json::requiredDateTime(o, "start");
    s.pending = json::boolean(o, "pending");
    s.duration = json::integer(o, "duration");
    s.method = json::text(o, "method");
    s.url = json::text(o, "url");
    s.status = json::integer(o, "status");
    s.requestSize = json::integer(o, "request-size");
    s.responseSize = json::integer(o, "response-size");
    s.error = json::text(o, "error");
    return s;
}

Json MitmExchangeSummary::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["start"] = json::dateTimeText(start);
    o["pending"] = pending;
    o["duration"] = duration;
    o["method"] = json::str(method);
    o["url"] = json::str(url);
    o["status"] = status;
    o["request-size"] = requestSize;
    o["response-size"] = responseSize;
    o["error"] = json::str(error);
    return o;
}

QString MitmExchangeSummary::toString() const
{
    return text::Record("MitmExchangeSummary")
        .add("id", id)
        .add("start", start)
        .add("pending", pending)
        .add("duration", duration)
        .add("method", method)
        .add("url", url)
        .add("status", status)
        .add("requestSize", requestSize)
        .add("responseSize", responseSize)
        .add("error", error)
        .str();
}

MitmExchangeList MitmExchangeList::fromJson(const Json& o)
{
    json::requireObject(o, "exchanges");
    MitmExchangeList l;
    l.capturing = json::boolean(o, "capturing");
    l.since = json::optDateTime(o, "since");
    l.exchanges = objectsOf<MitmExchangeSummary>(o, "exchanges");
    l.closed = json::boolean(o, "closed");
    return l;
}

Json MitmExchangeList::toJson() const
{
    Json o = Json::object();
    o["capturing"] = capturing;
    o["since"] = since ? Json(json::dateTimeText(*since)) : Json(nullptr);
    o["exchanges"] = objectsJson(exchanges);
    o["closed"] = closed;
    return o;
}

QString MitmExchangeList::toString() const
{
    return text::Record("MitmExchangeList")
        .add("capturing", capturing)
        .add("since", since)
        .add("exchanges", exchanges)
        .add("closed", closed)
        .str();
}

MitmAction MitmAction::fromJson(const Json& o)
{
    json::requireObject(o, "action");
    return {json::requiredText(o, "kind"), json::text(o, "phase"), json::text(o, "detail")};
}

Json MitmAction::toJson() const
{
    Json o = Json::object();
    o["kind"] = json::str(kind);
    o["phase"] = json::str(phase);
    o["detail"] = json::str(detail);
    return o;
}

QString MitmAction::toString() const
{
    return text::Record("MitmAction").add("kind", kind).add("phase", phase).add("detail", detail).str();
}

MitmExchange MitmExchange::fromJson(const Json& o)
{
    json::requireObject(o, "exchange");
    MitmExchange e;
    e.id = json::requiredInteger(o, "id");
    e.start = json::requiredDateTime(o, "start");
    e.pending = json::boolean(o, "pending");
    e.duration = json::integer(o, "duration");
    e.ttfb = json::integer(o, "ttfb");
    e.method = json::text(o, "method");
    e.url = json::text(o, "url");
    e.originalUrl = json::text(o, "original-url");
    e.proto = json::text(o, "proto");
    e.status = json::integer(o, "status");
    e.requestSize = json::integer(o, "request-size");
    e.responseSize = json::integer(o, "response-size");
    e.error = json::text(o, "error");
    e.connection = json::text(o, "connection");
    e.requestHeader = headersOf(o, "request-header");
    e.responseHeader = headersOf(o, "response-header");
    e.actions = objectsOf<MitmAction>(o, "actions");
    return e;
}

Json MitmExchange::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["start"] = json::dateTimeText(start);
    o["pending"] = pending;
    o["duration"] = duration;
    o["ttfb"] = ttfb;
    o["method"] = json::str(method);
    o["url"] = json::str(url);
    o["original-url"] = json::str(originalUrl);
    o["proto"] = json::str(proto);
    o["status"] = status;
    o["request-size"] = requestSize;
    o["response-size"] = responseSize;
    o["error"] = json::str(error);
    o["connection"] = json::str(connection);
    o["request-header"] = headersJson(requestHeader);
    o["response-header"] = headersJson(responseHeader);
    o["actions"] = objectsJson(actions);
    return o;
}

QString MitmExchange::toString() const
{
    return text::Record("MitmExchange")
        .add("id", id)
        .add("start", start)
        .add("pending", pending)
        .add("duration", duration)
        .add("ttfb", ttfb)
        .add("method", method)
        .add("url", url)
        .add("originalUrl", originalUrl)
        .add("proto", proto)
        .add("status", status)
        .add("requestSize", requestSize)
        .add("responseSize", responseSize)
        .add("error", error)
        .add("connection", connection)
        .add("requestHeader", requestHeader)
        .add("responseHeader", responseHeader)
        .add("actions", actions)
        .str();
}

MitmBody MitmBody::fromJson(const Json& o)
{
    json::requireObject(o, "body");
    return {json::text(o, "data"), json::boolean(o, "truncated"), json::text(o, "encoding")};
}

Json MitmBody::toJson() const
{
    Json o = Json::object();
    o["data"] = json::str(data);
    o["truncated"] = truncated;
    o["encoding"] = json::str(encoding);
    return o;
}

QString MitmBody::toString() const
{
    return text::Record("MitmBody").add("data", data).add("truncated", truncated).add("encoding", encoding).str();
}

} // namespace kolven::models
