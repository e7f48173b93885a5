#pragma once

// Reading the entries of a catalogue file (src/l10n/catalogue/<locale>.json) in tests.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kolven::l10n::testing {

// The plural choices of an entry: its "plural", or each of its "phrases".
inline std::vector<nlohmann::ordered_json> pluralChoices(const nlohmann::ordered_json& entry)
{
    std::vector<nlohmann::ordered_json> out;
    if (!entry.is_object())
        return out;
    if (entry.contains("plural"))
        out.push_back(entry["plural"]);
    if (entry.contains("phrases")) {
        for (auto& [name, p] : entry["phrases"].items())
            out.push_back(p);
    }
    return out;
}

// Every text of an entry: the fixed text, or the template and each plural form.
inline std::vector<std::string> textsOf(const nlohmann::ordered_json& entry)
{
    std::vector<std::string> texts;
    if (entry.is_string()) {
        texts.push_back(entry);
        return texts;
    }
    if (!entry.is_object())
        return texts;
    if (entry.contains("text"))
        texts.push_back(entry["text"]);
    for (const auto& choice : pluralChoices(entry)) {
        for (auto& [form, text] : choice.items()) {
            if (form != "by")
                texts.push_back(text);
        }
    }
    return texts;
}

} // namespace kolven::l10n::testing
