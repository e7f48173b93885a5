// An exchange made of arbitrary lines (method, address, header names and values, then the
// request body) exported as HAR and as a cURL command: the HAR text is always valid JSON, and the
// command always splits, as a POSIX shell splits it, into the words meant: curl, the address, and
// each option with its own value.
#include "config/mitm_export.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace kolven;

struct Split {
    std::vector<QString> words;
    bool operatorOutsideQuotes = false; // a character the shell could read as more than text
};

// Blanks and backslash-newline separate words; single quotes take everything literally up to
// the next quote; a pipe starts the next command, whose words replace the ones before.
std::optional<Split> splitLikeAShell(const QString& text)
{
    Split out;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += text.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            if (inWord)
                out.words.push_back(word), word.clear(), inWord = false;
        } else if (c == u'\\' && i + 1 < text.size()) {
            word += text[++i]; // as the '\'' inside a quoted text
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                out.words.push_back(word), word.clear(), inWord = false;
        } else if (c == u'|') {
            if (inWord)
                out.words.push_back(word), word.clear(), inWord = false;
            out.words.clear();
        } else {
            // Outside quotes the command holds only its own option words: anything else could be
            // expanded, globbed or taken as an operator by the shell.
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'@' && c != u'_')
                out.operatorOutsideQuotes = true;
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out.words.push_back(word);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype bodyAt = bytes.indexOf("\n\n");
    const QStringList lines = QString::fromUtf8(bodyAt < 0 ? bytes : bytes.left(bodyAt)).split(u'\n');
    const QByteArray body = bodyAt < 0 ? QByteArray() : bytes.mid(bodyAt + 2);

    models::MitmExchange exchange;
    exchange.method = lines.value(0);
    exchange.url = lines.value(1);
    for (qsizetype i = 2; i + 1 < lines.size(); i += 2)
        exchange.requestHeader[lines[i]].push_back(lines[i + 1]);
    std::optional<models::MitmBody> request;
    if (!body.isEmpty())
        request = models::MitmBody{QString::fromLatin1(body.toBase64()), false, {}};
    const models::MitmBody response{QString::fromLatin1(body.toBase64()), size % 2 == 1, {}};

    const std::string har = config::mitmHar(exchange, request, response, QStringLiteral("1.0")).toStdString();
    if (!nlohmann::json::accept(har))
        __builtin_trap();

    // A NUL cannot stand in an argument at all; such exchanges are left out of the word check.
    if (bytes.left(bodyAt < 0 ? bytes.size() : bodyAt).contains('\0'))
        return 0;
    const QString curl = config::mitmCurl(exchange, request);
    const std::optional<Split> split = splitLikeAShell(curl);
    if (!split || split->operatorOutsideQuotes)
        __builtin_trap();
    const std::vector<QString>& w = split->words;
    if (w.size() < 2 || w[0] != QLatin1String("curl") || w[1] != exchange.url)
        __builtin_trap();
    for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == QLatin1String("-X")) {
            if (i + 1 >= w.size() || w[++i] != exchange.method)
                __builtin_trap();
        } else if (w[i] == QLatin1String("-H")) {
            if (i + 1 >= w.size())
                __builtin_trap();
            const QString header = w[++i];
            bool known = false;
            for (const auto& [name, values] : exchange.requestHeader)
                for (const QString& value : values)
                    known = known || header == name + QLatin1String(": ") + value;
            if (!known)
                __builtin_trap();
        } else if (w[i] == QLatin1String("--data-raw") || w[i] == QLatin1String("--data-binary")) {
            if (i + 1 >= w.size())
                __builtin_trap();
            ++i;
        } else if (w[i] != QLatin1String("--head") && w[i] != QLatin1String("--compressed")) {
            __builtin_trap();
        }
    }
    return 0;
}
