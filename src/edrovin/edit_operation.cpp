/*
 * Represents edits as operations that carry what is needed to reverse them, together with the
 * selections before and after. Inverting one swaps its direction and its two selections, so undo
 * and redo can use the same types. Neighbouring inserts or deletes can be joined into one step:
 * canMergeWith has to accept the pair first, because mergeWith casts its argument without checking
 * the kind.
 */
#include "edrovin/edit_operation.h"

#include "platform/runtime/scheduler.h"

namespace kolven::edrovin {

namespace {

bool endsWithBlank(const QString& s)
{
    return s.endsWith(QLatin1Char(' ')) || s.endsWith(QLatin1Char('\t'));
}

bool startsWithBlank(const QString& s)
{
    return s.startsWith(QLatin1Char(' ')) || s.startsWith(QLatin1Char('\t'));
}

} // namespace

EditOperation::EditOperation(Kind kind, TextSelection before, TextSelection after, std::optional<std::int64_t> timestamp)
    : m_kind(kind), m_before(before), m_after(after)
    , m_timestamp(timestamp ? *timestamp : runtime::Scheduler::instance().wallClockMs())
{
}

bool EditOperation::closeInTime(const EditOperation& a, const EditOperation& b)
{
    // The gap is accepted in both directions, since a wall clock can step back. A gap of 500 ms
    // still merges and 501 does not.
    const std::int64_t d = b.m_timestamp - a.m_timestamp;
    return d >= -500 && d <= 500;
}

InsertOperation::InsertOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before,
                                 TextSelection after, std::optional<std::int64_t> timestamp)
    : EditOperation(Kind::insert, before, after, timestamp), offset(offset), text(std::move(text)), length(length)
{
}

// The inverse is given no timestamp, so it is stamped with the time it is made.
EditOperationPtr InsertOperation::inverse() const
{
    return std::make_shared<DeleteOperation>(offset, text, length, selectionAfter(), selectionBefore());
}

bool InsertOperation::canMergeWith(const EditOperation& next) const
{
    if (next.kind() != Kind::insert)
        return false;
    const auto& n = static_cast<const InsertOperation&>(next);
    // The next insert must begin where this one ends: after offset 5 and length 3, only offset 8
    // continues it.
    if (!closeInTime(*this, n) || n.offset != offset + length)
        return false;
    if (text.contains(QLatin1Char('\n')) || n.text.contains(QLatin1Char('\n')))
        return false;
    // Words and runs of blanks become separate steps: "foo" does not take a following " ", nor
    // does "foo " take "b", but "foo" takes "d".
    return text.isEmpty() || n.text.isEmpty() || endsWithBlank(text) == startsWithBlank(n.text);
}

EditOperationPtr InsertOperation::mergeWith(const EditOperation& next) const
{
    const auto& n = static_cast<const InsertOperation&>(next);
    // The merged step takes the later timestamp, so steady typing can keep merging as long as each
    // gap is short, however long the whole run lasts.
    return std::make_shared<InsertOperation>(offset, text + n.text, length + n.length, selectionBefore(),
                                             n.selectionAfter(), n.timestamp());
}

QString InsertOperation::toString() const
{
    return QStringLiteral("Insert(%1, \"%2\")").arg(offset).arg(text);
}

DeleteOperation::DeleteOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before,
                                 TextSelection after, std::optional<std::int64_t> timestamp)
    : EditOperation(Kind::remove, before, after, timestamp), offset(offset), text(std::move(text)), length(length)
{
}

EditOperationPtr DeleteOperation::inverse() const
{
    return std::make_shared<InsertOperation>(offset, text, length, selectionAfter(), selectionBefore());
}

bool DeleteOperation::canMergeWith(const EditOperation& next) const
{
    if (next.kind() != Kind::remove)
        return false;
    const auto& n = static_cast<const DeleteOperation&>(next);
    if (!closeInTime(*this, n) || text.contains(QLatin1Char('\n')) || n.text.contains(QLatin1Char('\n')))
        return false;
    // After a deletion at 5, Backspace removes one character at 4, which is 5 - 1, while Delete
    // removes the next one at 5 again.
    return n.offset == offset - n.length || n.offset == offset;
}

EditOperationPtr DeleteOperation::mergeWith(const EditOperation& next) const
{
    const auto& n = static_cast<const DeleteOperation&>(next);
    // Backspace grows the deletion to the left, Delete to the right.
    const bool backwards = n.offset == offset - n.length && n.length > 0;
    const QString merged = backwards ? n.text + text : text + n.text;
    return std::make_shared<DeleteOperation>(n.offset, merged, length + n.length, selectionBefore(), n.selectionAfter(),
                                             n.timestamp());
}

QString DeleteOperation::toString() const
{
    return QStringLiteral("Delete(%1, \"%2\")").arg(offset).arg(text);
}

ReplaceOperation::ReplaceOperation(std::int64_t offset, QString deletedText, QString insertedText,
                                   std::int64_t deletedLength, std::int64_t insertedLength, TextSelection before,
                                   TextSelection after, std::optional<std::int64_t> timestamp)
    : EditOperation(Kind::replace, before, after, timestamp), offset(offset), deletedText(std::move(deletedText))
    , insertedText(std::move(insertedText)), deletedLength(deletedLength), insertedLength(insertedLength)
{
}

EditOperationPtr ReplaceOperation::inverse() const
{
    // Texts and lengths are swapped in pairs, so each length keeps describing its own text.
    return std::make_shared<ReplaceOperation>(offset, insertedText, deletedText, insertedLength, deletedLength,
                                              selectionAfter(), selectionBefore());
}

QString ReplaceOperation::toString() const
{
    return QStringLiteral("Replace(%1, \"%2\" -> \"%3\")").arg(offset).arg(deletedText, insertedText);
}

CompoundOperation::CompoundOperation(std::vector<EditOperationPtr> operations, TextSelection before,
                                     TextSelection after, std::optional<std::int64_t> timestamp)
    : EditOperation(Kind::compound, before, after, timestamp), operations(std::move(operations))
{
}

EditOperationPtr CompoundOperation::inverse() const
{
    std::vector<EditOperationPtr> inverses;
    inverses.reserve(operations.size());
    // Each offset assumes the edits before it, so they are undone last to first. After "ab" is
    // inserted at 0 and "c" at 2, "c" must go first; removing "ab" first would leave "c" at 0 and
    // the offset 2 wrong.
    for (auto it = operations.rbegin(); it != operations.rend(); ++it)
        inverses.push_back((*it)->inverse());
    return std::make_shared<CompoundOperation>(std::move(inverses), selectionAfter(), selectionBefore());
}

QString CompoundOperation::toString() const
{
    return QStringLiteral("Compound(%1 operations)").arg(operations.size());
}

DocumentOperation::DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter,
                                     TextSelection before, TextSelection after, std::optional<std::int64_t> timestamp)
    : EditOperation(Kind::document, before, after, timestamp), ropeBefore(std::move(ropeBefore))
    , ropeAfter(std::move(ropeAfter))
{
}

EditOperationPtr DocumentOperation::inverse() const
{
    // Only the two shared rope pointers change places, so inverting a whole-document change copies
    // no text.
    return std::make_shared<DocumentOperation>(ropeAfter, ropeBefore, selectionAfter(), selectionBefore());
}

QString DocumentOperation::toString() const
{
    return QStringLiteral("Document()");
}

} // namespace kolven::edrovin
