#include <QCoreApplication>

// Placeholder until the simulating core speaks the socket protocol.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return argc == 2 ? 0 : 2;
}
