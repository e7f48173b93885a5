/*
 * Checks how the answers of six IP information services are turned into one quality record, first
 * reader by reader on fixed JSON and then through the whole lookup over HTTP. For the lookup,
 * SourceServer stands in for all the services: urlFor maps each source to a numbered path on the
 * loopback address, and the server replies with what the test configured under that number. The
 * tests fix which answer wins, when the lookup stops and how failures are reported.
 */
#include "config/ip_quality_lookup.h"

#include "platform/runtime/task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::IpQualitySource;
using models::IpType;
using Json = nlohmann::ordered_json;
using Status = IpQualitySourceStatus;

namespace {

const QString kIp = QStringLiteral("203.0.113.9");

// Returns the status when the reader rejects the answer, or nullopt when it accepts it. An
// exception of another type passes through and fails the test.
std::optional<Status> failureOf(IpQualitySource source, const Json& answer)
{
    try {
        (void)readIpQualitySource(source, kIp, answer);
    } catch (const IpQualitySourceFailure& e) {
        return e.status();
    }
    return std::nullopt;
}

// Answers GET /<source index> with the body and status configured for that source.
class SourceServer {
public:
    // Keyed by the numeric value of the source, which is also the path that urlFor builds, so both
    // have to use the same cast.
    std::map<int, std::pair<int, QByteArray>> answers;
    std::vector<int> asked;
    SourceServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    // From "GET /3 HTTP/1.1" this takes "/3", drops the slash and gets 3.
                    const int index = head.split(' ').value(1).mid(1).toInt();
                    asked.push_back(index);
                    // A source with no configured answer replies with status 500 and no body,
                    // which the lookup counts as failed. Tests therefore set only the sources that
                    // they care about.
                    const auto [status, body] = answers.count(index) ? answers[index] : std::pair{500, QByteArray()};
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    IpQualityUrlFor urlFor() const
    {
        const quint16 port = m_server.serverPort();
        // The port is copied, so the returned function does not refer to this object, although the
        // server must still be listening when the URL is used.
        return [port](IpQualitySource s, const QString&) { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(int(s))); };
    }

private:
    QTcpServer m_server;
};

HttpClient plainClient()
{
    return HttpClient(HttpClient::Config{{}, [](const QUrl&) { return QStringLiteral("DIRECT"); }, [] { return false; }});
}

} // namespace

TEST(IpQualityReaders, ReadEachSourceAsItAnswers)
{
    // The type is valid here, so the foreign address alone causes the rejection.
    EXPECT_EQ(failureOf(IpQualitySource::identMe, Json{{"ip", "1.1.1.1"}, {"type", "isp"}}), Status::ipMismatch);
    // This source names a type itself, so the result is not assumed. isp is read as residential,
    // and the AS prefix is removed to give the number 13335.
    const auto ident = readIpQualitySource(IpQualitySource::identMe, kIp,
                                           Json{{"ip", kIp.toStdString()}, {"type", "isp"}, {"aso", "Net"}, {"asn", "AS13335"}});
    EXPECT_FALSE(ident.assumed);
    EXPECT_EQ(ident.quality.type, IpType::residential);
    EXPECT_EQ(ident.quality.asn, 13335);
    EXPECT_EQ(failureOf(IpQualitySource::identMe, Json{{"ip", kIp.toStdString()}, {"type", "cafe"}}), Status::noType);
    // A prefix with no digits leaves the number empty but does not reject the answer, unlike an
    // unknown type.
    EXPECT_EQ(readIpQualitySource(IpQualitySource::identMe, kIp,
                                  Json{{"ip", kIp.toStdString()}, {"type", "isp"}, {"asn", "AS"}}).quality.asn, std::nullopt);

    // The answer has no type field, so the result is marked as assumed. A mobile flag, as in the
    // next case, does set the type.
    const auto api = readIpQualitySource(IpQualitySource::ipApiCom, kIp,
                                         Json{{"status", "success"}, {"isp", "Isp"}, {"proxy", true}, {"as", "AS7 x"}});
    EXPECT_TRUE(api.assumed);
    EXPECT_EQ(api.quality.organization, QString("Isp"));
    EXPECT_TRUE(api.quality.isProxy);
    EXPECT_EQ(readIpQualitySource(IpQualitySource::ipApiCom, kIp, Json{{"status", "success"}, {"mobile", true}}).quality.type,
              IpType::mobile);
    EXPECT_EQ(failureOf(IpQualitySource::ipApiCom, Json{{"status", "fail"}}), Status::failed);

    // education is counted as business. The company has no name, so the organisation comes from
    // the asn entry. The Tor flag alone is enough to rate the address as risky.
    const auto locate = readIpQualitySource(
        IpQualitySource::ipLocate, kIp,
        Json{{"company", {{"type", "education"}}}, {"asn", {{"name", "Uni"}, {"asn", 64500}}}, {"privacy", {{"is_tor", true}}}});
    EXPECT_EQ(locate.quality.type, IpType::business);
    EXPECT_EQ(locate.quality.organization, QString("Uni"));
    EXPECT_EQ(ipQualityLevel(locate.quality), IpQualityLevel::risky);

    // The details sit under a key that is the address itself, and a status of warning is still
    // read as a usable answer.
    const Json check{{"status", "warning"},
                     {kIp.toStdString(), {{"network", {{"type", "Wireless"}, {"asn", "AS1"}}}, {"detections", {{"vpn", true}}}}}};
    const auto proxy = readIpQualitySource(IpQualitySource::proxyCheck, kIp, check);
    EXPECT_EQ(proxy.quality.type, IpType::mobile);
    EXPECT_TRUE(proxy.quality.isVpn);
    EXPECT_EQ(failureOf(IpQualitySource::proxyCheck, Json{{"status", "denied"}}), Status::rateLimited);

    // The datacenter flag overrides the isp type of the network, giving hosting, which rates as
    // normal.
    const auto apiIs = readIpQualitySource(IpQualitySource::ipApiIs, kIp,
                                           Json{{"asn", {{"type", "isp"}, {"org", "Org"}}}, {"is_datacenter", true}});
    EXPECT_EQ(apiIs.quality.type, IpType::hosting);
    EXPECT_EQ(ipQualityLevel(apiIs.quality), IpQualityLevel::normal);

    // A proxy flag with no other findings still rates as good.
    models::IpQuality proxied;
    proxied.isProxy = true;
    EXPECT_EQ(ipQualityLevel(proxied), IpQualityLevel::good);
}

TEST(IpQualityLookup, StatedTypeWinsOverAnAssumedFallback)
{
    SourceServer server;
    // Valid JSON for another address, so this source fails although it states a type.
    server.answers[int(IpQualitySource::identMe)] = {200, R"({"ip":"9.9.9.9","type":"isp"})"};
    // This is a usable answer but only an assumed one, so the lookup has to go on looking for a
    // stated type.
    server.answers[int(IpQualitySource::ipApiCom)] = {200, R"({"status":"success","isp":"Home"})"};
    server.answers[int(IpQualitySource::ipQuery)] = {429, {}};
    server.answers[int(IpQualitySource::ipLocate)] = {200, R"({"company":{"type":"business","name":"Corp"}})"};
    auto client = plainClient();
    auto token = std::make_shared<CancelToken>();
    const auto quality = runtime::blockOn(lookupIpQuality(client, kIp, token, server.urlFor()));
    EXPECT_EQ(quality.source, IpQualitySource::ipLocate);
    EXPECT_EQ(quality.type, IpType::business);
    // The lookup cancels the token itself once it has its result, so a caller needs a new token
    // for another lookup.
    EXPECT_TRUE(token->isCancelled());

    // Without a stated answer the assumed one is the result.
    SourceServer fallbackOnly;
    fallbackOnly.answers[int(IpQualitySource::ipApiCom)] = {200, R"({"status":"success","isp":"Home"})"};
    const auto fallback = runtime::blockOn(lookupIpQuality(client, kIp, nullptr, fallbackOnly.urlFor()));
    EXPECT_EQ(fallback.source, IpQualitySource::ipApiCom);
    // The assumed answer did not end the search: all six sources were asked before it was used.
    // Passing no token is allowed as well.
    EXPECT_EQ(fallbackOnly.asked.size(), 6u);
}

TEST(IpQualityLookup, AllFailuresInSourceOrder)
{
    SourceServer server;
    server.answers[int(IpQualitySource::proxyCheck)] = {200, R"({"status":"denied"})"};
    // A status of 200 does not help when the body cannot be parsed; the source counts as failed.
    server.answers[int(IpQualitySource::ipQuery)] = {200, "not json"};
    server.answers[int(IpQualitySource::identMe)] = {200, R"({"ip":"9.9.9.9"})"};
    auto client = plainClient();
    try {
        (void)runtime::blockOn(lookupIpQuality(client, kIp, nullptr, server.urlFor()));
        ADD_FAILURE();
    } catch (const IpQualityLookupException& e) {
        using S = IpQualitySource;
        // The list follows the order of the sources, not the order in which replies arrive.
        // ipApiCom, ipLocate and ipApiIs have no configured answer, so they fail through the
        // server's default 500.
        const std::vector<IpQualityLookupException::Failure> expected = {
            {S::identMe, Status::ipMismatch}, {S::ipApiCom, Status::failed},    {S::ipQuery, Status::failed},
            {S::ipLocate, Status::failed},    {S::proxyCheck, Status::rateLimited}, {S::ipApiIs, Status::failed}};
        EXPECT_EQ(e.failures(), expected);
    }
}
