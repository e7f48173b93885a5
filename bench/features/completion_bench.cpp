// Configuration completion, line scanning, ranking and relaxed reading on the large generated
// profile (5,000 proxies, 300 groups, 50,000 rules).
#include "features/clash_completion_source.h"
#include "features/completion_ranking.h"
#include "features/editor_schema.h"
#include "features/relaxed_yaml.h"
#include "features/yaml_document_lines.h"

#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace kolven::features;

namespace {


// Backs g_doc, whose callback reads this list on each request, so it must not change once
// prepareProfile() has filled it.
QStringList g_lines;
DocumentLines g_doc(0, [](std::int64_t, std::int64_t) { return QStringList(); });
// -1 means not found yet. Both indices are used directly as line numbers by the benchmarks, so
// main() stops if prepareProfile() could not set them.
int g_lastRule = -1;
int g_firstProxyKey = -1;

// Generates the profile, splits it into lines and finds the two places where the benchmarks put
// the caret.
bool prepareProfile()
{
    QProcess gen;
    gen.start("python3", {QString(KOLVEN_SHARED_DIR) + "/fixtures/make_large_profile.py"});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return false;
    const QString text = QString::fromUtf8(gen.readAllStandardOutput());
    std::printf("profile: %.1f MB, ", text.toUtf8().size() / 1e6);
    // The editor's last line is the empty one after the final line break.
    g_lines = text.split(u'\n');
    // Searches from the end and stops at the first hit, so a list item near the bottom is found
    // without walking the whole profile.
    for (int i = int(g_lines.size()) - 1; i >= 0 && g_lastRule < 0; --i) {
        if (g_lines[i].startsWith(QLatin1String("  - ")))
            g_lastRule = i;
    }
    for (int i = 0; i < g_lines.size() && g_firstProxyKey < 0; ++i) {
        if (g_lines[i].startsWith(QLatin1String("    server:")))
            g_firstProxyKey = i;
    }
    std::printf("%lld lines, last rule at %d\n", static_cast<long long>(g_lines.size()), g_lastRule);
    g_doc = DocumentLines(g_lines.size(), [](std::int64_t start, std::int64_t end) {
        return g_lines.mid(qsizetype(start), qsizetype(end - start));
    });
    return g_lastRule > 0 && g_firstProxyKey > 0;
}

// The caret typing a target at the end of the last rule.
EdrovinCompletionRequest targetRequest(int version)
{
    EdrovinCompletionRequest r{.lines = g_doc};
    r.version = version;
    r.line = g_lastRule;
    r.lineText = QStringLiteral("  - DOMAIN-SUFFIX,example.com,Pro");
    // The caret sits at the end of the text, column 33, right after the partial target "Pro".
    r.column = r.lineText.size();
    // Every edit is typing inside the last rule line.
    r.editedLinesSince = [line = g_lastRule](std::int64_t) {
        // One line replaced by one line, so the numbers of all other lines stay as they were. The
        // version passed in is ignored because the answer is the same for each of them.
        return std::optional<LineEdit>(LineEdit{.inserted = 1, .line = line, .removed = 1});
    };
    return r;
}

// The call before the loop pays for the first gathering of names; the loop then repeats the same
// version, so it times only a repeated request.
void BM_CompletionWarm(benchmark::State& state)
{
    ClashCompletionSource source(configSchemaRoot());
    (void)source(targetRequest(1));
    for (auto _ : state) {
        const auto c = source(targetRequest(1));
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CompletionWarm)->Unit(benchmark::kMillisecond);

// A key typed inside the first proxy entry, caches warm.
void BM_KeyCompletionWarm(benchmark::State& state)
{
    ClashCompletionSource source(configSchemaRoot());
    EdrovinCompletionRequest r{.lines = g_doc};
    r.version = 1;
    r.line = g_firstProxyKey;
    r.lineText = QStringLiteral("    ci");
    // Just after "ci": four spaces of indentation plus two letters.
    r.column = 6;
    (void)source(r);
    for (auto _ : state) {
        const auto c = source(r);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_KeyCompletionWarm)->Unit(benchmark::kMillisecond);

// Builds the line view and gathers the names anew on each pass, which is the cost the warm
// benchmarks pay before their loops.
void BM_FirstNamesGather(benchmark::State& state)
{
    for (auto _ : state) {
        const DocumentNames names = DocumentNames::gather(YamlDocumentLines(g_doc));
        benchmark::DoNotOptimize(names.proxies().size());
    }
}
BENCHMARK(BM_FirstNamesGather)->Unit(benchmark::kMillisecond);

// Each iteration is a new document version reached by an edit inside the rules.
void BM_CompletionAfterRuleEdit(benchmark::State& state)
{
    ClashCompletionSource source(configSchemaRoot());
    int version = 1;
    (void)source(targetRequest(version));
    for (auto _ : state) {
        const auto c = source(targetRequest(++version));
        benchmark::DoNotOptimize(c);
    }
    state.counters["gatherings"] = source.namesGatherings();
    // The first call gathers once. A higher count means an edit confined to a rule line threw the
    // names away, so the run is reported as an error and not as a slow result.
    if (source.namesGatherings() != 1)
        state.SkipWithError("an edit inside the rules gathered the names again");
}
BENCHMARK(BM_CompletionAfterRuleEdit)->Unit(benchmark::kMillisecond);

void BM_MappingScopeAtLastRule(benchmark::State& state)
{
    // Built outside the loop, so only the scope lookup is timed.
    const YamlDocumentLines lines(g_doc);
    for (auto _ : state) {
        const auto scope = lines.mappingScope(g_lastRule, 4, 2, true);
        benchmark::DoNotOptimize(scope);
    }
}
BENCHMARK(BM_MappingScopeAtLastRule)->Unit(benchmark::kMicrosecond);

void BM_RankSeveralHundredKeys(benchmark::State& state)
{
    std::vector<EdrovinSuggestion> keys;
    // Takes its candidates from the schema's own fields for a proxies entry, so the size of the
    // list follows the schema; the keys counter reports it.
    for (const YamlField& f : findField(configSchemaRoot().fields, u"proxies")->item->fieldsFor())
        keys.push_back({QString(f.key), f.node->hint(), std::nullopt});
    state.counters["keys"] = double(keys.size());
    for (auto _ : state) {
        const auto ranked = rankSuggestions(QStringLiteral("se"), keys);
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_RankSeveralHundredKeys)->Unit(benchmark::kMicrosecond);

// A 10,000-line paste of proxy groups and DNS settings indented with tabs.
void BM_RelaxTenThousandLines(benchmark::State& state)
{
    QStringList paste;
    // Input that needs repair: tabs for indentation, a capitalised key, a comma-separated value
    // where a list belongs and, below, a dash with no space after it.
    paste << "dns:" << "\tenable: true" << "\tNameserver: 223.5.5.5, 1.1.1.1";
    while (paste.size() < 9990)
        paste << "\tfallback:" << "\t-a.example" << "\t- b.example # mine" << "\tfallback-filter:" << "\t\tgeoip: true"
              << "\t\tdomain:" << "\t\t\t- '+.google.com'";
    paste << "proxies:";
    // Blocks of seven lines bring the paste from 3 to 9992, the proxies key makes 9993, and four
    // pairs end it at 10,001 lines.
    while (paste.size() < 10000)
        paste << "\t- name: p" << "\t\ttype: ss";
    const QString text = paste.join(u'\n');
    for (auto _ : state) {
        const auto out = relaxYaml(text, EditorSchema::config);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RelaxTenThousandLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must succeed before any benchmark runs, since they all share the document and line numbers
    // it prepares, apart from the ranking and relaxed reading ones.
    if (!prepareProfile()) {
        std::fprintf(stderr, "could not generate the large profile\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
