#pragma once

#include "views/custom/group_members.h"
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
// each with its remove button, and an add row under them that opens the member picker. It works
// on the editor's record through the two functions it is given. UI thread only.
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

    explicit MembersList(Args args, QWidget* parent = nullptr);
    ~MembersList() override;

    // The record changed: show its members again.
    void refresh();
    [[nodiscard]] const std::vector<Member>& shown() const { return m_shown; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    void reorder(int from, int to);
    void remove(const Member& member);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class Rows;
    void fit();

    Args m_args;
    std::vector<Member> m_shown;
    std::vector<MemberLook> m_looks;
    bool m_built = false;
    vantor_ui::VirtualList* m_list = nullptr;
    std::unique_ptr<Rows> m_rows;
};

} // namespace kolven::views::custom
