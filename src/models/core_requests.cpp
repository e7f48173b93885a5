/*
 * Builds the JSON bodies of the requests sent to the core, plus the VPN options record that stays
 * in the application. The field tables give each record its JSON keys and its text form, and they
 * are used for writing only. UpdateParams is the one record assembled here, by toUpdateParams,
 * from the saved core settings, the account list and the options. Its table keeps the two outputs
 * apart where they must differ: the JSON carries the real secret and accounts, while the text form
 * masks them.
 */
#include "models/core_requests.h"

#include "models/credentials.h"
#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<InitParams> kInitParamsFields {[] {
    return fieldtable::RecordFields<InitParams> {"InitParams", "initParams", {
        {"home-dir", &InitParams::homeDir},
        {"version", &InitParams::version},
    }};
}};

const fieldtable::LazyRecordFields<SetupBase> kSetupBaseFields {[] {
    return fieldtable::RecordFields<SetupBase> {"SetupBase", "setupBase", {
        {"path", &SetupBase::path},
        {"overlay", &SetupBase::overlay},
    }};
}};

// These keys sit inside the setup and update bodies under "options", so a renamed key changes both
// requests.
const fieldtable::LazyRecordFields<CoreOptions> kCoreOptionsFields {[] {
    return fieldtable::RecordFields<CoreOptions> {"CoreOptions", "coreOptions", {
        {"test-url", &CoreOptions::testUrl},
        {"skip-cert-verify", &CoreOptions::skipCertVerify},
        {"delay-test-timeout", &CoreOptions::delayTestTimeout},
        {"mitm-capture", &CoreOptions::mitmCapture},
    }};
}};

// A missing base leaves its key out altogether, unlike the optional booleans of the update
// request, which are written as null.
const fieldtable::LazyRecordFields<SetupParams> kSetupParamsFields {[] {
    return fieldtable::RecordFields<SetupParams> {"SetupParams", "setupParams", {
        {"base", &SetupParams::base, Need::omittedWhenNone},
        {"selected-map", &SetupParams::selectedMap},
        {"options", &SetupParams::options},
    }};
}};

// The core takes the TUN block of the switch only; the secret and the accounts show masked.
const fieldtable::LazyRecordFields<UpdateParams> kUpdateParamsFields {[] {
    // The entries with nullptr have no reader, since this record is never read back; they give a
    // JSON writer and a text writer instead. Both are needed for the secret and the accounts:
    // using the JSON value for the text form would print credentials wherever the record is shown.
    // The tun entry differs as well, writing coreJson() to the core but showing the full record as
    // text. A new field holding a credential needs the same split.
    return fieldtable::RecordFields<UpdateParams> {"UpdateParams", "updateParams", {
        {"tun", "tun", nullptr, [](const UpdateParams& u) { return u.tun.coreJson(); },
            [](const UpdateParams& u) { return u.tun.toString(); }},
        {"mixed-port", &UpdateParams::mixedPort},
        {"allow-lan", &UpdateParams::allowLan},
        {"find-process-mode", &UpdateParams::findProcessMode, kFindProcessModeNames, "FindProcessMode"},
        {"mode", &UpdateParams::mode, kModeNames, "Mode"},
        {"log-level", &UpdateParams::logLevel, kLogLevelNames, "LogLevel"},
        {"ipv6", &UpdateParams::ipv6},
        {"tcp-concurrent", &UpdateParams::tcpConcurrent},
        {"external-controller", &UpdateParams::externalController, kExternalControllerAddresses,
            "ExternalControllerStatus", Need::optional, &kExternalControllerNames},
        {"secret", "secret", nullptr, [](const UpdateParams& u) { return json::str(u.secret); },
            [](const UpdateParams& u) { return maskedCredential(u.secret); }},
        {"unified-delay", &UpdateParams::unifiedDelay},
        {"authentication", "authentication", nullptr, [](const UpdateParams& u) { return json::strList(u.authentication); },
            [](const UpdateParams& u) { return text::show(maskedAuthentication(u.authentication)); }},
        {"geo-auto-update", &UpdateParams::geoAutoUpdate},
        {"geo-update-interval", &UpdateParams::geoUpdateInterval},
        {"geox-url", "geoXUrl", &UpdateParams::geoXUrl},
        {"options", &UpdateParams::options},
    }};
}};

const fieldtable::LazyRecordFields<ChangeProxyParams> kChangeProxyParamsFields {[] {
    return fieldtable::RecordFields<ChangeProxyParams> {"ChangeProxyParams", "changeProxyParams", {
        {"group-name", &ChangeProxyParams::groupName},
        {"proxy-name", &ChangeProxyParams::proxyName},
    }};
}};

// The timeout goes out as the plain integer held in the record, without conversion.
const fieldtable::LazyRecordFields<TestDelayParams> kTestDelayParamsFields {[] {
    return fieldtable::RecordFields<TestDelayParams> {"TestDelayParams", "testDelayParams", {
        {"proxy-name", &TestDelayParams::proxyName},
        {"test-url", &TestDelayParams::testUrl},
        {"timeout", &TestDelayParams::timeout},
    }};
}};

// These keys follow the application's camelCase, not the hyphenated style of the request tables
// above.
const fieldtable::LazyRecordFields<VpnOptions> kVpnOptionsFields {[] {
    return fieldtable::RecordFields<VpnOptions> {"VpnOptions", "vpnOptions", {
        {"enable", &VpnOptions::enable},
        {"port", &VpnOptions::port},
        {"ipv6", &VpnOptions::ipv6},
        {"dnsHijacking", &VpnOptions::dnsHijacking},
        {"accessControlProps", &VpnOptions::accessControlProps},
        {"allowBypass", &VpnOptions::allowBypass},
        {"systemProxy", &VpnOptions::systemProxy},
        {"bypassDomain", &VpnOptions::bypassDomain},
        {"stack", &VpnOptions::stack},
        {"routeAddress", &VpnOptions::routeAddress},
        {"mtu", &VpnOptions::mtu},
        {"congestionController", &VpnOptions::congestionController},
    }};
}};

} // namespace

KOLVEN_RECORD_WRITTEN_BY_FIELDS(InitParams, kInitParamsFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(SetupBase, kSetupBaseFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(CoreOptions, kCoreOptionsFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(SetupParams, kSetupParamsFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(UpdateParams, kUpdateParamsFields)

UpdateParams toUpdateParams(const PatchClashConfig& config, const QStringList& authentication,
    const CoreOptions& options)
{
    // Separates "not overridden" from "overridden with false". If config.ipv6 is true but its key
    // is not in the set, the result is none and the request carries null; with the key in the set
    // and config.ipv6 false, the request carries false. Passing the plain value would lose that
    // difference.
    auto picked = [&](GeneralOverrideKey key, bool value) -> std::optional<bool> {
        if (config.generalOverrideKeys.contains(key))
            return value;
        return std::nullopt;
    };
    UpdateParams u;
    u.tun = config.tun;
    // Fields assigned directly are sent whatever the override keys say; only the three that go
    // through picked depend on them.
    u.mixedPort = config.mixedPort;
    u.allowLan = config.allowLan;
    u.findProcessMode = config.findProcessMode;
    u.mode = config.mode;
    u.logLevel = config.logLevel;
    u.ipv6 = picked(GeneralOverrideKey::ipv6, config.ipv6);
    u.tcpConcurrent = picked(GeneralOverrideKey::tcpConcurrent, config.tcpConcurrent);
    u.externalController = config.externalController;
    u.secret = config.secret;
    u.unifiedDelay = picked(GeneralOverrideKey::unifiedDelay, config.unifiedDelay);
    // The accounts come from the caller, not from the config record, so the caller decides which
    // ones the core receives.
    u.authentication = authentication;
    u.geoAutoUpdate = config.geoAutoUpdate;
    u.geoUpdateInterval = config.geoUpdateInterval;
    u.geoXUrl = config.geoXUrl;
    // The options are taken as given; nothing here checks that they agree with the config, for
    // example on the test URL.
    u.options = options;
    return u;
}

KOLVEN_RECORD_WRITTEN_BY_FIELDS(ChangeProxyParams, kChangeProxyParamsFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(TestDelayParams, kTestDelayParamsFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(VpnOptions, kVpnOptionsFields)

} // namespace kolven::models
