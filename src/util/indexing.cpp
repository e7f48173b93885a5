/*
 * Produces sort keys made of an integer part and an optional base-62 fraction, compared as plain
 * text. The first letter fixes the length of the integer part, so integers of different lengths
 * still sort by value. generateKeyBetween validates its bounds, prefers a bare neighbouring
 * integer, and turns to midpoint for a longer fraction when no integer fits. Malformed or
 * misordered bounds end in an OrderKeyError thrown by fail.
 */
#include "util/indexing.h"

#include <algorithm>

namespace kolven::util {
namespace {

// The digits stand in ascending character order, so text order equals numeric order; digitValue
// mirrors these positions.
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
const QString kSmallestInteger = QStringLiteral("A") + QString(26, u'0');

[[noreturn]] void fail(const char* message, const QString& a)
{
    throw OrderKeyError((QString::fromLatin1(message) + a).toStdString());
}

[[noreturn]] void fail(const char* message, const QString& a, const QString& b)
{
    fail(message, a + QStringLiteral(", ") + b);
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 36;
    return -1;
}

// The length includes the head and grows away from the a/Z boundary in both directions: a and Z
// give 2, b and Y give 3, z and A give 27.
int integerLength(QChar head)
{
    const char16_t u = head.unicode();
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 2;
    if (u >= u'A' && u <= u'Z')
        return u'Z' - u + 2;
    fail("Invalid order key head: ", QString(head));
}

void validateInteger(const QString& integer)
{
    if (integer.isEmpty() || integer.size() != integerLength(integer.at(0)))
        fail("Invalid integer part of order key: ", integer);
}

QString integerPart(const QString& key)
{
    if (key.isEmpty())
        fail("Invalid order key: ", key);
    const int length = integerLength(key.at(0));
    if (length > key.size())
        fail("Invalid order key: ", key);
    return key.left(length);
}

void validateKey(const QString& key)
{
    // No integer part sorts below this one, so as a bare key it would leave no room before it.
    if (key == kSmallestInteger)
        fail("Invalid order key: ", key);
    const QString integer = integerPart(key);
    // Characters outside the digit alphabet would break the digit arithmetic.
    for (int i = 1; i < key.size(); ++i)
        if (digitValue(key.at(i)) < 0)
            fail("Invalid order key: ", key);
    if (key.size() > integer.size() && key.endsWith(u'0'))
        fail("Invalid order key: ", key);
}

// Returns a fraction strictly between a and b; an empty a means zero, an absent b means one.
// Bounds must not end in 0, since nothing fits between 1 and 10.
QString midpoint(const QString& a, const std::optional<QString>& b)
{
    if (b && a >= *b)
        fail("Second order key must be greater than the first: ", a, *b);
    if (a.endsWith(u'0') || (b && b->endsWith(u'0'))) {
        if (b)
            fail("Trailing zeros are not allowed: ", a, *b);
        fail("Trailing zeros are not allowed: ", a);
    }
    if (b) {
        int n = 0;
        // Shared leading digits are kept, with a read as if padded with zeros: an empty a and b =
        // 01 keep the 0, recurse on 1 and give 00V.
        while (n < b->size() && (n < a.size() ? a.at(n) : QChar(u'0')) == b->at(n))
            ++n;
        if (n > 0)
            return b->left(n) + midpoint(a.mid(n), b->mid(n));
    }
    const int da = a.isEmpty() ? 0 : digitValue(a.at(0));
    const int db = (b && !b->isEmpty()) ? digitValue(b->at(0)) : 62;
    // The halved sum rounds up, so 1 and 4 give 3; the result exceeds da and thus cannot be a
    // trailing 0.
    if (db - da > 1)
        return QString(kDigits.at((da + db + 1) / 2));
    // With adjacent first digits, b's first digit alone already lies between: 1 and 25 give 2.
    if (b && b->size() > 1)
        return b->left(1);
    // Keeping a's digit stays below b, so the rest only has to exceed the rest of a: 1 and 2 give
    // 1V.
    return kDigits.at(da) + midpoint(a.isEmpty() ? QString() : a.mid(1), std::nullopt);
}

std::optional<QString> incrementInteger(const QString& x)
{
    validateInteger(x);
    const QChar head = x.at(0);
    QString digits = x.mid(1);
    bool carry = true;
    for (int i = digits.size() - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits.at(i)) + 1;
        if (d == 62) {
            digits[i] = u'0';
        } else {
            digits[i] = kDigits.at(d);
            carry = false;
        }
    }
    if (!carry)
        return QString(head) + digits;
    if (head == u'Z')
        return QStringLiteral("a0");
    if (head == u'z')
        return std::nullopt;
    // Every digit rolled over, so the head moves on and the length follows it: az becomes b00,
    // while Yzz becomes Z0.
    const QChar next(char16_t(head.unicode() + 1));
    if (next > u'a')
        digits += u'0';
    else
        digits.chop(1);
    return QString(next) + digits;
}

std::optional<QString> decrementInteger(const QString& x)
{
    validateInteger(x);
    const QChar head = x.at(0);
    QString digits = x.mid(1);
    bool borrow = true;
    for (int i = digits.size() - 1; borrow && i >= 0; --i) {
        const int d = digitValue(digits.at(i)) - 1;
        if (d == -1) {
            digits[i] = u'z';
        } else {
            digits[i] = kDigits.at(d);
            borrow = false;
        }
    }
    if (!borrow)
        return QString(head) + digits;
    if (head == u'a')
        return QStringLiteral("Zz");
    if (head == u'A')
        return std::nullopt;
    const QChar previous(char16_t(head.unicode() - 1));
    if (previous < u'Z')
        digits += u'z';
    else
        digits.chop(1);
    return QString(previous) + digits;
}

} // namespace

QString Indexing::generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) const
{
    if (a)
        validateKey(*a);
    if (b)
        validateKey(*b);
    if (a && b && *a >= *b)
        fail("Second order key must be greater than the first: ", *a, *b);
    if (!a && !b)
        return QStringLiteral("a0");
    if (!a) {
        const QString ib = integerPart(*b);
        const QString fb = b->mid(ib.size());
        if (ib == kSmallestInteger)
            return ib + midpoint(QString(), fb);
        if (ib < *b)
            return ib;
        return *decrementInteger(ib); // only the smallest integer has no predecessor
    }
    const QString ia = integerPart(*a);
    const QString fa = a->mid(ia.size());
    if (!b) {
        const auto next = incrementInteger(ia);
        return next ? *next : ia + midpoint(fa, std::nullopt);
    }
    const QString ib = integerPart(*b);
    const QString fb = b->mid(ib.size());
    if (ia == ib)
        return ia + midpoint(fa, fb);
    // The next integer is taken if it sorts before b: a1 and a3 give a2. For a1 and a2 it does
    // not, so a's fraction grows instead, giving a1V.
    const auto next = incrementInteger(ia);
    if (next && *next < *b)
        return *next;
    return ia + midpoint(fa, std::nullopt);
}

QStringList Indexing::generateNKeysBetween(const std::optional<QString>& a, const std::optional<QString>& b,
                                           int n) const
{
    QStringList keys;
    if (n < 1)
        return keys;
    QString key = generateKeyBetween(a, b);
    keys.append(key);
    for (int i = 1; i < n; ++i) {
        // The last key becomes the new bound, moving down from b, or up when b is absent. Between
        // a0 and a1 this yields a0V, then a0G, hence the reversal below.
        key = b ? generateKeyBetween(a, key) : generateKeyBetween(key, std::nullopt);
        keys.append(key);
    }
    if (b)
        std::reverse(keys.begin(), keys.end());
    return keys;
}

const Indexing& indexing()
{
    static const Indexing instance;
    return instance;
}

} // namespace kolven::util
