/*
 * Maps captured MITM exchanges, their actions and their bodies to and from JSON, with one field
 * table per type. A table pairs each JSON key with a member, and the macros at the end connect the
 * tables to the conversion functions the header declares. The tables nest as the structs do: a
 * list holds summaries, and a full exchange holds actions.
 */
#include "models/mitm_exchange.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

// Only id and start are marked required; the other entries keep the default need.
const fieldtable::LazyRecordFields<MitmExchangeSummary> kMitmExchangeSummaryFields {[] {
    return fieldtable::RecordFields<MitmExchangeSummary> {"MitmExchangeSummary", "exchange", {
        {"id", &MitmExchangeSummary::id, Need::required},
        {"start", &MitmExchangeSummary::start, Need::required},
        {"pending", &MitmExchangeSummary::pending},
        {"duration", &MitmExchangeSummary::duration},
        {"method", &MitmExchangeSummary::method},
        {"url", &MitmExchangeSummary::url},
        {"status", &MitmExchangeSummary::status},
        {"request-size", &MitmExchangeSummary::requestSize},
        {"response-size", &MitmExchangeSummary::responseSize},
        {"error", &MitmExchangeSummary::error},
    }};
}};

// Nothing is required at this level, although each summary inside still has its own required id
// and start.
const fieldtable::LazyRecordFields<MitmExchangeList> kMitmExchangeListFields {[] {
    return fieldtable::RecordFields<MitmExchangeList> {"MitmExchangeList", "exchanges", {
        {"capturing", &MitmExchangeList::capturing},
        {"since", &MitmExchangeList::since},
        {"exchanges", &MitmExchangeList::exchanges},
        {"closed", &MitmExchangeList::closed},
    }};
}};

// The kind must be present, but it is read as plain text with no name table, so an unfamiliar kind
// is kept as it came.
const fieldtable::LazyRecordFields<MitmAction> kMitmActionFields {[] {
    return fieldtable::RecordFields<MitmAction> {"MitmAction", "action", {
        {"kind", &MitmAction::kind, Need::required},
        {"phase", &MitmAction::phase},
        {"detail", &MitmAction::detail},
    }};
}};

// The ten keys of the summary table appear here again, so a key renamed in one table must be
// renamed in the other for both answers to be read alike. The additions are ttfb, original-url,
// proto, connection, the two header maps and the actions.
const fieldtable::LazyRecordFields<MitmExchange> kMitmExchangeFields {[] {
    return fieldtable::RecordFields<MitmExchange> {"MitmExchange", "exchange", {
        {"id", &MitmExchange::id, Need::required},
        {"start", &MitmExchange::start, Need::required},
        {"pending", &MitmExchange::pending},
        {"duration", &MitmExchange::duration},
        {"ttfb", &MitmExchange::ttfb},
        {"method", &MitmExchange::method},
        {"url", &MitmExchange::url},
        {"original-url", &MitmExchange::originalUrl},
        {"proto", &MitmExchange::proto},
        {"status", &MitmExchange::status},
        {"request-size", &MitmExchange::requestSize},
        {"response-size", &MitmExchange::responseSize},
        {"error", &MitmExchange::error},
        {"connection", &MitmExchange::connection},
        {"request-header", &MitmExchange::requestHeader},
        {"response-header", &MitmExchange::responseHeader},
        {"actions", &MitmExchange::actions},
    }};
}};

// The data stays Base64 text in both directions; no entry here decodes it.
const fieldtable::LazyRecordFields<MitmBody> kMitmBodyFields {[] {
    return fieldtable::RecordFields<MitmBody> {"MitmBody", "body", {
        {"data", &MitmBody::data},
        {"truncated", &MitmBody::truncated},
        {"encoding", &MitmBody::encoding},
    }};
}};

} // namespace

// These lines must come after the tables they name, which are local to this source file.
KOLVEN_RECORD_BY_FIELDS(MitmExchangeSummary, kMitmExchangeSummaryFields)

KOLVEN_RECORD_BY_FIELDS(MitmExchangeList, kMitmExchangeListFields)

KOLVEN_RECORD_BY_FIELDS(MitmAction, kMitmActionFields)

KOLVEN_RECORD_BY_FIELDS(MitmExchange, kMitmExchangeFields)

KOLVEN_RECORD_BY_FIELDS(MitmBody, kMitmBodyFields)

} // namespace kolven::models
