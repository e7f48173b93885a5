#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace kolven::util {

// Tolerant decoding of stored documents: a document that fails to decode loses only its damaged
// values. Decoders are record readers such as `static T fromJson(const Json&)` that throw on a
// damaged value; any exception counts as a failure.

using SalvageJson = nlohmann::ordered_json;

// Trial decodes raise this per-thread counter; warnings are logged only at depth 0, so nested
// sections that salvage on their own stay quiet while an outer salvage probes them.
[[nodiscard]] int probingDepth();

class ProbingScope final {
public:
    ProbingScope();
    ~ProbingScope();
    ProbingScope(const ProbingScope&) = delete;
    ProbingScope& operator=(const ProbingScope&) = delete;
};

// Rebuilds document value by value, keeping each value that accepts() still takes together with
// what was kept before it; appends the paths of dropped values ("a.b[2]") to dropped.
[[nodiscard]] SalvageJson salvageDocument(const SalvageJson& document,
                                          const std::function<bool(const SalvageJson&)>& accepts,
                                          QStringList& dropped);

namespace detail {
void emitWarning(const QString& line);

// Remembers the warnings logged while it is alive; once told to, drops any of them logged again.
// An outer salvage decodes twice, and a nested section's loss must be reported exactly once:
// before the outer failure if the first pass reached it, after the outer warning otherwise.
class SalvageLogMemo final {
public:
    SalvageLogMemo();
    ~SalvageLogMemo();
    SalvageLogMemo(const SalvageLogMemo&) = delete;
    SalvageLogMemo& operator=(const SalvageLogMemo&) = delete;
    void suppressRepeats() { m_suppress = true; }

private:
    friend void emitWarning(const QString& line);
    QStringList m_lines;
    bool m_suppress = false;
    SalvageLogMemo* m_previous;
};

void logSalvaged(const QString& what, const QStringList& dropped, const std::exception_ptr& error);
void logRestoredDefault(const QString& what, const std::exception_ptr& error);
} // namespace detail

// The decoded document; when the whole does not decode, the document rebuilt without its damaged
// values, with one warning "Discarded damaged <what> values <paths>: <error>". Throws the
// decoder's error when even the rebuilt document does not decode.
template<typename Decoder>
auto decodeSalvaging(const QString& what, const SalvageJson& document, Decoder&& decoder)
    -> std::invoke_result_t<Decoder&, const SalvageJson&>
{
    detail::SalvageLogMemo memo;
    std::exception_ptr error;
    try {
        return decoder(document);
    } catch (...) {
        error = std::current_exception();
    }
    QStringList dropped;
    SalvageJson rebuilt;
    {
        ProbingScope probing;
        rebuilt = salvageDocument(
            document,
            [&decoder](const SalvageJson& candidate) {
                try {
                    (void)decoder(candidate);
                    return true;
                } catch (...) {
                    return false;
                }
            },
            dropped);
    }
    if (probingDepth() == 0)
        detail::logSalvaged(what, dropped, error);
    memo.suppressRepeats();
    return decoder(rebuilt);
}

// The decoded value, or a fresh default with one warning
// "Discarded damaged <what> and restored defaults: <error>".
template<typename Decoder, typename MakeDefault>
auto decodeOrRestoreDefault(const QString& what, Decoder&& decoder, MakeDefault&& makeDefault)
    -> std::invoke_result_t<Decoder&>
{
    try {
        return decoder();
    } catch (...) {
        if (probingDepth() == 0)
            detail::logRestoredDefault(what, std::current_exception());
    }
    return makeDefault();
}

} // namespace kolven::util
