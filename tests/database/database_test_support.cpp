/*
 * Sets up and tears down the database fixtures and drains their pending work. Notifier tests
 * depend on settle, which alternates between the database and the Qt event loop.
 */
#include "database_test_support.h"

#include "database/daos.h"
#include "database/rule_notifiers.h"
#include "database/schema.h"

#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"

#include <QCoreApplication>

namespace kolven::database::testsupport {

void SchemaTest::SetUp()
{
    secure::setKeyForTesting(QByteArray(32, 'k'));
    createAllEntities(c);
    // SQLite leaves foreign keys off by default, and the setting belongs to the connection.
    c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void NotifierTest::SetUp()
{
    secure::setKeyForTesting(QByteArray(32, 'k'));
    RuleListNotifier::setDatabase(&d);
    FailureBanner::install(&banner);
}

void NotifierTest::TearDown()
{
    // Pending work may still report to the banner or use the database, so it runs out before both
    // are detached.
    settle();
    RuleListNotifier::setDatabase(nullptr);
    FailureBanner::install(nullptr);
}

void NotifierTest::settle()
{
    // Delivered events can start further database work, so one pass is not enough; the rounds are
    // bounded at six.
    for (int round = 0; round < 6; ++round) {
        runtime::blockOn(d.sql().read([](sql::Connection&) { }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

void NotifierTest::putCustomProfileWith(const models::Rule& rule)
{
    auto p = models::Profile::custom(QStringLiteral("c"));
    p.id = 1;
    // The profile goes in before the rule it owns, within one write.
    runtime::blockOn(d.sql().write([p, rule](sql::Connection& c, sql::UpdateSink& s) {
        putProfile(c, s, p);
        putRule(c, s, rule, 1);
    }));
}

} // namespace kolven::database::testsupport
