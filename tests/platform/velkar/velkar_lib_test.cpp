/*
 * Checks that script evaluation and charset transcoding refuse to run until the library is
 * initialised, and that a second initialisation throws without undoing the first.
 */
#include "platform/velkar/charset.h"
#include "platform/velkar/script_evaluator.h"
#include "platform/velkar/velkar_lib.h"
#include "velkar_test_init.h"

#include <gtest/gtest.h>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

TEST(VelkarLib, OperationsBeforeInitFailAndInitRunsOnce)
{
    // Initialisation is process-wide, so an earlier test may have done it already; without this
    // reset the evaluation below could succeed and reach FAIL.
    VelkarLib::resetForTesting();
    try {
        blockOn(evaluateScript(QStringLiteral("const main = (c) => c;"), QStringLiteral("{}")));
        FAIL() << "expected a state error";
    } catch (const VelkarStateError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("not initialised")));
        EXPECT_TRUE(e.text().contains(QStringLiteral("VelkarLib.init")));
    }
    EXPECT_THROW(blockOn(transcodeCharset(QByteArray("a"), QStringLiteral("utf-8"), false)), VelkarStateError);

    blockOn(VelkarLib::init());
    EXPECT_TRUE(isVelkarLibInitialized());
    EXPECT_THROW(blockOn(VelkarLib::init()), VelkarStateError);
    EXPECT_TRUE(isVelkarLibInitialized());
}
