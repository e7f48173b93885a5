/*
 * Cuts a document down to the parts a decoder accepts. salvageEntries and salvageItems grow a
 * container piece by piece, and salvageValue calls back into them when a value fails as a whole.
 * Per-thread state holds the probing depth and a chain of memos, which emitWarning walks to decide
 * whether a line is logged.
 */
#include "util/salvage.h"

#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

namespace kolven::util {
namespace {

thread_local int t_probingDepth = 0;
thread_local detail::SalvageLogMemo* t_memo = nullptr;

using Test = std::function<bool(const SalvageJson&)>;

bool salvageValue(const SalvageJson& value, const Test& test, QStringList& collector, const QString& path,
                  SalvageJson& out);

SalvageJson salvageEntries(const SalvageJson& map, const Test& test, QStringList& collector, const QString& path)
{
    SalvageJson kept = SalvageJson::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        const QString qkey = QString::fromStdString(key);
        const QString entryPath = path.isEmpty() ? qkey : path + u'.' + qkey;
        // The root test judges whole documents, so a candidate is tried in place: for entry b of
        // {a, b}, trial is the kept a plus b, and each outer level wraps that again up to the
        // root.
        const Test entryTest = [&](const SalvageJson& candidate) {
            SalvageJson trial = kept;
            trial[key] = candidate;
            return test(trial);
        };
        SalvageJson value;
        if (salvageValue(it.value(), entryTest, collector, entryPath, value))
            kept[key] = std::move(value);
    }
    return kept;
}

SalvageJson salvageItems(const SalvageJson& list, const Test& test, QStringList& collector, const QString& path)
{
    SalvageJson kept = SalvageJson::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The path uses the index in the source list, not in kept: after item 0 is dropped, the
        // next is still reported as [1].
        const QString itemPath = path + u'[' + QString::number(i) + u']';
        const Test itemTest = [&](const SalvageJson& candidate) {
            SalvageJson trial = kept;
            trial.push_back(candidate);
            return test(trial);
        };
        SalvageJson value;
        if (salvageValue(list[i], itemTest, collector, itemPath, value))
            kept.push_back(std::move(value));
    }
    return kept;
}

// False when the value is dropped whole.
bool salvageValue(const SalvageJson& value, const Test& test, QStringList& collector, const QString& path,
                  SalvageJson& out)
{
    if (test(value)) {
        out = value;
        return true;
    }
    // Inner losses are held back until the rebuilt value passes: {c: bad, d: 2} under b reports
    // b.c if {d: 2} is accepted, but just b if it is not.
    QStringList fresh;
    SalvageJson rebuilt;
    bool rebuiltAny = false;
    if (value.is_object()) {
        rebuilt = salvageEntries(value, test, fresh, path);
        rebuiltAny = true;
    } else if (value.is_array()) {
        rebuilt = salvageItems(value, test, fresh, path);
        rebuiltAny = true;
    }
    // A container that lost everything counts as dropped; one that was empty from the start can
    // still pass the test above.
    if (rebuiltAny && !rebuilt.empty() && test(rebuilt)) {
        collector += fresh;
        out = std::move(rebuilt);
        return true;
    }
    collector += path;
    return false;
}

} // namespace

int probingDepth()
{
    return t_probingDepth;
}

ProbingScope::ProbingScope()
{
    ++t_probingDepth;
}

ProbingScope::~ProbingScope()
{
    --t_probingDepth;
}

SalvageJson salvageDocument(const SalvageJson& document, const Test& accepts, QStringList& dropped)
{
    if (document.is_object())
        return salvageEntries(document, accepts, dropped, QString());
    if (document.is_array())
        return salvageItems(document, accepts, dropped, QString());
    return document;
}

namespace detail {

SalvageLogMemo::SalvageLogMemo()
    : m_previous(t_memo)
{
    // Memos form a stack through m_previous, so they must end in reverse order of creation, on the
    // thread that made them.
    t_memo = this;
}

SalvageLogMemo::~SalvageLogMemo()
{
    t_memo = m_previous;
}

void emitWarning(const QString& line)
{
    // The whole chain is checked before anything is recorded, so a line silenced by an outer memo
    // is not added to an inner one.
    for (const SalvageLogMemo* memo = t_memo; memo; memo = memo->m_previous) {
        if (memo->m_suppress && memo->m_lines.contains(line))
            return;
    }
    for (SalvageLogMemo* memo = t_memo; memo; memo = memo->m_previous) {
        if (!memo->m_suppress)
            memo->m_lines += line;
    }
    runtime::logWarning(line);
}

void logSalvaged(const QString& what, const QStringList& dropped, const std::exception_ptr& error)
{
    emitWarning(QStringLiteral("Discarded damaged ") + what + QStringLiteral(" values ") +
               dropped.join(QStringLiteral(", ")) + QStringLiteral(": ") + runtime::errorText(error));
}

void logRestoredDefault(const QString& what, const std::exception_ptr& error)
{
    emitWarning(QStringLiteral("Discarded damaged ") + what + QStringLiteral(" and restored defaults: ") +
               runtime::errorText(error));
}

} // namespace detail

} // namespace kolven::util
