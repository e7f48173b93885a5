// Arbitrary text as a rules text and as rule lines: reading never crashes, and a rule written
// back as its line reads again as the same line.
#include "models/rule.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven::models;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const std::vector<DecodedRuleLine> decoded = decodeRuleList(text, {});
        std::vector<Rule> rules;
        for (const DecodedRuleLine& d : decoded)
            rules.push_back(d.rule);
        (void)decodeRuleList(encodeRuleList(rules), rules);
    } catch (const std::exception&) {
        // A line of unknown type, or a text that is no rules list, is refused.
    }
    for (const QString& line : text.split(u'\n')) {
        const std::optional<Rule> rule = Rule::tryParse(line, 1);
        if (!rule)
            continue;
        (void)rule->payloadError();
        const QString raw = rule->rawValue();
        const std::optional<Rule> again = Rule::tryParse(raw, 1);
        if (!again || again->rawValue() != raw)
            __builtin_trap();
    }
    (void)parseRanges(text);
    return 0;
}
