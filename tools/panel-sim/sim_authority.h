#pragma once

#include <QByteArray>
#include <QString>

namespace kolven::panelsim {

// A certificate authority and the loopback server certificate it signed (127.0.0.1 and
// localhost), kept as PEM files in one folder: made on first use, reused afterwards so a
// build that trusts the authority keeps trusting it; a server certificate close to its end is
// made again. Throws std::runtime_error when the folder or OpenSSL fails.
struct SimAuthority {
    QByteArray caPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;

    [[nodiscard]] static SimAuthority inFolder(const QString& folder);
};

} // namespace kolven::panelsim
