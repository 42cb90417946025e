#!/usr/bin/python3
"""Writes the small hostile seeds of the ZIP and TAR fuzz targets: sparse
files in each GNU form (and one whose map does not fit), ZIP entries that
overlap or disagree with their local header. Run from the repository root;
the output is deterministic."""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))


def tar_header(name, kind, size, extra=b'', magic=b'ustar\x0000'):
    h = bytearray(512)
    h[0:len(name)] = name
    h[100:108] = b'0000644\0'
    h[108:124] = b'0000000\0' * 2
    h[124:136] = b'%011o\0' % size
    h[136:148] = b'14757312345\0'
    h[156:157] = kind
    h[257:265] = magic
    for offset, value in extra:
        h[offset:offset + len(value)] = value
    h[148:156] = b' ' * 8
    h[148:156] = b'%06o\0 ' % sum(h)
    return bytes(h)


def padded(data):
    return data + b'\0' * (-len(data) % 512)


def pax(records):
    body = b''
    for key, value in records:
        text = b' %s=%s\n' % (key, value)
        n = len(text) + 1
        while len(str(n)) + len(text) != n:
            n += 1
        body += str(n).encode() + text
    return tar_header(b'PaxHeaders/f', b'x', len(body)) + padded(body)


# Every segment but the last fills whole blocks, and an empty last segment
# at the real size marks a trailing hole, as GNU tar stores them.
REAL = 6 * 1024
SEGMENTS = [(i * 1024, bytes([97 + i]) * 512) for i in range(6)] + [(REAL, b'')]
STORED = b''.join(data for _, data in SEGMENTS)
END = b'\0' * 1024
PLAIN = tar_header(b'other.txt', b'0', 3) + padded(b'hi\n')


def octal(n):
    return b'%011o\0' % n


def old_gnu(segments, real):
    slots = [(386 + 24 * i, octal(o) + octal(len(d))) for i, (o, d) in enumerate(segments[:4])]
    header = tar_header(b'sparse.img', b'S', len(STORED),
                        slots + [(482, b'\1'), (483, octal(real))], magic=b'ustar  \0')
    extension = bytearray(512)
    for i, (o, d) in enumerate(segments[4:]):
        extension[24 * i:24 * i + 24] = octal(o) + octal(len(d))
    return header + bytes(extension) + padded(STORED)


def pax_sparse(version, real):
    numbers = [str(n).encode() for o, d in SEGMENTS for n in (o, len(d))]
    if version == '0.0':
        records = [(b'GNU.sparse.size', str(real).encode()), (b'GNU.sparse.numblocks', b'7')]
        for o, d in SEGMENTS:
            records += [(b'GNU.sparse.offset', str(o).encode()), (b'GNU.sparse.numbytes', str(len(d)).encode())]
        return pax(records) + tar_header(b'sparse.img', b'0', len(STORED)) + padded(STORED)
    if version == '0.1':
        records = [(b'GNU.sparse.size', str(real).encode()), (b'GNU.sparse.numblocks', b'7'),
                   (b'GNU.sparse.name', b'sparse.img'), (b'GNU.sparse.map', b','.join(numbers))]
        return pax(records) + tar_header(b'GNUSparseFile.1/sparse.img', b'0', len(STORED)) + padded(STORED)
    records = [(b'GNU.sparse.major', b'1'), (b'GNU.sparse.minor', b'0'), (b'GNU.sparse.name', b'sparse.img'),
               (b'GNU.sparse.realsize', str(real).encode())]
    data = padded(b'7\n' + b'\n'.join(numbers) + b'\n') + STORED
    return pax(records) + tar_header(b'GNUSparseFile.1/sparse.img', b'0', len(data)) + padded(data)


def zip_local(name, flags=8, method=0):
    return struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, flags, method, 0, 0, 0, 0, 0, len(name), 0) + name


def zip_file(body, records):
    directory = b''
    for name, offset, flags, method, crc, packed, size in records:
        directory += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 0x031E, 20, flags, method, 0, 0, crc, packed,
                                 size, len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(records), len(records), len(directory), len(body), 0)
    return body + directory + end


def overlap_bomb(n, kernel_size):
    locals_ = [zip_local(b'f%d' % i, method=8) for i in range(n)]
    plain = b'\0' * kernel_size
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = squeeze.compress(plain) + squeeze.flush()
    body, offsets, starts = b'', [], []
    for i in range(n):
        offsets.append(len(body))
        body += locals_[i]
        starts.append(len(body))
        if i + 1 < n:
            quoted = len(locals_[i + 1])
            body += struct.pack('<BHH', 0, quoted, quoted ^ 0xFFFF)
    body += kernel
    records = []
    for i in range(n):
        content = b''.join(locals_[i + 1:]) + plain
        records.append((b'f%d' % i, offsets[i], 8, 8, zlib.crc32(content), len(body) - starts[i], len(content)))
    return zip_file(body, records)


def stored_zip(entries, edit_local=None):
    body, records = b'', []
    for name, data in entries:
        crc = zlib.crc32(data)
        local = bytearray(struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, crc, len(data), len(data),
                                      len(name), 0) + name)
        if edit_local and name == b'b.txt':
            edit_local(local)
        records.append((name, len(body), 0, 0, crc, len(data), len(data)))
        body += bytes(local) + data
    return body, records


def write(folder, name, data):
    os.makedirs(os.path.join(ROOT, folder), exist_ok=True)
    with open(os.path.join(ROOT, folder, name), 'wb') as f:
        f.write(data)


# The TAR target reads its first byte as the gzip switch.
write('foreign_tar', 'sparse-old-gnu', b'\0' + old_gnu(SEGMENTS, REAL) + PLAIN + END)
write('foreign_tar', 'sparse-pax-0.0', b'\0' + pax_sparse('0.0', REAL) + PLAIN + END)
write('foreign_tar', 'sparse-pax-0.1', b'\0' + pax_sparse('0.1', REAL) + PLAIN + END)
write('foreign_tar', 'sparse-pax-1.0', b'\0' + pax_sparse('1.0', REAL) + PLAIN + END)
write('foreign_tar', 'sparse-map-past-size', b'\0' + old_gnu(SEGMENTS, REAL - 1) + PLAIN + END)

ab = [(b'a.txt', b'aaaa'), (b'b.txt', b'bbbb'), (b'c.txt', b'cccc')]
write('foreign_zip', 'overlap-bomb', overlap_bomb(4, 4096))
body, records = stored_zip(ab)
write('foreign_zip', 'same-local-header', zip_file(body, records + [(b'd.txt',) + records[0][1:]]))
write('foreign_zip', 'past-index', zip_file(body, records[:2] + [(b'c.txt', len(body) + 4) + records[2][2:]]))
body, records = stored_zip(ab, lambda local: local.__setitem__(30, ord('B')))
write('foreign_zip', 'local-name-differs', zip_file(body, records))
body, records = stored_zip(ab, lambda local: local.__setitem__(14, local[14] ^ 1))
write('foreign_zip', 'local-crc-differs', zip_file(body, records))
