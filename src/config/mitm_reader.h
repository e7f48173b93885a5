#pragma once

// What the module parser's files share: the text helpers every dialect reads with, and the reader
// that gathers what the dialects found.

#include "config/mitm_module.h"
#include "util/plain.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::config::mitm {

using Reason = MitmModuleSkipReason;

const QRegularExpression& pattern(const char* text, bool caseless = false);

bool matches(const QString& text, const char* re, bool caseless = false);

bool isComment(const QString& line);

QString quoted(const QString& text);

QString field(const QString& text);

QString unquote(const QString& text);

QStringList splitArguments(const QString& text);

struct Token {
    QString text;
    qsizetype end = 0;
};

// Words separated by blanks and tabs; an unterminated quote gives no words at all.
std::vector<Token> tokens(const QString& line);

// The rule splitter: commas outside double quotes and, when counted, outside parentheses.
QStringList splitRule(const QString& text, bool parens);

bool isLogical(const QString& type);

QStringList ruleParts(const QString& text);

const std::map<QString, QString>& rejectTable();

const std::map<QString, QString>& typeTable();

std::optional<QString> cidr(const QString& value);

bool validPorts(const QString& value);

struct Translation {
    QString text;
    bool noResolve = false;
};

std::optional<QStringList> operands(const QString& value);

std::optional<Translation> translateRule(const QString& rawType, const QString& rawValue, const QStringList& options,
                                         bool nested);

// Parameter lists of script lines: commas at depth 0, outside quotes and brackets.
std::optional<std::vector<std::pair<QString, QString>>> scriptParams(const QString& text);

using Params = std::vector<std::pair<QString, QString>>;

QString param(const Params& params, const char* name);

bool hasParam(const Params& params, const char* name);

void setParam(Params& params, const QString& name, const QString& value);

struct ScriptLine {
    QString name;
    Params params;
    QString type;
};

inline const std::array<const char*, 5> kScriptTypes{"http-request", "http-response", "cron", "event", "generic"};

inline const std::array<const char*, 8> kPositionalHeads{"http-request", "http-response", "cron",  "event",
                                                         "generic",      "dns",           "rule", "network-changed"};

inline const std::array<const char*, 3> kEvents{"network-changed", "engine-started", "profile-reloaded"};

inline const std::array<const char*, 5> kScriptOptions{"requires-body", "binary-body-mode", "max-size", "timeout",
                                                       "full-header-mode"};

template <std::size_t N>
inline bool among(const std::array<const char*, N>& list, const QString& word)
{
    return std::any_of(list.begin(), list.end(), [&](const char* w) { return word == QLatin1String(w); });
}

std::optional<ScriptLine> scriptLine(const QString& line);

// Reads one module: parse() tells the dialect, its reader fills the content, content() ends it.
class ModuleParser {
public:
    ModuleParser(const MitmValues& values, const MitmResources& resources);
    MitmModuleContent parse(const QString& text);

    // Stash (mitm_stash_reader.cpp).
    // The loaded map when the text is a Stash override. Malformed YAML is not one; a document the
    // loader refuses (alias bomb, nesting too deep, duplicate keys) ends the parse with that error.
    static std::optional<util::PlainMap> stashOverride(const QString& text);
    // A YAML value as text: scalars as written, collections in their JSON form.
    static QString plainText(const util::Plain& v);
    static QString stashLine(const util::Plain& item);

private:
    QString stashText(const util::Plain& v) const;
    void readStashArguments(const util::Plain& value);
    void readStashScript(const QString& section, const util::Plain& item, const util::PlainMap& providers, bool cron);
    void readStashMock(const util::Plain& item);
    void readStashHttpText(const QString& key, const QString& text);
    void readStashHttp(const util::PlainMap& http, const util::PlainMap& providers);
    MitmModuleContent parseStash(const util::PlainMap& doc, const QString& text);

    // Quantumult X, lines outside any section (mitm_qx_reader.cpp).
    bool readQuantumultX(const QString& line);
    void readQxFilter(const QString& line);
    void readQxRewrite(const QString& line);
    // A leading five- or six-field cron expression followed by a script address, and the rest.
    static std::optional<std::pair<QString, QString>> qxCron(const QString& line);
    void readQxTask(const QString& line);

    // Loon rewrites (mitm_loon_reader.cpp).
    void readLoonRewrite(const QString& section, const QString& line);
    void readLoonMock(const QString& section, const QString& line, const QString& urlPattern,
                      const std::vector<Token>& words);

    // Surge's sections and the steps every dialect shares (mitm_module.cpp).
    void skip(const QString& section, const QString& line, Reason reason);
    void readMeta(const QString& text);
    void readDeclarations(const QStringList& lines);
    std::optional<MitmModuleArgument> loonArgument(const QString& line) const;
    QString valueOf(const MitmModuleArgument& a) const;
    QString substitute(QString line) const;
    void readLine(const QString& section, const QString& name, const QString& line, const QString& raw);
    void readMitm(const QString& section, const QString& line);
    std::optional<QString> resource(const QString& section, const QString& line, const QString& reference);
    void readMapLocal(const QString& section, const QString& line);
    void addMapLocal(const QString& section, const QString& line, const QString& urlPattern, Params params);
    void readRule(const QString& section, const QString& line, const std::optional<QString>& recorded = {});
    void declareScript(const QString& type, const QString& line);
    void declareFrom(const QString& line);
    std::optional<QString> objectArgument(const QString& text) const;
    void readScript(const QString& section, const QString& line, const QString& raw);
    void addScript(const QString& section, const QString& line, QString name, const QString& path, Params params,
                   const Params& options);
    std::optional<QString> metaText(const char* key) const;
    MitmModuleContent content();

    const MitmValues& m_values;
    const MitmResources& m_resources;
    std::map<QString, QString> m_meta;
    std::vector<MitmModuleArgument> m_surge;
    std::vector<MitmModuleArgument> m_loon;
    std::vector<MitmModuleArgument> m_stash;
    MitmModuleContent m_out;
};

} // namespace kolven::config::mitm
