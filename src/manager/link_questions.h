#pragma once

#include "platform/runtime/lifetime_scope.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::manager {

// The question before profiles are added from install links, which any program or web page can
// open. A link is checked before anything is asked: its address must be a web address with a
// host or a proxy share link. The question names each link by its host alone, on a line of its
// own and with control and format characters removed, so a link cannot make itself read as
// another; links that arrive together, or while the question is open, are asked about once.
// UI thread only.
class LinkQuestions final {
public:
    using Confirm = std::function<QCoro::Task<bool>(QString title, QString text)>;
    using Add = std::function<void(const QString& url)>;

    LinkQuestions(Confirm confirm, Add add);

    // Queues the link's address for the next question; a refused one is only logged.
    void offer(const QString& url);

    // How the question names the address: the host (in its ASCII form, with a port that is not
    // the scheme's) for a web address, the link's kind for a share link; none when refused.
    [[nodiscard]] static std::optional<QString> shownName(const QString& url);
    // The question's text for the names of the links it asks about.
    [[nodiscard]] static QString questionText(const QStringList& names);

private:
    QCoro::Task<void> askPending();

    Confirm m_confirm;
    Add m_add;
    std::vector<QString> m_pending;
    bool m_asking = false;
    runtime::LifetimeScope m_scope; // last: an open question's answer adds nothing once this is gone
};

} // namespace kolven::manager
