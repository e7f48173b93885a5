#pragma once

#include <QByteArray>

namespace kolven::common::testing {

// A whole HTTP/1.1 answer that closes the connection.
inline QByteArray answer(int status, const QByteArray& body, const QByteArray& extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

} // namespace kolven::common::testing
