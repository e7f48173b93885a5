/*
 * Models undo steps as a small class hierarchy: a base holds the kind, the selections on both
 * sides of the change and a time, and each subclass adds the data for one shape of change. Steps
 * travel as shared pointers to const, so a compound or a history can hold a step without copying
 * it. Subclasses supply their own inverse and text form, while merging is opt-in, and here the
 * insert and delete steps are the ones that opt in.
 */
#pragma once

#include "edrovin/editor_types.h"
#include "edrovin/rope.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class EditOperation;
using EditOperationPtr = std::shared_ptr<const EditOperation>;

// One step of the undo history: the selections around it and when it happened (wall-clock
// milliseconds of the scheduler, so merging follows the fake clock in tests). Immutable.
class EditOperation {
public:
    enum class Kind { insert, remove, replace, compound, document };

    // The timestamp may be left out, but the stored field is a plain integer, so construction has
    // to settle on a value and timestamp() can be read without a check.
    EditOperation(Kind kind, TextSelection before, TextSelection after, std::optional<std::int64_t> timestamp);
    virtual ~EditOperation() = default;

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const TextSelection& selectionBefore() const { return m_before; }
    [[nodiscard]] const TextSelection& selectionAfter() const { return m_after; }
    [[nodiscard]] std::int64_t timestamp() const { return m_timestamp; }

    [[nodiscard]] virtual EditOperationPtr inverse() const = 0;
    // By default a step refuses to merge and mergeWith yields null. Ask canMergeWith first,
    // because a null result here means "not mergeable" and not "nothing left".
    [[nodiscard]] virtual bool canMergeWith(const EditOperation& next) const { return false; }
    [[nodiscard]] virtual EditOperationPtr mergeWith(const EditOperation& next) const { return nullptr; }
    [[nodiscard]] virtual QString toString() const = 0;

    // Whether two timestamps are at most 500 ms apart.
    [[nodiscard]] static bool closeInTime(const EditOperation& a, const EditOperation& b);

private:
    Kind m_kind;
    TextSelection m_before;
    TextSelection m_after;
    std::int64_t m_timestamp;
};

class InsertOperation final : public EditOperation {
public:
    InsertOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before, TextSelection after,
                    std::optional<std::int64_t> timestamp = std::nullopt);
    std::int64_t offset;
    QString text;
    // Supplied by the creator and not read from text.size(), which counts UTF-16 units and gives 2
    // for one character outside the basic plane, so the two numbers need not agree.
    std::int64_t length;

    EditOperationPtr inverse() const override;
    bool canMergeWith(const EditOperation& next) const override;
    EditOperationPtr mergeWith(const EditOperation& next) const override;
    QString toString() const override;
};

class DeleteOperation final : public EditOperation {
public:
    DeleteOperation(std::int64_t offset, QString text, std::int64_t length, TextSelection before, TextSelection after,
                    std::optional<std::int64_t> timestamp = std::nullopt);
    std::int64_t offset;
    QString text; // the deleted text
    std::int64_t length;

    EditOperationPtr inverse() const override;
    bool canMergeWith(const EditOperation& next) const override;
    EditOperationPtr mergeWith(const EditOperation& next) const override;
    QString toString() const override;
};

// Inherits the refusing merge defaults, so a replacement stays a separate undo step even when
// another edit follows closely in time.
class ReplaceOperation final : public EditOperation {
public:
    ReplaceOperation(std::int64_t offset, QString deletedText, QString insertedText, std::int64_t deletedLength,
                     std::int64_t insertedLength, TextSelection before, TextSelection after,
                     std::optional<std::int64_t> timestamp = std::nullopt);
    std::int64_t offset;
    QString deletedText;
    QString insertedText;
    std::int64_t deletedLength;
    std::int64_t insertedLength;

    EditOperationPtr inverse() const override;
    QString toString() const override;
};

class CompoundOperation final : public EditOperation {
public:
    CompoundOperation(std::vector<EditOperationPtr> operations, TextSelection before, TextSelection after,
                      std::optional<std::int64_t> timestamp = std::nullopt);
    // The steps are shared, so copying this vector raises reference counts and does not duplicate
    // their texts.
    std::vector<EditOperationPtr> operations;

    EditOperationPtr inverse() const override;
    QString toString() const override;
};

// A whole-document replacement; both ropes are owned by the operation (shared with its
// inverse) and released with the last holder.
class DocumentOperation final : public EditOperation {
public:
    DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter, TextSelection before,
                      TextSelection after, std::optional<std::int64_t> timestamp = std::nullopt);
    std::shared_ptr<Rope> ropeBefore;
    std::shared_ptr<Rope> ropeAfter;

    EditOperationPtr inverse() const override;
    QString toString() const override;
};

} // namespace kolven::edrovin
