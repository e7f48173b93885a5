#pragma once

#include "edrovin/change_notifier.h"
#include "edrovin/edit_operation.h"

#include <functional>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class UndoRedoController;

// An open group of edits that end() folds into one undo step.
class CompoundOperationHandle final {
public:
    void end();
    [[nodiscard]] bool isActive() const { return m_active; }

private:
    friend class UndoRedoController;
    CompoundOperationHandle(UndoRedoController* owner, std::size_t startIndex, std::size_t trimmedAtStart)
        : m_owner(owner), m_startIndex(startIndex), m_trimmedAtStart(trimmedAtStart) { }
    UndoRedoController* m_owner;
    std::size_t m_startIndex;
    std::size_t m_trimmedAtStart;
    bool m_active = true;
};

// The undo and redo history of one editor: at most 1000 steps; typing within 500 ms merges
// into one step; groups fold several edits into one. Replays through the apply function the
// editor controller installs. UI thread only.
class UndoRedoController final : public ChangeNotifier {
public:
    static constexpr std::size_t kMaxEntries = 1000;
    using ApplyFunction = std::function<void(const EditOperation&)>;
    using CommitFunction = std::function<void()>;

    UndoRedoController() = default;
    ~UndoRedoController();

    [[nodiscard]] bool canUndo() const { return !m_undo.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redo.empty(); }
    [[nodiscard]] bool isApplying() const { return m_applying; }
    [[nodiscard]] const std::vector<EditOperationPtr>& undoStack() const { return m_undo; }
    [[nodiscard]] const std::vector<EditOperationPtr>& redoStack() const { return m_redo; }

    void recordEdit(EditOperationPtr operation);
    [[nodiscard]] CompoundOperationHandle beginCompoundOperation();
    [[nodiscard]] std::optional<CompoundOperationHandle> resumeLast();
    bool undo();
    bool redo();
    void clear();
    void dispose();

    // The identity of the apply function is its owner key: release only clears a matching one.
    void setApplyEditCallback(const void* owner, ApplyFunction apply, CommitFunction commit);
    void releaseApplyEditCallback(const void* owner);

private:
    friend class CompoundOperationHandle;
    void endGroup(CompoundOperationHandle& handle);
    bool replay(std::vector<EditOperationPtr>& from, std::vector<EditOperationPtr>& to, bool invert);

    std::vector<EditOperationPtr> m_undo;
    std::vector<EditOperationPtr> m_redo;
    std::size_t m_trimmed = 0;
    const void* m_applyOwner = nullptr;
    ApplyFunction m_apply;
    CommitFunction m_commit;
    bool m_applying = false;
    bool m_mergeBarrier = false;
};

} // namespace kolven::edrovin
