#pragma once

#include "l10n/l10n_labels.h"

#include <QObject>

#include <map>
#include <optional>

namespace kolven::xboard {
class XBoardController;
} // namespace kolven::xboard

namespace kolven::views::support {

// The support pages that are open, one per panel controller, each with the shell page its side
// sheet was opened from (none for a bottom sheet). Every change is a new map. UI thread only.
class SupportRoutes final : public QObject {
    Q_OBJECT
public:
    using Map = std::map<const kolven::xboard::XBoardController*, std::optional<l10n::PageLabel>>;

    [[nodiscard]] static SupportRoutes& instance();
    [[nodiscard]] const Map& routes() const { return m_routes; }
    [[nodiscard]] bool contains(const kolven::xboard::XBoardController* controller) const { return m_routes.contains(controller); }
    void insert(const kolven::xboard::XBoardController* controller, std::optional<l10n::PageLabel> label);
    void remove(const kolven::xboard::XBoardController* controller);

Q_SIGNALS:
    void changed();

private:
    Map m_routes;
};

} // namespace kolven::views::support
