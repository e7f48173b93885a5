#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kolven::xboard {

// The host page the support web view is given: the application's own document on the panel's
// origin, which frames the support desk's chat. Every message from it carries the per-load
// bridge key written into it.
struct XBoardSupportHostPage {
    QString document;     // the HTML text
    QString headerPolicy; // the content-security policy sent as a header
    QString frameScript;  // installed in every frame at document start
};

// 16 bytes from the system's secure generator, base64url without padding (22 characters).
[[nodiscard]] QString newSupportBridgeKey();

// Builds the page from the three assets: the client script is hashed into the policy, so
// that no other script runs in the document.
[[nodiscard]] XBoardSupportHostPage assembleSupportHostPage(const QString& clientScript, const QString& clientHtml,
                                                            const QString& frameScript, const QString& bridgeKey,
                                                            const QString& supportOrigin, const QString& hostOrigin);

// Wraps a page call so that it runs only in the host document of this load.
[[nodiscard]] QString supportHostScript(const QString& hostOrigin, const QString& bridgeKey, const QString& expression);

// Addresses the page may hand over: https (or http for links) with a host and no user info,
// at most 8192 characters; a message's text also holds no space or control character.
[[nodiscard]] bool isSupportWebUrl(const QUrl& url, bool image);
[[nodiscard]] std::optional<QUrl> supportMessageUrl(const QString& text, bool image);

// The last path segment of a file name the page offers, with the characters a file system
// refuses replaced by "_"; "conversation.txt" when nothing is left.
[[nodiscard]] QString supportDownloadName(const QString& name);

} // namespace kolven::xboard
