/*
 * Plays a support desk from memory: it serves a chat page and the small JSON API which that page
 * polls. A POST to "visitor" creates a token and a conversation with a greeting, and later calls
 * find that conversation again through the bearer token in m_byToken. Messages enter a
 * conversation through addMessage and leave through messageJson, and their read flag decides what
 * "conversations" reports as unread. A visitor's message also starts a timer for a canned agent
 * answer, so a running event loop is needed for the answer to arrive.
 */
#include "demo_desk.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

namespace kolven::panelsim {

namespace {

// dump() throws on text that is not valid UTF-8. The strings put in here come from
// QString::toStdString or literals, which keeps that from happening.
SimReply jsonReply(const Json& value, int status = 200)
{
    return SimReply{status, QByteArray::fromStdString(value.dump()), {{"Content-Type", "application/json"}}};
}

// The chat page reads its results from answer.data, so whatever a route returns has to sit under
// "data".
SimReply success(const Json& data)
{
    return jsonReply(Json{{"status", "success"}, {"data", data}});
}

// The body is the same for every refusal, so the status alone tells the caller the reason: 401 for
// no conversation, 404 for an unknown route, 422 for a text that is not accepted.
SimReply refused(int status)
{
    return jsonReply(Json{{"status", "error"}, {"message", "refused"}}, status);
}

// QUuid adds braces by default. They are left off because the conversation's uuid becomes part of
// a URL path in the dismissal route.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The chat the support view frames: it talks to this desk's API with its visitor token and to
// the application's host page through the "kolven:host" and "kolven:desk" events of the frame
// script.
const char* const kChatPage = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Support chat</title>
<style>
  body { margin: 0; font: 14px/1.45 system-ui, sans-serif; display: flex; flex-direction: column; height: 100vh; color: #1b1b1f; background: #fbf8fd; }
  #log { flex: 1; overflow-y: auto; padding: 16px; display: flex; flex-direction: column; gap: 8px; }
  .m { max-width: 75%; padding: 8px 12px; border-radius: 14px; white-space: pre-wrap; overflow-wrap: anywhere; }
  .agent { align-self: flex-start; background: #e4e1ec; }
  .contact { align-self: flex-end; background: #0a6cff; color: #fff; }
  .who { font-size: 12px; opacity: .7; }
  form { display: flex; gap: 8px; padding: 12px; border-top: 1px solid #e0dde6; }
  input { flex: 1; font: inherit; padding: 10px 12px; border-radius: 20px; border: 1px solid #c7c5d0; }
  button { font: inherit; padding: 8px 16px; border: 0; border-radius: 20px; background: #0a6cff; color: #fff; }
</style></head>
<body><div id="log" aria-live="polite"></div>
<form id="f"><input id="text" autocomplete="off" placeholder="Type a message" aria-label="Message"><button id="send" type="submit">Send</button></form>
<script>
(function () {
  var token = '', visible = false, seen = {}, first = true;
  function desk(detail) { window.dispatchEvent(new CustomEvent('kolven:desk', { detail: detail })); }
  function api(method, path, body) {
    return fetch('/api/v1/widget/chat/' + path, { method: method, headers: Object.assign({ 'Content-Type': 'application/json' },
      token ? { 'Authorization': 'Bearer ' + token } : {}), body: body ? JSON.stringify(body) : undefined })
      .then(function (r) { return r.json(); });
  }
  function render(messages) {
    var log = document.getElementById('log'), fresh = [];
    messages.forEach(function (m) {
      if (seen[m.uuid]) return;
      seen[m.uuid] = true;
      var row = document.createElement('div');
      row.className = 'm ' + (m.author.type === 'agent' ? 'agent' : 'contact');
      if (m.author.type === 'agent') { var who = document.createElement('div'); who.className = 'who'; who.textContent = m.author.first_name; row.appendChild(who); }
      row.appendChild(document.createTextNode(m.text_content));
      log.appendChild(row);
      if (!first && m.author.type === 'agent') fresh.push(m);
    });
    log.scrollTop = log.scrollHeight;
    if (fresh.length && !visible) {
      var last = fresh[fresh.length - 1];
      desk({ type: 'preview', preview: { conversation: last.conversation_uuid, key: last.uuid, name: last.author.first_name,
        text: last.text_content, avatar: null }, notificationCount: fresh.length });
    }
    first = false;
  }
  function poll() {
    api('GET', 'messages').then(function (answer) { if (answer && answer.data) render(answer.data); }).catch(function () {});
  }
  window.addEventListener('kolven:host', function (event) {
    var m = event.detail;
    if (m.kind === 'start') {
      visible = m.visible === true;
      token = m.sessionToken || m.visitorToken || '';
      var ready = token ? Promise.resolve() : api('POST', 'visitor').then(function (answer) {
        token = answer.data.token;
        desk({ type: 'tokens', visitorToken: token, sessionToken: '' });
      });
      ready.then(function () {
        poll();
        setInterval(poll, 2000);
        desk({ type: 'connection', connected: true });
        desk({ type: 'loaded' });
      }).catch(function () { desk({ type: 'error', recoverable: false }); });
    } else if (m.kind === 'visible') {
      visible = m.visible === true;
      if (visible) api('POST', 'read').catch(function () {});
    }
  });
  document.getElementById('f').addEventListener('submit', function (event) {
    event.preventDefault();
    var input = document.getElementById('text'), text = input.value.trim();
    if (!text || !token) return;
    input.value = '';
    api('POST', 'messages', { text: text }).then(poll).catch(function () {});
  });
})();
</script></body></html>)HTML";

} // namespace

// An empty function means the wall clock in milliseconds. A caller that passes its own clock
// decides the created_at of each message.
DemoDesk::DemoDesk(std::function<std::int64_t()> nowMs)
    : m_now(nowMs ? std::move(nowMs) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

// The origin is passed on as given, so it has to be the address at which handle() is reached.
Json DemoDesk::liveSupport(const QString& origin)
{
    return Json{{"baseURL", origin.toStdString()}, {"inboxID", kInboxId}, {"timezone", "Europe/Berlin"}};
}

// Cuts the seven characters of "Bearer " and looks the rest up as a token. Gives nullptr for a
// missing header, another scheme or an unknown token. The pointer leads into the map, whose
// entries stay in place when other visitors are added.
DemoDesk::Conversation* DemoDesk::conversationOf(const SimRequest& request)
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const auto it = m_byToken.find(QString::fromUtf8(authorization.mid(7)));
    return it == m_byToken.end() ? nullptr : &it->second;
}

// Ids count up across all conversations, not within one. A contact's own message starts as read
// and an agent's as unread, so only answers can raise the unread count.
void DemoDesk::addMessage(Conversation& conversation, bool agent, const QString& text)
{
    conversation.messages.push_back(Message{newUuid(), m_nextId++, agent, text, m_now(), !agent});
}

// The time goes out in UTC with milliseconds: atMs 0 becomes "1970-01-01T00:00:00.000Z". The page
// picks the side and colour of a bubble from author.type.
Json DemoDesk::messageJson(const Conversation& conversation, const Message& message) const
{
    Json author = message.agent ? Json{{"type", "agent"}, {"first_name", "Mira"}, {"last_name", "Support"}}
                                : Json{{"type", "contact"}, {"first_name", "You"}};
    return Json{{"uuid", message.uuid.toStdString()}, {"id", message.id},
        {"conversation_uuid", conversation.uuid.toStdString()},
        {"created_at", QDateTime::fromMSecsSinceEpoch(message.atMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()},
        {"text_content", message.text.toStdString()}, {"author", author}};
}

void DemoDesk::replyToAll(const QString& text)
{
    for (auto& [token, conversation] : m_byToken)
        addMessage(conversation, true, text);
}

// Routes are tried from the least to the most demanding: the page itself, then the calls a visitor
// makes before having a token, then those that need a conversation.
SimReply DemoDesk::handle(const SimRequest& request)
{
    const QString path = request.path;
    if (request.method == "GET" && (path == QLatin1String("/widget/") || path == QLatin1String("/widget")))
        return SimReply{200, QByteArray(kChatPage), {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}};
    const QString prefix = QStringLiteral("/api/v1/widget/chat/");
    if (!path.startsWith(prefix))
        return refused(404);
    const QString rest = path.mid(prefix.size());
    if (request.method == "POST" && rest == QLatin1String("visitor")) {
        const QString token = QStringLiteral("visitor-") + newUuid();
        Conversation conversation{newUuid(), {}};
        addMessage(conversation, true, QStringLiteral("Hello! How can we help you today?"));
        // addMessage leaves an agent's message unread. Marking the greeting as read lets a new
        // visitor start with an unread count of 0.
        conversation.messages.back().read = true;
        m_byToken.emplace(token, std::move(conversation));
        return success(Json{{"token", token.toStdString()}});
    }
    if (request.method == "POST" && rest == QLatin1String("auth/exchange"))
        return refused(401); // this desk signs nobody in by a panel identity
    // From here on a known token is required, so without one even an unknown route under the
    // prefix gets 401 and not 404.
    Conversation* conversation = conversationOf(request);
    if (!conversation)
        return refused(401);
    if (request.method == "GET" && rest == QLatin1String("auth/me"))
        return success(Json{{"is_visitor", true}});
    if (request.method == "GET" && rest == QLatin1String("messages")) {
        // Sends the whole conversation each time, oldest first. The page skips the uuids it has
        // already drawn and appends the rest, so this order is the order on screen.
        Json list = Json::array();
        for (const Message& message : conversation->messages)
            list.push_back(messageJson(*conversation, message));
        return success(list);
    }
    if (request.method == "POST" && rest == QLatin1String("read")) {
        for (Message& message : conversation->messages)
            message.read = true;
        return success(true);
    }
    if (request.method == "POST" && rest == QLatin1String("messages")) {
        // With exceptions turned off, a broken body gives a discarded value that is not an object.
        // It then takes the same way as a missing or non-string "text": an empty string and a 422.
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        const QString text = body.is_object() && body.value("text", Json()).is_string()
            ? QString::fromStdString(body["text"].get<std::string>()).trimmed()
            : QString();
        // The text is trimmed first, so blanks alone are refused. The length counts UTF-16 units:
        // 4000 pass, 4001 do not.
        if (text.isEmpty() || text.size() > 4000)
            return refused(422);
        addMessage(*conversation, false, text);
        // The answer comes after this request is over, so the callback keeps the uuid and searches
        // for the conversation again instead of holding the pointer.
        const QString uuid = conversation->uuid;
        // The request returns at once and the page sees the answer at a later poll. Each message
        // starts its own timer, so two quick messages get two answers.
        QTimer::singleShot(kAnswerDelayMs, [this, uuid] {
            for (auto& [token, c] : m_byToken)
                if (c.uuid == uuid)
                    addMessage(c, true, QStringLiteral("Thanks for your message. An agent is looking into it."));
        });
        return success(true);
    }
    if (request.method == "GET" && rest == QLatin1String("conversations")) {
        // Counts agent messages alone. After the greeting and one canned answer the count is 1,
        // since the greeting was stored as read.
        Json unread = Json::array();
        for (const Message& message : conversation->messages)
            if (message.agent && !message.read)
                unread.push_back(messageJson(*conversation, message));
        Json entry{{"uuid", conversation->uuid.toStdString()}, {"unread_message_count", unread.size()},
            {"unread_messages", unread}};
        return success(Json::array({entry}));
    }
    // The path is built from the caller's own conversation, so another conversation's uuid matches
    // nothing here and ends in the 404 below.
    const QString dismiss = QStringLiteral("conversations/") + conversation->uuid + QStringLiteral("/dismiss-reply-preview");
    if (request.method == "POST" && rest == dismiss) {
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        const QString key = body.is_object() && body.value("message_uuid", Json()).is_string()
            ? QString::fromStdString(body["message_uuid"].get<std::string>())
            : QString();
        // Marks just the named message, and other unread answers stay unread. A key that matches
        // nothing changes nothing and still counts as success.
        for (Message& message : conversation->messages)
            if (message.uuid == key)
                message.read = true;
        return success(true);
    }
    return refused(404);
}

} // namespace kolven::panelsim
