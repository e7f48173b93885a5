#!/usr/bin/env python3
"""Checks the typography of each translated catalogue by the rules of its language.

French: a no-break space (U+00A0) before ; : ! ? and », after «, and ’ for the apostrophe.
Spanish: «» for quotes, and ¿ ¡ opening a question or an exclamation.
Russian: «» for quotes.
Korean: half-width punctuation and one quote style, “”.
Japanese: full-width punctuation, 「」 for quotes, a half-width space between Japanese and a Latin word.
Chinese: full-width punctuation, no straight quotes, one space between Chinese and a Latin word or a number.

The texts fixed word for word (pinned_<locale>.json) stand as given and are left out; placeholders
are no text. Locales listed in pending.txt are skipped.
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from spelling import pinned_keys, texts, words_file  # noqa: E402

PLACEHOLDER = re.compile(r"\{[A-Za-z][A-Za-z0-9]*\}")
KANA_HAN = "\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff"
HAN = "\u3400-\u4dbf\u4e00-\u9fff"

RULES = {
    "fr": [
        ("an ordinary space where a no-break space belongs", re.compile(r" [;:!?»]|« ")),
        ("no space before the sign", re.compile(r"[\w’»)][;:!?](?=\s|$)")),
        ("guillemets without a no-break space inside", re.compile(r"«(?!\u00a0)|(?<!\u00a0)»")),
        ("straight or English quotes", re.compile(r"[\"“”]")),
        ("a straight apostrophe", re.compile(r"[^\W\d_]'[^\W\d_]")),
    ],
    "es": [
        ("straight or English quotes", re.compile(r"[\"“”]")),
    ],
    "ru": [
        ("quotes other than «»", re.compile(r"[\"“”„]")),
    ],
    "ko": [
        ("a quote other than “”", re.compile(r"[\"‘’「」『』«»]")),
        ("full-width punctuation", re.compile(r"[，。：；？！（）]")),
    ],
    "ja": [
        ("quotes other than 「」", re.compile(r"[\"“”‘’『』«»]")),
        ("half-width punctuation beside Japanese", re.compile(rf"[{KANA_HAN}][,.;:!?()]|[()][{KANA_HAN}]")),
        ("no space between Japanese and a Latin word", re.compile(rf"[A-Za-z][{KANA_HAN}]|[{KANA_HAN}][A-Za-z]")),
    ],
    "zh_CN": [
        ("straight quotes", re.compile(r"[\"']")),
        ("half-width punctuation beside Chinese", re.compile(rf"[{HAN}][,.;:!?()]|[,;:!?()][{HAN}]")),
        ("no space between Chinese and a Latin word or number", re.compile(rf"[A-Za-z0-9][{HAN}]|[{HAN}][A-Za-z0-9]")),
    ],
}


def spanish_openings(text):
    faults = []
    # A question or exclamation that ends on a word opens with its inverted sign.
    if re.search(r"[^\W\d_][?]", text) and "¿" not in text:
        faults.append("a question without ¿")
    if re.search(r"[^\W\d_][!]", text) and "¡" not in text:
        faults.append("an exclamation without ¡")
    return faults


def faults_of(locale, text):
    text = PLACEHOLDER.sub(" ", text)
    faults = [name for name, rule in RULES.get(locale, []) if rule.search(text)]
    if locale == "es":
        faults += spanish_openings(text)
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "..")
    pending = words_file("pending.txt")
    failed = False
    for locale in RULES:
        if locale in pending:
            continue
        with open(os.path.join(root, "src", "l10n", "catalogue", locale + ".json"), encoding="utf-8") as f:
            catalogue = json.load(f)["messages"]
        pinned = pinned_keys(locale)
        for key, entry in catalogue.items():
            if key in pinned:
                continue
            for t in texts(entry):
                for fault in faults_of(locale, t):
                    failed = True
                    print(f"{locale} {key}: {fault}: {t}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
