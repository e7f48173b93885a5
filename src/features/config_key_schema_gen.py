#!/usr/bin/env python3
"""Compiles config_key_schema.txt into C++ constant tables of the YamlSchema tree.

Usage: config_key_schema_gen.py <input.txt> <output.cpp>
Equal nodes are emitted once. A map whose key count differs from the count written beside it, an
unknown map path, a reference cycle or a repeated key stops the build with the line at fault.
"""
import sys

SCALAR_KINDS = ["plain", "rule", "rulePayload", "policy", "outbound", "proxyProvider", "ruleProvider", "subRule"]
EDITORS = ["config", "dns", "ntp", "sniffer", "proxyGroup", "rules", "provider"]


class SchemaError(Exception):
    pass


class Source:
    def __init__(self, path):
        self.path = path
        self.values = {}
        self.fragments = {}
        self.maps = {}      # path -> dict(count, fields=[(key, expr, line)], variants=[(type, [...])], line)
        self.derived = {}   # path -> (count, base, without, line)
        self.editors = {}   # member -> (expr, wrapping key, line)
        self.read()

    def fail(self, line, message):
        raise SchemaError("%s:%d: %s" % (self.path, line, message))

    def read(self):
        target = None
        with open(self.path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                text = raw.rstrip("\n")
                if not text.strip() or text.lstrip().startswith("#"):
                    continue
                if any(ord(c) > 126 for c in text):
                    self.fail(number, "only ASCII text is allowed")
                if text.startswith("  "):
                    if target is None:
                        self.fail(number, "a key outside any map")
                    target.append((text.strip(), number))
                    continue
                words = text.split()
                head = words[0]
                if head == "values":
                    if len(words) < 4 or words[2] != "=":
                        self.fail(number, "expected: values <name> = a | b")
                    self.values[words[1]] = [v.strip() for v in text.split("=", 1)[1].split(" | ")]
                    target = None
                elif head == "fragment":
                    target = self.fragments.setdefault(words[1], [])
                elif head == "editor":
                    if words[1] not in EDITORS:
                        self.fail(number, "unknown editor " + words[1])
                    if words[2].startswith("@"):
                        self.editors[words[1]] = (words[2], words[3] if len(words) > 3 else None, number)
                    else:
                        self.editors[words[1]] = (" ".join(words[2:]), None, number)
                    target = None
                elif head == "derive":
                    if len(words) < 5 or words[4] != "without":
                        self.fail(number, "expected: derive <path> <count> <base> without <keys...>")
                    self.derived[words[1]] = (int(words[2]), words[3], words[5:], number)
                    target = None
                elif head == "map":
                    if len(words) != 3:
                        self.fail(number, "expected: map <path> <count>")
                    if words[1] in self.maps:
                        self.fail(number, "map defined twice: " + words[1])
                    entry = {"count": int(words[2]), "fields": [], "variants": [], "line": number}
                    self.maps[words[1]] = entry
                    current_map = entry
                    target = entry["fields"]
                elif head == "variant":
                    if target is None or len(words) != 2:
                        self.fail(number, "a variant belongs below a map")
                    keys = []
                    current_map["variants"].append((words[1], keys))
                    target = keys
                else:
                    self.fail(number, "unknown line")
        for member in EDITORS:
            if member not in self.editors:
                raise SchemaError("%s: no root for editor %s" % (self.path, member))


class Builder:
    def __init__(self, source):
        self.src = source
        self.nodes = []      # list of canonical tuples
        self.index = {}      # canonical tuple -> id
        self.map_ids = {}    # path -> id
        self.resolving = set()

    def intern(self, node):
        if node not in self.index:
            self.index[node] = len(self.nodes)
            self.nodes.append(node)
        return self.index[node]

    def scalar(self, values=(), kind="plain"):
        return self.intern(("scalar", tuple(values), kind))

    def values_of(self, text, line):
        out = []
        for v in text.split(" | "):
            v = v.strip()
            if v.startswith("$"):
                if v[1:] not in self.src.values:
                    self.src.fail(line, "unknown value list " + v)
                out.extend(self.src.values[v[1:]])
            elif v:
                out.append(v)
        return out

    def expr(self, text, line):
        text = text.strip()
        if text == "":
            return self.scalar()
        if text == "flag":
            return self.scalar(("true", "false"))
        if text.startswith("="):
            return self.scalar(self.values_of(text[1:], line))
        if text in SCALAR_KINDS:
            return self.scalar((), text)
        head, _, rest = text.partition(" ")
        if head == "list":
            return self.intern(("list", self.expr(rest, line)))
        if head == "names":
            return self.intern(("map", (), (), self.expr(rest, line)))
        if head.startswith("@") and not rest:
            return self.map_node(head[1:], line)
        self.src.fail(line, "unknown node: " + text)

    def key_lines(self, lines, seen_fragments=()):
        out = []
        for text, line in lines:
            if text.startswith("&"):
                name = text[1:]
                if name not in self.src.fragments or name in seen_fragments:
                    self.src.fail(line, "unknown fragment " + name)
                out.extend(self.key_lines(self.src.fragments[name], seen_fragments + (name,)))
                continue
            key, sep, rest = text.partition(":")
            if sep and rest and not rest.startswith(" "):
                self.src.fail(line, "a blank belongs after the colon")
            out.append((key.strip(), rest, line))
        return out

    def fields(self, lines):
        out, seen = [], set()
        for key, rest, line in self.key_lines(lines):
            if key in seen:
                self.src.fail(line, "key listed twice: " + key)
            seen.add(key)
            out.append((key, self.expr(rest, line)))
        return tuple(out)

    def map_node(self, path, line):
        if path in self.map_ids:
            return self.map_ids[path]
        if path in self.resolving:
            self.src.fail(line, "maps refer to each other in a cycle: " + path)
        self.resolving.add(path)
        if path in self.src.maps:
            entry = self.src.maps[path]
            fields = self.fields(entry["fields"])
            if len(fields) != entry["count"]:
                self.src.fail(entry["line"], "%s has %d keys, not %d" % (path, len(fields), entry["count"]))
            variants = tuple((t, self.fields(keys)) for t, keys in entry["variants"])
            node = self.intern(("map", fields, variants, None))
        elif path in self.src.derived:
            count, base, without, at = self.src.derived[path]
            base_node = self.nodes[self.map_node(base, at)]
            missing = [k for k in without if k not in [f[0] for f in base_node[1]]]
            if missing:
                self.src.fail(at, "%s has no keys %s" % (base, ", ".join(missing)))
            fields = tuple(f for f in base_node[1] if f[0] not in without)
            if len(fields) != count:
                self.src.fail(at, "%s has %d keys, not %d" % (path, len(fields), count))
            node = self.intern(("map", fields, base_node[2], base_node[3]))
        else:
            self.src.fail(line, "unknown map " + path)
        self.resolving.discard(path)
        self.map_ids[path] = node
        return node

    def build(self):
        for path in list(self.src.maps) + list(self.src.derived):
            self.map_node(path, self.src.maps.get(path, {}).get("line", 0))
        roots = {m: self.expr(e, line) for m, (e, _, line) in self.src.editors.items()}
        return roots


def merged(base, extra_maps):
    """Keys of base, then of each extra map; a key met again keeps its place and takes the later node."""
    order, nodes = [], {}
    for fields in (base,) + tuple(extra_maps):
        for key, node in fields:
            if key not in nodes:
                order.append(key)
            nodes[key] = node
    return tuple((k, nodes[k]) for k in order)


class Texts:
    """The schema's keys and values in one block, each stored once, addressed by offset and length."""

    def __init__(self):
        self.pieces, self.at, self.size = [], {}, 0

    def ref(self, text):
        if not text.isascii():
            raise SchemaError("keys and values are ASCII: %r" % text)
        if text not in self.at:
            self.at[text] = self.size
            self.pieces.append(text)
            self.size += len(text)
        return "%d, %d" % (self.at[text], len(text))

    def definition(self):
        escaped = [t.replace("\\", "\\\\").replace('"', '\\"') for t in self.pieces]
        return ["constexpr char kText[] ="] + ['    "%s"' % t for t in escaped] + ['    "";']


def emit(builder, roots, wrapping):
    texts = Texts()
    values, fields, variants, rows = [], [], [], []

    def span_of(array, items, write):
        if not items:
            return "0, 0"
        start = len(array)
        for item in items:
            array.append(write(item))
        return "%d, %d" % (start, len(items))

    def field_span(items):
        return span_of(fields, items, lambda f: "{%s, %d}" % (texts.ref(f[0]), f[1]))

    for node in builder.nodes:
        if node[0] == "scalar":
            vals = span_of(values, node[1], lambda v: "{%s}" % texts.ref(v))
            rows.append("{YamlKind::scalar, YamlScalar::%s, -1, 0, 0, 0, 0, 0, 0, %s}" % (node[2], vals))
        elif node[0] == "list":
            rows.append("{YamlKind::list, YamlScalar::plain, %d, 0, 0, 0, 0, 0, 0, 0, 0}" % node[1])
        else:
            own = field_span(node[1])
            if node[2]:
                rows_of_variants = [(t, field_span(keys), field_span(merged(node[1], [keys]))) for t, keys in node[2]]
                union = field_span(merged(node[1], [keys for _, keys in node[2]]))
                var = span_of(variants, rows_of_variants, lambda v: "{%s, %s, %s}" % (texts.ref(v[0]), v[1], v[2]))
            else:
                union, var = own, "0, 0"
            item = node[3] if node[3] is not None else -1
            rows.append("{YamlKind::map, YamlScalar::plain, %d, %s, %s, %s, 0, 0}" % (item, own, var, union))

    out = []
    out.append("// Generated from config_key_schema.txt by config_key_schema_gen.py; edits belong there.")
    out.append('#include "features/yaml_schema.h"')
    out.append("")
    out.append("#include <cstdint>")
    out.append("#include <vector>")
    out.append("")
    out.append("namespace kolven::features::schema_data {")
    out.append("namespace {")
    out.append("")
    out.append("// Rows hold offsets, not pointers: the tables stay plain read-only data until the tree is")
    out.append("// first asked for (the configuration editor), when it is built once.")
    out.append("struct TextRow { std::uint32_t at, length; };")
    out.append("struct FieldRow { std::uint32_t at, length, node; };")
    out.append("struct VariantRow { std::uint32_t at, length, keysStart, keysCount, mergedStart, mergedCount; };")
    out.append("struct NodeRow {")
    out.append("    YamlKind kind;")
    out.append("    YamlScalar scalarKind;")
    out.append("    int item;")
    out.append("    std::uint32_t fieldsStart, fieldsCount, variantsStart, variantsCount, unionStart, unionCount;")
    out.append("    std::uint32_t valuesStart, valuesCount;")
    out.append("};")
    out.append("")
    out.extend(texts.definition())
    out.append("constexpr TextRow kValues[%d] = {" % max(1, len(values)))
    out.extend("    %s," % v for v in values or ["{0, 0}"])
    out.append("};")
    out.append("constexpr FieldRow kFields[%d] = {" % max(1, len(fields)))
    out.extend("    %s," % f for f in fields or ["{0, 0, 0}"])
    out.append("};")
    out.append("constexpr VariantRow kVariants[%d] = {" % max(1, len(variants)))
    out.extend("    %s," % v for v in variants or ["{0, 0, 0, 0, 0, 0}"])
    out.append("};")
    out.append("constexpr NodeRow kNodes[%d] = {" % len(rows))
    out.extend("    %s, // %d" % (r, i) for i, r in enumerate(rows))
    out.append("};")
    out.append("constexpr int kEditorRoots[%d] = {%s};" % (len(EDITORS), ", ".join(str(roots[m]) for m in EDITORS)))
    out.append("constexpr TextRow kEditorWrappingKeys[%d] = {%s};"
               % (len(EDITORS), ", ".join("{%s}" % texts.ref(wrapping[m]) if wrapping[m] else "{UINT32_MAX, 0}"
                                          for m in EDITORS)))
    out.append("")
    out.append("QLatin1String text(std::uint32_t at, std::uint32_t length) { return QLatin1String(kText + at, length); }")
    out.append("")
    out.append("struct Tree {")
    out.append("    std::vector<QLatin1String> values;")
    out.append("    std::vector<YamlField> fields;")
    out.append("    std::vector<YamlVariant> variants;")
    out.append("    std::vector<YamlSchema> nodes;")
    out.append("")
    out.append("    Tree() : nodes(std::size(kNodes))")
    out.append("    {")
    out.append("        for (const TextRow& v : kValues)")
    out.append("            values.push_back(text(v.at, v.length));")
    out.append("        for (const FieldRow& f : kFields)")
    out.append("            fields.push_back({text(f.at, f.length), &nodes[f.node]});")
    out.append("        const auto keys = [this](std::uint32_t start, std::uint32_t count) {")
    out.append("            return YamlFields(fields.data() + start, count);")
    out.append("        };")
    out.append("        for (const VariantRow& v : kVariants)")
    out.append("            variants.push_back({text(v.at, v.length), keys(v.keysStart, v.keysCount), keys(v.mergedStart, v.mergedCount)});")
    out.append("        for (std::size_t i = 0; i < nodes.size(); ++i) {")
    out.append("            const NodeRow& r = kNodes[i];")
    out.append("            nodes[i] = {r.kind, keys(r.fieldsStart, r.fieldsCount),")
    out.append("                        std::span<const YamlVariant>(variants.data() + r.variantsStart, r.variantsCount),")
    out.append("                        keys(r.unionStart, r.unionCount), r.item >= 0 ? &nodes[r.item] : nullptr,")
    out.append("                        std::span<const QLatin1String>(values.data() + r.valuesStart, r.valuesCount), r.scalarKind};")
    out.append("        }")
    out.append("    }")
    out.append("};")
    out.append("")
    out.append("const Tree& tree()")
    out.append("{")
    out.append("    static const Tree kTree;")
    out.append("    return kTree;")
    out.append("}")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("extern const int kNodeCount = %d;" % len(rows))
    out.append("")
    out.append("const YamlSchema& editorRoot(int editor) { return tree().nodes[kEditorRoots[editor]]; }")
    out.append("")
    out.append("QLatin1String editorWrappingKey(int editor)")
    out.append("{")
    out.append("    const TextRow& key = kEditorWrappingKeys[editor];")
    out.append("    return key.at == UINT32_MAX ? QLatin1String() : text(key.at, key.length);")
    out.append("}")
    out.append("")
    out.append("} // namespace kolven::features::schema_data")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        source = Source(sys.argv[1])
        builder = Builder(source)
        roots = builder.build()
    except SchemaError as e:
        sys.exit(str(e))
    wrapping = {m: w for m, (_, w, _) in source.editors.items()}
    text = emit(builder, roots, wrapping)
    try:
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
