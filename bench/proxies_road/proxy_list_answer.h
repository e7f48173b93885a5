/*
 * Runs the Python profile generator once per proxy count, turns its YAML into the JSON text of a
 * proxy list, and parses that text into the state a groups computation takes. The text and the
 * parsed state each sit in a function-local map keyed by proxy count, so only the first request
 * for a size pays for the work. Measured times are collected by the callers and printed here as a
 * table.
 */
#pragma once

// The core's proxy list for the shared generator's profiles, shared by the road's benchmarks.
#include "config/proxy_groups.h"
#include "models/core_results.h"
#include "util/json_parse.h"
#include "util/yaml_loader.h"

#include "support/test_paths.h"

#include <QProcess>

#include <cstdio>
#include <map>
#include <string>

namespace kolven::bench {

using models::Json;

// The core's answer to the proxy list for a generated profile, in the core's shape: the groups,
// then the proxies, DIRECT and REJECT, and GLOBAL over all of them.
inline const std::string& proxyListAnswer(int proxies)
{
    static std::map<int, std::string> answers;
    // Creates an empty entry on the first request. The reference stays good while other sizes are
    // added, because std::map does not move its nodes.
    auto& text = answers[proxies];
    if (!text.empty())
        return text;
    QProcess generator;
    generator.start("python3", {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py"), QStringLiteral("--proxies"),
                                QString::number(proxies), QStringLiteral("--rules"), QStringLiteral("10")});
    generator.waitForFinished(600'000);
    const util::Plain doc = util::loadPlainYaml(generator.readAllStandardOutput());
    Json list = Json::object();
    // Going through operator[] would search all earlier keys on each insert, which grows
    // quadratically with the number of proxies.
    auto& entries = list.get_ref<Json::object_t&>(); // appended: the names are unique
    Json all = Json::array();
    auto add = [&](const std::string& name, Json value) {
        entries.emplace_back(name, std::move(value));
        all.push_back(name);
    };
    for (const util::Plain& g : doc[QStringLiteral("proxy-groups")].asList()) {
        Json members = Json::array();
        for (const util::Plain& m : g[QStringLiteral("proxies")].asList())
            members.push_back(m.asString().toStdString());
        const std::string name = g[QStringLiteral("name")].asString().toStdString();
        // The first member counts as selected; a group without members gets an empty string.
        const std::string now = members.empty() ? std::string() : members.front().get<std::string>();
        add(name, Json{{"name", name}, {"type", "Selector"}, {"all", members}, {"now", now}, {"udp", true},
                       {"history", Json::array()}, {"hidden", false}});
    }
    for (const util::Plain& p : doc[QStringLiteral("proxies")].asList()) {
        const std::string name = p[QStringLiteral("name")].asString().toStdString();
        add(name, Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}});
    }
    for (const char* builtin : {"DIRECT", "REJECT"})
        add(builtin, Json{{"name", builtin}, {"type", "Direct"}, {"udp", true}, {"history", Json::array()}});
    // Copied from `all` before the move below empties it. For one group A and one proxy p this
    // gives GLOBAL, A, p, DIRECT, REJECT.
    Json ordered = Json::array({"GLOBAL"});
    for (const Json& n : all)
        ordered.push_back(n);
    // Bypasses `add`, so GLOBAL does not list itself as a member.
    entries.emplace_back("GLOBAL", Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"all", std::move(all)}, {"now", "DIRECT"},
                                        {"udp", true}, {"history", Json::array()}});
    Json answer = Json::object();
    answer["proxies"] = std::move(list);
    answer["all"] = std::move(ordered);
    text = answer.dump();
    return text;
}

inline const models::ComputeGroupsState& groupsState(int proxies)
{
    static std::map<int, models::ComputeGroupsState> states;
    auto it = states.find(proxies);
    if (it == states.end()) {
        models::ComputeGroupsState state;
        state.proxiesData = models::ProxiesData::fromJson(util::parseJson(proxyListAnswer(proxies)));
        // Moved in only once parsed; the returned reference survives later insertions.
        it = states.emplace(proxies, std::move(state)).first;
    }
    return it->second;
}

// Best milliseconds per measure and size.
using BestTimes = std::map<std::string, std::map<int, double>>;

// The best times as a table, one row per measure, one column per size.
inline void printBestTimes(const BestTimes& best)
{
    std::printf("\n%-32s %12s %12s %12s\n", "best ms", "5,000", "50,000", "200,000");
    for (const auto& [measure, bySize] : best) {
        std::printf("%-32s", measure.c_str());
        // These sizes must match the header's columns; a size without a measurement prints a dash.
        for (int n : {5'000, 50'000, 200'000}) {
            if (auto it = bySize.find(n); it != bySize.end())
                std::printf(" %12.1f", it->second);
            else
                std::printf(" %12s", "-");
        }
        std::printf("\n");
    }
}

} // namespace kolven::bench
