#include "models/app_setting_props.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/mitm_exchange.h"
#include "models/network_props.h"
#include "models/probe_records.h"
#include "models/theme_props.h"
#include "models/tracker_info.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kolven::models;

namespace {

std::string keysOf(const Json& o)
{
    std::string out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out += (out.empty() ? "" : ",") + it.key();
    return out;
}

} // namespace

// Writers emit every key, in declaration order, so stored and sent objects stay stable.
TEST(WriterKeyOrderTest, EveryKeyInDeclarationOrder)
{
    struct Case {
        const char* record;
        std::function<Json()> write;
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(c.write()), c.keys) << c.record;

    const Json app = AppSettingProps {}.toJson();
    EXPECT_EQ(app.begin().key(), "locale");
    EXPECT_EQ((--app.end()).key(), "recordGroupings");
}
