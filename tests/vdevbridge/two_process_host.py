#!/usr/bin/env python3
"""Two-process test of the virtual device.

Clients are the C++ test client (the control, driven line by line); the host
is this script loading libaetherhub with ctypes, as a program outside the
system would, each host in a process of its own so that it can be killed.

usage: two_process_host.py LIBAETHERHUB VDEV_TEST_CLIENT
       two_process_host.py --host LIBAETHERHUB   (a host, driven on stdin)
"""
import ctypes
import os
import random
import signal
import struct
import subprocess
import sys


def host_main(lib_path):
    lib = ctypes.CDLL(lib_path)
    lib.vdevOpen.restype = ctypes.c_int32
    lib.vdevClose.restype = None
    lib.vdevGetInputCount.argtypes = [ctypes.POINTER(ctypes.c_int32)]
    lib.vdevGetInputDescription.argtypes = [ctypes.c_int32, ctypes.c_void_p]
    lib.vdevGetData.argtypes = [ctypes.c_void_p]
    lib.vdevGetDescription.argtypes = [ctypes.c_char_p]
    lib.vdevGetIcon.restype = ctypes.POINTER(ctypes.c_uint8)
    for line in sys.stdin:
        cmd = line.split()
        if not cmd:
            continue
        if cmd[0] == "open":
            answer = str(lib.vdevOpen())
        elif cmd[0] == "close":
            lib.vdevClose()
            answer = "ok"
        elif cmd[0] == "count":
            n = ctypes.c_int32(-5)
            rc = lib.vdevGetInputCount(ctypes.byref(n))
            answer = "%d %d" % (rc, n.value)
        elif cmd[0] == "desc":
            rec = ctypes.create_string_buffer(b"\xaa" * 232, 232)
            rc = lib.vdevGetInputDescription(int(cmd[1]), rec)
            answer = "%d %s" % (rc, rec.raw.hex())
        elif cmd[0] == "data":
            frame = ctypes.create_string_buffer(b"\xaa" * 1040, 1040)
            lib.vdevGetData(frame)
            answer = frame.raw.hex()
        elif cmd[0] == "about":
            text = ctypes.create_string_buffer(256)
            rc = lib.vdevGetDescription(text)
            icon = lib.vdevGetIcon()
            answer = "%d %s %d" % (rc, text.value.decode("cp1252").replace(" ", "_"), icon[(16 * 32 + 16) * 4 + 3])
        elif cmd[0] == "exit":
            break
        else:
            answer = "error"
        print(answer, flush=True)


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def end_with_parent(parent=None):
    """Runs in a child before its program: SIGKILL once this script goes,
    however it goes, so that a killed test leaves no peer holding the table.
    Started from the main thread, as the signal follows the starting thread."""
    parent = parent or os.getpid()

    def mark():
        if _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0) != 0 or os.getppid() != parent:
            os._exit(127)
    return mark


class Peer:
    def __init__(self, argv, env):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                     preexec_fn=end_with_parent())

    def ask(self, *fields):
        line = "\t".join(str(f) for f in fields) + "\n"
        self.proc.stdin.write(line.encode("utf-8"))
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            raise AssertionError("peer ended while asked %r" % (fields,))
        return answer.decode("ascii").strip()

    def end(self):
        self.proc.stdin.close()
        assert self.proc.wait(timeout=20) == 0

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=20)  # reaped: the process is gone


class Host(Peer):
    def __init__(self, lib, env):
        super().__init__([sys.executable, os.path.abspath(__file__), "--host", lib], env)

    def count(self):
        rc, n = self.ask("count").split()
        assert rc == "0"
        return int(n)

    def desc(self, index):
        rc, hexed = self.ask("desc", index).split()
        return int(rc), bytes.fromhex(hexed)

    def data(self):
        return bytes.fromhex(self.ask("data"))


def text(rec, at, size):
    return rec[at:at + size].split(b"\0")[0]


def slot(frame, i):
    return frame[16 + 8 * i], struct.unpack_from("<h", frame, 18 + 8 * i)[0]


def unlink_quietly(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what, flush=True)


def main(lib, client_path):
    env = dict(os.environ)
    table = "aetherhub-e2e-%d" % os.getpid()
    env["AETHERHUB_TABLE"] = table

    def client():
        return Peer([client_path], env)

    # Channels declared by one process, read by another.
    host = Host(lib, env)
    c = client()
    c.ask("new")
    check(c.ask("add", "Boost/Temp 1.5", "psi", 0, 5, 0) == "0", "first channel gets index 0")
    check(c.ask("add", "Lambda", "", 0, 0, 1) == "1", "second channel gets index 1")
    check(c.ask("addex", "\u00d6l", "\u00b0C", -40, 150, 0, "ABCDEFGHIJKL", 2, 3, 4) == "2", "extended add")
    c.ask("set", 0, 2.5)
    c.ask("set", 1, 1.0)
    check(c.ask("conn") == "0", "not connected before the host opens")
    check(host.ask("open") == "0", "vdevOpen answers 0")
    check(c.ask("conn") == "1", "connected once the host opened")
    check(c.ask("add", "late", "", 0, 1, 0) == "-1", "an add while the host is open answers -1")
    check(host.count() == 3, "host reads three channels")
    rc, rec = host.desc(0)
    check(rc == 0 and text(rec, 12, 64) == b"Boost_Temp_1_5", "Boost/Temp 1.5 becomes Boost_Temp_1_5")
    check(struct.unpack_from("<iiii", rec, 0)[1] == 65536 and struct.unpack_from("<i", rec, 164)[0] == 1024,
          "description carries 65536 and 1024 steps")
    check(struct.unpack_from("<i", rec, 136)[0] == 2 and struct.unpack_from("<ff", rec, 156) == (0.0, 5.0),
          "range channel kind and range")
    rc, rec = host.desc(2)
    check(text(rec, 12, 64) == b"\xd6l" and text(rec, 76, 48) == b"\xb0C", "texts stored as Windows-1252")
    check(text(rec, 124, 9) == b"ABCDEFGH" and rec[140] == 2 and rec[148] == 3 and rec[149] == 4,
          "device name cut to 8, device bytes kept")
    rc, rec = host.desc(3)
    check(rc == -1 and rec == bytes(232), "index past the count answers -1 with a zero record")
    frame = host.data()
    check(struct.unpack_from("<i", frame, 0)[0] == 147 and struct.unpack_from("<i", frame, 8)[0] == 3,
          "frame head: 147 and the channel count")
    check(slot(frame, 0) == (9, 512), "a 0..5 channel set to 2.5 reads 512 with status 9")
    check(slot(frame, 1) == (0, 500), "lambda 1.0 reads 500 with status 0")
    check(slot(frame, 2) == (10, 0), "a channel never set reads no data")
    check(frame[268:] == b"\xaa" * (1040 - 268), "frame beyond the channel slots left alone")
    check(host.ask("about") == "0 Virtual_Device 255", "description text and icon")
    host.ask("close")
    check(c.ask("conn") == "0", "not connected after vdevClose")
    for i in range(3, 31):
        assert c.ask("add", "c%d" % i, "", 0, 1, 0) == str(i)
    check(c.ask("add", "one too many", "", 0, 1, 0) == "-2", "the 32nd add answers -2")
    c.ask("del")
    check(host.count() == 0, "the last control gone without a host clears the table")

    # Kept while a host is attached; gone once every process has left.
    c.ask("new")
    c.ask("add", "kept", "", 0, 1, 0)
    host.ask("open")
    c.end()
    check(host.count() == 1, "the host keeps the channels of a client that left")
    host.ask("close")
    host.end()
    host = Host(lib, env)
    check(host.count() == 0, "the table is empty after the last process detached")

    # A killed host does not lock clients out.
    host.ask("open")
    c = client()
    c.ask("new")
    check(c.ask("add", "x", "", 0, 1, 0) == "-1", "refused while the host is open")
    host.kill()
    check(c.ask("add", "x", "", 0, 1, 0) == "0", "after kill -9 of the host a client adds channels again")
    check(c.ask("conn") == "0", "a killed host is not connected")

    # A killed client does not keep the table from being cleared.
    host = Host(lib, env)
    check(host.count() == 1, "the channel is there")
    c.ask("set", 0, 0.5)
    check(slot(host.data(), 0) == (9, 512), "the client's value is live")
    c.kill()
    check(slot(host.data(), 0) == (10, 0), "a killed client's channel reads no data")
    c = client()
    c.ask("new")
    check(host.count() == 0, "the killed client's channels are cleared when the next control starts")
    check(c.ask("add", "fresh", "", 0, 1, 0) == "0", "the next client starts at index 0")
    c.end()
    host.end()

    # A lock file deleted under a host and a live client: a client started
    # after that joins their table instead of clearing it, and leaving does
    # not take the table away from them.
    rundir = os.environ.get("XDG_RUNTIME_DIR") or "/tmp"
    host = Host(lib, env)
    live = client()
    live.ask("new")
    check(live.ask("add", "live", "", 0, 5, 0) == "0", "the live client declares channel 0")
    live.ask("set", 0, 2.5)
    check(host.ask("open") == "0", "the host opens")
    os.unlink(os.path.join(rundir, table + ".lock"))
    late = client()
    late.ask("new")
    check(late.ask("conn") == "1", "a client started after the lock file went sees the host")
    check(late.ask("add", "late", "", 0, 1, 0) == "-1", "and cannot take a channel from the live client")
    late.end()
    check(host.count() == 1 and slot(host.data(), 0) == (9, 512), "the host still reads the live client")
    live.ask("set", 0, 5.0)
    check(slot(host.data(), 0) == (9, 1023), "and its new values")
    following = client()
    following.ask("new")
    check(following.ask("conn") == "1", "the next client meets the same host")
    following.end()
    host.ask("close")
    live.end()
    host.end()

    # A host that maps the table between vdevClose and its next vdevOpen is a
    # user of it: a client that comes and goes after the lock file was
    # deleted must not take the table away from it.
    host = Host(lib, env)
    check(host.count() == 0, "the host maps the table")
    host.ask("open")
    host.ask("close")
    unlink_quietly(os.path.join(rundir, table + ".lock"))
    passing = client()
    passing.ask("new")
    passing.ask("add", "passing", "", 0, 1, 0)
    passing.end()
    c = client()
    c.ask("new")
    check(c.ask("add", "next", "", 0, 5, 0) == "0", "the next client publishes channel 0")
    c.ask("set", 0, 2.5)
    host.ask("open")
    check(host.count() == 1 and slot(host.data(), 0) == (9, 512),
          "the host, mapped but not attached, reads the next client's channel")
    host.ask("close")
    c.end()

    # One host kept across rounds of clients, the lock files deleted at
    # random moments: every round the host reads what its client published.
    seed = int(os.environ.get("VDEV_ROUNDS_SEED", "4711"))
    rounds = random.Random(seed)
    wrong = []
    for r in range(60):
        def maybe_delete():
            for suffix in (".lock", ".guard"):
                if rounds.random() < 0.3:
                    unlink_quietly(os.path.join(rundir, table + suffix))
        maybe_delete()
        c = client()
        c.ask("new")
        maybe_delete()
        name = "round%d" % r
        added = c.ask("add", name, "", 0, 5, 0)
        c.ask("set", 0, 5.0)
        maybe_delete()
        host.ask("open")
        _, rec = host.desc(0)
        if added != "0" or host.count() != 1 or text(rec, 12, 64) != name.encode() or \
                slot(host.data(), 0) != (9, 1023):
            wrong.append(r)
        host.ask("close")
        maybe_delete()
        if rounds.random() < 0.5:
            c.end()
        else:
            c.kill()
    check(not wrong, "a host kept across rounds reads every round's client (seed %d, wrong: %s)" % (seed, wrong))
    host.end()

    # A mapped-only host killed after the lock file went leaves nothing behind
    # that the next client would meet.
    host = Host(lib, env)
    host.count()
    unlink_quietly(os.path.join(rundir, table + ".lock"))
    host.kill()
    c = client()
    c.ask("new")
    check(c.ask("add", "after", "", 0, 1, 0) == "0", "after a killed mapped-only host the next client starts at 0")
    c.end()

    # A program that cannot share the table works alone, and says so.
    alone = dict(env)
    alone["AETHERHUB_TABLE"] = "not/a/table"
    run = subprocess.run([client_path], input=b"new\nadd\tx\t\t0\t1\t0\n", capture_output=True, env=alone,
                         timeout=20, preexec_fn=end_with_parent())
    check(run.returncode == 0 and run.stdout.split()[-1] == b"0", "a private table still takes channels")
    check(b"cannot share the channel table" in run.stderr and b"private" in run.stderr,
          "falling back to a private table is said on stderr")

    for suffix in (".lock", ".guard"):
        unlink_quietly(os.path.join(rundir, table + suffix))
    check(not os.path.exists("/dev/shm/" + table), "no shared memory left behind")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--host":
        host_main(sys.argv[2])
    elif len(sys.argv) == 3:
        main(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
