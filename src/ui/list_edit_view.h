#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "ui/config_rows.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <any>
#include <utility>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {
class NullStatus;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {

class Scaffold;

using ListItemValidator = std::function<std::optional<QString>(const QString&)>;

// What the list entry dialog says of a typed text, in order: too long, empty, more than one
// item, already in the list (unless it is the edited entry itself), then the item validator.
// None for an acceptable text. itemMaxLength 0 or less sets no limit.
[[nodiscard]] std::optional<QString> listEntryIssue(const QString& text, const QStringList& items,
                                                    const std::optional<QString>& entry, int itemMaxLength,
                                                    const ListItemValidator& itemValidator);
// The text stored for an accepted entry: the one item the text holds, without surrounding
// blanks, a leading "- ", a trailing comma or matching quotes.
[[nodiscard]] QString listEntryValue(const QString& text, int itemMaxLength);

// Adds (no entry) or edits one entry in the one-field entry dialog; none when dismissed.
QCoro::Task<std::optional<QString>> showListEntryDialog(QWidget* context, QStringList items,
                                                        std::optional<QString> entry, int itemMaxLength,
                                                        ListItemValidator itemValidator);

// The page that edits a list of texts: add, edit, delete, reorder and select entries on a
// private copy. Nothing is written while it is open: Save pops it with the edited QStringList;
// back asks to save changes, first clears a selection, and leaves at once when nothing changed.
// Entries are shown as plain text; an entry the item validator refuses keeps its place and shows
// the message under it in the error colour. UI thread only.
class ListEditView : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ListEditView(ListEditRequest request, QWidget* parent = nullptr);
    ~ListEditView() override;

    [[nodiscard]] const QStringList& entries() const { return m_entries; }
    [[nodiscard]] const QSet<QString>& selection() const { return m_selection; }
    [[nodiscard]] bool selecting() const { return !m_selection.isEmpty(); }
    [[nodiscard]] bool changed() const { return m_entries != m_initial || m_values != m_initialValues; }
    [[nodiscard]] Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    [[nodiscard]] vantor_ui::NullStatus* emptyState() const { return m_empty; }
    // The message shown under an entry: the item validator's, none for a valid entry.
    [[nodiscard]] std::optional<QString> issueOf(const QString& entry) const;

    void toggleSelected(const QString& entry);
    // Everything selected: clears the selection; otherwise selects every entry.
    void selectAll();
    void reorder(int from, int to);
    // These ask first (a dialog) and change the entries only while the page is still shown.
    QCoro::Task<void> deleteSelected();
    virtual QCoro::Task<void> add();
    virtual QCoro::Task<void> edit(QString entry);
    // The whole list as text in the editor page; offered only while an editor page exists.
    virtual QCoro::Task<void> quickEdit();
    QCoro::Task<void> reset();
    // Pops the page with the entries.
    virtual void save();
    // What a pop attempt does; true lets the page go without a result.
    QCoro::Task<bool> handleBack();

protected:
    // A face whose entries carry a value each (the map editor): the entries are the keys.
    ListEditView(ListEditRequest request, QStringList values, QWidget* parent);
    void resizeEvent(QResizeEvent*) override;
    // The line under an entry's title and whether it reads as an error: the item validator's
    // message here.
    [[nodiscard]] virtual std::optional<std::pair<QString, bool>> subtitleOf(int index) const;
    [[nodiscard]] const ListEditRequest& request() const { return m_request; }
    [[nodiscard]] const QStringList& values() const { return m_values; }
    // Replaces the entries (and their values) while the page is still shown.
    void setEntries(QStringList entries, QStringList values = {});
    void popWith(std::any result);
    [[nodiscard]] bool shown() const;
    runtime::LifetimeScope& scope() { return m_scope; }

private:
    class Rows;
    void refresh();
    void updateActions();
    QCoro::Task<bool> askToSave();

    ListEditRequest m_request;
    QStringList m_entries;
    const QStringList m_initial;
    QStringList m_values;
    const QStringList m_initialValues;
    QSet<QString> m_selection;
    QWidget* m_guard = nullptr;
    Scaffold* m_scaffold = nullptr;
    QWidget* m_body = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    vantor_ui::NullStatus* m_empty = nullptr;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::ui
