/*
 * Checks that records survive being written as JSON and read back. One template helper does this
 * for whatever type it is given: it calls toJson, dumps to text, parses the text and compares
 * fromJson's result with the record. A type therefore needs toJson, a static fromJson and an
 * equality operator to be used here.
 */
#include "models/app_setting_props.h"
#include "models/core_event.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/icon_set.h"
#include "models/probe_records.h"
#include "models/theme_props.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

template<typename T>
void expectRoundTrip(const T& record)
{
    const Json written = record.toJson();
    // Passing through text shows the reader only what a file could hold, not the values still in
    // memory.
    EXPECT_EQ(T::fromJson(Json::parse(written.dump())), record) << written.dump();
}

} // namespace

// Records whose round trip no topic test covers; every field away from its default.
TEST(RecordRoundTrip, WrittenRecordsReadBackEqual)
{
    expectRoundTrip(CoreEvent {CoreEventType::delay, Json::parse(R"({"name":"a","value":3,"url":"u"})")});
    expectRoundTrip(CoreEvent {CoreEventType::crash, std::nullopt});
    expectRoundTrip(Traffic {12.5, 3});
    expectRoundTrip(RouteSnapshot {3, 9});
    expectRoundTrip(RouteHit {QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("e")});
    expectRoundTrip(ServiceCheckItem {QStringLiteral("netflix"), QStringLiteral("ok"), QStringLiteral("US"), 88,
        {QStringLiteral("G"), QStringLiteral("P")}, 1700000000000, 2, 7,
        {RouteHit {QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("e")}}});
    expectRoundTrip(ChangeProxyResult {QStringLiteral("done"), true});
    expectRoundTrip(IconSetIcon {QStringLiteral("Hong_Kong.png"), QStringLiteral("https://icons/hk.png")});
    expectRoundTrip(TextScale {true, 1.25});
    expectRoundTrip(Filter {QStringLiteral("HK"), QStringLiteral("^HK")});
}
