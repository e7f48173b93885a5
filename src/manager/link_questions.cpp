#include "manager/link_questions.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"
#include "util/string_extension.h"

#include <QUrl>

#include <utility>
#include <vector>

namespace kolven::manager {

namespace {

// Characters that change how text reads without showing themselves: controls, line and paragraph
// separators, and format characters such as the bidirectional overrides.
QString withoutInvisibles(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        out += c;
    }
    return out;
}

} // namespace

LinkQuestions::LinkQuestions(Confirm confirm, Add add)
    : m_confirm(std::move(confirm))
    , m_add(std::move(add))
{
}

std::optional<QString> LinkQuestions::shownName(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty() || text != withoutInvisibles(text))
        return std::nullopt; // an address does not hide characters
    if (util::isShareLink(text))
        return text.section(QStringLiteral("://"), 0, 0).toLower() + QStringLiteral("://");
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty())
        return std::nullopt;
    QString name = parsed.host(QUrl::EncodeUnicode).toLower();
    if (name.contains(u':'))
        name = u'[' + name + u']';
    const int port = parsed.port();
    if (port >= 0 && port != (scheme == QLatin1String("http") ? 80 : 443))
        name += u':' + QString::number(port);
    return name;
}

QString LinkQuestions::questionText(const QStringList& names)
{
    const l10n::AppLocalizations l10n;
    // The names stand apart from the sentence, one per line, where no text around them can
    // be read as part of them.
    const QString list = QStringLiteral("\n\n") + names.join(u'\n');
    return (names.size() == 1 ? l10n.createProfileFromAddressTip() : l10n.createProfilesFromUrlsTip(int(names.size()))) + list;
}

void LinkQuestions::offer(const QString& url)
{
    if (!shownName(url)) {
        runtime::logWarning(QStringLiteral("install link refused: not a web address or share link"));
        return;
    }
    m_pending.push_back(url.trimmed());
    if (m_asking)
        return; // joins the next question
    m_asking = true;
    // The rest of a burst (a second launch hands over all its links at once) joins this question.
    runtime::Scheduler::instance().microtask(m_scope.bind([this] { (void)askPending(); }));
}

QCoro::Task<void> LinkQuestions::askPending()
{
    while (!m_pending.empty()) {
        const std::vector<QString> links = std::exchange(m_pending, {});
        QStringList names;
        for (const QString& link : links)
            if (const auto name = shownName(link); name && !names.contains(*name))
                names.append(*name);
        bool confirmed = false;
        try {
            confirmed = co_await m_scope.guard(m_confirm(l10n::AppLocalizations().addProfile(), questionText(names)));
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("install link question failed: ") + QString::fromUtf8(e.what()));
        }
        if (confirmed)
            for (const QString& link : links)
                m_add(link);
    }
    m_asking = false;
}

} // namespace kolven::manager
