#!/usr/bin/env python3
"""Writes the application library's start-up order from callgrind profiles of a start.

startup_order.py OUT PROFILE... : the functions of libApp.so that ran in each profile, the
first profile's first, each profile's functions by their own cost, most run first. Names stay
mangled, as the linker's ordering file wants them."""
import re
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


def main():
    out, profiles = sys.argv[1], sys.argv[2:]
    seen, order = set(), []
    for profile in profiles:
        cost = functions(profile)
        for name in sorted(cost, key=lambda n: (-cost[n], n)):
            # callgrind names a function it met before its symbols as an address; lld wants names
            if name not in seen and not name.startswith('0x'):
                seen.add(name)
                order.append(name)
    with open(out, 'w') as f:
        f.write('# The application library\'s functions an idle start runs, most run first; written by\n'
                '# bench/startup/make_startup_order.sh. The linker places them at the front of the text.\n')
        f.write(''.join(name + '\n' for name in order))
    print(f'{len(order)} functions written to {out}')


if __name__ == '__main__':
    main()
