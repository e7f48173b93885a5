/*
 * Checks how the host side of the support page is built and how it behaves once it runs. The first
 * tests compare assembled pages and scripts as whole strings, so one changed space or quote fails
 * them; the page's policy admits a script by its hash, which has to match byte for byte. Message
 * addresses and download names then go through their filters. The last test runs the shipped
 * client script behind HostScript, whose stubs take the place of the browser page and keep their
 * state from one call to the next.
 */
#include "xboard/support_host_page.h"

#include "support/test_paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJSEngine>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

TEST(XBoardSupportHostPage, TheClientScriptIsNormalisedHashedAndWrittenIntoThePage)
{
    // The second script marker stands outside the script element and has to survive, which shows
    // that only the first one is replaced.
    const QString html = QStringLiteral("<head><!-- __SUPPORT_DOCUMENT_META__ --></head><script>__SUPPORT_SCRIPT__</script>__SUPPORT_SCRIPT__");
    // CRLF and a lone CR both have to become LF, because a browser normalises line ends before it
    // hashes an inline script. A closing script tag inside the source would end the element early,
    // so it gets a backslash, which a JavaScript string literal reads as the same text.
    const auto page = assembleSupportHostPage(QStringLiteral("a();\r\nb();\rc('</script>');"), html, QStringLiteral("function(o){}"),
        QStringLiteral("KEY"), QStringLiteral("https://desk.example"), QStringLiteral("https://panel.example"));
    const QString script = QStringLiteral("a();\nb();\nc('<\\/script>');");
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64());
    const QString policy = "default-src 'none'; script-src 'sha256-" + hash
        + "'; style-src 'unsafe-inline'; frame-src https://desk.example; img-src data:; base-uri 'none'; form-action 'none'";
    // Browsers ignore frame-ancestors in a meta element, so that directive is expected in the
    // header alone.
    EXPECT_EQ(page.headerPolicy, policy + "; frame-ancestors 'none'");
    QString escaped = policy;
    // The ampersand has to be replaced first, or it would escape the ampersands of the entities
    // the other two replacements produce.
    escaped.replace("&", "&amp;").replace("'", "&#39;").replace("/", "&#47;");
    EXPECT_EQ(page.document, "<head><meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped
            + "\"><meta name=\"kolven-support-document\" content=\"KEY\"></head><script>" + script + "</script>__SUPPORT_SCRIPT__");
    EXPECT_EQ(page.frameScript,
        "(function(o){})({\"supportOrigin\":\"https://desk.example\",\"hostOrigin\":\"https://panel.example\","
        "\"preserveComposerFocus\":false,\"hideChatCloseButton\":false});");
}

TEST(XBoardSupportHostPage, BridgeKeysAreFreshTwentyTwoCharacterTexts)
{
    const QString a = newSupportBridgeKey();
    EXPECT_EQ(a.size(), 22);
    // Without these three characters the key needs no escaping in a quoted attribute or script
    // string.
    EXPECT_FALSE(a.contains('=') || a.contains('+') || a.contains('/'));
    EXPECT_NE(a, newSupportBridgeKey());
    // The wrapped call runs only in a page with the expected origin and key; in another document
    // the expression yields false.
    EXPECT_EQ(supportHostScript("https://p.example", "K", "go()"),
        "window.origin === \"https://p.example\" && document.querySelector('meta[name=\"kolven-support-document\"]')?.content"
        " === \"K\" ? (go()) : false");
}

TEST(XBoardSupportHostPage, MessageAddressesAndDownloadNames)
{
    struct Case {
        QString text;
        bool link;
        bool image;
    };
    // Links may use http or https, images https alone. The last address has 20 characters before
    // its filler, 8193 in total, and is refused for its length.
    const std::vector<Case> cases = {
        {"https://example.com/a", true, true},
        {"http://example.com/a", true, false},
        {"https://example.com/a b", false, false},
        {"https://user@example.com/", false, false},
        {"ftp://example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"https://example.com/" + QString(8193 - 20, 'a'), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        EXPECT_EQ(supportMessageUrl(c.text, false).has_value(), c.link);
        EXPECT_EQ(supportMessageUrl(c.text, true).has_value(), c.image);
    }
    // Both kinds of slash separate folders and only the last part is kept. A name that is empty or
    // just dots falls back to conversation.txt.
    EXPECT_EQ(supportDownloadName("..\\..\\windows\\notes?.txt"), "notes_.txt");
    EXPECT_EQ(supportDownloadName("a/b/c<d>.log"), "c_d_.log");
    EXPECT_EQ(supportDownloadName(""), "conversation.txt");
    EXPECT_EQ(supportDownloadName("x/.."), "conversation.txt");
}

// The shipped host script in a bare script engine, with just the page it needs: the bridge key's
// meta element, the chat's frame, and the messages the frame posts.
struct HostScript {
    QJSEngine engine;

    HostScript()
    {
        QFile file(QStringLiteral(KOLVEN_SOURCE_DIR "/assets/support/client.js"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The stubs go in before the client script, which may look for them while it loads. Frames
        // made here share the one chat object that fromChat() names as the message source.
        engine.evaluate(QStringLiteral(R"(
var window = this, listeners = {};
var chat = { postMessage: function () {} };
var document = {
  querySelector: function () { return { content: 'key' }; },
  createElement: function () { return { contentWindow: chat, setAttribute: function () {}, remove: function () {} }; },
  body: { appendChild: function () {} }
};
function URL(path, base) { this.searchParams = { set: function () {} }; this.toString = function () { return base + path; }; }
window.addEventListener = function (type, listener) { listeners[type] = listener; };
function fromChat(type) { listeners.message({ source: chat, origin: 'https://desk.test', data: { kolven: 1, type: type } }); }
)"));
        const QJSValue loaded = engine.evaluate(QString::fromUtf8(file.readAll()));
        EXPECT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    }
    // Results are compared as text, so null and false stay distinct, and a thrown error comes back
    // as its message.
    std::string run(const QString& script) { return engine.evaluate(script).toString().toStdString(); }
};

// What sync() answers the application as the page goes through its states: false until the
// page was initialised (it is initialised again), nothing while the chat in its frame loads and
// signs in, true once the chat said it is loaded, and false again once destroyed.
TEST(XBoardSupportHostPage, TheHostScriptSaysLoadedOnlyOnceTheChatDid)
{
    HostScript page;
    EXPECT_EQ(page.run("KolvenSupport.sync()"), "false");
    // The key equals the content the stubbed meta element returns, and the address is the origin
    // fromChat() puts on its messages.
    EXPECT_EQ(page.run("KolvenSupport.init({ bridgeKey: 'key', expectedBaseURL: 'https://desk.test', expectedInboxID: 'i' })"), "true");
    EXPECT_EQ(page.run("KolvenSupport.sync()"), "null") << "the chat in the frame has not loaded yet";
    page.run("fromChat('ready'); fromChat('identityRequired')");
    EXPECT_EQ(page.run("KolvenSupport.sync()"), "null");
    page.run("fromChat('loaded')");
    EXPECT_EQ(page.run("KolvenSupport.sync()"), "true");
    page.run("KolvenSupport.destroy()");
    EXPECT_EQ(page.run("KolvenSupport.sync()"), "false");
}

} // namespace
} // namespace kolven::xboard
