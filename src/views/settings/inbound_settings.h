#pragma once

#include "l10n/app_localizations.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::views::settings {

// What the inbound rows of the general settings write, as pure functions of the records, so the
// rows and their tests share them.

// The controller opened or closed; the secret follows (a new one on every opening).
[[nodiscard]] models::PatchClashConfig withExternalController(models::PatchClashConfig config, bool open);
// Authentication switched; turning it on without a user name makes up an account.
[[nodiscard]] models::NetworkProps withAuthenticationEnabled(models::NetworkProps props, bool enable);
[[nodiscard]] models::NetworkProps withAuthenticationUsername(models::NetworkProps props, QString username);
[[nodiscard]] models::NetworkProps withAuthenticationPassword(models::NetworkProps props, QString password);

// The account row's normalising: trimmed, without any ":" (it separates user and password).
[[nodiscard]] QString normalizedAccount(const QString& text);

inline constexpr int kControllerSecretMaxLength = 512;
inline constexpr int kAccountMaxLength = 128;
inline constexpr int kPasswordMaxLength = 512;

// The five inbound ports in form order: mixed, HTTP, SOCKS, redir, TProxy.
enum class PortField { mixed, http, socks, redir, tproxy };
inline constexpr std::array<PortField, 5> kPortFields{PortField::mixed, PortField::http, PortField::socks,
                                                      PortField::redir, PortField::tproxy};
using PortTexts = std::array<QString, 5>;

[[nodiscard]] QString portFieldLabel(PortField field, const l10n::AppLocalizations& l10n);
// Whether 0 (the listener off) is accepted; only the mixed port is always on.
[[nodiscard]] bool portFieldOptional(PortField field);
[[nodiscard]] PortTexts portTextsOf(const models::PatchClashConfig& config);
// The message for one field given every field's text, none when acceptable.
[[nodiscard]] std::optional<QString> validatePort(PortField field, const PortTexts& texts,
                                                  const l10n::AppLocalizations& l10n);
// The failing fields with their messages, in form order.
[[nodiscard]] std::vector<std::pair<PortField, QString>> portIssues(const PortTexts& texts,
                                                                    const l10n::AppLocalizations& l10n);
// The five ports written together; texts must have passed validation.
[[nodiscard]] models::PatchClashConfig withPorts(models::PatchClashConfig config, const PortTexts& texts);
// 7890 and four listeners off.
[[nodiscard]] models::PatchClashConfig withDefaultPorts(models::PatchClashConfig config);

} // namespace kolven::views::settings
