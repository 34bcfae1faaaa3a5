"""The chunk-set format, written again in Python for the tests: reading and
writing appended archives and chunk files, so that tests can take sets apart,
damage them and craft sets the splitter would never write."""
import os
import struct
import zlib

MAGIC = bytes.fromhex("78563412D6C7B8A91203F4E509BADCFE")


def crc32(data, crc=0):
    """Our checksum: the reflected CRC-32 from 0 without the final inversion
    (zlib's starts from all ones and inverts)."""
    return zlib.crc32(data, crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def archive(head, entries):
    """Bytes of a program `head` followed by an archive of (name, data)."""
    out = bytearray(head)
    out += struct.pack("<I", len(entries))
    for name, data in entries:
        out += struct.pack("<I", len(name)) + name + struct.pack("<I", len(data)) + data
    out += struct.pack("<I", len(head)) + MAGIC
    return bytes(out)


def _table(read_at, size):
    """The trailer and the table, read through read_at(offset, count)."""
    if size < 20 or read_at(size - 16, 16) != MAGIC:
        return None
    (start,) = struct.unpack("<I", read_at(size - 20, 4))
    (count,) = struct.unpack("<I", read_at(start, 4))
    at, entries = start + 4, []
    for _ in range(count):
        (n,) = struct.unpack("<I", read_at(at, 4))
        (d,) = struct.unpack("<I", read_at(at + 4 + n, 4))
        entries.append({"name": read_at(at + 4, n), "len_at": at, "data_len_at": at + 4 + n,
                        "data_at": at + 8 + n, "size": d})
        at += 8 + n + d
    return start, entries


def archive_table(data):
    """Where an archive's parts stand in a file's bytes: (head length,
    [entry]), each entry a dict with its name, the offsets of its name's
    length field ("len_at"), its data's length field ("data_len_at") and its
    data ("data_at"), and its data's size. None without an archive. This is
    the one reader of the trailer and the table the scripts share."""
    return _table(lambda at, count: data[at:at + count], len(data))


def file_table(path):
    """archive_table of a file, read by seeking: only the trailer and the
    table, however large the file (a first chunk of gigabytes)."""
    with open(path, "rb") as f:
        def read_at(at, count):
            f.seek(at)
            return f.read(count)
        return _table(read_at, os.path.getsize(path))


def read_entry(path, entry):
    """The data of one entry of file_table(path)."""
    with open(path, "rb") as f:
        f.seek(entry["data_at"])
        return f.read(entry["size"])


def read_archive(data):
    """(head, [(name, data)]) of an archive file's bytes, None without one."""
    table = archive_table(data)
    if table is None:
        return None
    start, entries = table
    return data[:start], [(e["name"], data[e["data_at"]:e["data_at"] + e["size"]]) for e in entries]


def stub_length(program):
    """Length of the stub a splitter program carries (its archive's entry
    0): scripts size chunks as data room beyond it, whatever stub the build
    packed."""
    return file_table(program)[1][0]["size"]


def header(data, index):
    return struct.pack("<III", crc32(data), len(data), index)


def first_chunk(stub, file_name, data, total, next_name, index=0, file_crc=None):
    """Bytes of a first chunk: the stub and its five-entry payload."""
    record = struct.pack("<II", crc32(total) if file_crc is None else file_crc, len(total))
    entries = [file_name + b"\0", record, next_name + b"\0", header(data, index), data]
    return archive(stub, [(b"DATA%d" % i, e) for i, e in enumerate(entries)])


def later_chunk(next_name, data, index):
    return next_name + b"\0" + header(data, index) + data


def chunk_names(base, count):
    """File names of a set's chunks: base.exe, base.000, base.001, ..."""
    return [base + ".exe"] + ["%s.%03X" % (base, i) for i in range(count - 1)]


def write_set(folder, base, file_name, total, sizes, stub):
    """Writes a set that holds `total` cut into pieces of `sizes` bytes, named
    after `base`; returns the chunk paths."""
    names = chunk_names(base, len(sizes) + 1)
    paths, at = [], 0
    for i, size in enumerate(sizes):
        piece = total[at:at + size]
        at += size
        nxt = names[i + 1].encode()
        if i == 0:
            data = first_chunk(stub, file_name.encode(), piece, total, nxt)
        else:
            data = later_chunk(nxt, piece, i)
        path = os.path.join(folder, names[i])
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths
