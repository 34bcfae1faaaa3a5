#!/usr/bin/env python3
"""dravik's command line, one table row per case: the words, the exit code,
the first lines of standard output, what standard error says after the
banner and, where it matters, every file left in the folder.

Each row runs in a fresh folder that holds a.bin (about 300 kB) and what
the row's setup adds.

usage: cmdline.py DRAVIK VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile

BANNER = ["Dravikon - September 2002", "Copyright (C) 2002-2026 The Dravikon developers",
          "https://dravikon.example.org", ""]


def lowered(size):
    return ["The size %s is above the largest chunk: chunks of 4294967295 bytes." % size]


def rows(version):
    one_chunk = ["Splitting file a.bin...", "Creating chunk #1", "", "Produced 1 file."]
    usage = ["Usage:", "<input> <size> [-o=<string>] [-y] [-?] "]
    return [
        # --help and --version, as every tool answers them; -? stays as it was.
        (None, ["--help"], 0, usage, [], None),
        (None, ["-h"], 0, usage, [], None),
        (None, ["a.bin", "10k", "--help"], 0, usage, [], ["a.bin"]),
        (None, ["--bogus", "-h"], 0, usage, [], None),
        (None, ["--version"], 0, ["dravik (Dravikon) " + version], None, None),
        (None, ["-V"], 0, ["dravik (Dravikon) " + version], None, None),
        (None, ["-?"], 2, ["Missing required argument: input", "", "", "Usage:"], [], None),
        # Gigabytes; 4G is the largest chunk, beyond it the size is lowered
        # and said so.
        (None, ["a.bin", "1G"], 0, one_chunk, [], ["a.bin", "a.exe"]),
        (None, ["a.bin", "2g"], 0, one_chunk, [], None),
        (None, ["a.bin", "4G"], 0, one_chunk, [], None),
        (None, ["a.bin", "4096M"], 0, one_chunk, [], None),
        (None, ["a.bin", "0.5G"], 0, one_chunk, [], None),
        (None, ["a.bin", "4.5G"], 0, one_chunk, lowered("4.5G"), None),
        (None, ["a.bin", "5000M"], 0, one_chunk, lowered("5000M"), None),
        (None, ["a.bin", "99999999999999999999"], 0, one_chunk,
         lowered("99999999999999999999"), None),
        # What is no size is refused, not read as another size.
        (None, ["a.bin", "+100k"], 2, ["Invalid argument: +100k"], [], ["a.bin"]),
        (None, ["a.bin", "100x"], 2, ["Invalid argument: 100x"], [], ["a.bin"]),
        (None, ["a.bin", "1e3k"], 2, ["Invalid argument: 1e3k"], [], ["a.bin"]),
        # -o naming a folder: into it, named after the input.
        ("mkdir out", ["a.bin", "1G", "-o=out"], 0, one_chunk, [], ["a.bin", "out/a.exe"]),
        ("mkdir out", ["a.bin", "1G", "-o=out/"], 0, one_chunk, [], ["a.bin", "out/a.exe"]),
        (None, ["a.bin", "1G", "-o=."], 0, one_chunk, [], ["a.bin", "a.exe"]),
        ("mkdir -p in/sub && cp a.bin in/b.bin", ["in/b.bin", "1G", "-o=in/sub"], 0,
         ["Splitting file in/b.bin..."], [], ["a.bin", "in/b.bin", "in/sub/b.exe"]),
        # Input among its own chunk names: refused before any file is
        # touched, -y or not.
        ("head -c 1000000 /dev/zero >backup.7z.003; rm a.bin; echo 1 >backup.7z.001; "
         "echo 2 >backup.7z.002",
         ["backup.7z.003", "100k", "-y"], 1,
         ["Splitting file backup.7z.003...", "A chunk file would overwrite the input file."], [],
         ["backup.7z.001", "backup.7z.002", "backup.7z.003"]),
        # A stored name that is a chunk name: the set could never be rebuilt.
        ("mkdir src floppy && mv a.bin src/setup.exe", ["src/setup.exe", "100k", "-o=floppy"], 1,
         ["Splitting file src/setup.exe...",
          "The file name setup.exe is also the name of one of its chunks. "
          "Name the set otherwise with -o=NAME."], [], ["src/setup.exe"]),
        ("mkdir src floppy && mv a.bin src/setup.exe",
         ["src/setup.exe", "100k", "-o=floppy/setup-set"], 0,
         ["Splitting file src/setup.exe..."], [], None),
        # Names Windows creates no file under.
        ("mv a.bin 'what?.txt'", ["what?.txt", "100k", "-o=ok"], 1,
         ["Splitting file what?.txt...", "Invalid character '?' in the file name."], [],
         ["what?.txt"]),
        ("mv a.bin con.txt", ["con.txt", "100k"], 1,
         ["Splitting file con.txt...", "The file name con.txt is a device name on Windows."], [],
         ["con.txt"]),
        (None, ["a.bin", "100k", "-o=aux"], 1,
         ["Splitting file a.bin...", "The file name aux.000 is a device name on Windows."], [],
         ["a.bin"]),
        ("mv a.bin 'notes.'", ["notes.", "100k", "-o=notes"], 1,
         ["Splitting file notes....", "Invalid character '.' at the end of the file name."], [],
         None),
    ]


def listing(folder):
    names = []
    for root, _dirs, files in os.walk(folder):
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), folder))
    return sorted(names)


def run_row(dravik, setup, args):
    work = tempfile.mkdtemp(prefix="dravik-cmdline-")
    try:
        with open(os.path.join(work, "a.bin"), "wb") as f:
            f.write(bytes(range(256)) * 1171 + b"end")
        if setup:
            subprocess.run(["sh", "-c", setup], cwd=work, check=True)
        proc = subprocess.run([dravik] + args, cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, start_new_session=True, timeout=60)
        return (proc.returncode, proc.stdout.decode("utf-8", "replace").split("\n"),
                proc.stderr.decode("utf-8", "replace").split("\n"), listing(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    dravik, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    failed = 0
    for setup, args, code, out, err, files in rows(version):
        got, stdout, stderr, left = run_row(dravik, setup, args)
        # Without the banner (--version writes none) standard error is empty.
        expected_err = [""] if err is None else BANNER + err + [""]
        problems = []
        if got != code:
            problems.append("exit %d, not %d" % (got, code))
        if stdout[:len(out)] != out:
            problems.append("stdout begins %r" % stdout[:len(out)])
        if stderr != expected_err:
            problems.append("stderr %r" % stderr)
        if files is not None and left != files:
            problems.append("files %r" % left)
        if problems:
            failed += 1
            print("FAILED %s: %s" % (" ".join(args), "; ".join(problems)))
    print("%s" % ("ok" if not failed else "%d rows failed" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
