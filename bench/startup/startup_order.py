#!/usr/bin/env python3
"""Writes the application library's start-up order from callgrind profiles of a start.

startup_order.py OUT PROFILE... [--pages LIBRARY TOUCHED] [--data LIBRARY READ]: the functions
of libApp.so that ran in each profile, the first profile's first, each profile's functions by
their own cost, most run first; then, with --pages, the functions of LIBRARY on the text pages
the start touched that hold none of those (TOUCHED: page addresses in the order of first touch,
from page_trap.c), in that order, and the read-only data on the touched pages. With --data
(READ: the addresses the start read, from page_trap.c's exact mode) the data are instead those
the start read, by first read, and not their neighbours. Names stay mangled, as the linker's
ordering file wants them."""
import bisect
import re
import subprocess
import sys


def functions(path):
    """Exclusive instruction counts of libApp.so's functions in one callgrind profile."""
    names = {'ob': {}, 'fn': {}, 'fl': {}}
    cost = {}
    ob = fn = None
    in_call = False
    ref = re.compile(r'^(ob|fn|cob|cfn|fl|fi|fe|cfi|cfl)=(?:\((\d+)\))?\s*(.*)$')
    for line in open(path, errors='replace'):
        m = ref.match(line)
        if m:
            kind, num, name = m.groups()
            table = names['ob' if kind in ('ob', 'cob') else 'fn' if kind in ('fn', 'cfn') else 'fl']
            if num is not None and name:
                table[num] = name
            value = table.get(num, name) if num is not None else name
            if kind == 'ob':
                ob = value
            elif kind == 'fn':
                fn = re.sub(r"'\d+$", '', value)  # callgrind's mark of a recursion level
                in_call = False
            continue
        if line.startswith('calls='):
            in_call = True  # the next cost line is the call's inclusive cost
            continue
        if line[:1].isdigit() or line[:1] in '+-*':
            if in_call:
                in_call = False
                continue
            if ob and fn and ob.endswith('/libApp.so'):
                parts = line.split()
                if len(parts) > 1:
                    cost[fn] = cost.get(fn, 0) + int(parts[1])
    return cost


def symbols(library):
    """(start, size, name, is_code) of the library's defined functions and data, by address."""
    listing = subprocess.run(['nm', '-S', '--defined-only', library], capture_output=True, text=True, check=True)
    found = []
    for line in listing.stdout.splitlines():
        parts = line.split()
        if len(parts) != 4 or parts[2] not in 'tTwWrRvV':
            continue
        found.append((int(parts[0], 16), max(int(parts[1], 16), 1), parts[3], parts[2] in 'tTwW'))
    return sorted(found)


def touched_symbols(library, touched, profiled, with_data):
    """Functions on the touched pages that hold no profiled function, and with_data the data
    on the touched pages, by first touch."""
    first = {}
    for i, line in enumerate(open(touched)):
        first.setdefault(int(line, 16) // 4096, i)
    table = symbols(library)
    covered = set()
    for start, size, name, code in table:
        if code and name in profiled:
            covered.update(range(start // 4096, (start + size - 1) // 4096 + 1))
    found = []
    for start, size, name, code in table:
        if not code and not with_data:
            continue
        hits = [first[p] for p in range(start // 4096, (start + size - 1) // 4096 + 1)
                if p in first and not (code and p in covered)]
        if hits:
            found.append((min(hits), start, name))
    return [name for _, _, name in sorted(found)]


def read_data(library, read):
    """The data holding an address the start read, by first read."""
    table = [(start, size, name) for start, size, name, code in symbols(library) if not code]
    starts = [start for start, _, _ in table]
    first = {}
    for i, line in enumerate(open(read)):
        address = int(line, 16)
        at = bisect.bisect_right(starts, address) - 1
        if at >= 0 and address < table[at][0] + table[at][1]:
            first.setdefault(table[at][2], i)
    return sorted(first, key=first.get)


def main():
    args = sys.argv[1:]
    pages = data = None
    if '--pages' in args:
        at = args.index('--pages')
        pages = args[at + 1:at + 3]
        del args[at:at + 3]
    if '--data' in args:
        at = args.index('--data')
        data = args[at + 1:at + 3]
        del args[at:at + 3]
    out, profiles = args[0], args[1:]
    seen, order = set(), []
    for profile in profiles:
        cost = functions(profile)
        for name in sorted(cost, key=lambda n: (-cost[n], n)):
            # callgrind names a function it met before its symbols as an address; lld wants names
            if name not in seen and not name.startswith('0x'):
                seen.add(name)
                order.append(name)
    later = []
    if pages:
        later += touched_symbols(*pages, set(seen), data is None)
    if data:
        later += read_data(*data)
    for name in later:
        if name not in seen:
            seen.add(name)
            order.append(name)
    with open(out, 'w') as f:
        f.write('# The application library\'s functions an idle start runs, most run first, then the code\n'
                '# on the other pages it touches and the read-only data it reads; written by\n'
                '# bench/startup/make_startup_order.sh. The linker places them at the front of their sections.\n')
        f.write(''.join(name + '\n' for name in order))
    print(f'{len(order)} names written to {out}')


if __name__ == '__main__':
    main()
