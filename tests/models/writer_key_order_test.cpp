/*
 * Holds the written layout of the model records fixed. Each table row pairs a writer for a
 * default-built record with the exact keys it must produce, and one loop joins the written keys
 * with commas and compares the two strings. A key that is added, dropped, renamed or moved
 * therefore fails the row of its record. Values are not compared, and keys inside nested objects
 * are not looked at, so a nested record such as Metadata or Mitm has a row of its own.
 */
#include "models/app_setting_props.h"
#include "models/clash_config.h"
#include "models/core_results.h"
#include "models/custom_proxy.h"
#include "models/dns.h"
#include "models/dns_query.h"
#include "models/mitm.h"
#include "models/mitm_exchange.h"
#include "models/network_props.h"
#include "models/ntp.h"
#include "models/patch_clash_config.h"
#include "models/probe_records.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/proxy_provider_options.h"
#include "models/rule.h"
#include "models/sniffer.h"
#include "models/subscription_info.h"
#include "models/theme_props.h"
#include "models/tracker_info.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kolven::models;

namespace {

// Joins the keys in the order the object iterates them, so the result shows the writer's order
// only because Json keeps insertion order. With a type that sorts its keys, a row such as
// upload,download,total,expire would come out as download,expire,total,upload.
std::string keysOf(const Json& o)
{
    std::string out;
    // The comma goes in front of a key and is skipped while out is empty. Keys a and b give "a,b",
    // and an object without keys gives an empty string.
    for (auto it = o.begin(); it != o.end(); ++it)
        out += (out.empty() ? "" : ",") + it.key();
    return out;
}

} // namespace

// Writers emit every key, in declaration order, so stored and sent objects stay stable.
TEST(WriterKeyOrderTest, EveryKeyInDeclarationOrder)
{
    // To cover another record, add a row; the loop below needs no change. The records share no
    // base type here, so the row hides the concrete type behind a callable that returns Json.
    struct Case {
        const char* record;
        // Called inside the loop, so a record is built and written just before its own comparison.
        // The PatchClashConfig row goes through toStoredJson and the others through toJson.
        std::function<Json()> write;
        // Must match to the letter, including the mix of styles: ExternalProvider writes
        // subscription-info where Profile writes subscriptionInfo, and ProxyGroup has memberLayout
        // beside exclude-filter. Unifying the spelling would change the stored form. Long lists
        // are split into adjacent literals that the language joins without a separator, so a piece
        // that is continued has to end with its comma. Otherwise two names would run together, as
        // in chainsrule.
        const char* keys;
    } cases[] = {
        {"TrackerInfo", [] { return TrackerInfo {}.toJson(); },
            "id,upload,download,start,metadata,chains,rule,rulePayload,downloadSpeed,uploadSpeed"},
        {"Metadata", [] { return Metadata {}.toJson(); },
            "uid,network,sourceIP,sourcePort,destinationIP,destinationPort,host,dnsMode,process,processPath,"
            "remoteDestination,sourceGeoIP,destinationGeoIP,destinationIPASN,sourceIPASN,specialRules,specialProxy,"
            "mitm,mitmRefused"},
        {"DnsQuery", [] { return DnsQuery {}.toJson(); },
            "domain,type,initiator,upstream,cached,answers,rcode,error,delay,time"},
        {"ExternalProvider", [] { return ExternalProvider {}.toJson(); },
            "name,type,path,count,subscription-info,vehicle-type,update-at"},
        {"ProfileBase", [] { return ProfileBase {}.toJson(); }, "config,digest,match-rules,proxies,proxy-groups,rules"},
        {"ServiceCheckItem", [] { return ServiceCheckItem {}.toJson(); },
            "name,status,region,delay,chains,checked-at,core-epoch,route-version,hits"},
        {"OutboundIpResult", [] { return OutboundIpResult {}.toJson(); },
            "url,body,delay,chains,error,core-epoch,route-version,hits,node-hits"},
        {"MitmExchange", [] { return MitmExchange {}.toJson(); },
            "id,start,pending,duration,ttfb,method,url,original-url,proto,status,request-size,response-size,error,"
            "connection,request-header,response-header,actions"},
        {"NetworkProps", [] { return NetworkProps {}.toJson(); },
            "systemProxy,bypassDomain,bypassPrivateRoute,autoSetSystemDns,appendSystemDns,authentication"},
        {"AccessControlProps", [] { return AccessControlProps {}.toJson(); },
            "enable,mode,acceptList,rejectList,sort,isFilterSystemApp,isFilterNonInternetApp"},
        {"ThemeProps", [] { return ThemeProps {}.toJson(); },
            "primaryColor,primaryColors,themeMode,colorStyle,pureBlack,sidebarBlur,liquidGlass,textScale,"
            "systemFontFamily"},
        {"ProxiesStyleProps", [] { return ProxiesStyleProps {}.toJson(); }, "type,sortType,layout,iconStyle,cardType"},
        {"PatchClashConfig", [] { return PatchClashConfig {}.toStoredJson(); },
            "mixed-port,socks-port,port,redir-port,tproxy-port,mode,allow-lan,log-level,ipv6,find-process-mode,"
            "interface-name-mode,interface-name,keep-alive-interval,keep-alive-idle,disable-keep-alive,routing-mark,"
            "unified-delay,tcp-concurrent,tun,dns,dns-override-keys,tun-override,tun-override-keys,geox-url,"
            "geodata-loader,global-ua,external-controller,secret,hosts,geo-auto-update,geo-update-interval,test-url,"
            "general-override-keys,mitm"},
        {"Mitm", [] { return Mitm {}.toJson(); },
            "enable,hostname,skip-server-cert-verify,auto-quic-block,h2,decrypt-untrusted,trusted-fingerprint,capture,"
            "capture-entries"},
        {"Sniffer", [] { return Sniffer {}.toJson(); },
            "enable,override-destination,force-dns-mapping,parse-pure-ip,force-domain,skip-domain,skip-src-address,"
            "skip-dst-address,sniff"},
        {"Ntp", [] { return Ntp {}.toJson(); }, "enable,server,port,interval,dialer-proxy,write-to-system"},
        {"FallbackFilter", [] { return FallbackFilter {}.toJson(); }, "geoip,geoip-code,geosite,ipcidr,domain"},
        {"ProfileOverrides", [] { return ProfileOverrides {}.toJson(); },
            "dns,dns-override-keys,ntp,ntp-override-keys,sniffer,sniffer-override-keys,tun,tun-override-keys,"
            "proxy-providers"},
        {"ProxyGroup", [] { return ProxyGroup {}.toJson(); },
            "profileId,id,name,type,proxies,use,use-position,interval,lazy,disable-udp,url,timeout,max-failed-times,"
            "filter,exclude-filter,exclude-type,expected-status,tolerance,strategy,hash-key,default-selected,"
            "empty-fallback,include-all-proxies,include-all-providers,hidden,icon,order,memberLayout"},
        {"Rule", [] { return Rule {}.toJson(); }, "id,ruleAction,content,ruleTarget,ruleProvider,subRule,noResolve,src,order"},
        {"Proxy", [] { return Proxy {}.toJson(); }, "name,type,now,provider-name"},
        {"CustomProxy", [] { return CustomProxy {}.toJson(); }, "id,definition,order,emptyOptions"},
        {"ProviderHealthCheck", [] { return ProviderHealthCheck {}.toJson(); }, "url,interval,timeout,lazy,expected-status"},
        {"ProviderOverride", [] { return ProviderOverride {}.toJson(); },
            "additional-prefix,additional-suffix,udp,skip-cert-verify,ip-version"},
        {"ProxyProviderOptions", [] { return ProxyProviderOptions {}.toJson(); },
            "health-check,filter,exclude-filter,override,memberLayout"},
        {"ClashConfig", [] { return ClashConfig {}.toJson(); },
            "proxy-groups,rules,proxies,proxy-providers,rule-providers,sub-rules"},
        {"Profile", [] { return Profile {}.toJson(); },
            "id,type,label,currentGroupName,url,ageSecretKey,lastUpdateDate,autoUpdateDuration,subscriptionInfo,"
            "autoUpdate,selectedMap,unfoldSet,extendType,scriptId,matchTarget,order,overrides"},
        {"SubscriptionInfo", [] { return SubscriptionInfo {}.toJson(); }, "upload,download,total,expire"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every record whose layout changed, and
    // the record name tells the rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(c.write()), c.keys) << c.record;

    // Kept in a variable because the iterators below point into it and would dangle if the object
    // were a temporary. Only its two ends are pinned: a setting written before locale or after
    // recordGroupings fails, while one added in between does not.
    const Json app = AppSettingProps {}.toJson();
    EXPECT_EQ(app.begin().key(), "locale");
    // end() stands past the last entry and has no key, so it is stepped back once. This relies on
    // the object not being empty.
    EXPECT_EQ((--app.end()).key(), "recordGroupings");
}
