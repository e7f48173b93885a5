// Arbitrary bytes as a frame from the core: the usual-frame reader and the tree parser must read
// every frame alike (errors included), and whatever record reader a payload meets may refuse it
// but never crash, recurse without bound or hang.
#include "core/core_errors.cpp"
#include "core/core_method.cpp"
#include "core/core_protocol.cpp"

#include "models/core_event.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/log_record.h"
#include "models/mitm_exchange.h"
#include "models/probe_records.h"
#include "models/tracker_info.h"
#include "util/plain.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

using namespace kolven;

std::string describe(const core::ParsedFrame& f)
{
    if (auto* e = std::get_if<core::FrameParseError>(&f))
        return "error: " + e->message.toStdString();
    if (auto* c = std::get_if<core::CoreMethodCall>(&f))
        return "call " + c->toJson().dump();
    return "response " + std::get<core::CoreMethodResponse>(f).toJson().dump();
}

template<typename T>
void read(const core::Json& value)
{
    try {
        (void)T::fromJson(value);
    } catch (const std::exception&) {
        // A refusal is the reader's answer to a value of the wrong shape.
    }
}

void readRecords(const core::Json& value)
{
    read<models::ProfileBase>(value);
    read<models::ProxiesData>(value);
    read<models::ExternalProvider>(value);
    read<models::ChangeProxyResult>(value);
    read<models::Delay>(value);
    read<models::CoreMemoryStats>(value);
    read<models::CoreEvent>(value);
    read<models::RequestTraffic>(value);
    read<models::RouteCheck>(value);
    read<models::TrackerInfo>(value);
    read<models::Group>(value);
    read<models::Traffic>(value);
    read<models::DnsQuery>(value);
    read<models::Log>(value);
    read<models::MitmExchange>(value);
    read<models::ServiceCheckItem>(value);
    read<models::OutboundIpResult>(value);
    try {
        (void)util::plainFromJson(value);
    } catch (const std::exception&) {
        // Deeper than the conversion takes.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const core::ParsedFrame frame = core::parseFrame(bytes);
    if (describe(frame) != describe(core::parseFrameTree(bytes)))
        __builtin_trap();
    if (const auto* r = std::get_if<core::CoreMethodResponse>(&frame)) {
        readRecords(r->result);
        if (r->error)
            readRecords(r->error->details);
        if (r->result.is_array())
            for (const auto& item : r->result)
                readRecords(item);
    } else if (const auto* c = std::get_if<core::CoreMethodCall>(&frame)) {
        readRecords(c->arguments);
        if (c->arguments.is_object() && c->arguments.contains("data"))
            readRecords(c->arguments["data"]);
    }
    return 0;
}
