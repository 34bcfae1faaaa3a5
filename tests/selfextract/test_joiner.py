#!/usr/bin/env python3
"""End-to-end cases of the joiner: sets written by dravik, damaged sets and
crafted sets, each run through a front end of the joiner, whose messages (the
texts of its boxes, in order), exit code and written files are compared.

usage: test_joiner.py --bin BUILD/bin [--front linux]
       test_joiner.py --bin WINBUILD/bin --front windows [--host-bin BUILD/bin]
The Windows front runs the stub dravikx.exe under Wine (the harness of
tests/wine must be started for WINBUILD) and reads its boxes through the UI
driver; sets are written there by dravik.exe, which carries that stub. With
--host-bin it also rebuilds sets written by the Linux dravik under Wine, and
sets written by dravik.exe with the Linux joiner."""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
import chunkset  # noqa: E402
import uidriver  # noqa: E402
from uidriver import windows_path  # noqa: E402

MISSING = "Missing one or more file chunks. The file is not complete."
BAD_CHUNK = "Invalid chunk. The file is not complete."
BAD_NAME = "Invalid file name in the chunk set."
NO_DATA = "Could not get file data."


class Skip(Exception):
    """A case that does not apply to this front end."""


class LinuxFront:
    """The Linux terminal joiner: messages are its lines on standard error."""

    # The programs of a cross build (32-bit x86) run through this emulator.
    emulator = None

    def __init__(self, bin_dir, host_bin=None):
        self.joiner = self.program(bin_dir, "dravikx")

    def split_command(self, bin_dir, source, size):
        return [self.program(bin_dir, "dravik"), source, size, "-y"]

    def program(self, bin_dir, name):
        """The program's path, or a script that runs it through the emulator."""
        path = os.path.join(bin_dir, name)
        if not self.emulator:
            return path
        script = os.path.join(bin_dir, name + ".emulated")
        if not os.path.exists(script):
            with open(script, "w") as f:
                f.write(f'#!/bin/sh\nexec {self.emulator} "{path}" "$@"\n')
            os.chmod(script, 0o755)
        return script

    def run(self, first, cwd, force, boxes):
        options = ["--force"] if force else []
        result = subprocess.run([self.joiner] + options + [first], cwd=cwd, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        return result.stderr.decode(errors="replace").splitlines(), result.returncode

    def success_code(self):
        return 0

    def path_text(self, path):
        return path


class WindowsFront:
    """The Windows stub, run by double-click semantics under Wine: the UI
    driver starts the first chunk in a working folder, reads each box's text
    and presses OK, and reports the exit code. The script expects as many
    boxes as the case does: a missing box fails its wait, an extra one makes
    the final wait for the exit fail."""

    CAPTION = "Dravikon Self-Extractor"

    def __init__(self, bin_dir, host_bin=None):
        self.bin_dir = bin_dir
        self.build = os.path.dirname(bin_dir)
        self.host_bin = host_bin

    def split_command(self, bin_dir, source, size):
        return [uidriver.RUN, self.build, os.path.join(bin_dir, "dravik.exe"), windows_path(source),
                size, "-y"]

    def run(self, first, cwd, force, boxes):
        # The stub asks nothing: it replaces an existing file once the
        # rebuilt one has passed every check, as --force does on Linux.
        script = ["timeout 60", f'cd "{windows_path(cwd)}"', f'start "{windows_path(first)}"']
        for _ in range(boxes):
            # A box has an OK button (1); the progress dialog has none.
            script += [f'wait window title="{self.CAPTION}" control=1', "text 65535", "click 1"]
        script.append("wait exit")
        texts, code = [], None
        for line in uidriver.run_script(self.build, script):
            if line.startswith("text 65535 "):
                texts.append(uidriver.unquote(line[len("text 65535 "):]).replace("\\n", "\n"))
            elif line.startswith("exit "):
                code = int(line.split()[1])
            elif line.startswith("fail "):
                texts.append(line)
        if code is None:  # a box the script did not expect may still be open
            subprocess.run([uidriver.RUN, self.build, "taskkill", "/F", "/IM", os.path.basename(first)],
                           capture_output=True, timeout=60)
        return texts, code

    def success_code(self):
        return 1  # the stub's fixed exit code

    def path_text(self, path):
        return windows_path(path)


FRONTS = {"linux": LinuxFront, "windows": WindowsFront}


class Context:
    """A scratch folder with `src` (inputs), `set` (chunks) and `out` (where
    the joiner runs), and the programs under test."""

    def __init__(self, bin_dir, front):
        self.bin_dir = bin_dir
        self.front = front
        self.windows = isinstance(front, WindowsFront)
        self.root = tempfile.mkdtemp(prefix="dravik-join-")
        for sub in ("src", "set", "out"):
            os.makedirs(os.path.join(self.root, sub))
        self.stub = self.dravik_stub()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def dravik_stub(self):
        name = "dravik.exe" if self.windows else "dravik"
        with open(os.path.join(self.bin_dir, name), "rb") as f:
            _, entries = chunkset.read_archive(f.read())
        return entries[0][1]

    def chunk_size(self, data_per_chunk):
        """A chunk size that gives later chunks of a set of "big.zip" about
        `data_per_chunk` data bytes, whatever the stub's length."""
        return len(self.stub) + 111 + 7 + 7 + data_per_chunk

    def split(self, data, data_per_chunk, name="big.zip", command=None, extra=()):
        """Splits `data` into the `set` folder, with the front end's splitter
        or with `command` (a list to which the input and the size are added);
        `extra`: more arguments (-r=2)."""
        source = self.path("src", name)
        with open(source, "wb") as f:
            f.write(data)
        size = str(self.chunk_size(data_per_chunk))
        if command:
            command = command + [source, size, "-y"]
        else:
            command = self.front.split_command(self.bin_dir, source, size)
        command = command + list(extra)
        result = subprocess.run(command, cwd=self.path("set"), capture_output=True,
                                stdin=subprocess.DEVNULL)
        assert result.returncode == 0, result.stdout.decode()
        return sorted(os.listdir(self.path("set")), key=lambda n: (not n.endswith(".exe"), n))

    def run(self, first="big.exe", cwd=None, force=False):
        """The run a case expects; it happens in expect, which knows how many
        boxes to answer. `force`: the Linux joiner may replace an existing
        file (the stub always may)."""
        return self.path("set", first), cwd or self.path("out"), force

    def expect(self, run, messages, success=False, partial=None, kept=None):
        """`partial`: the file a failed run leaves in its folder with what it
        wrote; no other partial file may appear. `kept`: the partial file the
        front end names (the Linux joiner on a line after its messages, the
        stub on the last line of its last box), `partial` unless a stub run
        failed exactly as an earlier one and kept that one's file."""
        cwd = run[1]
        before = set(os.listdir(cwd))
        texts, code = self.front.run(*run, len(messages))
        expected = list(messages)
        kept = kept or partial
        if kept and not self.windows:
            expected.append(f"Partial file kept: {kept}")
        elif kept:
            expected[-1] += f"\nPartial file kept: {kept}"
        assert texts == expected, f"messages {texts!r}, expected {expected!r}"
        wanted = self.front.success_code() if success else 1
        assert code == wanted, f"exit code {code}, expected {wanted}"
        left = sorted(n for n in set(os.listdir(cwd)) - before if ".partial" in n)
        assert left == ([partial] if partial else []), f"partial files {left!r}, expected {partial!r}"

    def output(self, name="big.zip", folder="out"):
        path = self.path(folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def write(self, folder, name, data):
        with open(self.path(folder, name), "wb") as f:
            f.write(data)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def sample(size, seed=1):
    import random
    return random.Random(seed).randbytes(size)


# Round trips.

def case_multi_chunk_round_trip(t):
    data = sample(700000)
    names = t.split(data, 200000)
    assert len(names) >= 3, names
    t.expect(t.run(cwd=t.path("set")), ["big.zip written with success."], success=True)
    assert t.output(folder="set") == data


def case_single_chunk_needs_no_other_file(t):
    data = sample(1000)
    assert t.split(data, 200000) == ["big.exe"]
    t.expect(t.run(), ["big.zip written with success."], success=True)
    assert t.output() == data


def case_output_lands_in_the_current_folder(t):
    data = sample(300000)
    t.split(data, 100000)
    t.expect(t.run(cwd=t.path("out")), ["big.zip written with success."], success=True)
    assert t.output() == data
    assert t.output(folder="set") is None


def case_empty_file(t):
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"empty.txt", b"", b"", b"big.000"))
    t.expect(t.run(), ["empty.txt written with success."], success=True)
    assert t.output("empty.txt") == b""


def split_as_chunk_name(t, data, data_per_chunk):
    """A set of "data.000" as earlier splitters wrote it (this one refuses a
    file named like one of its chunks): split as data.bin, whose chunks have
    the same names, and the stored name made "data.000"."""
    names = t.split(data, data_per_chunk, name="data.bin")
    first = t.path("set", "data.exe")
    with open(first, "rb") as f:
        head, entries = chunkset.read_archive(f.read())
    entries[0] = (entries[0][0], b"data.000\0")
    with open(first, "wb") as f:
        f.write(chunkset.archive(head, entries))
    return names


def case_output_never_overwrites_its_own_set(t):
    # "data.000" is split into data.exe, data.000 (chunk 1), data.001: rebuilt
    # in the chunks' folder it would land on its own chunk 1.
    data = sample(500000)
    names = split_as_chunk_name(t, data, 200000)
    assert names == ["data.exe", "data.000", "data.001"], names
    before = open(t.path("set", "data.000"), "rb").read()
    t.expect(t.run("data.exe", cwd=t.path("set"), force=True),
             ["Could not create output file. data.000 is a file of this chunk set."],
             partial="data.000.partial")
    assert open(t.path("set", "data.000"), "rb").read() == before
    t.expect(t.run("data.exe"), ["data.000 written with success."], success=True)
    assert t.output("data.000") == data



def case_renamed_first_chunk_never_overwrites_its_set(t):
    # Files are told apart by identity, not by name: "data.000" is still the
    # set's chunk 1 when the first chunk is called setup.exe.
    data = sample(500000)
    assert split_as_chunk_name(t, data, 200000) == ["data.exe", "data.000", "data.001"]
    os.rename(t.path("set", "data.exe"), t.path("set", "setup.exe"))
    before = {n: t.output(n, folder="set") for n in ("data.000", "data.001")}
    t.expect(t.run("setup.exe", cwd=t.path("set"), force=True),
             ["Could not create output file. data.000 is a file of this chunk set."],
             partial="data.000.partial")
    assert {n: t.output(n, folder="set") for n in before} == before
    t.expect(t.run("setup.exe"), ["data.000 written with success."], success=True)
    assert t.output("data.000") == data


def case_existing_file_is_replaced_only_by_a_verified_join(t):
    # The user's own report.dat (perhaps a newer version), and a file that
    # happens to bear the partial name: a set that fails touches neither.
    data = sample(500000)
    t.split(data, 200000, name="report.dat")
    mine, other = sample(1234, seed=2), b"not the joiner's"
    t.write("out", "report.dat", mine)
    t.write("out", "report.dat.partial", other)
    missing = t.path("set", "report.001")
    os.rename(missing, missing + ".away")
    t.expect(t.run("report.exe", force=True), [f"Error reading {t.front.path_text(missing)}.", MISSING],
             partial="report.dat.partial-2")
    assert t.output("report.dat") == mine and t.output("report.dat.partial") == other
    assert data.startswith(t.output("report.dat.partial-2"))
    os.rename(missing + ".away", missing)
    t.expect(t.run("report.exe", force=True), ["report.dat written with success."], success=True)
    assert t.output("report.dat") == data and t.output("report.dat.partial") == other


def linux_only(t, why="the stub takes no command line and asks nothing"):
    if t.windows:
        raise Skip(why)


def joiner(t, args, cwd=None):
    """The Linux joiner run with `args`: (exit code, stdout lines, stderr lines)."""
    result = subprocess.run([t.front.joiner] + args, cwd=cwd or t.path("out"), capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=120)
    return (result.returncode, result.stdout.decode(errors="replace").splitlines(),
            result.stderr.decode(errors="replace").splitlines())


def case_command_line_of_the_linux_joiner(t):
    linux_only(t)
    data = sample(300000)
    t.split(data, 100000)
    t.write("out", "big.zip", b"mine")
    usage = "usage: dravikx [OPTION]... [FIRST-CHUNK]"
    first = t.path("set", "big.exe")
    version = re.search(r"project\(Dravikon VERSION (\S+)",
                        open(os.path.join(HERE, "..", "..", "CMakeLists.txt")).read()).group(1)
    # (arguments, exit code, the stream that speaks, its first line, the
    # second line of standard error or None, big.zip afterwards)
    table = [
        ([first], 1, "err", "big.zip already exists. Run again with --force to replace it.", None,
         b"mine"),
        (["--help"], 0, "out", usage, None, b"mine"),
        (["-h", "--bogus"], 2, "err", "dravikx: unknown option '--bogus'", usage, b"mine"),
        (["-h", first], 0, "out", usage, None, b"mine"),
        (["--version"], 0, "out", f"dravikx (Dravikon) {version}", None, b"mine"),
        (["-V"], 0, "out", f"dravikx (Dravikon) {version}", None, b"mine"),
        (["--bogus", first], 2, "err", "dravikx: unknown option '--bogus'", usage, b"mine"),
        (["-x"], 2, "err", "dravikx: unknown option '-x'", usage, b"mine"),
        ([first, first], 2, "err", f"dravikx: one first chunk only: '{first}'", usage, b"mine"),
        (["missing.exe"], 2, "err", "dravikx: no such file: 'missing.exe'", usage, b"mine"),
        (["--", "-f"], 2, "err", "dravikx: no such file: '-f'", usage, b"mine"),
        ([first, "-C"], 2, "err", "dravikx: option '-C' needs a folder", usage, b"mine"),
        (["-C", "nowhere", first], 2, "err", "dravikx: no such folder: 'nowhere'", usage, b"mine"),
        (["-l", first], 0, "out", "File: big.zip", None, b"mine"),
        (["--list", "--test", first], 0, "out", "File: big.zip", None, b"mine"),
        (["-t", first], 0, "out", "big.exe: chunk 0, 100000 bytes, ok", None, b"mine"),
        ([first, "-f"], 0, "err", "big.zip written with success.", None, data),
    ]
    for args, code, stream, line, second, after in table:
        got, out, err = joiner(t, args)
        lines = out if stream == "out" else err
        assert (got, lines[:1]) == (code, [line]), (args, got, out, err)
        if second:
            assert err[1] == second, (args, err)
        if stream == "out":
            assert err == [], (args, err)
        assert sorted(os.listdir(t.path("out"))) == ["big.zip"] and t.output() == after, args


def case_list_shows_the_stored_file(t):
    linux_only(t)
    data = sample(300000)
    t.split(data, 100000)
    os.remove(t.path("set", "big.000"))  # --list reads no later chunk
    code, out, err = joiner(t, ["--list", t.path("set", "big.exe")])
    assert (code, err) == (0, []), (code, err)
    assert out == ["File: big.zip", "Size: 300000 bytes", "CRC-32: %08X" % chunkset.crc32(data)], out
    t.write("set", "bad.exe", t.stub + b"no payload here")
    assert joiner(t, ["-l", t.path("set", "bad.exe")]) == (1, [], [NO_DATA])


def case_directory_option_writes_elsewhere(t):
    linux_only(t)
    data = sample(300000)
    t.split(data, 100000)
    os.makedirs(t.path("elsewhere"))
    # A first chunk named from the current folder is still found after -C.
    for args, partial in ((["-C", "../elsewhere", "../set/big.exe"], None),
                          (["--directory=../elsewhere", "-f", "../set/big.exe"], None)):
        code, out, err = joiner(t, args)
        assert (code, err) == (0, ["big.zip written with success."]), (args, code, err)
        assert t.output(folder="elsewhere") == data and os.listdir(t.path("out")) == []
    assert sorted(os.listdir(t.path("elsewhere"))) == ["big.zip"]


def folder_state(t, *folders):
    """Names and bytes of every file in `folders`: what a run must leave as it was."""
    state = {}
    for folder in folders:
        for name in sorted(os.listdir(t.path(folder))):
            state[(folder, name)] = t.output(name, folder=folder)
    return state


def case_test_mode_names_every_bad_chunk(t):
    linux_only(t, "the stub has no test mode")
    # Four chunks, whatever the stub's length: the first holds 100000 data
    # bytes, the later ones a chunk less their next name and header.
    later = t.chunk_size(100000) - len("big.001") - 1 - 12
    data = sample(100000 + 2 * later + 50000)

    def fresh_set():
        for name in os.listdir(t.path("set")):
            os.remove(t.path("set", name))
        names = t.split(data, 100000)
        assert names == ["big.exe", "big.000", "big.001", "big.002"], names

    def remove_chunk_2():
        os.remove(t.path("set", "big.001"))

    def swap_chunks_1_and_2():
        a, b = t.path("set", "big.000"), t.path("set", "big.001")
        os.rename(a, a + ".x")
        os.rename(b, a)
        os.rename(a + ".x", b)

    def flip_a_byte_in_chunk_3():
        with open(t.path("set", "big.002"), "r+b") as f:
            f.seek(5000)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x40]))

    names = ["big.exe", "big.000", "big.001", "big.002"]
    would = f"big.zip: {len(data)} bytes in 4 chunks, every check passed: the set would rebuild."
    # (damage, the state of each chunk, exit code, verdict)
    table = [
        (None, ["ok"] * 4, 0, would),
        (remove_chunk_2, ["ok", "ok", "missing", "ok"], 1,
         "big.zip: 1 of 4 chunks missing or damaged (big.001): the set would not rebuild."),
        (swap_chunks_1_and_2, ["ok", "holds chunk 2 instead", "holds chunk 1 instead", "ok"], 1,
         "big.zip: 2 of 4 chunks missing or damaged (big.000, big.001): the set would not rebuild."),
        (flip_a_byte_in_chunk_3, ["ok", "ok", "ok", "checksum does not match"], 1,
         "big.zip: 1 of 4 chunks missing or damaged (big.002): the set would not rebuild."),
    ]
    for damage, states, code, verdict in table:
        fresh_set()
        if damage:
            damage()
        t.write("out", "big.zip", b"mine")
        before = folder_state(t, "set", "out")
        for option in ("--test", "-t"):
            got, out, err = joiner(t, [option, t.path("set", "big.exe")])
            what = (damage and damage.__name__, option, out, err)
            assert (got, err) == (code, []), what
            assert len(out) == 5 and out[-1] == verdict, what
            for i, (line, name, state) in enumerate(zip(out, names, states)):
                assert line.startswith(f"{name}: chunk {i}, ") and line.endswith(state), what
            assert folder_state(t, "set", "out") == before, what


def verdict(t, first, cwd=None):
    """--test on `first`: (exit code, its lines)."""
    code, out, err = joiner(t, ["--test", first], cwd=cwd)
    assert err == [], err
    return code, out


def case_test_mode_counts_missing_chunks_by_what_the_set_says(t):
    # A missing chunk counts with the length the set gives a chunk, also
    # when no later chunk has told it yet: no chunk is invented past the
    # set's end, and the walk goes on past two missing ones. big.009 is
    # followed by big.00A.
    linux_only(t, "the stub has no test mode")
    later = t.chunk_size(100000) - len("big.001") - 13
    data = sample(100000 + 12 * later + 1000)
    names = t.split(data, 100000)
    assert len(names) >= 13 and names[12] == "big.00B", names
    first = t.path("set", "big.exe")
    count = len(names)
    os.remove(t.path("set", "big.000"))
    code, out = verdict(t, first)
    assert (code, out[-1]) == (1, f"big.zip: 1 of {count} chunks missing or damaged (big.000): "
                                   "the set would not rebuild."), out
    os.remove(t.path("set", "big.001"))
    with open(t.path("set", "big.005"), "r+b") as f:
        f.seek(100)
        f.write(b"\xff\xfe")
    code, out = verdict(t, first)
    assert (code, out[-1]) == (1, f"big.zip: 3 of {count} chunks missing or damaged "
                                   "(big.000, big.001, big.005): the set would not rebuild."), out
    t.split(data, 100000)
    os.remove(t.path("set", "big.009"))
    code, out = verdict(t, first)
    assert out[10:12] == ["big.009: chunk 10, missing", out[11]] and out[11].startswith("big.00A: chunk 11, "), out
    assert out[11].endswith(", ok") and out[-1].endswith("(big.009): the set would not rebuild."), out


def case_test_mode_agrees_with_the_joiner(t):
    linux_only(t, "the stub has no test mode")
    data = sample(5000)
    # the whole file's checksum is wrong
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data, data, b"big.000", file_crc=12345))
    assert verdict(t, t.path("set", "big.exe"))[0] == 1
    # the chunks hold less than the record says: empty chunks that name the next
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data[:1000], data, b"big.000"))
    t.write("set", "big.000", chunkset.later_chunk(b"big.001", b"", 1))
    t.write("set", "big.001", chunkset.later_chunk(b"big.002", b"", 2))
    code, out = verdict(t, t.path("set", "big.exe"))
    assert code == 1 and out[-1].endswith("the set would not rebuild."), out
    # one chunk, said so
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data, data, b"big.000"))
    assert verdict(t, t.path("set", "big.exe")) == (0, [
        "big.exe: chunk 0, 5000 bytes, ok",
        "big.zip: 5000 bytes in 1 chunk, every check passed: the set would rebuild."])
    # A set whose stored name is one of its chunks: the joiner refuses to
    # write it over that chunk in the chunks' folder, and so does --test;
    # elsewhere both would rebuild it.
    for stored in (b"big.exe", b"big.000"):
        t.write("set", "big.exe", chunkset.first_chunk(t.stub, stored, data[:3000], data, b"big.000"))
        t.write("set", "big.000", chunkset.later_chunk(b"big.001", data[3000:], 1))
        name = stored.decode()
        code, out = verdict(t, t.path("set", "big.exe"), cwd=t.path("set"))
        assert (code, out[-1]) == (1, f"{name}: {name} is a file of this chunk set: the set would not "
                                      "rebuild into this folder."), out
        code, out, err = joiner(t, ["-C", t.path("set"), "--test", t.path("set", "big.exe")])
        assert code == 1, out
        code, out, err = joiner(t, ["--force", t.path("set", "big.exe")], cwd=t.path("set"))
        assert code == 1 and err[0] == f"Could not create output file. {name} is a file of this chunk set.", err
        assert verdict(t, t.path("set", "big.exe"))[0] == 0
        for leftover in os.listdir(t.path("set")):
            if ".partial" in leftover:
                os.remove(t.path("set", leftover))


def case_test_mode_ends_on_a_first_chunk_of_nearly_4_gib(t):
    # 4095.5 MiB of data in the first chunk: a 32-bit offset stepping
    # through it by blocks would wrap and never end. The file is sparse.
    linux_only(t, "the stub has no test mode")
    if LinuxFront.emulator:
        raise Skip("4 GiB through the emulator takes minutes; the host runs the same 32-bit sums")
    length = 0xFFF80000
    head, entries = chunkset.read_archive(chunkset.first_chunk(t.stub, b"big.zip", b"", b"", b"big.000"))
    record = struct.pack("<II", 0, length)
    header = struct.pack("<III", 1, length, 0)  # zeros have the checksum 0
    before = bytearray(head) + struct.pack("<I", 5)
    for i, data in enumerate((b"big.zip\0", record, b"big.000\0", header)):
        before += struct.pack("<I", 5) + b"DATA%d" % i + struct.pack("<I", len(data)) + data
    before += struct.pack("<I", 5) + b"DATA4" + struct.pack("<I", length)
    path = t.path("set", "big.exe")
    with open(path, "wb") as f:
        f.write(before)
        f.seek(len(before) + length)
        f.write(struct.pack("<I", len(head)) + chunkset.MAGIC)
    code, out = verdict(t, path)
    assert code == 1 and out[0] == f"big.exe: chunk 0, {length} bytes, checksum does not match", out


def case_force_replaces_only_with_the_option(t):
    linux_only(t)
    data = sample(300000)
    t.split(data, 100000)
    t.write("out", "big.zip", b"mine")
    first = t.path("set", "big.exe")
    assert joiner(t, [first]) == (1, [], ["big.zip already exists. Run again with --force to replace it."])
    assert t.output() == b"mine" and os.listdir(t.path("out")) == ["big.zip"]
    for option in ("--force", "-f"):
        t.write("out", "big.zip", b"mine")
        assert joiner(t, [option, first]) == (0, [], ["big.zip written with success."]), option
        assert t.output() == data and os.listdir(t.path("out")) == ["big.zip"]


def case_chunks_that_are_not_regular_files(t):
    # A folder where a chunk should be; on Linux also a pipe, whose open
    # would wait for a writer for ever.
    t.split(sample(300000), 100000)
    chunk = t.path("set", "big.001")
    os.remove(chunk)
    os.mkdir(chunk)
    reading = f"Error reading {t.front.path_text(chunk)}."
    t.expect(t.run(), [reading, MISSING], partial="big.zip.partial")
    if t.windows:
        return
    os.rmdir(chunk)
    os.mkfifo(chunk)
    t.expect(t.run(), [reading, MISSING], partial="big.zip.partial-2")
    os.mkfifo(t.path("set", "pipe.exe"))
    t.expect(t.run("pipe.exe"), [NO_DATA])


def case_large_file_without_archive_is_not_read_whole(t):
    if t.windows:
        raise Skip("memory is measured on Linux")
    path = t.path("set", "big.exe")
    with open(path, "wb") as f:
        f.truncate(400 << 20)  # sparse: no disk space used
    t.expect(t.run(), [NO_DATA])
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], capture_output=True); "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    peak = subprocess.run([sys.executable, "-c", probe, t.front.joiner, path], cwd=t.path("out"),
                          capture_output=True, timeout=120, check=True)
    kib = int(peak.stdout)
    assert kib < 128 << 10, f"{kib} KiB resident for a file without an archive"


# Damaged sets.

def case_missing_chunk(t):
    data = sample(700000)
    t.split(data, 200000)
    os.remove(t.path("set", "big.001"))
    path = t.front.path_text(t.path("set", "big.001"))
    t.expect(t.run(), [f"Error reading {path}.", MISSING], partial="big.zip.partial")
    written = t.output("big.zip.partial")
    assert written is not None and data.startswith(written) and len(written) < len(data)
    assert t.output() is None


def case_swapped_chunks(t):
    t.split(sample(700000), 200000)
    a, b = t.path("set", "big.000"), t.path("set", "big.001")
    os.rename(a, a + ".x")
    os.rename(b, a)
    os.rename(a + ".x", b)
    t.expect(t.run(), ["Invalid file chunk sequence (1).", MISSING], partial="big.zip.partial")


def case_flipped_data_byte(t):
    # The second run finds the first one's partial file and takes the next name.
    for chunk, index, partial in (("big.001", 2, "big.zip.partial"), ("big.exe", 0, "big.zip.partial-2")):
        t.split(sample(700000), 200000)
        path = t.path("set", chunk)
        with open(path, "r+b") as f:
            f.seek(-5000 if chunk == "big.exe" else 5000, os.SEEK_END if chunk == "big.exe" else 0)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x40]))
        t.expect(t.run(), [f"Invalid chunk checksum ({index}).", BAD_CHUNK], partial=partial)


def case_wrong_whole_file_checksum(t):
    data = sample(5000)
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data, data, b"big.000",
                                                   file_crc=12345))
    t.expect(t.run(), ["Invalid checksum."], partial="big.zip.partial")
    assert t.output("big.zip.partial") == data and t.output() is None


def case_first_chunk_without_archive(t):
    t.write("set", "big.exe", t.stub + b"no payload here")
    t.expect(t.run(), [NO_DATA])
    assert os.listdir(t.path("out")) == []


def case_chunk_cut_inside_header_or_name(t):
    # Both runs fail after the same bytes: the stub keeps the first run's
    # copy only (see repeated_failure_keeps_one_partial_in_the_stub).
    second = (None, "big.zip.partial") if t.windows else ("big.zip.partial-2", None)
    for keep, (partial, kept) in ((len("big.001") + 1 + 5, ("big.zip.partial", None)), (3, second)):
        t.split(sample(700000), 200000)
        path = t.path("set", "big.000")
        with open(path, "r+b") as f:
            f.truncate(keep)
        t.expect(t.run(), [f"Error reading {t.front.path_text(path)}.", BAD_CHUNK], partial=partial,
                 kept=kept)


# Crafted sets: nothing may be written outside the current folder, nor read
# outside the first chunk's folder.

def case_crafted_output_names(t):
    data = sample(100)
    for name in (b"../evil.txt", b"..\\evil.txt", b"sub/evil.txt", b"C:evil.txt", b"/tmp/evil.txt",
                 b"", b"..", b".", b"bad\x01name", b"bad\x7fname", b"csi\xc2\x9b2Jname",
                 b"apc\xc2\x9fname"):
        t.write("set", "big.exe", chunkset.first_chunk(t.stub, name, data, data, b"big.000"))
        t.expect(t.run(), [BAD_NAME])
        assert os.listdir(t.path("out")) == [], name
        assert not os.path.exists(t.path("evil.txt")) and not os.path.exists("/tmp/evil.txt")


def case_plain_names_that_look_odd_are_fine(t):
    data = sample(100)
    for name in ("my..file.zip", "n" * 200, "spaces and, commas.txt", ".hidden"):
        t.write("set", "big.exe", chunkset.first_chunk(t.stub, name.encode(), data, data, b"big.000"))
        t.expect(t.run(), [f"{name} written with success."], success=True)
        assert t.output(name) == data


def case_non_ascii_name_comes_back_as_written(t):
    # Linux writes names as UTF-8; the Windows programs ask for the UTF-8
    # code page in their manifests, so the stub's file calls take them as
    # they are (Windows 10 1903 and later; older Windows and a Wine that
    # ignores the setting give the name in their own code page).
    name = "Grüße-café.txt"
    data = sample(100)
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, name.encode(), data, data, b"big.000"))
    texts, code = t.front.run(*t.run(), 1)
    assert code == t.front.success_code(), f"exit {code}: {texts!r}"
    assert os.listdir(t.path("out")) == [name], os.listdir(t.path("out"))
    assert t.output(name) == data


def case_name_in_a_windows_code_page_comes_back_as_stored(t):
    # Not UTF-8: "café" in Windows-1252, as an older Windows splitter stores
    # it. Linux takes any bytes but '/' in a name: the file keeps them.
    linux_only(t, "Windows reads such a name in its own code page")
    name = b"caf\xe9 \x80.txt"
    data = sample(100)
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, name, data, data, b"big.000"))
    texts, code = t.front.run(*t.run(), 1)
    assert code == 0, texts
    assert os.listdir(t.path("out").encode()) == [name]
    with open(os.path.join(t.path("out").encode(), name), "rb") as f:
        assert f.read() == data


def case_crafted_next_chunk_names(t):
    os.makedirs(t.path("other"))
    data = sample(3000)
    piece = data[1000:]
    t.write("other", "big.000", chunkset.later_chunk(b"big.001", piece, 1))
    # in the first chunk's payload
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data[:1000], data,
                                                   b"../other/big.000"))
    t.expect(t.run(), [BAD_NAME])
    assert os.listdir(t.path("out")) == []
    # stored at the start of a later chunk
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data[:1000], data,
                                                   b"big.000"))
    t.write("set", "big.000", chunkset.later_chunk(b"../other/big.001", data[1000:2000], 1))
    t.expect(t.run(), [BAD_NAME, BAD_CHUNK], partial="big.zip.partial")
    long_name = b"n" * 300
    t.write("set", "big.000", chunkset.later_chunk(long_name, data[1000:2000], 1))
    # The same bytes as the run before: the stub keeps that run's copy only.
    if t.windows:
        t.expect(t.run(), [BAD_NAME, BAD_CHUNK], kept="big.zip.partial")
    else:
        t.expect(t.run(), [BAD_NAME, BAD_CHUNK], partial="big.zip.partial-2")


def case_crafted_oversize_entries(t):
    data = sample(100)
    good = chunkset.first_chunk(t.stub, b"big.zip", data, data, b"big.000")
    head, entries = chunkset.read_archive(good)
    # 261 bytes: one more than a name's field holds with its NUL.
    for index, content in ((0, b"n" * 299 + b"\0"), (0, b"n" * 260 + b"\0"), (0, b"no terminator"),
                           (1, b"123456789"), (2, b"m" * 299 + b"\0"), (2, b"m" * 260 + b"\0"),
                           (3, b"0123456789abc"), (3, b"short")):
        crafted = list(entries)
        crafted[index] = (entries[index][0], content)
        t.write("set", "big.exe", chunkset.archive(head, crafted))
        t.expect(t.run(), [NO_DATA])
        assert os.listdir(t.path("out")) == []


def case_crafted_lengths(t):
    data = sample(5000)
    # chunk 0 declares more data than the whole file
    bad = chunkset.first_chunk(t.stub, b"big.zip", data, data[:100], b"big.000")
    t.write("set", "big.exe", bad)
    t.expect(t.run(), [BAD_CHUNK])
    assert os.listdir(t.path("out")) == []
    # a later chunk declares more data than is still missing
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data[:1000], data[:2000],
                                                   b"big.000"))
    t.write("set", "big.000", chunkset.later_chunk(b"big.001", data[1000:3000], 1))
    t.expect(t.run(), [BAD_CHUNK], partial="big.zip.partial")
    # a later chunk holds fewer bytes than its header says: named by its file
    chunk = chunkset.later_chunk(b"big.001", data[1000:2000], 1)
    t.write("set", "big.000", chunk[:-10])
    t.expect(t.run(), ["Invalid chunk checksum (1).",
                       "big.000 is cut short: it holds 990 of its 1000 data bytes.", BAD_CHUNK],
             partial="big.zip.partial-2")


def case_large_file_record(t):
    # The 16-byte record of inputs of 4 GiB and more (crc, u64 size, four
    # zero bytes) is read whatever size it holds; a size the chunks do not
    # add up to is refused with the messages of any other wrong size.
    data = sample(5000)
    crc = chunkset.crc32(data)

    def write_set(record, first=3000):
        head, entries = chunkset.read_archive(
            chunkset.first_chunk(t.stub, b"big.zip", data[:first], data, b"big.000"))
        entries[1] = (entries[1][0], record)
        t.write("set", "big.exe", chunkset.archive(head, entries))
        t.write("set", "big.000", chunkset.later_chunk(b"big.001", data[first:], 1))

    write_set(struct.pack("<IQI", crc, len(data), 0))
    t.expect(t.run(), ["big.zip written with success."], success=True)
    assert t.output() == data
    os.remove(t.path("out", "big.zip"))
    # 4 GiB more than the chunks hold: the low 32 bits of the size agree
    # with them, so a joiner that kept 32 bits would end after big.000.
    write_set(struct.pack("<IQI", crc, (1 << 32) + len(data), 0))
    missing = t.front.path_text(t.path("set", "big.001"))
    t.expect(t.run(), [f"Error reading {missing}.", MISSING], partial="big.zip.partial")
    # less than chunk 0 holds
    write_set(struct.pack("<IQI", crc, 2999, 0))
    t.expect(t.run(), [BAD_CHUNK])
    # a reserved byte that is not 0, and a record of neither length
    for record in (struct.pack("<IQI", crc, len(data), 1), struct.pack("<IQ", crc, len(data))):
        write_set(record)
        t.expect(t.run(), [NO_DATA])
    assert sorted(os.listdir(t.path("out"))) == ["big.zip.partial"]


def case_crafted_first_chunk_index(t):
    # Chunk 0's header must say 0: checked once its data is written.
    data = sample(5000)
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.zip", data, data, b"big.000", index=1))
    t.expect(t.run(), ["Invalid file chunk sequence (0).", BAD_CHUNK], partial="big.zip.partial")
    assert t.output() is None


def case_output_named_like_its_first_chunk_is_refused_before_the_join(t):
    data = sample(5000)
    t.write("set", "big.exe", chunkset.first_chunk(t.stub, b"big.exe", data, data, b"big.000"))
    before = t.output("big.exe", folder="set")
    t.expect(t.run(cwd=t.path("set"), force=True),
             ["Could not create output file. big.exe is a file of this chunk set."])
    assert t.output("big.exe", folder="set") == before
    assert sorted(os.listdir(t.path("set"))) == ["big.exe"]


def case_crafted_link_at_the_partial_name(t):
    # A link planted at the partial name, leading nowhere: written through,
    # it would create a file wherever it points. The exclusive create passes
    # it over like a taken name.
    linux_only(t, "Wine shows a Linux link as the file it leads to")
    data = sample(300000)
    t.split(data, 100000)
    target = t.path("planted.bin")
    os.symlink(target, t.path("out", "big.zip.partial"))
    t.expect(t.run(), ["big.zip written with success."], success=True)
    assert t.output() == data and not os.path.lexists(target)
    assert os.readlink(t.path("out", "big.zip.partial")) == target


def case_links_and_folders_at_the_output_name(t):
    # Anything at the output name counts as there, a link of any kind
    # included; a folder is said to be in the way before a byte is copied.
    data = sample(300000)
    t.split(data, 100000)
    os.makedirs(t.path("out", "big.zip"))
    t.expect(t.run(force=True), ["Could not create output file. big.zip is a folder."])
    assert os.listdir(t.path("out")) == ["big.zip"] and os.listdir(t.path("out", "big.zip")) == []
    if t.windows:
        return
    os.rmdir(t.path("out", "big.zip"))
    os.makedirs(t.path("keep"))
    for target in (t.path("keep"), t.path("nowhere")):
        link = t.path("out", "big.zip")
        os.symlink(target, link)
        t.expect(t.run(), ["big.zip already exists. Run again with --force to replace it."])
        assert os.readlink(link) == target and os.listdir(t.path("out")) == ["big.zip"]
        t.expect(t.run(force=True), ["big.zip written with success."], success=True)
        assert not os.path.islink(link) and t.output() == data
        os.remove(link)
    assert os.listdir(t.path("keep")) == [] and not os.path.exists(t.path("nowhere"))


def case_blocked_partial_names_are_named_with_the_reason(t):
    linux_only(t, "the stub's folders are Wine's")
    data = sample(300000)
    t.split(data, 100000)
    for n in range(1, 101):
        t.write("out", "big.zip.partial" + ("" if n == 1 else f"-{n}"), b"taken")
    t.expect(t.run(), ["Could not create output file. big.zip.partial to big.zip.partial-100 are all taken."])
    shutil.rmtree(t.path("out"))
    # A folder no file can be created in: read-only for a user, a read-only
    # file system for root, whom no permission stops.
    os.makedirs(t.path("out"))
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", t.path("out")], capture_output=True).returncode == 0
    if not mounted:
        if os.geteuid() == 0:
            return
        os.chmod(t.path("out"), 0o555)
    try:
        reason = "Read-only file system" if mounted else "Permission denied"
        t.expect(t.run(), [f"Could not create output file. big.zip.partial: {reason}."])
    finally:
        if mounted:
            subprocess.run(["umount", t.path("out")], check=True)
        os.chmod(t.path("out"), 0o755)


def case_joins_at_the_same_time_in_one_folder(t):
    # Each takes a partial name of its own; the exclusive create decides
    # which, and a run that loses a name to another tries the next one.
    linux_only(t, "one stub runs at a time under the UI driver")
    data = sample(300000)
    t.split(data, 100000)
    first = t.path("set", "big.exe")
    for _ in range(3):
        runs = [subprocess.Popen([t.front.joiner, "--force", first], cwd=t.path("out"),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for _ in range(12)]
        results = [(p.wait(timeout=120), p.stderr.read().decode()) for p in runs]
        for p in runs:
            p.stdout.close()
            p.stderr.close()
        assert all(r == (0, "big.zip written with success.\n") for r in results), results
        assert os.listdir(t.path("out")) == ["big.zip"] and t.output() == data


def case_repeated_failure_keeps_one_partial_in_the_stub(t):
    # A chunk missing, three runs. The Linux joiner keeps a file per run and
    # names each; the stub keeps the first run's only, since every later run
    # wrote the very same bytes, and names it in its last box.
    data = sample(700000)
    t.split(data, 200000)
    os.remove(t.path("set", "big.001"))
    reading = f"Error reading {t.front.path_text(t.path('set', 'big.001'))}."
    for run, partial in enumerate(("big.zip.partial", "big.zip.partial-2", "big.zip.partial-3")):
        if t.windows and run > 0:
            t.expect(t.run(), [reading, MISSING], kept="big.zip.partial")
        else:
            t.expect(t.run(), [reading, MISSING], partial=partial)
    left = sorted(os.listdir(t.path("out")))
    assert left == (["big.zip.partial"] if t.windows else
                    ["big.zip.partial", "big.zip.partial-2", "big.zip.partial-3"]), left


def case_set_of_more_than_4097_chunks(t):
    # The names grow a digit at chunk 4097: big.FFF, big.1000, big.1001.
    data = sample(4100)
    names = chunkset.write_set(t.path("set"), "big", "big.zip", data, [1] * 4099 + [1], t.stub)
    assert os.path.basename(names[4097]) == "big.1000" and len(names) == 4100
    t.expect(t.run(), ["big.zip written with success."], success=True)
    assert t.output() == data
    if t.windows:
        return
    os.remove(t.path("set", "big.FFF"))
    code, out, err = joiner(t, ["--test", t.path("set", "big.exe")])
    assert code == 1 and out[4096] == "big.FFF: chunk 4096, missing", out[4095:4099]
    assert out[4097] == "big.1000: chunk 4097, 1 bytes, ok", out[4095:4099]
    assert out[-1] == "big.zip: 1 of 4100 chunks missing or damaged (big.FFF): the set would not rebuild.", out[-1]


def case_directory_option_names_the_partial_file_with_its_folder(t):
    linux_only(t)
    t.split(sample(300000), 100000)
    os.remove(t.path("set", "big.001"))
    os.makedirs(t.path("elsewhere"))
    code, out, err = joiner(t, ["-C", "../elsewhere", "../set/big.exe"])
    assert code == 1 and err[-1] == "Partial file kept: ../elsewhere/big.zip.partial", err
    assert os.listdir(t.path("elsewhere")) == ["big.zip.partial"]


def case_rebuilt_file_is_on_the_disk_before_success_is_said(t):
    # The file is flushed before it takes its name, and its folder after,
    # both before the success line: seen in the system calls.
    linux_only(t, "strace watches the Linux joiner")
    if not shutil.which("strace"):
        raise Skip("needs strace")
    if LinuxFront.emulator:
        raise Skip("strace would watch the emulator's calls")
    t.split(sample(300000), 100000)
    trace = t.path("trace")
    # LeakSanitizer (the sanitizer build) cannot run under a tracer.
    asan = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    subprocess.run(["strace", "-f", "-o", trace, "-e", "trace=openat,fsync,fdatasync,link,rename,write",
                    t.front.joiner, t.path("set", "big.exe")], cwd=t.path("out"), capture_output=True,
                   check=True, timeout=120, env=dict(os.environ, ASAN_OPTIONS=asan))
    calls = [line.split(None, 1)[1] for line in open(trace) if " " in line]
    partial_fd = next(c.split("= ")[-1].strip() for c in calls if c.startswith("openat(") and "big.zip.partial\"" in c
                      and "O_CREAT" in c)
    order = [i for i, c in enumerate(calls) if c.startswith(f"fsync({partial_fd})")]
    named = [i for i, c in enumerate(calls) if (c.startswith("link(") or c.startswith("rename(")) and "big.zip" in c]
    folder = [i for i, c in enumerate(calls) if c.startswith("openat(") and '"."' in c and "O_DIRECTORY" in c]
    said = [i for i, c in enumerate(calls) if c.startswith("write(2") and "written with success" in c]
    assert order and named and folder and said, calls[-20:]
    folder_fd = calls[folder[-1]].split("= ")[-1].strip()
    synced = [i for i, c in enumerate(calls) if c.startswith(f"fsync({folder_fd})") and i > folder[-1]]
    assert order[0] < named[-1] < folder[-1] < synced[0] < said[0], (order, named, folder, synced, said)


# Sets written on one system and rebuilt on the other, and the stub's
# progress dialog: under Wine only.

def needs_wine_and_linux(t):
    if not t.windows or not t.front.host_bin:
        raise Skip("needs the Windows front and --host-bin")


def case_set_written_on_linux_rebuilds_under_wine(t):
    needs_wine_and_linux(t)
    # The Linux dravik carries the stub of the shipped Windows build; here it
    # carries this build's stub, the one this Wine runs.
    dravik = t.path("dravik")
    subprocess.run([os.path.join(t.front.host_bin, "dravik-pack"),
                    os.path.join(t.front.host_bin, "dravik"),
                    os.path.join(t.bin_dir, "dravikx.exe"), dravik], check=True)
    data = sample(700000, seed=7)
    names = t.split(data, 200000, command=[dravik])
    assert len(names) >= 3 and names[0] == "big.exe", names
    # as a double-click runs it: in the chunks' folder
    t.expect(t.run(cwd=t.path("set")), ["big.zip written with success."], success=True)
    assert t.output(folder="set") == data
    # Recovery files the Linux dravik wrote (with ISA-L where it has it)
    # rebuild a lost chunk in the stub, which decodes with its own loop.
    os.remove(t.path("set", "big.zip"))
    t.split(data, 200000, command=[dravik], extra=["-r=1"])
    os.remove(t.path("set", "big.001"))
    t.expect(t.run(cwd=t.path("set")),
             ["\n".join(["big.zip written with success.", rebuilt_line(2, "big.001")])], success=True)
    assert t.output(folder="set") == data


def case_set_written_on_windows_rebuilds_on_linux(t):
    needs_wine_and_linux(t)
    data = sample(700000, seed=8)
    t.split(data, 200000)
    result = subprocess.run([os.path.join(t.front.host_bin, "dravikx"), t.path("set", "big.exe")],
                            cwd=t.path("out"), capture_output=True, stdin=subprocess.DEVNULL,
                            timeout=120)
    assert result.stderr.decode().splitlines() == ["big.zip written with success."], result.stderr
    assert result.returncode == 0
    assert t.output() == data


def case_sets_from_standard_input(t):
    # `dravik - SIZE -o=NAME` reads what arrives on standard input: a few
    # chunks, nothing at all, and a writer killed part way (a download that
    # broke off), whose bytes up to there make the set. The stub rebuilds one
    # under Wine, from a set of the Linux dravik carrying it.
    if t.windows:
        needs_wine_and_linux(t)
        dravik = t.path("dravik")
        subprocess.run([os.path.join(t.front.host_bin, "dravik-pack"),
                        os.path.join(t.front.host_bin, "dravik"),
                        os.path.join(t.bin_dir, "dravikx.exe"), dravik], check=True)
        cases = [("a few chunks", sample(700000, seed=9), False)]
    else:
        dravik = t.front.program(t.bin_dir, "dravik")
        cases = [("a few chunks", sample(3000000, seed=9), False), ("empty", b"", False),
                 ("writer killed", sample(450000, seed=10), True)]
    size = str(t.chunk_size(200000))
    for what, data, killed in cases:
        for folder in ("set", "out"):
            shutil.rmtree(t.path(folder))
            os.makedirs(t.path(folder))
        t.write("src", "stream", data)
        if killed:
            writer = ["sh", "-c", 'cat "$0"; kill -9 $$', t.path("src", "stream")]
        else:
            writer = ["cat", t.path("src", "stream")]
        feed = subprocess.Popen(writer, stdout=subprocess.PIPE)
        result = subprocess.run([dravik, "-", size, "-o=big.zip"], cwd=t.path("set"),
                                stdin=feed.stdout, capture_output=True, timeout=120)
        feed.stdout.close()
        feed.wait()
        assert result.returncode == 0, (what, result.stdout.decode())
        assert result.stdout.decode().startswith("Splitting standard input...\n"), result.stdout
        names = os.listdir(t.path("set"))
        assert "big.exe" in names and (len(names) >= 3 or len(data) < 700000), (what, names)
        assert data or names == ["big.exe"], (what, names)
        t.expect(t.run(cwd=t.path("out")), ["big.zip written with success."], success=True)
        assert t.output() == data, what


def case_progress_dialog_ignores_cancel_and_close(t):
    """A run long enough to watch: the dialog names the chunk it reads and
    moves its bar; Cancel and the close box change nothing; the screen is
    saved as screenshots/selfextract-progress.png of the Windows build."""
    if not t.windows:
        raise Skip("the Linux joiner has no dialog")
    block = sample(1 << 20, seed=9)
    data = b"".join(bytes([i & 0xFF]) + block[1:] for i in range(400))
    t.split(data, 80 << 20)
    caption = "title=" + t.front.CAPTION
    with uidriver.Driver(t.front.build) as driver:
        driver.send("timeout", "120")
        driver.send("cd", windows_path(t.path("out")))
        driver.send("start", windows_path(t.path("set", "big.exe")))
        driver.send("wait", "window", caption, "control=1000")
        driver.send("wait", "text", "1001", "File chunk #2")
        driver.send("click", "2")
        driver.send("close")
        assert driver.send("wait", "text", "1001", "File chunk #3") == 'text 1001 "File chunk #3"'
        assert driver.send("title") == f'title "{t.front.CAPTION}"'
        uidriver.screenshot(t.front.build, "selfextract-progress")
        driver.send("wait", "window", caption, "control=1")
        assert driver.send("text", "65535") == 'text 65535 "big.zip written with success."'
        driver.send("click", "1")
        assert driver.send("wait", "exit") == "exit 1"
    assert t.output() == data


# Recovery files: a set of four chunks with two recovery files, any two of
# its six files lost or damaged.

def recovery_sample(t, seed=23):
    """Data for four chunks, the last one short, whatever the stub's length:
    later chunks hold about 200000 bytes more than the stub's length."""
    return sample(200000 + 3 * (200000 + len(t.stub)) - 50000, seed=seed)


def recovery_set(t, seed=23):
    """Splits a sample into big.exe, big.000 to big.002, big.R01 and big.R02;
    returns the data and every file's bytes."""
    data = recovery_sample(t, seed)
    names = t.split(data, 200000, extra=["-r=2"])
    assert names == ["big.exe", "big.000", "big.001", "big.002", "big.R01", "big.R02"], names
    files = {}
    for name in names:
        with open(t.path("set", name), "rb") as f:
            files[name] = f.read()
    return data, files


def restore(t, files):
    """Writes the set's files back as they were split."""
    for name, content in files.items():
        t.write("set", name, content)


def lose(t, files, losses):
    """Each loss is (name, "missing") or (name, "damaged": a flipped bit)."""
    for name, how in losses:
        path = t.path("set", name)
        if how == "missing":
            os.remove(path)
        else:
            damaged = bytearray(files[name])
            damaged[len(damaged) // 2] ^= 0x10
            t.write("set", name, bytes(damaged))


# What --test and --repair say of a set whose chunks pass their own checks
# but not the whole file's: one of them belongs to another split.
STRANGER = ("Every chunk passes its own checks, but the whole file's checksum does not match: "
            "a chunk of another split is among them, and the recovery files cannot tell which.")
STRANGER_WITH_LOST = ("The lost chunks would rebuild, but the whole file's checksum would not match: "
                      "a chunk of another split is among the others, and the recovery files cannot tell which.")


def rebuilt_line(index, name):
    return f"File chunk #{index + 1} {name} rebuilt from the recovery files."


CHUNK_INDEX = {"big.exe": 0, "big.000": 1, "big.001": 2, "big.002": 3}
# Pairs of losses; the first chunk is run where it is there, else a file
# that is.
RECOVERY_LOSSES = [
    [("big.000", "missing")],
    [("big.001", "missing"), ("big.002", "damaged")],
    [("big.000", "damaged"), ("big.R01", "missing")],
    [("big.exe", "damaged"), ("big.002", "missing")],
    [("big.exe", "missing"), ("big.000", "missing")],
    [("big.R01", "missing"), ("big.R02", "damaged")],
    [("big.exe", "missing"), ("big.R02", "missing")],
    [("big.R02", "damaged")],
]


def first_present(t):
    for name in ("big.exe", "big.002", "big.R02", "big.R01"):
        if os.path.exists(t.path("set", name)):
            return name


def case_recovery_files_rebuild_any_two_lost(t):
    data, files = recovery_set(t)
    for losses in RECOVERY_LOSSES:
        restore(t, files)
        if os.path.exists(t.path("out", "big.zip")):
            os.remove(t.path("out", "big.zip"))
        lose(t, files, losses)
        lost = sorted((CHUNK_INDEX[n], n) for n, _ in losses if n in CHUNK_INDEX)
        if t.windows and any(n == "big.exe" for n, _ in losses):
            continue  # the stub runs from its own first chunk
        first = first_present(t)
        lines = ["big.zip written with success."] + [rebuilt_line(i, n) for i, n in lost]
        if t.windows:  # one box, its lines
            lines = ["\n".join(lines)]
        t.expect(t.run(first=first), lines, success=True)
        assert t.output() == data, losses
        assert not [n for n in os.listdir(t.path("out")) if n.endswith(".rebuilt")]


def case_recovery_files_in_test_and_repair_modes(t):
    linux_only(t)
    _, other = recovery_set(t, seed=29)
    data, files = recovery_set(t)
    for losses in RECOVERY_LOSSES:
        restore(t, files)
        lose(t, files, losses)
        first = t.path("set", first_present(t))
        lost = [n for n, _ in losses if n in CHUNK_INDEX]
        lost_recovery = sorted((n, how) for n, how in losses if n not in CHUNK_INDEX)
        code, out, err = joiner(t, ["--test", first])
        assert code == 0, (losses, out, err)
        if lost:
            missing = sum(1 for n, how in losses if n in CHUNK_INDEX and how == "missing")
            assert out[-1] == "Chunks missing: %u, damaged: %u; repairable with the %u recovery files present" \
                % (missing, len(lost) - missing, 2 - (len(losses) - len(lost))), out
        if len(lost_recovery) == 1:  # with both lost, nothing says the set had any
            missing = sum(1 for _, how in lost_recovery if how == "missing")
            assert out[-3:-1] == [f"{n}: {how}" for n, how in lost_recovery] + \
                ["Recovery files missing: %u, damaged: %u" % (missing, 1 - missing)], out
        code, out, err = joiner(t, ["--repair", first])
        if len(losses) == 2 and not lost:  # no recovery file left: nothing to repair with
            assert code == 1 and err == ["No recovery files for this chunk set."], (out, err)
            continue
        assert code == 0, (losses, out, err)
        # The chunks, then the recovery files, each written whole under a
        # scratch name that then takes its own.
        assert [line for line in out if line.endswith(": rebuilt")] == \
            [f"{n}: rebuilt" for n in sorted(lost, key=CHUNK_INDEX.get)] + \
            [f"{n}: rebuilt" for n, _ in lost_recovery], out
        assert folder_state(t, "set") == {("set", name): content for name, content in files.items()}, losses
    # A recovery file that cannot be written: the rebuilt chunk stays, the
    # run fails and leaves no scratch file.
    restore(t, files)
    lose(t, files, [("big.000", "missing"), ("big.R02", "missing")])
    os.mkdir(t.path("set", "big.R02.part"))
    code, out, err = joiner(t, ["--repair", t.path("set", "big.exe")])
    assert code == 1 and err == ["Could not write a recovery file."], (out, err)
    assert [line for line in out if line.endswith(": rebuilt")] == ["big.000: rebuilt"], out
    os.rmdir(t.path("set", "big.R02.part"))
    assert folder_state(t, "set") == {("set", n): c for n, c in files.items() if n != "big.R02"}
    # Three lost of two: --test and --repair say so and write nothing.
    restore(t, files)
    lose(t, files, [("big.exe", "missing"), ("big.000", "missing"), ("big.002", "damaged")])
    before = folder_state(t, "set")
    for mode in ("--test", "--repair"):
        code, out, err = joiner(t, [mode, t.path("set", "big.R01")])
        assert code == 1 and out[-1] == "Chunks missing: 2, damaged: 1; 3 recovery files would be needed, 2 present", out
    assert folder_state(t, "set") == before
    # A chunk of another split beside a lost one: --test rebuilds the lost
    # one without writing it and finds the whole file's checksum wrong;
    # --repair, which checks it as it writes, fails and leaves the set as it
    # was, a damaged chunk too.
    for how in ("missing", "damaged"):
        restore(t, files)
        t.write("set", "big.001", other["big.001"])
        lose(t, files, [("big.000", how)])
        before = folder_state(t, "set")
        for first in ("big.exe", "big.R01"):
            code, out, err = joiner(t, ["--test", t.path("set", first)])
            assert code == 1 and out[-1] == STRANGER_WITH_LOST, (how, first, out, err)
        code, out, err = joiner(t, ["--repair", t.path("set", "big.exe")])
        assert code == 1 and err == ["Invalid checksum."], (how, out, err)
        assert folder_state(t, "set") == before, how
    # The first chunk lost too: what the group rebuilds of it is no first
    # chunk, and both say so (not that there are no recovery files).
    restore(t, files)
    t.write("set", "big.001", other["big.001"])
    lose(t, files, [("big.exe", "missing"), ("big.000", "damaged")])
    before = folder_state(t, "set")
    for mode in ("--test", "--repair"):
        code, out, err = joiner(t, [mode, t.path("set", "big.R01")])
        assert code == 1 and (out + err)[-1] == ("The first chunk is lost, and the recovery files and the "
                                                 "chunks beside them do not rebuild it."), (mode, out, err)
    assert folder_state(t, "set") == before


def case_recovery_files_from_isal_rebuild_with_our_codec(t):
    """The Linux dravik encodes with ISA-L where the build has it; the joiner
    built as the stub is decodes with our own loop, as the stub does."""
    linux_only(t, "the Linux programs' codecs")
    stubbuild = t.front.program(t.bin_dir, "dravikx-stubbuild")
    if not os.path.exists(stubbuild):
        raise Skip("no dravikx-stubbuild in this build")
    data, files = recovery_set(t)
    lose(t, files, [("big.000", "missing"), ("big.002", "damaged")])
    result = subprocess.run([stubbuild, t.path("set", "big.exe")], cwd=t.path("out"),
                            capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    assert result.returncode == 0, result.stderr
    assert t.output() == data


def case_recovery_files_of_two_groups(t):
    """With -r=16 a group is 240 chunks: about 245 chunks make two groups, each with
    its own 16 recovery files (R01-R16, R17-R32); losses in both rebuild, and
    --repair writes them all back as they were split."""
    linux_only(t, "a set of 245 chunks is slow under Wine")
    data = sample(100 + 243 * (len(t.stub) + 205) + 1000, seed=5)
    names = t.split(data, 100, extra=["-r=16"])
    chunks = [n for n in names if ".R" not in n]
    # More than 240 chunks, fewer than 480: two groups (the stub's length
    # moves the count a little).
    assert 241 <= len(chunks) <= 480 and len([n for n in names if ".R" in n]) == 32, len(names)
    split = folder_state(t, "set")
    for name in ("big.004", "big.063", "big.0EF", "big.0F1", "big.R17"):
        os.remove(t.path("set", name))
    code, out, err = joiner(t, ["--test", t.path("set", "big.exe")])
    assert code == 0 and out[-1] == "Chunks missing: 4, damaged: 0; repairable with the 31 recovery files present", out
    t.expect(t.run(), ["big.zip written with success."] +
             [rebuilt_line(i + 1, "big.%03X" % i) for i in (4, 0x63, 0xEF, 0xF1)], success=True)
    assert t.output() == data
    code, out, err = joiner(t, ["--repair", t.path("set", "big.exe")])
    assert code == 0 and out[-5:] == ["big.%03X: rebuilt" % i for i in (4, 0x63, 0xEF, 0xF1)] + \
        ["big.R17: rebuilt"], (out, err)
    assert folder_state(t, "set") == split


def case_recovery_files_too_few(t):
    data, files = recovery_set(t)
    lose(t, files, [("big.000", "missing"), ("big.001", "missing"), ("big.002", "damaged")])
    # The join goes on past the lost chunks it can rebuild; the third is one
    # too many, and its own fault ends the run.
    t.expect(t.run(), ["Chunks missing: 2, damaged: 1; 3 recovery files would be needed, 2 present",
                       "Invalid chunk checksum (3).", "Invalid chunk. The file is not complete."],
             partial="big.zip.partial")
    assert t.output() is None


# A later chunk lost in other ways than missing or a flipped bit: (its
# name, the fault, its bytes made from the set's files and from those of
# another split of a file as long (None: gone), and what the join says after
# "big.zip written with success.": the chunk it rebuilt (its index and the
# name it looked for it by), or None when no chunk is lost; FAILS: the join
# fails).
FAILS = "fails"
LATER_CHUNK_FAULTS = [
    ("big.000", "cut short", lambda files, other: files["big.000"][:100000], (1, "big.000")),
    # The data its header counts is whole and checked: the chunk is sound.
    ("big.001", "bytes appended", lambda files, other: files["big.001"] + b"\0" * 10, None),
    ("big.000", "a chunk of another place", lambda files, other: files["big.001"], (1, "big.000")),
    ("big.000", "next name no file name", lambda files, other: b"big/" + files["big.000"][4:], (1, "big.000")),
    # The join follows the name it reads and rebuilds chunk 2 in its place;
    # --repair writes big.000 back with the name the splitter gave.
    ("big.000", "next name past the set's end", lambda files, other: b"big.003" + files["big.000"][7:],
     (2, "big.003")),
    ("big.000", "next name a later chunk's", lambda files, other: b"big.002" + files["big.000"][7:],
     (2, "big.002")),
    # The recovery files are still found by the chunks' own base name.
    ("big.000", "next name of another base", lambda files, other: b"bog.001" + files["big.000"][7:],
     (2, "bog.001")),
    ("big.002", "last chunk missing", lambda files, other: None, (3, "big.002")),
    # Every check of the chunk passes: only the whole file's checksum fails.
    ("big.001", "a chunk of another split", lambda files, other: other["big.001"], FAILS),
]


def repairable(missing, damaged):
    return f"Chunks missing: {missing}, damaged: {damaged}; repairable with the 2 recovery files present"


def case_recovery_files_rebuild_a_later_chunk_lost_any_way(t):
    _, other = recovery_set(t, seed=29)
    data, files = recovery_set(t)
    for name, fault, damage, rebuilt in LATER_CHUNK_FAULTS:
        restore(t, files)
        for left in os.listdir(t.path("out")):
            os.remove(t.path("out", left))
        damaged = damage(files, other)
        if damaged is None:
            os.remove(t.path("set", name))
        else:
            t.write("set", name, damaged)
        try:
            if rebuilt == FAILS:
                t.expect(t.run(), ["Invalid checksum."], partial="big.zip.partial")
                assert t.output() is None
            else:
                lines = ["big.zip written with success."] + ([rebuilt_line(*rebuilt)] if rebuilt else [])
                if t.windows:  # one box, its lines
                    lines = ["\n".join(lines)]
                t.expect(t.run(), lines, success=True)
                assert t.output() == data
            if not t.windows:
                test_and_repair_agree_with_the_join(t, files, name, damaged, rebuilt)
        except AssertionError as error:
            raise AssertionError(f"{name} {fault}: {error}") from None


def test_and_repair_agree_with_the_join(t, files, name, damaged, rebuilt):
    """--test passes what the join rebuilds, and its chunk lines name the
    chunk the join lost, by the name the join looked for; --repair writes
    the lost chunk back; a set the join fails fails both, and nothing is
    written."""
    lost = (0, 0) if not rebuilt else (1, 0) if damaged is None else (0, 1)
    before = folder_state(t, "set")
    for first in ("big.R01", "big.exe"):  # the last one's lines are looked at below
        code, out, err = joiner(t, ["--test", t.path("set", first)])
        if rebuilt == FAILS:
            assert (code, out[-1]) == (1, STRANGER), (first, out, err)
        else:
            assert (code, out[-1]) == (0, repairable(*lost)), (first, out, err)
    assert len(out) == 6, out  # four chunks, the verdict, the recovery files' line
    if rebuilt == FAILS:
        assert out[-2] == "big.zip: the whole file's checksum does not match: the set would not rebuild.", out
    elif not rebuilt:
        assert out[-2].endswith("bytes in 4 chunks, every check passed: the set would rebuild."), out
    else:
        index, looked_for = rebuilt
        assert out[index].startswith(f"{looked_for}: chunk {index}, ") and not out[index].endswith(", ok"), out
        assert out[-2] == f"big.zip: 1 of 4 chunks missing or damaged ({looked_for}): the set would not rebuild.", out
    assert folder_state(t, "set") == before
    code, out, err = joiner(t, ["--repair", t.path("set", "big.exe")])
    if rebuilt == FAILS:
        assert (code, out[-1]) == (1, STRANGER), (out, err)
        assert folder_state(t, "set") == before
        return
    assert code == 0, (out, err)
    assert [line for line in out if line.endswith(": rebuilt")] == ([f"{name}: rebuilt"] if rebuilt else []), out
    for chunk in CHUNK_INDEX:
        wanted = damaged if chunk == name and not rebuilt else files[chunk]
        assert t.output(chunk, folder="set") == wanted, chunk


def case_recovery_files_found_when_the_first_chunk_misnames_chunk_1(t):
    """A flipped bit in the name the first chunk stores for chunk 1, which no
    checksum covers: the join finds no chunk by it, and no recovery file; it
    finds them by its own file's name and rebuilds chunk 1 (the stub runs
    from that first chunk). --repair writes the first chunk back whole."""
    data, files = recovery_set(t)
    first = files["big.exe"]
    assert first.count(b"big.000\0") == 1
    t.write("set", "big.exe", first.replace(b"big.000\0", b"bog.000\0"))
    lines = ["big.zip written with success.", rebuilt_line(1, "bog.000")]
    if t.windows:  # one box, its lines
        lines = ["\n".join(lines)]
    t.expect(t.run(), lines, success=True)
    assert t.output() == data
    if t.windows:
        return
    code, out, err = joiner(t, ["--repair", t.path("set", "big.exe")])
    assert code == 0 and "big.exe: rebuilt" in out, (out, err)
    assert folder_state(t, "set") == {("set", name): content for name, content in files.items()}
    # Its data damaged too: the Linux joiner rebuilds the first chunk, found
    # by the recovery files named after the file it was given.
    misnamed = bytearray(first.replace(b"big.000\0", b"bog.000\0"))
    misnamed[len(misnamed) - 1000] ^= 0x10
    t.write("set", "big.exe", bytes(misnamed))
    os.remove(t.path("out", "big.zip"))
    t.expect(t.run(), ["big.zip written with success.", rebuilt_line(0, "big.exe")], success=True)
    assert t.output() == data


def case_recovery_files_of_another_split_are_not_used(t):
    """Recovery files of another split of a file of the same name and length:
    the join fails as without recovery files."""
    _, other = recovery_set(t, seed=29)
    _, files = recovery_set(t)
    missing = t.front.path_text(t.path("set", "big.000"))
    for losses, messages in (([("big.000", "missing")], [f"Error reading {missing}.", MISSING]),
                             ([("big.001", "damaged")], ["Invalid chunk checksum (2).", BAD_CHUNK])):
        restore(t, files)
        t.write("set", "big.R01", other["big.R01"])
        t.write("set", "big.R02", other["big.R02"])
        lose(t, files, losses)
        t.expect(t.run(), messages, partial="big.zip.partial")
        os.remove(t.path("out", "big.zip.partial"))


def case_split_with_recovery_files_keeps_the_chunks(t):
    data = recovery_sample(t)
    plain = t.split(data, 200000)
    chunks = {}
    for name in plain:
        with open(t.path("set", name), "rb") as f:
            chunks[name] = f.read()
    for name in plain:
        os.remove(t.path("set", name))
    _, files = recovery_set(t)
    assert {n: files[n] for n in plain} == chunks
    # Recovery files are one chunk size long: they fit the chunks' medium.
    assert len(files["big.R01"]) == len(files["big.R02"]) == len(files["big.exe"])


# Losses of a set split from standard input, whose first chunk stores the
# large file record: a rebuilt first chunk keeps it.
STDIN_LOSSES = [
    [("big.exe", "missing"), ("big.000", "missing")],
    [("big.000", "missing"), ("big.002", "damaged")],
    [("big.exe", "missing"), ("big.R02", "missing")],
    [("big.exe", "damaged")],
    [("big.001", "missing"), ("big.R01", "damaged")],
    [("big.R02", "damaged")],
]


def case_recovery_files_of_standard_input(t):
    """-r from standard input: the recovery files are computed as the chunks
    are written (the last group, shorter than a whole one, summed again from
    its chunks at the end); any two lost files rebuild, and --repair writes
    every lost file back as it was split, the first chunk too."""
    linux_only(t, "the Linux dravik reads standard input")
    data = recovery_sample(t)
    source = t.path("src", "big.zip")
    with open(source, "wb") as f:
        f.write(data)
    with open(source, "rb") as f:
        result = subprocess.run([t.front.program(t.bin_dir, "dravik"), "-", str(t.chunk_size(200000)),
                                 "-o=big.zip", "-r=2", "-y"], cwd=t.path("set"), stdin=f,
                                capture_output=True)
    assert result.returncode == 0, result.stdout.decode()
    files = {}
    for name in sorted(os.listdir(t.path("set"))):
        with open(t.path("set", name), "rb") as f:
            files[name] = f.read()
    assert sorted(files) == ["big.000", "big.001", "big.002", "big.R01", "big.R02", "big.exe"], sorted(files)
    for losses in STDIN_LOSSES:
        restore(t, files)
        if os.path.exists(t.path("out", "big.zip")):
            os.remove(t.path("out", "big.zip"))
        lose(t, files, losses)
        lost = sorted((CHUNK_INDEX[n], n) for n, _ in losses if n in CHUNK_INDEX)
        t.expect(t.run(first=first_present(t)),
                 ["big.zip written with success."] + [rebuilt_line(i, n) for i, n in lost], success=True)
        assert t.output() == data, losses
        code, out, err = joiner(t, ["--repair", t.path("set", first_present(t))])
        assert code == 0, (losses, out, err)
        assert folder_state(t, "set") == {("set", name): content for name, content in files.items()}, losses


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--front", default="linux", choices=sorted(FRONTS))
    parser.add_argument("--host-bin", help="the Linux programs, for the Windows front")
    parser.add_argument("--programs", help="the splitter and stub under test, if not those of --bin "
                        "(the shipped Windows build, run in --bin's Wine prefix)")
    parser.add_argument("--emulator", help="runs the Linux programs of a cross build")
    parser.add_argument("-k", action="append", default=[],
                        help="run only cases whose name contains this (may be repeated)")
    args = parser.parse_args()
    host_bin = os.path.abspath(args.host_bin) if args.host_bin else None
    LinuxFront.emulator = args.emulator
    front = FRONTS[args.front](os.path.abspath(args.bin), host_bin)
    programs = os.path.abspath(args.programs or args.bin)
    passed = failed = 0
    for case in CASES:
        if args.k and not any(k in case.__name__ for k in args.k):
            continue
        t = Context(programs, front)
        try:
            case(t)
            passed += 1
            print(f"ok   {case.__name__}")
        except Skip as why:
            print(f"skip {case.__name__}: {why}")
        except Exception:
            failed += 1
            print(f"FAIL {case.__name__}")
            traceback.print_exc()
        finally:
            t.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
