/*
 * Turns channel values, method calls and call outcomes into bytes and back. Encoding appends to
 * one buffer in a Writer, which take() hands over at the end; decoding moves a Reader forward over
 * the input and checks the remaining length before taking bytes. Containers recurse through
 * value() on both sides, so the two classes must agree on tags, sizes and order. Once the last
 * value is read, expectEnd() makes leftover bytes fail as well, and input that breaks the format
 * throws CodecError.
 */
#include "platform/engine/standard_codec.h"

#include <QtEndian>

#include <cstring>

namespace kolven::engine::codec {

namespace {

// These numbers are the wire format shared by Writer and Reader, so changing one makes bytes from
// the other end unreadable. Numbers in the gaps, such as 5 or 9, have no case in Reader::value()
// and throw.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Deep nesting is refused rather than recursed into without bound.
constexpr int kMaxDepth = 256;

class Writer {
public:
    void byte(quint8 b) { m_out.append(char(b)); }
    template<typename T>
    void fixed(T v)
    {
        T le = qToLittleEndian(v);
        m_out.append(reinterpret_cast<const char*>(&le), sizeof(T));
    }
    // A size of 300 goes out as 254, 0x2C, 0x01. The single byte stops at 253 because 254 and 255
    // are the markers.
    void size(qsizetype n)
    {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            fixed<quint16>(quint16(n));
        } else {
            byte(255);
            fixed<quint32>(quint32(n));
        }
    }
    void raw(const QByteArray& b)
    {
        size(b.size());
        m_out.append(b);
    }
    void value(const Value& v)
    {
        // The active alternative picks a write() overload, so a new alternative in Value needs an
        // overload here plus a tag and a case in Reader::value().
        std::visit([this](const auto& x) { write(x); }, v.storage());
    }
    // Moves the buffer out, so this must be the last call on a Writer.
    QByteArray take() { return std::move(m_out); }

private:
    void write(std::monostate) { byte(kNull); }
    void write(bool b) { byte(b ? kTrue : kFalse); }
    // The tag follows the magnitude: 5 becomes tag 3 and four bytes, 2147483648 becomes tag 4 and
    // eight. Reader widens both to std::int64_t, so the number survives a round trip but its width
    // does not.
    void write(std::int64_t i)
    {
        if (i >= INT32_MIN && i <= INT32_MAX) {
            byte(kInt32);
            fixed<qint32>(qint32(i));
        } else {
            byte(kInt64);
            fixed<qint64>(i);
        }
    }
    void write(double d)
    {
        byte(kFloat64);
        // The bits go through an integer so that fixed() swaps bytes on an integer and not on a
        // double; NaN and -0.0 keep their exact pattern.
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        fixed<quint64>(bits);
    }
    void write(const QString& s)
    {
        byte(kString);
        // The size counts UTF-8 bytes, not QString's UTF-16 units.
        raw(s.toUtf8());
    }
    void write(const QByteArray& b)
    {
        byte(kBytes);
        raw(b);
    }
    void write(const ValueList& l)
    {
        byte(kList);
        size(qsizetype(l.size()));
        for (const Value& v : l)
            value(v);
    }
    void write(const ValueMap& m)
    {
        byte(kMap);
        size(qsizetype(m.size()));
        for (const auto& [k, v] : m) {
            value(k);
            value(v);
        }
    }

    QByteArray m_out;
};

// Keeps a reference to the input, so the QByteArray must outlive the Reader.
class Reader {
public:
    explicit Reader(const QByteArray& in) : m_in(in) { }

    bool atEnd() const { return m_pos == m_in.size(); }
    quint8 byte()
    {
        need(1);
        return quint8(m_in[m_pos++]);
    }
    template<typename T>
    T fixed()
    {
        need(sizeof(T));
        T v;
        // Copied because a number can start at any offset, where a cast pointer could read
        // unaligned memory.
        std::memcpy(&v, m_in.constData() + m_pos, sizeof(T));
        m_pos += qsizetype(sizeof(T));
        return qFromLittleEndian(v);
    }
    qsizetype size()
    {
        quint8 b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return fixed<quint16>();
        return qsizetype(fixed<quint32>());
    }
    QByteArray raw()
    {
        qsizetype n = size();
        // Checked first because mid() would quietly return fewer bytes when n runs past the end.
        need(n);
        QByteArray out = m_in.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    Value value(int depth = 0)
    {
        // The outermost value has depth 0, so a value inside 256 containers is still read and one
        // inside 257 throws.
        if (depth > kMaxDepth)
            throw CodecError("Channel message nested too deeply");
        switch (byte()) {
        case kNull:
            return Value();
        case kTrue:
            return Value(true);
        case kFalse:
            return Value(false);
        case kInt32:
            return Value(std::int64_t(fixed<qint32>()));
        case kInt64:
            return Value(std::int64_t(fixed<qint64>()));
        case kFloat64: {
            quint64 bits = fixed<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case kString:
            return Value(QString::fromUtf8(raw()));
        case kBytes:
            return Value(raw());
        case kList: {
            qsizetype n = size();
            // Every element takes at least one byte: a count beyond the rest is corrupt.
            need(n);
            ValueList l;
            l.reserve(size_t(n));
            for (qsizetype i = 0; i < n; ++i)
                l.push_back(value(depth + 1));
            return Value(std::move(l));
        }
        case kMap: {
            qsizetype n = size();
            // A pair takes at least two bytes, a tag for the key and one for the value, so a count
            // of 10 with 19 bytes left throws before reserve() asks for memory.
            need(n * 2);
            ValueMap m;
            m.reserve(size_t(n));
            for (qsizetype i = 0; i < n; ++i) {
                // Key and value are read in separate statements because the evaluation order of
                // function arguments is not fixed.
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                m.emplace_back(std::move(k), std::move(v));
            }
            return Value(std::move(m));
        }
        default:
            // A tag carries no overall length, so an unknown one cannot be skipped to reach the
            // next value.
            throw CodecError("Unknown type in channel message");
        }
    }
    void expectEnd() const
    {
        if (!atEnd())
            throw CodecError("Trailing bytes in channel message");
    }

private:
    void need(qsizetype n) const
    {
        // Compares with what is left, since m_pos + n could overflow for a large n.
        if (n < 0 || m_in.size() - m_pos < n)
            throw CodecError("Truncated channel message");
    }

    const QByteArray& m_in;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray encodeValue(const Value& v)
{
    Writer w;
    w.value(v);
    return w.take();
}

Value decodeValue(const QByteArray& bytes)
{
    Reader r(bytes);
    Value v = r.value();
    r.expectEnd();
    return v;
}

QByteArray encodeMethodCall(const MethodCall& call)
{
    Writer w;
    // Two values back to back without a count: the name "a" with null arguments gives 7, 1, 97, 0.
    w.value(Value(call.method));
    w.value(call.arguments);
    return w.take();
}

MethodCall decodeMethodCall(const QByteArray& bytes)
{
    Reader r(bytes);
    Value method = r.value();
    if (!method.isString())
        throw CodecError("Channel method name is not text");
    Value args = r.value();
    r.expectEnd();
    return {method.toString(), std::move(args)};
}

QByteArray encodeOutcome(const MethodOutcome& outcome)
{
    Writer w;
    switch (outcome.kind) {
    case MethodOutcome::Kind::notImplemented:
        // An empty array cannot be mistaken for a success, which takes at least two bytes: a null
        // value gives 0, 0.
        return {};
    case MethodOutcome::Kind::success:
        w.byte(0);
        w.value(outcome.value);
        break;
    case MethodOutcome::Kind::error:
        w.byte(1);
        w.value(Value(outcome.code));
        w.value(outcome.message.isEmpty() ? Value() : Value(outcome.message));
        w.value(outcome.details);
        break;
    }
    return w.take();
}

MethodOutcome decodeOutcome(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return MethodOutcome::notImplemented();
    Reader r(bytes);
    // The kind is a bare byte, not a value tag, although the numbers overlap.
    quint8 kind = r.byte();
    if (kind == 0) {
        Value v = r.value();
        r.expectEnd();
        return MethodOutcome::success(std::move(v));
    }
    if (kind != 1)
        throw CodecError("Unknown reply kind in channel message");
    Value code = r.value();
    Value message = r.value();
    Value details = r.value();
    r.expectEnd();
    // Checked after all three values are read, since each starts where the one before it ends. The
    // details may be of any type.
    if (!code.isString() || !(message.isNull() || message.isString()))
        throw CodecError("Malformed channel error");
    return MethodOutcome::failure(code.toString(), message.toString(), std::move(details));
}

} // namespace kolven::engine::codec
