// Arbitrary bytes as a configuration imported into a custom profile, beside a few existing
// profiles, proxies and rule providers: the import either reads it or refuses it with its own
// error, and never gives two proxies or two groups the same name.
#include "providers/custom_profile_import.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven;
    providers::CustomImportInput input;
    input.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    input.app.groupNames = {QStringLiteral("Proxy"), QStringLiteral("Auto")};
    input.app.profileLabels = {QStringLiteral("Home")};
    input.app.proxies = {models::Json{{"name", "hk"}, {"type", "ss"}, {"server", "192.0.2.1"}, {"port", 443}}};
    input.app.ruleProviderLabels = {QStringLiteral("ads")};
    try {
        const providers::CustomProfileImport out = providers::readCustomProfileImport(input);
        QSet<QString> names;
        for (const std::string& text : out.importedProxies) {
            const models::Json proxy = providers::importedProxy(text);
            if (!proxy.contains("name") || !proxy["name"].is_string())
                continue;
            const QString name = QString::fromStdString(proxy["name"].get<std::string>());
            if (names.contains(name))
                __builtin_trap();
            names.insert(name);
        }
        QSet<QString> groups;
        for (const auto& group : out.importedGroups)
            if (groups.contains(group.name) || names.contains(group.name))
                __builtin_trap();
            else
                groups.insert(group.name);
    } catch (const providers::CustomImportException&) {
    } catch (const std::exception&) {
        // Errors of the readers below (a YAML the loader refuses) pass through, as the caller
        // shows them.
    }
    return 0;
}
