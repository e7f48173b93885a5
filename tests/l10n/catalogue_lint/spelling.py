#!/usr/bin/env python3
"""Spell-checks the Spanish, French and Russian catalogues with hunspell, and keeps English out of
the Japanese, Korean and Chinese ones.

Every word hunspell does not know must stand in spelling_allowed.txt (names of products,
protocols and formats, for every locale) or spelling_allowed_<locale>.txt. The Japanese, Korean
and Chinese catalogues have no dictionary: every Latin word in them must be such a name, except
in the texts fixed word for word (pinned_<locale>.json), which stand as given. Placeholders,
addresses, example values and words with digits are not words and are left out.
Locales listed in pending.txt are skipped.
"""
import json
import os
import re
import subprocess
import sys

DICTIONARIES = {"es": "es_ES", "fr": "fr_FR", "ru": "ru_RU"}
NAMES_ONLY = ["ja", "ko", "zh_CN"]
HERE = os.path.dirname(os.path.abspath(__file__))
NOT_WORDS = [
    re.compile(r"\{[A-Za-z0-9]+\}"),                      # placeholders
    re.compile(r"[A-Za-z][A-Za-z0-9+.-]*://\S*"),         # URLs
    re.compile(r"\b[\w-]+(?:\.[\w-]+)+\b"),               # host names, file names, versions
    re.compile(r"\S*\d\S*"),                              # numbers, addresses, ports
    re.compile(r"\b[A-Z][A-Z0-9_-]*(?:[,:][A-Z0-9_-]+)+"),  # rule lines such as DOMAIN,x,DIRECT
]


def words_file(name):
    path = os.path.join(HERE, name)
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return {w.strip() for w in f if w.strip() and not w.startswith("#")}


def texts(entry):
    if isinstance(entry, str):
        yield entry
    elif isinstance(entry, dict):
        if "text" in entry:
            yield entry["text"]
        choices = [entry["plural"]] if "plural" in entry else list(entry.get("phrases", {}).values())
        for c in choices:
            for form, t in c.items():
                if form != "by":
                    yield t


WORD = re.compile(r"[^\W\d_]+(?:[-’'][^\W\d_]+)*")
# French elided articles and pronouns: the word after them is checked on its own.
ELISION = re.compile(r"^(?:[ldjmnstc]|qu|jusqu|lorsqu|puisqu)[’']", re.IGNORECASE)


def words_of(locale, text):
    for pattern in NOT_WORDS:
        text = pattern.sub(" ", text)
    for w in WORD.findall(text):
        if locale == "fr":
            w = ELISION.sub("", w)
        if w:
            yield w


LATIN_WORD = re.compile(r"[A-Za-z]+(?:[-’'][A-Za-z]+)*")


def pinned_keys(locale):
    path = os.path.join(HERE, f"pinned_{locale}.json")
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as f:
        pinned = json.load(f)
    return set(pinned.get("fixed", {})) | {m["key"] for m in pinned.get("messages", [])}


def latin_words(locale, catalogue):
    pinned = pinned_keys(locale)
    words = set()
    for key, entry in catalogue.items():
        if key in pinned:
            continue
        for t in texts(entry):
            for pattern in NOT_WORDS:
                t = pattern.sub(" ", t)
            words.update(LATIN_WORD.findall(t))
    return words


def unknown_words(locale, catalogue):
    words = set()
    for key, entry in catalogue.items():
        for t in texts(entry):
            words.update(words_of(locale, t))
    run = subprocess.run(["hunspell", "-i", "utf-8", "-d", DICTIONARIES[locale], "-l"],
                         input="\n".join(sorted(words)), capture_output=True, text=True, encoding="utf-8")
    if run.returncode != 0:
        raise SystemExit(f"hunspell failed for {locale}: {run.stderr.strip()}")
    return set(w for w in run.stdout.split("\n") if w)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "..")
    pending = words_file("pending.txt")
    shared = words_file("spelling_allowed.txt")
    failed = False
    for locale in list(DICTIONARIES) + NAMES_ONLY:
        if locale in pending:
            continue
        with open(os.path.join(root, "src", "l10n", "catalogue", locale + ".json"), encoding="utf-8") as f:
            catalogue = json.load(f)["messages"]
        allowed = shared | words_file(f"spelling_allowed_{locale}.txt")
        found = unknown_words(locale, catalogue) if locale in DICTIONARIES else latin_words(locale, catalogue)
        unknown = sorted(found - allowed)
        if unknown:
            failed = True
            what = "words hunspell does not know" if locale in DICTIONARIES else "Latin words"
            print(f"{locale}: {len(unknown)} {what} and no allowed list holds:")
            for w in unknown:
                print("  " + w)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
