#pragma once

#include "config/mitm_module.h"
#include "models/managed_resources.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kolven::config {

// Pure operations on module texts and stored resources, for the module actions and the
// captured-exchange menu. No file, network or clock access.

// The text with the line added at the end of the named section (made when missing); none for a
// Stash override, whose YAML cannot take a line. Throws the YAML loader's refusal like the parser.
[[nodiscard]] std::optional<QString> mitmAddLine(const QString& text, const QString& section, const QString& line);

// A pattern matching the URL, without its query or fragment, alone or followed by a query.
[[nodiscard]] QString mitmUrlPattern(const QString& url);
// A "URL Rewrite" line rejecting the URL.
[[nodiscard]] QString mitmRejectLine(const QString& url);
// A "Map Local" line answering the URL with the stored file (an empty text without one).
[[nodiscard]] QString mitmMapLocalLine(const QString& url, const QString& contentType,
                                       const std::optional<QString>& fileName, int status);

// The content-addressed name of a stored resource: 32 hex digits of the bytes' SHA-256 and the
// address's lower-cased extension when it is a short plain one.
[[nodiscard]] QString mitmResourceName(const QString& url, const QByteArray& bytes);
// A locally made module's attachments (resource keys that are not addresses); none for a module
// that was downloaded from a URL.
[[nodiscard]] MitmResources mitmAttachments(const models::MitmModule& module);
// A safe, free attachment name for a response body saved from the URL.
[[nodiscard]] QString mitmAttachmentName(const QString& url, const QStringList& existing);
// The scripts the text would declare and run; an edit brings new scripts when the new scope holds
// an entry the old one lacks.
[[nodiscard]] QSet<QString> mitmScriptScope(const QString& text, const MitmResources& resources,
                                            const MitmValues& values);

} // namespace kolven::config
