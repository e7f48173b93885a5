#!/usr/bin/env python3
"""Encodes each case of a JSON list read from stdin with segno and prints one matrix per line
('0' light, '1' dark, rows joined). Exits 77 when segno is not installed."""
import json
import sys

try:
    import segno
except ImportError:
    sys.exit(77)

# segno 1.4 writes a whole zero byte of "padding bits" when the data already ends on a codeword
# boundary (8 - length % 8 without the final modulo); the standard adds none. Every other step is
# segno's own.
try:
    from segno import consts as _consts
    from segno import encoder as _encoder

    def _standard_padding_bits(buff, version, length):
        if version not in (_consts.VERSION_M1, _consts.VERSION_M3):
            buff.extend([0] * ((8 - length % 8) % 8))

    _encoder.write_padding_bits = _standard_padding_bits
except (ImportError, AttributeError):
    pass

out = []
for case in json.load(sys.stdin):
    data = bytes.fromhex(case["hex"]) if case["mode"] == "byte" and not case["eci"] else case["text"]
    kwargs = dict(error=case["level"], version=case["version"], mask=case["mask"], mode=case["mode"],
                  micro=False, boost_error=False)
    if case["eci"]:
        kwargs.update(eci=True, encoding="utf-8")
    qr = segno.make(data, **kwargs)
    out.append("".join("".join("1" if m else "0" for m in row) for row in qr.matrix))
print("\n".join(out))
