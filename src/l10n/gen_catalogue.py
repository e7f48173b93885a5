#!/usr/bin/env python3
"""Turns the locale catalogues (catalogue/<locale>.json) into C++.

Writes two files into the output directory:
  app_localizations_accessors.inc  member declarations, included inside AppLocalizations
  catalogue_data.cpp               key table, one entry table per locale, accessor bodies

Every catalogue is checked against the English one first (same keys in the same
order, same kind of entry, same argument names and types); a mismatch stops the
build with a message naming the file and the key.

Entry shapes in a catalogue file:
  "key": "text"                     fixed text
  "key": null                       fixed text, not yet translated (English is shown)
  "key": {"args": [[name, type]...], "text": "... {name} ...",
          "phrases": {"p": {"by": "count", "one": "...", "other": "..."}}}
  "key": {"args": [...], "plural": {"by": "count", "one": "...", "few": "...", "many": "...", "other": "..."}}
  "key": {"args": [...]}            parameterised, not yet translated
Argument types are "number" (an integer) and "text".
"""

import json
import os
import re
import sys

LOCALES = ["en", "es", "fr", "ja", "ko", "ru", "zh_CN"]
FORMS = ["one", "few", "many", "other"]

# Languages whose "one" category holds counts other than 1 (French puts 0 there, Russian 21, 31, ...):
# a "one" form written with a literal number would be wrong for those counts.
ONE_IS_NOT_ONLY_ONE = {"fr", "ru"}

CXX_RESERVED = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend
goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
protected public register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile wchar_t while xor xor_eq
signals slots emit foreach forever Q_SIGNALS Q_SLOTS unix linux major minor
of maybeOf load current
""".split())

ARG_MARK = 1     # \001 followed by the argument's index digit
PHRASE_MARK = 2  # \002 followed by the phrase's index digit
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")


class CatalogueError(Exception):
    pass


def accessor_name(key):
    """The one spelling of a key that C++ or Qt reserves: the key followed by an underscore."""
    return key + "_" if key in CXX_RESERVED else key


def load(path):
    def unique(pairs):
        seen = set()
        for k, _ in pairs:
            if k in seen:
                raise CatalogueError(f"{path}: key {k} appears twice")
            seen.add(k)
        return dict(pairs)

    with open(path, encoding="utf-8") as f:
        try:
            top = json.load(f, object_pairs_hook=unique)
        except json.JSONDecodeError as e:
            raise CatalogueError(f"{path}: not valid JSON: {e}")
    if not isinstance(top, dict) or "locale" not in top or not isinstance(top.get("messages"), dict):
        raise CatalogueError(f"{path}: needs \"locale\" and an object \"messages\"")
    return top["locale"], list(top["messages"].items())


def signature(entry):
    if entry is None or isinstance(entry, str):
        return ("fixed",)
    return ("message", tuple(tuple(a) for a in entry.get("args", [])))


def check_entry(path, locale, key, entry):
    if entry is None or isinstance(entry, str):
        return
    if not isinstance(entry, dict) or "args" not in entry:
        raise CatalogueError(f"{path}: {key}: a parameterised entry is an object with \"args\"")
    args = entry["args"]
    names = []
    for a in args:
        if not (isinstance(a, list) and len(a) == 2 and a[1] in ("number", "text")):
            raise CatalogueError(f"{path}: {key}: each argument is [name, \"number\" | \"text\"]")
        names.append(a[0])
    if not names:
        raise CatalogueError(f"{path}: {key}: a parameterised entry takes at least one argument")
    types = dict((a[0], a[1]) for a in args)
    phrases = dict(entry.get("phrases", {}))
    if "plural" in entry:
        if "text" in entry or phrases:
            raise CatalogueError(f"{path}: {key}: \"plural\" stands alone, without \"text\" or \"phrases\"")
        phrases = {"_": entry["plural"]}
    elif phrases and "text" not in entry:
        raise CatalogueError(f"{path}: {key}: \"phrases\" need a \"text\"")
    for pname, p in phrases.items():
        by = p.get("by")
        if types.get(by) != "number":
            raise CatalogueError(f"{path}: {key}: a plural choice is made by a number argument, not {by!r}")
        if "other" not in p:
            raise CatalogueError(f"{path}: {key}: a plural choice needs an \"other\" form")
        for form, text in p.items():
            if form == "by":
                continue
            if form not in FORMS:
                raise CatalogueError(f"{path}: {key}: unknown plural form {form!r}")
            check_text(path, key, text, names, ())
        one = p.get("one")
        shown = ("{" + by + "}", "{countText}")  # the count itself or as the caller formatted it
        # A label chosen by the count but shown apart from it (under a figure) writes no number at all.
        if (one is not None and locale.split("_")[0] in ONE_IS_NOT_ONLY_ONE and not any(s in one for s in shown)
                and re.search(r"\d", one)):
            raise CatalogueError(f"{path}: {key}: the \"one\" form must show {{{by}}} or {{countText}} instead of a "
                                 f"number, since this language puts counts other than 1 in \"one\"")
    if "text" in entry:
        check_text(path, key, entry["text"], names, tuple(phrases))


def check_text(path, key, text, names, phrases):
    if not isinstance(text, str):
        raise CatalogueError(f"{path}: {key}: texts are strings")
    if "\x01" in text or "\x02" in text:
        raise CatalogueError(f"{path}: {key}: control characters \\x01 and \\x02 are reserved")
    for m in PLACEHOLDER.finditer(text):
        if m.group(1) not in names and m.group(1) not in phrases:
            raise CatalogueError(f"{path}: {key}: {{{m.group(1)}}} names no argument")


def compile_text(text, names, phrases):
    def sub(m):
        n = m.group(1)
        if n in names:
            return chr(ARG_MARK) + str(names.index(n))
        return chr(PHRASE_MARK) + str(phrases.index(n))
    return PLACEHOLDER.sub(sub, text)


def cxx_string(s):
    if s is None:
        return "nullptr"
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif o < 0x20 or o == 0x7F:
            out.append("\\%03o" % o)
        elif ch == "?":
            out.append("\\?")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def compiled_entry(entry):
    """(template or None, [phrase(by, one, few, many, other)])"""
    if entry is None:
        return None, []
    if isinstance(entry, str):
        return entry, []
    names = [a[0] for a in entry["args"]]
    if "plural" in entry:
        phrases = [("_", entry["plural"])]
        template = chr(PHRASE_MARK) + "0"
    elif "text" in entry:
        phrases = list(entry.get("phrases", {}).items())
        template = compile_text(entry["text"], names, [p[0] for p in phrases])
    else:
        return None, []
    compiled = []
    for _, p in phrases:
        compiled.append((names.index(p["by"]),) + tuple(
            compile_text(p[f], names, []) if f in p else None for f in FORMS))
    return template, compiled


def main(argv):
    if len(argv) != 3:
        print("usage: gen_catalogue.py <catalogue dir> <output dir>", file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    catalogues = {}
    for loc in LOCALES:
        path = os.path.join(src, loc + ".json")
        name, messages = load(path)
        if name != loc:
            raise CatalogueError(f"{path}: \"locale\" is {name!r}, expected {loc!r}")
        for key, entry in messages:
            check_entry(path, loc, key, entry)
        catalogues[loc] = messages

    english = catalogues["en"]
    keys = [k for k, _ in english]
    for key in keys:
        if not re.fullmatch(r"[a-z][A-Za-z0-9]*", key):
            raise CatalogueError(f"en.json: {key} is not a lower camel case key")
    if keys != sorted(keys, key=lambda k: k.encode("utf-16-be")):
        raise CatalogueError("en.json: keys must be in ascending UTF-16 code-unit order")
    for key, entry in english:
        if entry is None or (isinstance(entry, dict) and "text" not in entry and "plural" not in entry):
            raise CatalogueError(f"en.json: {key} needs its English text")
    for loc in LOCALES[1:]:
        other = catalogues[loc]
        if [k for k, _ in other] != keys:
            a, b = set(keys), set(k for k, _ in other)
            detail = sorted(a - b)[:3] or sorted(b - a)[:3] or ["order differs"]
            raise CatalogueError(f"{loc}.json: keys differ from en.json: {detail}")
        for (key, e), (_, o) in zip(english, other):
            if signature(e) != signature(o):
                raise CatalogueError(f"{loc}.json: {key}: kind or arguments differ from en.json")

    os.makedirs(out, exist_ok=True)
    write_file(os.path.join(out, "app_localizations_accessors.inc"), accessors_inc(english))
    write_file(os.path.join(out, "catalogue_data.cpp"), catalogue_cpp(catalogues, english))
    return 0


def params(entry):
    if not isinstance(entry, dict):
        return ""
    return ", ".join(("qint64 " if t == "number" else "const QString& ") + n for n, t in entry["args"])


def accessors_inc(english):
    lines = ["// Generated from catalogue/en.json by gen_catalogue.py; do not edit.",
             "// One accessor per message key, named as the key (a key that C++ reserves ends in \"_\")."]
    for key, entry in english:
        lines.append(f"[[nodiscard]] QString {accessor_name(key)}({params(entry)}) const;")
    return "\n".join(lines) + "\n"


class TextBlock:
    """One locale's texts, each stored once and ended by a NUL, addressed by byte offset."""

    def __init__(self):
        self.pieces = []
        self.offsets = {}
        self.size = 0

    def add(self, text):
        if text is None:
            return "kNoText"
        if text not in self.offsets:
            self.offsets[text] = self.size
            self.pieces.append(text)
            self.size += len(text.encode("utf-8")) + 1
        return str(self.offsets[text])

    def definition(self, name):
        lines = [f"constexpr char {name}[] ="]
        lines += [f"    {cxx_string(t)} \"\\0\"" for t in self.pieces] or ['    ""']
        lines[-1] += ";"
        return lines


def catalogue_cpp(catalogues, english):
    # The tables hold offsets into text blocks rather than pointers: rows of pointers would be
    # relocated at load, and every page of them written into the process's own memory.
    keys = [k for k, _ in english]
    key_block = TextBlock()
    key_offsets = [key_block.add(k) for k in keys]
    o = ["// Generated from catalogue/*.json by gen_catalogue.py; do not edit.",
         '#include "l10n/app_localizations.h"',
         '#include "l10n/catalogue_tables.h"',
         "",
         "namespace kolven::l10n {",
         "namespace {",
         "",
         f"constexpr int kKeyCount = {len(keys)};"]
    o += key_block.definition("kKeyTexts")
    o.append("constexpr std::uint32_t kKeys[kKeyCount] = {")
    o += [f"    {k}," for k in key_offsets]
    o += ["};", ""]
    for loc in LOCALES:
        ident = loc.replace("_", "")
        block = TextBlock()
        phrase_rows = []
        entry_rows = []
        for key, entry in catalogues[loc]:
            template, phrases = compiled_entry(entry)
            start = len(phrase_rows)
            for p in phrases:
                phrase_rows.append("    {%d, %s}," % (p[0], ", ".join(block.add(x) for x in p[1:])))
            if len(phrase_rows) > 0xFFFF or len(phrases) > 0xFFFF:
                raise CatalogueError(f"{loc}.json: too many plural phrases for the tables")
            entry_rows.append(f"    {{{block.add(template)}, {start if phrases else 0}, {len(phrases)}}},")
        o += block.definition(f"kTexts{ident}")
        o.append(f"constexpr PhraseRow kPhrases{ident}[] = {{")
        o += phrase_rows or ["    {0, kNoText, kNoText, kNoText, kNoText},"]
        o += ["};"]
        o.append(f"constexpr EntryRow kEntries{ident}[kKeyCount] = {{")
        o += entry_rows
        o += ["};", ""]
    o += ["struct LocaleTables {",
          "    const char* texts;",
          "    const PhraseRow* phrases;",
          "    const EntryRow* entries;",
          "};",
          "",
          "LocaleTables localeTables(int localeIndex)",
          "{",
          "    switch (localeIndex) {"]
    for li, loc in enumerate(LOCALES):
        ident = loc.replace("_", "")
        o.append(f"    case {li}: return {{kTexts{ident}, kPhrases{ident}, kEntries{ident}}};")
    o += ["    default: return {nullptr, nullptr, nullptr};", "    }", "}", "",
          "} // namespace", "",
          "namespace tables {",
          "int keyCount() { return kKeyCount; }",
          "const char* key(int id) { return id >= 0 && id < kKeyCount ? kKeyTexts + kKeys[id] : nullptr; }",
          "EntryData entry(int localeIndex, int id)",
          "{",
          "    const LocaleTables t = localeTables(localeIndex);",
          "    if (!t.entries || id < 0 || id >= kKeyCount || t.entries[id].text == kNoText)",
          "        return {};",
          "    const EntryRow& row = t.entries[id];",
          "    return {t.texts + row.text, t.phrases + row.phraseStart, row.phraseCount, t.texts};",
          "}",
          "const char* localeName(int localeIndex)", "{", "    switch (localeIndex) {"]
    for li, loc in enumerate(LOCALES):
        o.append(f"    case {li}: return {cxx_string(loc)};")
    o += ["    default: return nullptr;", "    }", "}",
          f"int localeCount() {{ return {len(LOCALES)}; }}",
          "} // namespace tables", ""]
    for i, (key, entry) in enumerate(english):
        name = accessor_name(key)
        if isinstance(entry, dict):
            args = ", ".join(f"MessageArg({n})" for n, _ in entry["args"])
            o.append(f"QString AppLocalizations::{name}({params(entry)}) const {{ return lookupMessage({i}, {{{args}}}); }}")
        else:
            o.append(f"QString AppLocalizations::{name}() const {{ return lookupMessage({i}, {{}}); }}")
    o += ["", "} // namespace kolven::l10n", ""]
    return "\n".join(o)


def write_file(path, text):
    # An unchanged file keeps its time, so a change of wording alone rebuilds only the tables
    # and not every unit that includes the accessors.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except CatalogueError as e:
        print(f"gen_catalogue.py: {e}", file=sys.stderr)
        sys.exit(1)
