/*
 * Keeps two stacks of edits and moves entries between them as the user steps back and forth. New
 * edits enter through recordEdit, which clears the redo side and may merge with the top entry. A
 * group handle remembers where the undo stack stood and later folds what lies above that point
 * into one entry. Undo and redo share one replay routine, which runs the commit function before it
 * looks at the stack.
 */
#include "edrovin/undo_redo_controller.h"

namespace kolven::edrovin {

void CompoundOperationHandle::end()
{
    if (!m_active)
        return;
    m_active = false;
    m_owner->endGroup(*this);
}

UndoRedoController::~UndoRedoController() = default;

void UndoRedoController::recordEdit(EditOperationPtr operation)
{
    // Replaying an entry changes the document too; recording that change would wipe the redo
    // stack.
    if (m_applying)
        return;
    m_redo.clear();
    if (!m_undo.empty() && !m_mergeBarrier && m_undo.back()->canMergeWith(*operation)) {
        m_undo.back() = m_undo.back()->mergeWith(*operation);
    } else {
        m_undo.push_back(std::move(operation));
        while (m_undo.size() > kMaxEntries) {
            m_undo.erase(m_undo.begin());
            ++m_trimmed;
        }
    }
    // The barrier holds for one edit only, so later edits of a group may merge with each other.
    m_mergeBarrier = false;
    notifyListeners();
}

CompoundOperationHandle UndoRedoController::beginCompoundOperation()
{
    m_mergeBarrier = true;
    return CompoundOperationHandle(this, m_undo.size(), m_trimmed);
}

std::optional<CompoundOperationHandle> UndoRedoController::resumeLast()
{
    if (m_undo.empty())
        return std::nullopt;
    m_mergeBarrier = true;
    return CompoundOperationHandle(this, m_undo.size() - 1, m_trimmed);
}

void UndoRedoController::endGroup(CompoundOperationHandle& handle)
{
    // Entries trimmed from the bottom since the group began shift its start down.
    const auto shift = static_cast<std::int64_t>(m_trimmed - handle.m_trimmedAtStart);
    // With 1000 entries a group starts at index 1000; its first edit trims one entry, shift is 1,
    // and the fold starts at 999, where that edit now lies.
    const auto i = static_cast<std::size_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(handle.m_startIndex) - shift, 0,
                                 static_cast<std::int64_t>(m_undo.size())));
    if (i >= m_undo.size())
        return;
    std::vector<EditOperationPtr> members(m_undo.begin() + static_cast<std::ptrdiff_t>(i), m_undo.end());
    m_undo.erase(m_undo.begin() + static_cast<std::ptrdiff_t>(i), m_undo.end());
    const TextSelection before = members.front()->selectionBefore();
    const TextSelection after = members.back()->selectionAfter();
    m_undo.push_back(std::make_shared<CompoundOperation>(std::move(members), before, after));
    notifyListeners();
}

bool UndoRedoController::undo()
{
    return replay(m_undo, m_redo, true);
}

bool UndoRedoController::redo()
{
    return replay(m_redo, m_undo, false);
}

bool UndoRedoController::replay(std::vector<EditOperationPtr>& from, std::vector<EditOperationPtr>& to, bool invert)
{
    // Runs before the emptiness test, so an edit it records is the one undone; on redo such an
    // edit clears the redo stack and nothing is replayed.
    if (m_commit)
        m_commit();
    if (from.empty() || !m_apply)
        return false;
    EditOperationPtr entry = from.back();
    from.pop_back();
    const EditOperationPtr applied = invert ? entry->inverse() : entry;
    m_applying = true;
    try {
        m_apply(*applied);
    } catch (...) {
        m_applying = false;
        throw;
    }
    // The entry itself moves over (not its inverse), without merging or trimming.
    to.push_back(std::move(entry));
    m_applying = false;
    notifyListeners();
    return true;
}

void UndoRedoController::clear()
{
    m_undo.clear();
    m_redo.clear();
    notifyListeners();
}

void UndoRedoController::dispose()
{
    m_undo.clear();
    m_redo.clear();
    disposeNotifier();
}

void UndoRedoController::setApplyEditCallback(const void* owner, ApplyFunction apply, CommitFunction commit)
{
    m_applyOwner = owner;
    m_apply = std::move(apply);
    m_commit = std::move(commit);
}

void UndoRedoController::releaseApplyEditCallback(const void* owner)
{
    // A late release by a former owner must not remove the functions a newer owner has installed.
    if (owner != m_applyOwner)
        return;
    m_applyOwner = nullptr;
    m_apply = nullptr;
    m_commit = nullptr;
}

} // namespace kolven::edrovin
