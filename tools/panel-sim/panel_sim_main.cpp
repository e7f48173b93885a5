// kolven-panel-sim: the simulated panel for development and the journey tests.
//
//   kolven-panel-sim --dir FOLDER [--port N] [--client-config FILE] [--signed-identity [--identity-key FILE]]
//
// Makes (or reuses) a certificate authority in FOLDER, serves the demo panel over HTTPS on
// 127.0.0.1, keeps its state in FOLDER/state.json and writes a client document pointing at
// itself (FOLDER/client.json unless --client-config names another file). Its first line on
// standard output is "origin https://127.0.0.1:<port>". Commands on standard input, one per
// line: "expire" ends every session, "notice TITLE|TEXT" publishes a notice, "reply TEXT" has
// the support desk's agent answer every conversation, "image" has it send a picture, "quit"
// stops. The support desk serves on a port (an origin) of its own, named in the client
// document's "liveSupport". With --signed-identity the panel vouches for its users at the desk
// with tokens signed by the key in FILE (FOLDER/support-identity.key unless named; made at the
// first start), which the panel and the desk share.

#include "demo_desk.h"
#include "demo_panel.h"
#include "sim_authority.h"
#include "sim_https_server.h"
#include "support_identity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>

using kolven::panelsim::DemoDesk;
using kolven::panelsim::DemoPanel;
using kolven::panelsim::SimAuthority;
using kolven::panelsim::SimHttpsServer;
using kolven::panelsim::SimReply;
using kolven::panelsim::SimRequest;
using kolven::panelsim::SupportIdentity;

namespace {

bool writeClientDocument(const QString& path, const QString& origin, const QByteArray& caPem, const QString& deskOrigin)
{
    nlohmann::ordered_json document = DemoPanel::clientDocument(origin, caPem);
    document["extensions"]["liveSupport"] = DemoDesk::liveSupport(deskOrigin);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::fromStdString(document.dump(2)) + '\n');
    return file.commit();
}

void command(const QByteArray& line, DemoPanel& panel, DemoDesk& desk)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed == "expire") {
        panel.expireSessions();
        std::printf("sessions expired\n");
    } else if (trimmed.startsWith("notice ")) {
        const QString rest = QString::fromUtf8(trimmed.mid(7));
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        panel.publishNotice(bar < 0 ? rest : rest.left(bar), bar < 0 ? QString() : rest.mid(bar + 1));
        std::printf("notice published\n");
    } else if (trimmed.startsWith("reply ")) {
        desk.replyToAll(QString::fromUtf8(trimmed.mid(6)));
        std::printf("support replied\n");
    } else if (trimmed == "image") {
        desk.replyToAll(QStringLiteral("Here is a picture."), true);
        std::printf("support sent a picture\n");
    } else if (trimmed == "quit") {
        QCoreApplication::quit();
    } else if (!trimmed.isEmpty()) {
        std::printf("unknown command: %s\n", trimmed.constData());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kolven-panel-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated panel of KOLVEN's development and tests."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder of the authority and state."),
        QStringLiteral("folder"), QStringLiteral("panel-sim"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption clientOption(QStringLiteral("client-config"), QStringLiteral("Where to write the client document."),
        QStringLiteral("file"));
    const QCommandLineOption signedOption(QStringLiteral("signed-identity"),
        QStringLiteral("The panel vouches for its users at the support desk with signed tokens."));
    const QCommandLineOption keyOption(QStringLiteral("identity-key"),
        QStringLiteral("The file of the key the panel and the desk share (hexadecimal; made when missing)."),
        QStringLiteral("file"));
    parser.addOptions({dirOption, portOption, clientOption, signedOption, keyOption});
    parser.process(app);

    const QString dir = QDir(parser.value(dirOption)).absolutePath();
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "panel-sim: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    SimAuthority authority;
    try {
        authority = SimAuthority::inFolder(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    std::unique_ptr<DemoPanel> panel;
    SimHttpsServer server(authority, [&panel](const SimRequest& request) {
        SimReply reply = panel->handle(request);
        std::fprintf(stderr, "%s %s -> %d\n", request.method.constData(), qPrintable(request.path), reply.status);
        return reply;
    });
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "panel-sim: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    const QString origin = QStringLiteral("https://127.0.0.1:") + QString::number(server.port());
    DemoDesk desk;
    SimHttpsServer deskServer(authority, [&desk](const SimRequest& request) {
        SimReply reply = desk.handle(request);
        std::fprintf(stderr, "desk %s %s -> %d\n", request.method.constData(), qPrintable(request.path), reply.status);
        return reply;
    });
    if (!deskServer.listen(0)) {
        std::fprintf(stderr, "panel-sim: the support desk cannot listen\n");
        return 1;
    }
    const QString deskOrigin = QStringLiteral("https://127.0.0.1:") + QString::number(deskServer.port());
    panel = std::make_unique<DemoPanel>(dir + QStringLiteral("/state.json"), origin);
    QString signedWith;
    if (parser.isSet(signedOption)) {
        const QString keyFile = parser.isSet(keyOption) ? parser.value(keyOption) : dir + QStringLiteral("/support-identity.key");
        QByteArray key;
        try {
            key = SupportIdentity::keyFromFile(keyFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        panel->signSupportIdentity(key, deskOrigin, QString::fromLatin1(DemoDesk::kInboxId));
        desk.acceptIdentities(key);
        signedWith = keyFile;
    }
    const QString clientPath = parser.isSet(clientOption) ? parser.value(clientOption) : dir + QStringLiteral("/client.json");
    if (!writeClientDocument(clientPath, origin, authority.caPem, deskOrigin)) {
        std::fprintf(stderr, "panel-sim: cannot write %s\n", qPrintable(clientPath));
        return 1;
    }
    std::printf("origin %s\n", qPrintable(origin));
    std::printf("client document %s\n", qPrintable(clientPath));
    std::printf("support desk %s\n", qPrintable(deskOrigin));
    std::printf("demo account %s / %s\n", DemoPanel::kDemoEmail, DemoPanel::kDemoPassword);
    if (!signedWith.isEmpty())
        std::printf("support identity signed with the key in %s\n", qPrintable(signedWith));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &panel, &desk, pending] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // Standard input closed (a background start): commands simply end.
            input.setEnabled(false);
            return;
        }
        pending->append(chunk, int(n));
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            command(pending->left(end), *panel, desk);
            pending->remove(0, end + 1);
        }
    });
    return app.exec();
}
