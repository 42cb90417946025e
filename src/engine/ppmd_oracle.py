"""Runs Debian's python3-ppmd (PPMd variant I, revision 2, restart method) as
an independent coder for the PPMd tests. Reads jobs from the file named on the
command line, one per line:

    e ORDER MEMORY INPUT OUTPUT         encode INPUT, end mark included
    d ORDER MEMORY LENGTH INPUT OUTPUT  decode at most LENGTH bytes

and stops with a message at the first job that fails.
"""
import io
import sys

import ppmd


def encode(order, memory, data):
    out = io.BytesIO()
    encoder = ppmd.Ppmd8Encoder(out, order, memory, 0)
    encoder.encode(data)
    encoder.flush()
    return out.getvalue()


def decode(order, memory, length, data):
    decoder = ppmd.Ppmd8Decoder(io.BytesIO(data), order, memory, 0)
    return decoder.decode(length)


def main(job_file):
    with open(job_file) as jobs:
        for line in jobs:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "e":
                order, memory, src, dst = int(fields[1]), int(fields[2]), fields[3], fields[4]
                with open(src, "rb") as f:
                    result = encode(order, memory, f.read())
            else:
                order, memory, length = int(fields[1]), int(fields[2]), int(fields[3])
                src, dst = fields[4], fields[5]
                with open(src, "rb") as f:
                    result = decode(order, memory, length, f.read())
            with open(dst, "wb") as f:
                f.write(result)


if __name__ == "__main__":
    main(sys.argv[1])
