// One main for every test executable: a Qt application object exists for the whole run,
// so event loops, timers and widgets work in tests.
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
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Deliver what the last test left queued: a queued call destroyed undelivered while the
    // application ends may complete a future, and its notice would post into the queue being torn
    // down (a deadlock inside Qt).
    QCoreApplication::sendPostedEvents();
    return result;
}
