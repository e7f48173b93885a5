#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <deque>
#include <optional>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The newest agent reply as the floating card shows it, from a preview map of the inbox or
// the support page. Read-only.
struct XBoardSupportPreview {
    QString name; // at most 80 user-perceived characters
    QString text; // at most 5 user-perceived characters
    bool truncated = false;
    bool attachment = false;
    std::optional<QString> avatar; // https only
    std::optional<QString> conversation;
    std::optional<QString> key;

    bool operator==(const XBoardSupportPreview&) const = default;

    // None for a value that is not a map or whose "name" or "text" is not text.
    [[nodiscard]] static std::optional<XBoardSupportPreview> fromMessage(const Json& message);
    [[nodiscard]] bool sameContent(const XBoardSupportPreview& other) const;
    // Same conversation and, when both have one, the same key; else the same content.
    [[nodiscard]] bool sameMessage(const XBoardSupportPreview& other) const;
};

// What the card and the badge show: the unread flag, the preview shown and the previews the
// user dismissed (oldest first, the last 32).
struct XBoardSupportPreviewState {
    static constexpr std::size_t kMaxDismissed = 32;

    bool unread = false;
    std::optional<XBoardSupportPreview> shown;
    std::deque<XBoardSupportPreview> dismissed;

    // A new preview or none, with the unread count's hint when the source knows it. Returns
    // whether anything the card or badge shows changed.
    bool update(const std::optional<XBoardSupportPreview>& preview, std::optional<bool> unreadHint);
    [[nodiscard]] bool isDismissed(const XBoardSupportPreview& preview) const;
    void rememberDismissed(const XBoardSupportPreview& preview);
};

} // namespace kolven::xboard
