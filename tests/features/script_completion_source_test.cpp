/*
 * Script fragments with the caret written as "|" are turned into requests, and the suggestions of
 * ScriptCompletionSource are checked by prefix, label and snippet. What is offered depends on the
 * text before the caret: a member access, an open string, an object literal, a block or a comment.
 * The last test checks which languages get a source from editorCompletionSource.
 */
#include "features/editor_completion_source.h"
#include "features/script_completion_source.h"

#include "features_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::features;
using namespace kolven::features::testing;

namespace {

// A new source for each call keeps one fragment from influencing the next.
std::optional<EdrovinCompletion> completeScript(const char* marked, QSet<QString> words = {})
{
    ScriptCompletionSource source;
    return source(requestAt(QString::fromUtf8(marked), 1, std::move(words)));
}

} // namespace

TEST(ScriptCompletionSourceTest, ConfigMembersAndBrackets)
{
    // In JavaScript config.mixed-port would be a subtraction, so accepting the suggestion must
    // turn "config.mi" into "config['mixed-port']".
    const auto mixed = completeScript("config.mi|");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->prefix, ".mi");  // the dot is replaced, so the bracket form can take its place
    EXPECT_EQ(suggestionIn(mixed, "mixed-port")->snippet, EdrovinSnippet{"['mixed-port']"});
    EXPECT_EQ(suggestionIn(completeScript("config. dn|"), "dns")->snippet, EdrovinSnippet{".dns"});
    EXPECT_EQ(completeScript("config. dn|")->prefix, ". dn");

    EXPECT_EQ(keysOf(completeScript("config['proxy-g|")), QStringList{"proxy-groups"});
    EXPECT_EQ(keysOf(completeScript("proxy['skip-c|")), QStringList{"skip-cert-verify"});
}

TEST(ScriptCompletionSourceTest, ValuesInsideStrings)
{
    EXPECT_EQ(keysOf(completeScript("if (proxy.type === 'vm|")), QStringList{"vmess"});
    EXPECT_EQ(keysOf(completeScript("g.type == \"url|")), QStringList{"url-test"});
    EXPECT_EQ(keysOf(completeScript("const g = { type: 'sel|")).front(), "select");
    EXPECT_FALSE(completeScript("x.name === 'a|"));  // no values for name
}

TEST(ScriptCompletionSourceTest, ObjectLiteralKeysOnlyInObjects)
{
    const auto object = completeScript("const p = { na|");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->suggestions.front().label, "name");
    EXPECT_EQ(object->suggestions.front().snippet, EdrovinSnippet{"name: "});
    // The brace on an earlier line, a finished inner object between.
    EXPECT_EQ(keysOf(completeScript("const p = {\n  a: { b: 1 },\n  ty|")).front(), "type");
    EXPECT_EQ(keysOf(completeScript("const p =\n\n{ ty|")).front(), "type");

    // These braces open blocks, so property names must stay away. The document word "nap" shows
    // that completion did run there.
    for (const char* block : {"if (x) { na|", "() => { na|", "else { na|", "{ na|"}) {
        const auto c = completeScript(block, {"nap"});
        EXPECT_FALSE(suggestionIn(c, "name")) << block;
        EXPECT_TRUE(suggestionIn(c, "nap")) << block;
    }
    const QStringList keyword = keysOf(completeScript("if (x) { con|"));
    for (const char* k : {"const", "console", "continue"})
        EXPECT_TRUE(keyword.contains(k)) << k;
}

TEST(ScriptCompletionSourceTest, MembersKeywordsAndSilences)
{
    EXPECT_EQ(suggestionIn(completeScript("Math.fl|"), "floor")->snippet, EdrovinSnippet{"floor($0)"});
    // suggestionIn returns a pointer into the completion, so the completion is kept in a local
    // while filter is used. The one-line checks rely on the temporary living until their
    // expression ends.
    const auto methods = completeScript("list.fil|");
    const EdrovinSuggestion* filter = suggestionIn(methods, "filter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->hint, QStringLiteral("Array"));
    EXPECT_TRUE(suggestionIn(completeScript("x.len|"), "length"));
    EXPECT_TRUE(suggestionIn(completeScript("p.serv|"), "server"));
    EXPECT_FALSE(completeScript("x.|"));

    EXPECT_FALSE(completeScript("// con|"));
    EXPECT_FALSE(completeScript("'con|"));
    // The first string is closed before the caret, so this is code again, unlike the open quote
    // above.
    EXPECT_EQ(keysOf(completeScript("'a' + con|")), (QStringList{"const", "config", "console", "continue"}));
    EXPECT_TRUE(suggestionIn(completeScript("'http://x' + con|"), "const"));  // "//" inside a string is no comment
    EXPECT_FALSE(completeScript("12|"));
    EXPECT_FALSE(completeScript("x = |"));
}

TEST(ScriptCompletionSourceTest, SourceByLanguage)
{
    EXPECT_TRUE(editorCompletionSource(Language::yaml, EditorSchema::dns));
    EXPECT_TRUE(editorCompletionSource(Language::javaScript, EditorSchema::config));
    for (Language other : {Language::json, Language::ini, Language::xml, Language::text})
        EXPECT_FALSE(editorCompletionSource(other, EditorSchema::config));
    // The YAML source completes against the editor's own root.
    const auto dns = editorCompletionSource(Language::yaml, EditorSchema::dns);
    // No "dns:" line stands above the caret, so the values can be found only if the lookup starts
    // at the dns schema.
    EXPECT_EQ(keysOf(dns(requestAt("enhanced-mode: re|"))), QStringList{"redir-host"});
}
