/*
 * Checks which proxy name a group shows as current, how groups travel through JSON, and how
 * getGroup finds one by name in a shared list. The lookup remembers an index for a list object, so
 * the last test alternates between two lists and repeats a lookup to show that neither answers for
 * the other.
 */
#include "models/group.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

Group group(GroupType type, std::vector<QString> members, std::optional<QString> now)
{
    Group g;
    g.type = type;
    g.name = QStringLiteral("G");
    for (const auto& m : members)
        g.all.push_back(Proxy {m, QStringLiteral("ss"), std::nullopt, std::nullopt});
    g.now = now;
    return g;
}

} // namespace

TEST(GroupTest, CurrentSelectedName)
{
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    // A Selector shows the stored choice if it is a member, otherwise what the core reports in
    // now, and an empty name when that is missing too. Without members the stored C cannot be
    // checked and is shown as it is. Computed kinds put now first and use the stored name only
    // when now is empty or missing.
    struct Case {
        GroupType type;
        std::vector<QString> members;
        std::optional<QString> now;
        QString stored;
        QString shown;
    } cases[] = {
        {GroupType::Selector, {A, B}, A, B, B},
        {GroupType::Selector, {A, B}, A, C, A},
        {GroupType::Selector, {A, B}, std::nullopt, C, QString()},
        {GroupType::Selector, {}, std::nullopt, C, C},
        {GroupType::URLTest, {A, B}, B, A, B},
        {GroupType::URLTest, {A, B}, QString(), A, A},
        {GroupType::Fallback, {A, B}, std::nullopt, A, A},
    };
    for (const auto& c : cases)
        EXPECT_EQ(group(c.type, c.members, c.now).getCurrentSelectedName(c.stored), c.shown)
            << groupTypeName(c.type).toStdString() << " stored " << c.stored.toStdString();
}

TEST(GroupTest, ReadsWritesAndLooksUp)
{
    const auto g = Group::fromJson(Json::parse(
        R"({"type":"URLTest","all":[{"name":"A","type":"ss"}],"now":"A","name":"G","testUrl":"https://t"})"));
    EXPECT_EQ(g.type, GroupType::URLTest);
    EXPECT_EQ(g.icon, QString());
    EXPECT_FALSE(g.hidden.has_value());
    const Json written = g.toJson();
    // The type is read as URLTest but written as url-test, so the reader has to accept both
    // spellings for the round trip below.
    EXPECT_EQ(written["type"], "url-test");
    EXPECT_EQ(Group::fromJson(Json::parse(written.dump())), g);
    // An unknown type, a missing name, a member that is not an object and a hidden flag given as
    // text each fail the whole group.
    for (const char* doc : {R"({"type":"Smart","name":"G"})", R"({"type":"Selector"})",
             R"({"type":"Selector","name":"G","all":[1]})", R"({"type":"Selector","name":"G","hidden":"no"})"})
        EXPECT_THROW((void)Group::fromJson(Json::parse(doc)), FormatError) << doc;

    Group first = group(GroupType::Selector, {}, std::nullopt);
    Group second = first;
    second.icon = QStringLiteral("later");
    auto list = std::make_shared<const std::vector<Group>>(std::vector<Group> {first, second});
    // Both groups are named G; the later one wins, as its icon shows.
    EXPECT_EQ(getGroup(list, QStringLiteral("G"))->icon, QStringLiteral("later"));
    EXPECT_EQ(getGroup(list, QStringLiteral("G"))->icon, QStringLiteral("later")); // from the remembered index
    EXPECT_EQ(getGroup(list, QStringLiteral("H")), nullptr);
    EXPECT_EQ(getGroup(std::make_shared<const std::vector<Group>>(), QStringLiteral("G")), nullptr);
    // Another list object gets its own index.
    auto other = std::make_shared<const std::vector<Group>>(std::vector<Group> {first});
    EXPECT_EQ(getGroup(other, QStringLiteral("G"))->icon, QString());
    // Returning to the first list after a lookup in another must not reuse the other's index.
    EXPECT_EQ(getGroup(list, QStringLiteral("G"))->icon, QStringLiteral("later"));
}
