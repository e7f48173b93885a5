// The script runner: evaluates one profile script in a process of its own, under a memory limit,
// so a downloaded script that allocates without end or hangs inside a built-in takes down only
// this process, which the application kills at the time limit.
#include "platform/velkar/runner/script_runner.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return kolven::velkar::runScriptRequest();
}
