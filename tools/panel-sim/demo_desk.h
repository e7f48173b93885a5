#pragma once

#include "sim_https_server.h"
#include "support_identity.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kolven::panelsim {

using Json = nlohmann::ordered_json;

// A stand-in support desk on its own origin: the web chat API the application reads
// (visitor check, conversations with unread agent replies, reply-preview dismissal) and a small
// chat page for the support view's frame. Each visitor has one conversation; an agent answers
// a moment after every message, "reply TEXT" answers every conversation at once and "image"
// sends every conversation a picture.
// In memory only. UI thread only.
class DemoDesk final {
public:
    static constexpr const char* kInboxId = "5b2c7d1e-3f4a-4b5c-8d6e-7f8091a2b3c4";
    static constexpr int kAnswerDelayMs = 1500;

    explicit DemoDesk(std::function<std::int64_t()> nowMs = {});

    [[nodiscard]] SimReply handle(const SimRequest& request);
    static constexpr const char* kPicturePath = "/attachments/landscape.png";

    // An agent's answer in every conversation, unread; with a picture attached when asked.
    void replyToAll(const QString& text, bool withPicture = false);
    // Users the panel vouches for with a token signed by this key sign in by it ("auth/exchange"),
    // each to one conversation of their own.
    void acceptIdentities(QByteArray key);
    // The "liveSupport" extension that points a client at this desk.
    [[nodiscard]] static Json liveSupport(const QString& origin);

private:
    struct Message {
        QString uuid;
        std::int64_t id = 0;
        bool agent = false;
        QString text;
        std::int64_t atMs = 0;
        bool read = false;
        bool picture = false;
    };
    struct Conversation {
        QString uuid;
        std::vector<Message> messages;
        bool signedUser = false;
    };

    [[nodiscard]] Conversation* conversationOf(const SimRequest& request);
    [[nodiscard]] SimReply exchange(const SimRequest& request);
    void addMessage(Conversation& conversation, bool agent, const QString& text);
    [[nodiscard]] Json messageJson(const Conversation& conversation, const Message& message) const;

    std::function<std::int64_t()> m_now;
    std::map<QString, Conversation> m_byToken;
    std::optional<SupportIdentity> m_identity;
    // The session token of each signed-in user (the token's subject).
    std::map<QString, QString> m_sessionOfUser;
    std::int64_t m_nextId = 1;
};

} // namespace kolven::panelsim
