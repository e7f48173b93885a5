#!/usr/bin/env python3
"""The schedule a clean build gets: critical path and cores busy, from a finished build folder.

    bench/build/schedule.py BUILD_DIR [--cores 15,2] [--time FILE] [--top 15]

Reads the build graph from BUILD_DIR/build.ninja and each step's duration from BUILD_DIR/.ninja_log
(the last run of each output), then replays the build on N simulated cores: a step starts once
every input, implicit input and order-only input exists. Two orders are replayed: the longest
remaining path first (ninja 1.12 and later) and the order the steps are written in (ninja 1.11
takes ready steps roughly so). --time names the `/usr/bin/time -f "%U %S %e"` output of the same
build, for the CPU time the compilers really used. --log takes the durations from another build
of the same sources, to replay a changed graph before building it.
"""
import argparse
import collections
import heapq
import os
import re
import sys


def unescape_split(text, bindings):
    """Splits a ninja path list on unescaped spaces and expands $var, ${var} and $-escapes."""
    out, cur, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            n = text[i + 1]
            if n in " :$":
                cur.append(n)
                i += 2
                continue
            if n == "{":
                end = text.index("}", i)
                cur.append(bindings.get(text[i + 2:end], ""))
                i = end + 1
                continue
            m = re.match(r"[A-Za-z0-9_-]+", text[i + 1:])
            if m:
                cur.append(bindings.get(m.group(0), ""))
                i += 1 + len(m.group(0))
                continue
        if c == " ":
            if cur:
                out.append("".join(cur))
                cur = []
        else:
            cur.append(c)
        i += 1
    if cur:
        out.append("".join(cur))
    return out


def logical_lines(path):
    """Yields the lines of a ninja file with `$`-newline continuations joined."""
    with open(path, encoding="utf-8", errors="replace") as f:
        pending = ""
        for raw in f:
            line = raw.rstrip("\n")
            if line.endswith("$") and not line.endswith("$$"):
                pending += line[:-1]
                continue
            line = pending + line
            pending = ""
            yield line
        if pending:
            yield pending


Edge = collections.namedtuple("Edge", "index rule outputs inputs")


def parse_ninja(path, bindings=None, edges=None, defaults=None):
    bindings = {} if bindings is None else bindings
    edges = [] if edges is None else edges
    defaults = [] if defaults is None else defaults
    base = os.path.dirname(path)
    for line in logical_lines(path):
        if not line or line.lstrip().startswith("#") or line.startswith(" "):
            continue  # comments and the variables of a rule or step: neither changes the graph
        if line.startswith("build "):
            head, _, tail = line[6:].partition(": ")
            if not _:
                head, _, tail = line[6:].partition(":")
            outs = unescape_split(head.replace(" | ", " "), bindings)
            outs = [o for o in outs if o != "|"]
            rule, _, rest = tail.strip().partition(" ")
            rest = rest.replace("||", " ").replace("|@", " ")
            ins = [p for p in unescape_split(rest, bindings) if p not in ("|", "||")]
            edges.append(Edge(len(edges), rule, outs, ins))
        elif line.startswith("default "):
            defaults.extend(unescape_split(line[8:], bindings))
        elif line.startswith(("include ", "subninja ")):
            name = unescape_split(line.split(" ", 1)[1], bindings)[0]
            parse_ninja(os.path.join(base, name), bindings, edges, defaults)
        elif "=" in line and not line.startswith(("rule ", "pool ")):
            key, _, value = line.partition("=")
            bindings[key.strip()] = value.strip()
    return edges, defaults


def read_log(path):
    """Duration in seconds of each output's last run, and the span of that run."""
    durations, spans = {}, {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            start, end, out = int(parts[0]), int(parts[1]), parts[3]
            durations[out] = (end - start) / 1000.0
            spans[out] = (start, end)
    return durations, spans


class Graph:
    def __init__(self, build_dir, log=None):
        edges, defaults = parse_ninja(os.path.join(build_dir, "build.ninja"))
        self.durations, self.spans = read_log(log or os.path.join(build_dir, ".ninja_log"))
        producer = {}
        for e in edges:
            for o in e.outputs:
                producer[o] = e.index
        # Only what the default targets need, as a plain `ninja` builds.
        wanted, stack = set(), [producer[d] for d in defaults if d in producer]
        if not stack:
            stack = [e.index for e in edges]
        while stack:
            i = stack.pop()
            if i in wanted:
                continue
            wanted.add(i)
            stack.extend(producer[p] for p in edges[i].inputs if p in producer)
        self.edges = [e for e in edges if e.index in wanted]
        self.by = {e.index: e for e in self.edges}
        self.deps = {e.index: sorted({producer[p] for p in e.inputs if p in producer}) for e in self.edges}
        self.users = collections.defaultdict(list)
        for i, ds in self.deps.items():
            for d in ds:
                self.users[d].append(i)
        self.cost = {e.index: self.edge_cost(e) for e in self.edges}

    def edge_cost(self, e):
        if e.rule == "phony":
            return 0.0
        return max((self.durations.get(o, 0.0) for o in e.outputs), default=0.0)

    def topo(self):
        indeg = {i: len(ds) for i, ds in self.deps.items()}
        ready = [i for i, n in indeg.items() if n == 0]
        order = []
        while ready:
            i = ready.pop()
            order.append(i)
            for u in self.users[i]:
                indeg[u] -= 1
                if indeg[u] == 0:
                    ready.append(u)
        return order

    def critical(self):
        """Longest path to the end from each step (its own cost included), and the path."""
        tail, nxt = {}, {}
        for i in reversed(self.topo()):
            best, pick = 0.0, None
            for u in self.users[i]:
                if tail[u] > best:
                    best, pick = tail[u], u
            tail[i], nxt[i] = self.cost[i] + best, pick
        start = max(tail, key=tail.get)
        path, i = [], start
        while i is not None:
            if self.cost[i] > 0:
                path.append(i)
            i = nxt[i]
        return tail, path

    def simulate(self, cores, priority):
        """Makespan and busy core-seconds of a replay on `cores` cores."""
        indeg = {i: len(ds) for i, ds in self.deps.items()}
        ready = [(priority(i), i) for i, n in indeg.items() if n == 0]
        heapq.heapify(ready)
        running, now, busy = [], 0.0, 0.0

        def finish(i):
            for u in self.users[i]:
                indeg[u] -= 1
                if indeg[u] == 0:
                    heapq.heappush(ready, (priority(u), u))

        while ready or running:
            while ready:
                _, i = ready[0]
                if self.cost[i] == 0:  # phony steps take no core
                    heapq.heappop(ready)
                    finish(i)
                    continue
                if len(running) >= cores:
                    break
                heapq.heappop(ready)
                heapq.heappush(running, (now + self.cost[i], i))
                busy += self.cost[i]
            if running:
                now, i = heapq.heappop(running)
                finish(i)
        return now, busy


def target_of(output):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if m:
        return m.group(1)
    return os.path.basename(output)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build_dir")
    ap.add_argument("--cores", default="15,2", help="simulated core counts, comma-separated")
    ap.add_argument("--log", help="durations from this .ninja_log instead (another build of the same tree): "
                                   "replays a changed graph before building it")
    ap.add_argument("--time", help="/usr/bin/time -f '%%U %%S %%e' output of the measured build")
    ap.add_argument("--top", type=int, default=12, help="slowest steps and targets listed")
    args = ap.parse_args()

    g = Graph(args.build_dir, args.log)
    total = sum(g.cost.values())
    timed = [g.spans[o] for e in g.edges for o in e.outputs[:1] if o in g.spans and g.cost[e.index] > 0]
    print(f"steps: {sum(1 for c in g.cost.values() if c > 0)} timed of {len(g.edges)}")
    print(f"job time (sum of step durations): {total / 60:.1f} min")
    if args.time:
        with open(args.time) as f:
            fields = f.read().split()
        user, system, wall = (float(x) for x in fields[-3:])
        print(f"CPU time (user+sys): {(user + system) / 60:.1f} min  (user {user / 60:.1f}, sys {system / 60:.1f}); "
              f"measured wall {wall / 60:.1f} min")
    if timed:
        span = (max(e for _, e in timed) - min(s for s, _ in timed)) / 1000.0
        print(f"measured run: {span / 60:.1f} min wall, {total / span:.1f} cores busy on average")

    tail, path = g.critical()
    cp = max(tail.values())
    print(f"\ncritical path: {cp:.1f} s over {len(path)} steps")
    for i in path:
        print(f"  {g.cost[i]:7.1f} s  {g.by[i].outputs[0]}")

    written = lambda i: i  # noqa: E731  the order of build.ninja
    longest = lambda i: (-tail[i], i)  # noqa: E731
    print("\nreplayed on simulated cores (longest path first | build.ninja order):")
    for n in (int(c) for c in args.cores.split(",")):
        m1, b1 = g.simulate(n, longest)
        m2, b2 = g.simulate(n, written)
        print(f"  {n:3d} cores: {m1 / 60:6.1f} min, {b1 / m1:5.2f} busy  | {m2 / 60:6.1f} min, {b2 / m2:5.2f} busy"
              f"   (floor {max(cp, total / n) / 60:.1f} min)")

    print(f"\nslowest steps:")
    for i in sorted(g.cost, key=g.cost.get, reverse=True)[: args.top]:
        print(f"  {g.cost[i]:7.1f} s  {g.by[i].outputs[0]}")
    per = collections.Counter()
    for e in g.edges:
        per[target_of(e.outputs[0])] += g.cost[e.index]
    folders = collections.Counter()
    for e in g.edges:
        first = e.outputs[0].split("/", 1)[0] if "/" in e.outputs[0] else "."
        folders[first] += g.cost[e.index]
    print("\njob time by folder: " + ", ".join(f"{f} {s / 60:.1f} min" for f, s in folders.most_common()))
    print(f"\nslowest targets (job time):")
    for t, s in per.most_common(args.top):
        print(f"  {s:7.1f} s  {t}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
