#!/usr/bin/env python3
"""file-record.py FIRST CHUNK FOLDER SIZE: the big test's checks of a set
split from an input of SIZE bytes: no file in FOLDER is above CHUNK bytes,
and the first chunk FIRST carries the 16-byte file record (CRC, 64-bit
size, reserved 0) with the input's size.

The tests' own format module (tests/selfextract/chunkset.py) reads an
archive from its bytes in memory; a first chunk of 4 GiB is read here by
seeking from its end instead. Once that module reads from an open file,
this reader should go and the big test import it."""
import os
import struct
import sys


def u32(f):
    return struct.unpack("<I", f.read(4))[0]


def main():
    first, chunk, folder, input_size = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    for name in os.listdir(folder):
        assert os.path.getsize(os.path.join(folder, name)) <= chunk, name + " is too big"
    with open(first, "rb") as f:
        f.seek(-20, 2)
        f.seek(u32(f) + 4)  # past the entry count, to entry 0: name length, name, data length, data
        f.seek(u32(f), 1)
        f.seek(u32(f), 1)
        f.seek(u32(f), 1)   # entry 1's name
        length = u32(f)
        crc, size, reserved = struct.unpack("<IQI", f.read(16))
    assert length == 16 and reserved == 0, "not the large file record"
    assert size == input_size, "the record says %d bytes" % size
    print(f"file record: 16 bytes, size {size}, crc {crc:08X}", file=sys.stderr)


if __name__ == "__main__":
    main()
