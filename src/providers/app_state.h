#pragma once

#include "util/fixed_list.h"
#include "core/core_status.h"
#include "l10n/l10n_labels.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/log_record.h"
#include "models/tracker_info.h"
#include "models/view_states.h"
#include "platform/reactive/provider_container.h"
#include "providers/runtime_records.h"
#include "providers/state_tags.h"
#include "util/brightness.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace kolven::providers {

// The first values of the runtime providers, built once by the start sequence and dropped when
// the container exists. Make it with designated initialisers; unnamed fields take their start value.
struct AppState {
    bool isInit = false;
    l10n::PageLabel pageLabel = l10n::PageLabel::dashboard;
    std::vector<Package> packages;
    int sortNum = 0;
    QSizeF viewSize{0, 0};
    double sideWidth = 0.0;
    models::DelayMap delayMap;
    std::vector<models::Group> groups;
    util::Brightness brightness = util::Brightness::dark;
    std::optional<qint64> runTime;
    std::vector<models::ExternalProvider> providers;
    std::optional<QString> localIp;
    util::FixedList<models::TrackerInfo> requests{2000};
    int version = 0;
    util::FixedList<models::Log> logs{5000};
    util::FixedList<models::Traffic> traffics{30};
    models::Traffic totalTraffic;
    TunAuthorizationState tunAuthorization = TunAuthorizationState::none;
    SystemUiOverlayStyle systemUiOverlayStyle;
    core::CoreStatus coreStatus = core::CoreStatus::connecting;

    // The rings compare by identity and version, as their providers do.
    bool operator==(const AppState&) const = default;
};

// The twenty overrides that seed the runtime providers from the start record; the start
// sequence puts them before the settings overrides.
[[nodiscard]] std::vector<reactive::Override> buildAppStateOverrides(const AppState& state);

} // namespace kolven::providers
