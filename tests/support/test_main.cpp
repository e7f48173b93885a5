// One main for every test executable: a Qt application object exists for the whole run,
// so event loops, timers and widgets work in tests.
#include "platform/secure/crypto_library.h"

#include <gtest/gtest.h>

#ifdef KOLVEN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    kolven::secure::keepCryptoUntilProcessEnd();
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Deliver what the last test left queued, so its work ends inside the test run rather than
    // in the application's teardown.
    QCoreApplication::sendPostedEvents();
    return result;
}
