#pragma once

// The members of a proxy group (or of a proxy provider's options) as one ordered list. The record
// keeps each kind in a field of its own; the member layout and the use positions remember how
// the user interleaved them, so reading the list back gives the order that was written.

#include "models/proxy_group.h"
#include "models/proxy_provider_options.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::views::custom {

// In canonical order.
enum class MemberKind { proxy, provider, allProxies, allProviders, filter, excludeFilter };

struct Member {
    MemberKind kind = MemberKind::proxy;
    QString name;
    friend bool operator==(const Member&, const Member&) = default;
};

// The run a kind is kept in, by its stored name ("proxy" holds the providers too).
[[nodiscard]] QString memberRunName(MemberKind kind);

// All members in display order.
[[nodiscard]] std::vector<Member> membersOf(const models::ProxyGroup& group);
[[nodiscard]] std::vector<Member> membersOf(const models::ProxyProviderOptions& options);
// A copy that stores exactly these members in this order; fields that did not change are left
// as they are, so an unchanged list gives an equal record.
[[nodiscard]] models::ProxyGroup withMembers(models::ProxyGroup group, const std::vector<Member>& members);
[[nodiscard]] models::ProxyProviderOptions withMembers(models::ProxyProviderOptions options,
                                                       const std::vector<Member>& members);

// The list after dragging the entry at from to the final index to.
[[nodiscard]] std::vector<Member> movedMember(std::vector<Member> members, int from, int to);
// The same over the rows on screen, where some may still be fading out (leaving[i]): those are
// members no more, so the moved one goes after as many staying rows as stand before to.
[[nodiscard]] std::vector<Member> movedMember(const std::vector<Member>& displayed, const std::vector<bool>& leaving,
                                              int from, int to);

// The origin with the picked members added at the end of their kinds (filters split into their
// parts, names already there skipped); layout and use positions untouched.
[[nodiscard]] models::ProxyGroup withPicks(const models::ProxyGroup& origin, const std::vector<Member>& picks);
[[nodiscard]] models::ProxyProviderOptions withPicks(const models::ProxyProviderOptions& origin,
                                                     const std::vector<Member>& picks);
// Picks one member, or un-picks it when it was picked.
void togglePick(std::vector<Member>& picks, const Member& member);

} // namespace kolven::views::custom
