/*
 * Turns the start record into a list of overrides, so the runtime providers begin with the values
 * gathered at start. Plain values are handed over as they are, while requests, logs and traffics
 * go through seedRing, because their buffers are shared between values and have to be copied.
 */
#include "providers/app_state.h"

#include "providers/delay_state.h"
#include "providers/log_state.h"
#include "providers/runtime_state.h"

#include <memory>

namespace kolven::providers {

namespace {

// A ring shares its buffer between values: every build gets its own copy of the seed, so a
// rebuilt ring never shows lines appended to an earlier one.
template<typename Ring>
reactive::Override seedRing(const reactive::NotifierProvider<Ring>& provider, const typename Ring::List& seed)
{
    // The copy in the capture detaches the seed from the ring in the start record, so lines added
    // there later do not reach it; the copy in the body is made again for each build.
    return provider.overrideWithBuild([seed = seed.copyWith()](reactive::Ref&) { return seed.copyWith(); });
}

} // namespace

std::vector<reactive::Override> buildAppStateOverrides(const AppState& state)
{
    // The groups are copied once into a shared constant vector, the form groupsProvider holds.
    return {
        initProvider.overrideWithValue(state.isInit),
        currentPageLabelProvider.overrideWithValue(state.pageLabel),
        packagesProvider.overrideWithValue(state.packages),
        sortNumProvider.overrideWithValue(state.sortNum),
        viewSizeProvider.overrideWithValue(state.viewSize),
        sideWidthProvider.overrideWithValue(state.sideWidth),
        delayDataSourceProvider.overrideWithValue(state.delayMap),
        groupsProvider.overrideWithValue(std::make_shared<const std::vector<models::Group>>(state.groups)),
        systemBrightnessProvider.overrideWithValue(state.brightness),
        runTimeProvider.overrideWithValue(state.runTime),
        providersProvider.overrideWithValue(state.providers),
        localIpProvider.overrideWithValue(state.localIp),
        seedRing(requestsProvider, state.requests),
        versionProvider.overrideWithValue(state.version),
        seedRing(logsProvider, state.logs),
        seedRing(trafficsProvider, state.traffics),
        totalTrafficProvider.overrideWithValue(state.totalTraffic),
        authorizedTunEnableProvider.overrideWithValue(state.tunAuthorization),
        systemUiOverlayStyleStateProvider.overrideWithValue(state.systemUiOverlayStyle),
        coreStatusProvider.overrideWithValue(state.coreStatus),
    };
}

} // namespace kolven::providers
