#include "platform/velkar/script_evaluator.h"
#include "velkar_test_init.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

namespace {
QString run(const QString& script, const QString& config, ScriptLimits limits = {})
{
    test_support::ensureVelkarInit();
    return blockOn(evaluateScript(script, config, limits));
}
QString failure(const QString& script, ScriptLimits limits = {})
{
    try {
        run(script, QStringLiteral("{\"a\":1}"), limits);
    } catch (const VelkarError& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}
} // namespace

TEST(ScriptEvaluator, StartingScriptReturnsConfigUnchangedAndEditsApply)
{
    const QString config = QStringLiteral(R"({"mode":"rule","proxies":[{"name":"é😀"}],"proxy-providers":{}})");
    const QString out = run(QStringLiteral("const main = (config) => {\n  return config;\n}"), config);
    EXPECT_EQ(nlohmann::json::parse(out.toStdString()), nlohmann::json::parse(config.toStdString()));

    const QString edited = run(QStringLiteral("function main(c) { c.mode = 'global'; c.extra = [1, 2]; return c; }"), config);
    const auto j = nlohmann::json::parse(edited.toStdString());
    EXPECT_EQ(j["mode"], "global");
    EXPECT_EQ(j["extra"], nlohmann::json::array({1, 2}));

    // The caller decides what a non-object means; the evaluator hands back the JSON as is.
    EXPECT_EQ(run(QStringLiteral("const main = () => 42;"), config), QStringLiteral("42"));
    EXPECT_EQ(run(QStringLiteral("const main = () => undefined;"), config), QStringLiteral("null"));
}

TEST(ScriptEvaluator, FailuresCarryTheScriptsText)
{
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => { throw new Error('boom'); };")).contains(QStringLiteral("boom")));
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => {")).contains(QStringLiteral("SyntaxError")));
    EXPECT_TRUE(failure(QStringLiteral("const notMain = 1;")).contains(QStringLiteral("main")));
    // No host objects are reachable from a script.
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => { Qt.quit(); return c; };")).contains(QStringLiteral("Qt")));
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => { console.log(1); return c; };")).contains(QStringLiteral("console")));
}

TEST(ScriptEvaluator, EndlessScriptIsStoppedAndOversizedResultRefused)
{
    ScriptLimits quick;
    quick.timeoutMs = 300;
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => { for (;;) {} };"), quick).contains(QStringLiteral("did not finish")));
    EXPECT_TRUE(failure(QStringLiteral("while (true) {}\nconst main = (c) => c;"), quick).contains(QStringLiteral("did not finish")));

    ScriptLimits small;
    small.maxResultBytes = 1000;
    EXPECT_TRUE(failure(QStringLiteral("const main = (c) => 'x'.repeat(5000);"), small).contains(QStringLiteral("larger than")));
}

namespace {
// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
} // namespace

// Scripts may be downloaded: one that allocates without end is stopped by the runner's memory
// limit, one stuck inside a built-in (where the engine cannot be interrupted) by the kill at the
// time limit; the application's own memory does not grow with either.
TEST(ScriptEvaluator, ARunawayScriptIsStoppedOutsideTheApplication)
{
    const qint64 before = residentBytes();
    ScriptLimits bounded;
    bounded.memoryBytes = 512LL * 1024 * 1024;
    // Filling the arrays takes longer than the usual time limit on a loaded machine: only the
    // memory limit may stop this one.
    bounded.timeoutMs = 120'000;
    const QString hungry =
        failure(QStringLiteral("const main = (c) => { const keep = []; for (;;) keep.push(new Array(1 << 20).fill(c)); };"), bounded);
    EXPECT_TRUE(hungry.contains(QStringLiteral("memory"), Qt::CaseInsensitive)) << hungry.toStdString();

    ScriptLimits quick;
    quick.timeoutMs = 300;
    // Splitting and joining millions of characters runs inside built-ins the engine cannot interrupt.
    const QString stuck =
        failure(QStringLiteral("const main = (c) => 'ab'.repeat(1 << 22).split('').reverse().join('').length ? c : c;"), quick);
    EXPECT_TRUE(stuck.contains(QStringLiteral("did not finish"))) << stuck.toStdString();

    EXPECT_LT(residentBytes() - before, 32LL * 1024 * 1024);
    // The runner still answers after both.
    EXPECT_EQ(run(QStringLiteral("const main = (c) => c;"), QStringLiteral("{\"a\":1}")), QStringLiteral("{\"a\":1}"));
}
