/*
 * Tests CIDR parsing, address formatting and the subtraction of one block list from another.
 * Tables of hand-made cases fix the rules for odd input, a separate test covers both ends of the
 * IPv6 range, and a randomized test compares subtractCidrs with Python's ipaddress module. Results
 * are compared as ordered lists, IPv4 before IPv6, so both the order and the merging of blocks are
 * part of what is checked. The last test needs python3 to be startable by name.
 */
#include "util/cidr.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <random>

using namespace kolven::util;

namespace {

// PrintTo is found by GoogleTest through the argument type and makes failures show the case name
// instead of the raw bytes of the struct.
struct Subtraction {
    const char* name;
    QStringList included, excluded, expected;
    friend void PrintTo(const Subtraction& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class CidrSubtraction : public ::testing::TestWithParam<Subtraction> { };

TEST_P(CidrSubtraction, LeavesTheBlocksOutsideTheExcluded)
{
    EXPECT_EQ(subtractCidrs(GetParam().included, GetParam().excluded), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CidrTest, CidrSubtraction,
    ::testing::Values(
        Subtraction{"a private block out of everything",
                    {"0.0.0.0/0"},
                    {"10.0.0.0/8"},
                    {"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2",
                     "128.0.0.0/1", "::/0"}},
        Subtraction{"host bits cleared", {"192.168.1.7/24", "::/0"}, {}, {"192.168.1.0/24", "::/0"}},
        Subtraction{"neighbours merged, spaces allowed", {"10.0.0.0/9", " 10.128.0.0 / 9 ", "::/0"}, {}, {"10.0.0.0/8", "::/0"}},
        Subtraction{"no valid IPv4 block means all of IPv4", {"10.0.0.0", "10.0.0.0/33", "::/0"}, {}, {"0.0.0.0/0", "::/0"}},
        Subtraction{"everything excluded", {"10.0.0.0/8", "fd00::/8"}, {"10.0.0.0/8", "fd00::/8"}, {}},
        Subtraction{"loose address forms are not blocks",
                    {"127.1/8", "0x7f.0.0.1/8", "01.2.3.4/8", "fe80::1%en0/64", "1.2.3.4/-1", "1.2.3.4/x", "::/0"},
                    {},
                    {"0.0.0.0/0", "::/0"}},
        Subtraction{"one address out of a small block",
                    {"10.0.0.0/30", "::/0"},
                    {"10.0.0.1/32", "::/1"},
                    {"10.0.0.0/32", "10.0.0.2/31", "8000::/1"}}),
    kolven::case_tables::CaseName());

TEST(CidrTest, SubtractingTheEdgesOfIpv6DoesNotWrapAround)
{
    // Excluding the lowest and highest IPv6 address must not wrap around: what is left is 1 up to
    // 2^128-2, as blocks growing from ::1/128 to /2 and shrinking again to ...:fffe/128.
    const QStringList edges = subtractCidrs({"0.0.0.0/0", "::/0"}, {"0.0.0.0/1", "128.0.0.0/1", "::/128",
                                                                     "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"});
    // Each half of the range gives one block for every prefix length from 2 to 128, which is 127,
    // and two halves make 254. IPv4 adds none, since its two /1 halves are excluded. The size is
    // asserted first because the checks below index into the list.
    ASSERT_EQ(edges.size(), 254);
    EXPECT_EQ(edges.mid(0, 3), (QStringList{"::1/128", "::2/127", "::4/126"}));
    EXPECT_EQ(edges[126], QStringLiteral("4000::/2"));
    EXPECT_EQ(edges[127], QStringLiteral("8000::/2"));
    EXPECT_EQ(edges.last(), QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128"));
}

TEST(CidrTest, StrictSyntaxCheck)
{
    // In "1:2:3:4:5:6:7::" the double colon stands for a single group, and an IPv6 address may end
    // in dotted IPv4 form.
    for (const char* good : {"192.168.0.0/16", "::/0", "fe80::/10", "0.0.0.0/0", "::ffff:1.2.3.4/128",
                             "1:2:3:4:5:6:7::/64", "2001:DB8::/32"})
        EXPECT_TRUE(isCidr(good)) << good;
    // This check is stricter than the subtraction: spaces around the parts are refused here, as is
    // a prefix with a leading zero such as /016.
    for (const char* bad : {"192.168.0.0", "192.168.0.0/016", "192.168.0.0/33", "256.0.0.0/8", "1.2.3/8",
                            "fe80::1%en0/64", " ::/0", "::/129", "127.1/8", "0x7f.0.0.1/8", "01.2.3.4/8",
                            "1::2::3/64", "1:2:3:4:5:6:7:8:9/64", "12345::/16", ":1::/16", "1.2.3.4/ 8", "/8",
                            // A final newline is not the end of the text.
                            "F::/2\n", "1.2.3.4/8\n", "1.2.3.4\n/8", "1.2.3\n.4/8"})
        EXPECT_FALSE(isCidr(bad)) << bad;
}

namespace {

struct AddressText {
    const char* name;
    const char* in;
    const char* out;
    friend void PrintTo(const AddressText& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class CidrAddressText : public ::testing::TestWithParam<AddressText> { };

// Parses the text to a number and formats it again, so the output depends on the value and not on
// how the input was spelled. The assertion guards the dereference of an empty result.
TEST_P(CidrAddressText, IsTheShortestForm)
{
    const auto address = parseIpAddress(GetParam().in);
    ASSERT_TRUE(address);
    EXPECT_EQ(formatIpAddress(*address), QString::fromLatin1(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(CidrTest, CidrAddressText,
                         ::testing::Values(AddressText{"unspecified", "::", "::"}, AddressText{"loopback", "::1", "::1"},
                                           AddressText{"longest zero run shortened", "1:0:0:2:0:0:0:3", "1:0:0:2::3"},
                                           AddressText{"single zero kept", "1:0:1:1:1:1:1:1", "1:0:1:1:1:1:1:1"},
                                           AddressText{"first of equal zero runs", "0:0:1:0:0:1:0:0", "::1:0:0:1:0:0"},
                                           AddressText{"lower case, no leading zeros", "2001:DB8:0000::0001", "2001:db8::1"},
                                           AddressText{"mapped IPv4 in hex", "::ffff:10.0.0.1", "::ffff:a00:1"},
                                           AddressText{"IPv4", "10.0.0.1", "10.0.0.1"}),
                         kolven::case_tables::CaseName());

namespace {

QString randomAddress(std::mt19937_64& rng, int bits)
{
    // Addresses from a small neighbourhood, so blocks overlap, nest and touch often.
    Uint128 base = bits == 32 ? Uint128(0x0A000000) : (Uint128(0x20010db8) << 96);
    // For IPv4 this is a multiple of 16 below 2^24, added to 10.0.0.0. For IPv6 the same 20 random
    // bits are shifted by 100, so they vary the upper part of the address.
    const Uint128 spread = Uint128(rng() % (1u << 20)) << (bits == 32 ? 4 : 100);
    // About one address in four also gets an offset of up to 4095, which sets low bits and so
    // produces blocks with host bits to clear.
    const IpAddress a{base + spread + (rng() % 4 == 0 ? Uint128(rng()) % 4096 : 0), bits};
    return formatIpAddress(a);
}

// The family is drawn per block, so a list may lack one family altogether and exercise the rule
// that an included family without blocks means all of it.
QStringList randomBlocks(std::mt19937_64& rng, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const int bits = rng() % 2 ? 32 : 128;
        // Gives prefixes 4 to 32 for IPv4 (4 + 0..28) and 8 to 128 for IPv6 (8 + 0..120), so each
        // one is valid for its family.
        const int prefix = bits == 32 ? 4 + int(rng() % 29) : 8 + int(rng() % 121);
        out << randomAddress(rng, bits) + u'/' + QString::number(prefix);
    }
    return out;
}

} // namespace

TEST(CidrTest, MatchesPythonIpaddressOnRandomCases)
{
    // The script applies the same rules: strict=False clears host bits, and only an empty included
    // family is replaced by the whole one. CIDR blocks overlap only by nesting, so a block that
    // overlaps the excluded one without lying inside it must contain it, as address_exclude
    // requires. The final collapse merges neighbours and sorts them.
    const char* script = R"(
import ipaddress, json, sys
def family(nets, bits):
    return [n for n in nets if n.max_prefixlen == bits]
out = []
for case in json.load(sys.stdin):
    inc = [ipaddress.ip_network(s, strict=False) for s in case[0]]
    exc = [ipaddress.ip_network(s, strict=False) for s in case[1]]
    result = []
    for bits, whole in ((32, '0.0.0.0/0'), (128, '::/0')):
        nets = list(ipaddress.collapse_addresses(family(inc, bits) or [ipaddress.ip_network(whole)]))
        for ex in ipaddress.collapse_addresses(family(exc, bits)):
            kept = []
            for n in nets:
                if not n.overlaps(ex):
                    kept.append(n)
                elif not ex.supernet_of(n):
                    kept.extend(n.address_exclude(ex))
            nets = kept
        result += [str(n) for n in ipaddress.collapse_addresses(nets)]
    out.append(result)
json.dump(out, sys.stdout)
)";
    // The fixed seed repeats the same cases on every run, so a reported case number can be
    // reproduced.
    std::mt19937_64 rng(20240101);
    QJsonArray cases;
    std::vector<std::pair<QStringList, QStringList>> inputs;
    for (int i = 0; i < 300; ++i) {
        QStringList inc = randomBlocks(rng, 1 + int(rng() % 5));
        QStringList exc = randomBlocks(rng, int(rng() % 8));
        // The JSON array and the inputs vector are filled in step; the comparison below relies on
        // equal indices.
        cases.append(QJsonArray{QJsonArray::fromStringList(inc), QJsonArray::fromStringList(exc)});
        inputs.emplace_back(inc, exc);
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    ASSERT_TRUE(python.waitForStarted());
    python.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    // json.load reads until the end of its input. Without closing the channel, Python would keep
    // waiting and the test would run into the 60 second limit.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(expected.size(), cases.size());
    int cut = 0; // cases where the exclusion changed the result, so the comparison is not trivial
    for (int i = 0; i < cases.size(); ++i) {
        if (subtractCidrs(inputs[i].first, {}) != subtractCidrs(inputs[i].first, inputs[i].second))
            ++cut;
        QStringList want;
        for (const auto& v : expected[i].toArray())
            want << v.toString();
        ASSERT_EQ(subtractCidrs(inputs[i].first, inputs[i].second), want)
            << "case " << i << ": " << inputs[i].first.join(' ').toStdString() << " minus "
            << inputs[i].second.join(' ').toStdString();
    }
    // Guards against a generator whose exclusions rarely touch the included blocks: more than 100
    // of the 300 cases must have been changed by them.
    EXPECT_GT(cut, 100);
}
