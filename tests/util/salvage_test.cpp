/*
 * Decodes small JSON documents through decodeSalvaging with readers that throw on a bad value, and
 * checks what survives and what is logged. The readers know nothing of salvaging: one exception
 * ends their whole pass, and the salvage has to find the value to drop and decode again.
 * ScopedLogCapture is set up before the decoding, so its lines show which paths were reported and
 * how often. Later tests nest one salvage in another and cover decodeOrRestoreDefault, which falls
 * back to a default as a whole.
 */
#include "platform/runtime/common_print.h"
#include "util/salvage.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kolven::util;
using Json = nlohmann::ordered_json;

namespace {

// A small settings record in the style of the application's readers: missing keys take defaults,
// damaged values throw.
struct Widgets {
    std::vector<std::string> dashboardWidgets;
    int fontScale = 1;
    static Widgets fromJson(const Json& json)
    {
        Widgets w;
        if (json.contains("dashboardWidgets")) {
            for (const auto& item : json.at("dashboardWidgets")) {
                // Throws a JSON type error when the item is not a string, as with the number 3 in
                // the first test.
                const auto name = item.get<std::string>();
                if (name.empty())
                    throw std::invalid_argument("empty widget name");
                w.dashboardWidgets.push_back(name);
            }
        }
        if (json.contains("fontScale"))
            w.fontScale = json.at("fontScale").get<int>();
        return w;
    }
};

// Reads its sections one after another and returns nothing if any of them throws, so a single bad
// port would also cost the widgets if the decoding were not salvaged.
struct Settings {
    Widgets appSettingProps;
    std::map<std::string, int> ports;
    static Settings fromJson(const Json& json)
    {
        Settings s;
        if (json.contains("appSettingProps"))
            s.appSettingProps = Widgets::fromJson(json.at("appSettingProps"));
        if (json.contains("ports"))
            for (const auto& [k, v] : json.at("ports").items())
                s.ports[k] = v.get<int>();
        return s;
    }
};

} // namespace

TEST(SalvageTest, DropsOnlyTheDamagedValueAndWarnsOnce)
{
    kolven::runtime::ScopedLogCapture capture;
    const Json doc = Json::parse(R"({"appSettingProps": {"dashboardWidgets": ["a", "b", 3, "c"], "fontScale": 2},
                                     "ports": {"mixed": 7890}})");
    const Settings s = decodeSalvaging("app settings", doc, &Settings::fromJson);
    // The 3 at index 2 is taken out and "c" moves up into its place. The warning below still names
    // the index within the original document.
    EXPECT_EQ(s.appSettingProps.dashboardWidgets, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.appSettingProps.fontScale, 2);
    EXPECT_EQ(s.ports.at("mixed"), 7890);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kolven::runtime::LogLevel::warning);
    EXPECT_TRUE(lines[0].text.startsWith(
        "[APP] Discarded damaged app settings values appSettingProps.dashboardWidgets[2]: "))
        << lines[0].text.toStdString();
}

TEST(SalvageTest, MapWithEveryEntryDamagedIsDroppedByItsOwnPath)
{
    kolven::runtime::ScopedLogCapture capture;
    // Neither port is a number, and fontScale is the only key of its section. The warning
    // therefore names the two parents, not ports.a, ports.b or appSettingProps.fontScale. Json is
    // an ordered type, so ports keeps its place before appSettingProps.
    const Json doc = Json::parse(R"({"ports": {"a": "x", "b": []}, "appSettingProps": {"fontScale": "big"}})");
    const Settings s = decodeSalvaging("config", doc, &Settings::fromJson);
    EXPECT_TRUE(s.ports.empty());
    // With its section gone the field keeps its initial value of 1.
    EXPECT_EQ(s.appSettingProps.fontScale, 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.lines()[0].text.startsWith("[APP] Discarded damaged config values ports, appSettingProps: "))
        << capture.lines()[0].text.toStdString();
}

TEST(SalvageTest, SoundDocumentDecodesSilentlyAndNestedSalvageStaysQuietWhileProbing)
{
    kolven::runtime::ScopedLogCapture capture;
    const Json good = Json::parse(R"({"ports": {"a": 1}})");
    EXPECT_EQ(decodeSalvaging("config", good, &Settings::fromJson).ports.at("a"), 1);
    EXPECT_TRUE(capture.lines().empty());

    // The inner section salvages on its own; only the outermost salvage reports.
    int innerCalls = 0;
    const auto outer = [&](const Json& json) {
        const auto inner = decodeSalvaging("tun config", json.value("tun", Json::object()), [&](const Json& j) {
            ++innerCalls;
            return Widgets::fromJson(j);
        });
        // value gives the default only for a missing key. The number 1 is not a JSON boolean, so
        // this read throws a type error itself, and the throw below is not reached. Once strict is
        // dropped, the next pass reads false and returns.
        if (json.value("strict", false))
            throw std::runtime_error("strict");
        return inner;
    };
    const Json doc = Json::parse(R"({"tun": {"fontScale": "x"}, "strict": 1})");
    const Widgets w = decodeSalvaging("config", doc, outer);
    EXPECT_EQ(w.fontScale, 1);
    // At least one call fails on the string "x" and another succeeds without it.
    EXPECT_GT(innerCalls, 1);
    ASSERT_EQ(capture.lines().size(), 2u) << capture.lines().back().text.toStdString();
    EXPECT_TRUE(capture.lines()[0].text.contains("damaged tun config values fontScale"));
    EXPECT_TRUE(capture.lines()[1].text.contains("damaged config values strict"));
}

TEST(SalvageTest, UnsalvageableDocumentRaisesAndDefaultsAreRestored)
{
    kolven::runtime::ScopedLogCapture capture;
    // A bare number has no member or element that could be dropped, so the reader's own type error
    // reaches the caller.
    EXPECT_THROW(decodeSalvaging("config", Json(5), [](const Json& j) { return j.get<std::string>(); }),
                 nlohmann::json::exception);

    // Takes the decoder and the maker of the default as two functions; the text of the exception
    // ends up in the log line.
    const auto value = decodeOrRestoreDefault(
        "string list", [] () -> std::vector<int> { throw std::runtime_error("bad list"); },
        [] { return std::vector<int>{7}; });
    EXPECT_EQ(value, std::vector<int>{7});
    EXPECT_TRUE(capture.contains("Discarded damaged string list and restored defaults: bad list"));
    {
        // While this object lives a restored default is not logged. The check comes after the
        // block, so it also shows that nothing is written when the scope ends.
        ProbingScope probing;
        (void)decodeOrRestoreDefault("string set", []() -> int { throw std::runtime_error("x"); }, [] { return 0; });
    }
    EXPECT_FALSE(capture.contains("string set"));
}

TEST(SalvageTest, NestedLossIsReportedOnceWhetherOrNotTheFirstPassReachedIt)
{
    // The outer document fails before (first case) or after (second case) its nested section is
    // decoded; either way the nested section's own loss is reported exactly once.
    for (const bool strictFirst : {true, false}) {
        kolven::runtime::ScopedLogCapture capture;
        const auto outer = [&](const Json& json) {
            // In the first case the read of strict throws before the nested salvage runs, so the
            // loss in tun comes to light only in a pass without strict. In the second case the
            // first pass already meets it, and repeated passes must not report it again.
            if (strictFirst && json.value("strict", false))
                throw std::runtime_error("strict");
            const auto inner = decodeSalvaging("tun config", json.value("tun", Json::object()), &Widgets::fromJson);
            if (!strictFirst && json.value("strict", false))
                throw std::runtime_error("strict");
            return inner;
        };
        const Json doc = Json::parse(R"({"strict": 1, "tun": {"fontScale": "x"}})");
        (void)decodeSalvaging("config", doc, outer);
        // Lines are counted by content, so a repeated report gives 2 and a lost one gives 0.
        int nested = 0;
        int outerLines = 0;
        for (const auto& line : capture.lines()) {
            nested += line.text.contains("damaged tun config values fontScale") ? 1 : 0;
            outerLines += line.text.contains("damaged config values strict") ? 1 : 0;
        }
        EXPECT_EQ(nested, 1) << "strictFirst=" << strictFirst;
        EXPECT_EQ(outerLines, 1) << "strictFirst=" << strictFirst;
    }
}
