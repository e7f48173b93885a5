#pragma once

// The frames the application and its web host process exchange over their private socket: a
// 4-byte big-endian length, then one compact JSON object. Both sides need Qt alone.
#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <optional>

namespace kolven::views::support::wire {

// A frame above this is a broken peer, not a page: the connection is dropped.
inline constexpr quint32 kMaxFrame = 256u * 1024u * 1024u;

inline void send(QIODevice& device, const QJsonObject& frame)
{
    const QByteArray body = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(body.size()), bytes.data());
    bytes += body;
    device.write(bytes);
}

// Takes the next whole frame off the front of `buffer`. `broken` is set when the bytes cannot be
// a frame (too long, or not a JSON object); the caller then drops the peer.
inline std::optional<QJsonObject> take(QByteArray& buffer, bool& broken)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxFrame) {
        broken = true;
        return std::nullopt;
    }
    if (quint32(buffer.size()) < 4 + length)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(4, qsizetype(length)), &error);
    buffer.remove(0, qsizetype(4 + length));
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        broken = true;
        return std::nullopt;
    }
    return doc.object();
}

} // namespace kolven::views::support::wire
