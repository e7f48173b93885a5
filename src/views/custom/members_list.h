#pragma once

#include "views/custom/group_members.h"
#include "vantor_ui/lists/entry_transitions.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
class VirtualList;
} // namespace vantor_ui

namespace kolven::views::custom {

// What one member row shows besides its title.
struct MemberLook {
    QString title;
    // The tonal chip under the title; none shows no chip.
    std::optional<QString> chip;
    // Set for a member that names nothing: the row takes the error look and explains it.
    std::optional<QString> invalid;
    friend bool operator==(const MemberLook&, const MemberLook&) = default;
};

// The members of the edited record as one list the user drags into any order, also across kinds,
// each with its remove button, and an add row under them that opens the member picker. New
// members fade in and removed ones fade out where they stood (300 ms). It works on the editor's
// record through the two functions it is given. UI thread only.
class MembersList final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        QString addTitle;
        std::function<std::vector<Member>()> members;
        // Stores a new member list in the edited record.
        std::function<void(std::vector<Member>)> store;
        std::function<MemberLook(const Member&)> lookOf;
        std::function<void()> onAdd;
    };

    static constexpr vantor_ui::Duration kFade = std::chrono::milliseconds(300);

    explicit MembersList(Args args, QWidget* parent = nullptr);
    ~MembersList() override;

    // The record changed: show its members again.
    void refresh();
    [[nodiscard]] const std::vector<Member>& shown() const { return m_shown; }
    // The rows on screen: the members and those still fading out.
    [[nodiscard]] std::vector<Member> displayed() const;
    [[nodiscard]] bool isLeaving(const Member& member) const;
    // The row's opacity, 0..1 while it fades in or out; 1 at rest.
    [[nodiscard]] double presenceOf(const Member& member) const;
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    // Drags the displayed row at from to the displayed place to.
    void reorder(int from, int to);
    void remove(const Member& member);

private:
    class Rows;
    struct Entry {
        Member member;
        MemberLook look;
    };
    void fade();
    void showEntries();
    void handleLeft(const vantor_ui::RowKey& key);

    Args m_args;
    std::vector<Member> m_shown;
    std::vector<MemberLook> m_looks;
    std::vector<Entry> m_entries;
    bool m_built = false;
    vantor_ui::VirtualList* m_list = nullptr;
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<vantor_ui::EntryTransitions> m_transitions;
};

} // namespace kolven::views::custom
