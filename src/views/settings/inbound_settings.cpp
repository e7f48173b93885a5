/*
 * Makes changed copies of the core and network settings and checks the texts of the five ports.
 * Port texts come from portTextsOf, are judged by validatePort, alone or through portIssues, and
 * become numbers again in withPorts. The label table, the text array and the write-back share one
 * index order, that of PortField, so a change to that order must be made in all of them.
 */
#include "views/settings/inbound_settings.h"

#include "util/string_extension.h"

namespace kolven::views::settings {

models::PatchClashConfig withExternalController(models::PatchClashConfig config, bool open)
{
    config.externalController = open ? models::ExternalControllerStatus::open : models::ExternalControllerStatus::close;
    // Called after the status is set, so the secret is settled for the new state and not for the
    // previous one.
    return config.ensureControllerSecret();
}

models::NetworkProps withAuthenticationEnabled(models::NetworkProps props, bool enable)
{
    props.authentication.enable = enable;
    // Only an empty user name triggers this, and the password is then replaced with it so that the
    // two form a pair. An existing account survives switching off and on.
    if (enable && props.authentication.username.isEmpty()) {
        props.authentication.username = util::generateRandomSecret(4);
        props.authentication.password = util::generateRandomSecret(8);
    }
    return props;
}

models::NetworkProps withAuthenticationUsername(models::NetworkProps props, QString username)
{
    props.authentication.username = std::move(username);
    return props;
}

models::NetworkProps withAuthenticationPassword(models::NetworkProps props, QString password)
{
    props.authentication.password = std::move(password);
    return props;
}

QString normalizedAccount(const QString& text)
{
    QString out = text.trimmed();
    out.remove(QLatin1Char(':'));
    return out;
}

namespace {

using FieldText = QString (l10n::AppLocalizations::*)() const;
using L = l10n::AppLocalizations;
// What is wrong with a field, a sentence of its own per field: the label cannot be pasted into
// one in every language.
struct PortFieldTexts {
    FieldText label;
    FieldText empty;
    FieldText notNumber;
    FieldText outOfRange;
};
// In the order of PortField.
constexpr std::array<PortFieldTexts, 5> kPortFieldTexts{{
    {&L::mixedPort, &L::mixedPortEmpty, &L::mixedPortNumberTip, &L::mixedPortRangeTip},
    {&L::port, &L::httpPortEmpty, &L::httpPortNumberTip, &L::httpPortRangeTip},
    {&L::socksPort, &L::socksPortEmpty, &L::socksPortNumberTip, &L::socksPortRangeTip},
    {&L::redirPort, &L::redirPortEmpty, &L::redirPortNumberTip, &L::redirPortRangeTip},
    {&L::tproxyPort, &L::tproxyPortEmpty, &L::tproxyPortNumberTip, &L::tproxyPortRangeTip},
}};

const PortFieldTexts& portFieldTexts(PortField field)
{
    // The enum value is the table index, which holds only while PortField counts up from 0 without
    // gaps.
    return kPortFieldTexts[static_cast<std::size_t>(field)];
}

} // namespace

QString portFieldLabel(PortField field, const l10n::AppLocalizations& l10n)
{
    return (l10n.*portFieldTexts(field).label)();
}

bool portFieldOptional(PortField field)
{
    return field != PortField::mixed;
}

PortTexts portTextsOf(const models::PatchClashConfig& config)
{
    return {QString::number(config.mixedPort), QString::number(config.port), QString::number(config.socksPort),
            QString::number(config.redirPort), QString::number(config.tproxyPort)};
}

std::optional<QString> validatePort(PortField field, const PortTexts& texts, const l10n::AppLocalizations& l10n)
{
    const auto index = static_cast<std::size_t>(field);
    const QString& text = texts[index];
    const PortFieldTexts& says = portFieldTexts(field);
    if (text.isEmpty())
        return (l10n.*says.empty)();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return (l10n.*says.notNumber)();
    // Returns before the range and conflict checks, so several optional ports may be 0 together. A
    // mixed port of 0 goes on and fails the range check.
    if (portFieldOptional(field) && value == 0)
        return std::nullopt;
    // Both ends are accepted: 1024 and 49151 pass, 1023 and 49152 do not.
    if (value < 1024 || value > 49151)
        return (l10n.*says.outOfRange)();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == index)
            continue;
        bool otherOk = false;
        const qint64 other = texts[i].trimmed().toLongLong(&otherOk);
        // Neighbours that are empty or not numbers are skipped here; they get their own message.
        // With mixed and HTTP both 7890, each of the two fields reports the conflict.
        if (otherOk && other == value)
            return l10n.portConflictTip();
    }
    return std::nullopt;
}

std::vector<std::pair<PortField, QString>> portIssues(const PortTexts& texts, const l10n::AppLocalizations& l10n)
{
    std::vector<std::pair<PortField, QString>> out;
    for (PortField field : kPortFields)
        if (auto issue = validatePort(field, texts, l10n))
            out.emplace_back(field, *issue);
    return out;
}

models::PatchClashConfig withPorts(models::PatchClashConfig config, const PortTexts& texts)
{
    // Nothing is checked here: toLongLong gives 0 for a text that is not a number, which for the
    // optional ports would read as off.
    config.mixedPort = texts[0].toLongLong();
    config.port = texts[1].toLongLong();
    config.socksPort = texts[2].toLongLong();
    config.redirPort = texts[3].toLongLong();
    config.tproxyPort = texts[4].toLongLong();
    return config;
}

models::PatchClashConfig withDefaultPorts(models::PatchClashConfig config)
{
    config.mixedPort = 7890;
    config.port = 0;
    config.socksPort = 0;
    config.redirPort = 0;
    config.tproxyPort = 0;
    return config;
}

} // namespace kolven::views::settings
