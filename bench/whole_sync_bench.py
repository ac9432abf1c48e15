#!/usr/bin/env python3
"""Whole synchronisation, end to end: tarnwick-syncclient installations against a
tarnwick-refserver on loopback, beside the floors of the same disk measured in the same run.

    bench/whole_sync_bench.py [--quick] [--build-dir DIR | --client PATH --server PATH] ...

Prints one table (markdown) with, per tree size: initial upload from installation A, initial
download to a second installation B, a pass with nothing changed on A, a pass after 1% of A's
files changed; then, on A with the watcher running: one local edit until the server has it, the
CPU time used over an idle period and the resident memory of the watching process. Each figure
is the median of its runs with minimum and maximum, and its ratio to the floor named in its row:
a plain stat walk of the tree (`find -printf`, warm cache) or writing each file with fsync and
rename (measured on a sample of the files and scaled to the tree).

Pass times come from the installation's log (from "Sync started" to "Sync complete"); the
process time beside them adds start-up, sign-in and shut-down. --profile records the no-change
pass of the largest tree with perf (DWARF call graphs) and prints the largest costs, and prints
the log's phases of that pass with their durations.

--mass-move SIZES prints other rows instead: per size, every file of one folder moved into
another in one step and one pass, beside passes with nothing changed and passes that upload new
small files on the same tree (the move pass's file analysis from the log, and its cost per file
against an upload's).

Standard library only. Not part of the test run. --quick: 10,000 files, fewer repeats.
"""

import argparse
import base64
import collections
import hashlib
import http.client
import json
import math
import os
import random
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ET
from datetime import datetime

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
USER = "bench@tarnwick.test"
PASSWORD = "bench-password-1"
FILES_PER_FOLDER = 100
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def log(*args):
    print("[%s]" % time.strftime("%H:%M:%S"), *args, file=sys.stderr, flush=True)


# ----------------------------------------------------------------------------------------------
# Binaries


def build_binaries(build_dir):
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.run(["cmake", "-S", REPO, "-B", build_dir, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DZEV_SANITIZE=OFF",
                        "-DZEV_BUILD_UI=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j4", "--target", "tarnwick-syncclient",
                    "tarnwick-refserver"], check=True, stdout=subprocess.DEVNULL)
    return (os.path.join(build_dir, "tests/e2e/tarnwick-syncclient"),
            os.path.join(build_dir, "tests/refserver/tarnwick-refserver"))


def build_nosync(work):
    out = os.path.join(work, "nosync_preload.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", out,
                    os.path.join(REPO, "bench/nosync_preload.c")], check=True)
    return out


# ----------------------------------------------------------------------------------------------
# Trees


def tree_plan(files, seed):
    """(relative path, size) of every file of a tree: FILES_PER_FOLDER per folder, 1-4 KiB."""
    rng = random.Random(seed)
    plan = []
    for i in range(files):
        folder = i // FILES_PER_FOLDER
        plan.append(("folder%04d/file%05d.bin" % (folder, i % FILES_PER_FOLDER),
                     rng.randint(1024, 4096)))
    return plan


def make_tree(root, plan, seed):
    rng = random.Random(seed ^ 0x5EED)
    made = set()
    for rel, size in plan:
        folder = os.path.dirname(rel)
        if folder not in made:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            made.add(folder)
        with open(os.path.join(root, rel), "wb") as f:
            f.write(rng.randbytes(size))


def tree_files(root):
    """[(relative path, size)] of the files below root, in name order."""
    found = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in names:
            path = os.path.join(folder, name)
            found.append((os.path.relpath(path, root), os.path.getsize(path)))
    return sorted(found)


def count_files(root):
    total = 0
    for _, _, names in os.walk(root):
        total += sum(1 for n in names)
    return total


# ----------------------------------------------------------------------------------------------
# Processes


class RefServer:
    started = []  # stopped at the end of the run, whatever happened

    def __init__(self, path, work, name, data=None, keep_to=None):
        """In memory, or with `data` its state folder; with `keep_to`, the state is copied there
        once the server has stopped (and `data` removed)."""
        RefServer.started.append(self)
        self.data, self.keep_to = data, keep_to
        self.err = open(os.path.join(work, name + ".server.err"), "wb")
        self.proc = subprocess.Popen([path, "--port", "0", "--user", USER + ":" + PASSWORD] +
                                     (["--data", data] if data else []),
                                     stdout=subprocess.PIPE, stderr=self.err)
        line = self.proc.stdout.readline().decode()
        match = re.search(r"listening on (\S+)", line)
        if not match:
            raise RuntimeError("tarnwick-refserver did not start: " + line)
        self.url = match.group(1)
        parsed = urllib.parse.urlparse(self.url)
        self.host, self.port = parsed.hostname, parsed.port

    def add_round_trip(self, ms):
        """Every request from now on is answered `ms` later (the server's `delay` fault on every
        path, for a day): a link with that round trip, as far as waiting goes."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=10)
        body = urllib.parse.urlencode({"kind": "delay", "path": "", "delayMs": str(ms),
                                       "seconds": "86400"})
        conn.request("POST", "/_test/faults", body=body,
                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        response = conn.getresponse()
        response.read()
        conn.close()
        if response.status != 200:
            raise RuntimeError("delay fault refused: %d" % response.status)

    def stop(self):
        if self.err.closed:
            return
        # A server that never started has no process to end.
        if getattr(self, "proc", None) is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()
        if self.keep_to:
            fresh = self.keep_to + ".new"  # the kept state is replaced only by a whole copy
            shutil.rmtree(fresh, ignore_errors=True)
            shutil.copytree(self.data, fresh)
            shutil.rmtree(self.keep_to, ignore_errors=True)
            os.rename(fresh, self.keep_to)
            shutil.rmtree(self.data, ignore_errors=True)


class ServerView:
    """The account's tree as the server's API shows it (its own sign-in, one kept-alive
    connection), to see when an edit has arrived."""

    def __init__(self, server):
        self.conn = http.client.HTTPConnection(server.host, server.port, timeout=10)
        basic = base64.b64encode((USER + ":" + PASSWORD).encode()).decode()
        root = self._get("/zqi/users/logintoken", {"Authorization": "Basic " + basic})
        self.token = root.findtext(".//token")
        self.folder_ids = {}

    def _get(self, path, headers):
        self.conn.request("GET", path, headers=headers)
        response = self.conn.getresponse()
        body = response.read()
        if response.status != 200:
            raise RuntimeError("GET %s: %d" % (path, response.status))
        return ET.fromstring(body)

    def folder_id(self, name):
        if name not in self.folder_ids:
            root = self._get("/zqi/workspace", {"X-Auth-Token": self.token})
            for folder in root.iter("folder"):
                self.folder_ids[folder.findtext("name")] = folder.get("id")
        return self.folder_ids[name]

    def file_md5(self, folder, name):
        root = self._get("/zqi/folders/%s/contents" % self.folder_id(folder),
                         {"X-Auth-Token": self.token})
        for f in root.iter("file"):
            if f.findtext("name") == name:
                return f.findtext("md5")
        return None

    def file_count(self, folder):
        root = self._get("/zqi/folders/%s/contents" % self.folder_id(folder),
                         {"X-Auth-Token": self.token})
        return sum(1 for _ in root.iter("file"))


class LogReader:
    """The new part of an installation's logs since the last mark."""

    def __init__(self, home):
        self.dir = os.path.join(home, ".local/state/Tarnwick/log")
        self.offsets = {}
        self.mark()

    def _files(self):
        if not os.path.isdir(self.dir):
            return []
        return sorted(os.path.join(self.dir, n) for n in os.listdir(self.dir) if n.endswith(".log"))

    def mark(self):
        self.offsets = {p: os.path.getsize(p) for p in self._files()}

    def new_text(self):
        text = []
        for p in self._files():
            with open(p, "rb") as f:
                f.seek(self.offsets.get(p, 0))
                text.append(f.read().decode("utf-8", "replace"))
        return "".join(text)


STAMP = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+)\]", re.M)


def stamp(line):
    return datetime.fromisoformat(line[1:27])


def pass_spans(text):
    """(start, end) datetimes of every complete pass in a log text."""
    spans, start = [], None
    for line in text.splitlines():
        if "=== Sync started" in line:
            start = stamp(line)
        elif "=== Sync complete" in line and start is not None:
            spans.append((start, stamp(line)))
            start = None
    return spans


def phases(text, top=12):
    """The engine's own phase lines of the last pass and the time until the next phase line."""
    lines = [l for l in text.splitlines() if STAMP.match(l)]
    begin = max((i for i, l in enumerate(lines) if "=== Sync started" in l), default=0)
    marks = []
    for l in lines[begin:]:
        if ("SyncEng" in l or "SyncListn" in l) and "Synchronizing file" not in l:
            what = re.sub(r"^\[[^\]]*\][^\]]*\]\s*", "", l)
            what = re.sub(r"\s+\{[^}]*\}\s*$", "", what)[:90]
            marks.append((stamp(l), what))
        if "=== Sync complete" in l:
            break
    rows = []
    for (t, what), (t2, _) in zip(marks, marks[1:]):
        rows.append(((t2 - t).total_seconds(), what))
    total = (marks[-1][0] - marks[0][0]).total_seconds() if len(marks) > 1 else 0.0
    return total, sorted(rows, reverse=True)[:top]


class Client:
    def __init__(self, path, server, home, preload=None):
        self.path, self.server, self.home = path, server, home
        self.env = dict(os.environ)
        if preload:
            self.env["LD_PRELOAD"] = preload
        os.makedirs(home, exist_ok=True)

    def args(self, *command):
        return [self.path, "--home", self.home, "--server", self.server.url,
                "--user", USER + ":" + PASSWORD] + list(command)

    def sync(self, wrapper=()):
        """One `sync`: (process seconds, pass seconds, cpu seconds, peak RSS bytes, summary)."""
        logs = LogReader(self.home)
        start = time.monotonic()
        proc = subprocess.Popen(list(wrapper) + self.args("sync"), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        wall = time.monotonic() - start
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        summary = dict(re.findall(r"(\w+)=(\d+)", out.decode()))
        if proc.returncode != 0:
            raise RuntimeError("sync failed (%d): %s %s" % (proc.returncode, out.decode(),
                                                            err.decode()))
        spans = pass_spans(logs.new_text())
        passed = (spans[-1][1] - spans[-1][0]).total_seconds() if spans else float("nan")
        return wall, passed, usage, {k: int(v) for k, v in summary.items()}, logs


def first_pass_via_watch(client, limit=7200):
    """The first pass of a `watch` (which, unlike `sync`, sets no time limit on a pass), stopped
    once the pass ends: same figures as Client.sync."""
    logs = LogReader(client.home)
    start = time.monotonic()
    out = open(os.path.join(client.home, "first-pass.out"), "wb")
    proc = subprocess.Popen(client.args("watch", "--seconds", str(limit)), env=client.env,
                            stdout=out, stderr=subprocess.STDOUT)
    offsets, began, ended, aborted = dict(logs.offsets), None, None, False
    try:
        while ended is None and not aborted:
            if proc.poll() is not None:
                raise RuntimeError("watch ended before its first pass did")
            time.sleep(0.5)
            for p in logs._files():
                with open(p, "rb") as f:
                    f.seek(offsets.get(p, 0))
                    chunk = f.read()
                cut = chunk.rfind(b"\n") + 1  # whole lines only
                offsets[p] = offsets.get(p, 0) + cut
                for line in chunk[:cut].decode("utf-8", "replace").splitlines():
                    if "=== Sync started" in line and began is None:
                        began = stamp(line)
                    elif "=== Sync complete" in line and began is not None:
                        ended = stamp(line)
                    elif "Synchronization aborted" in line:
                        aborted = True
        wall = time.monotonic() - start
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        out.close()
    if aborted:
        raise RuntimeError("the first pass was aborted")
    return {"wall": wall, "pass": (ended - began).total_seconds(), "cpu": float("nan")}


def seed_server(server, plan, seed, threads=8):
    """Puts the tree on the server through its API (folders, upload slots, bytes, finalisation),
    several requests at once: the same content make_tree writes, without a client."""
    import concurrent.futures
    import threading

    local = threading.local()

    def conn():
        if not hasattr(local, "view"):
            local.view = ServerView(server)
        return local.view

    def call(method, path, fields=None, body=None, headers=None):
        view = conn()
        h = {"X-Auth-Token": view.token}
        h.update(headers or {})
        if fields is not None:
            body = urllib.parse.urlencode(fields).encode()
            h["Content-Type"] = "application/x-www-form-urlencoded"
        view.conn.request(method, path, body=body, headers=h)
        response = view.conn.getresponse()
        data = response.read()
        if response.status != 200:
            raise RuntimeError("%s %s: %d %s" % (method, path, response.status, data[:200]))
        return ET.fromstring(data)

    folders = {}
    for rel, _ in plan:
        name = os.path.dirname(rel)
        if name not in folders:
            folders[name] = call("POST", "/zqi/folders/", {"parentid": "0", "name": name}).get("id")

    rng = random.Random(seed ^ 0x5EED)
    items = [(rel, rng.randbytes(size)) for rel, size in plan]

    def upload(item):
        rel, data = item
        folder, name = rel.split("/")
        slot = call("POST", "/zqi/files/data", {"name": name, "protocolVersion": "1",
                                                "size": str(len(data)),
                                                "folderId": folders[folder]})
        batch = slot.findtext(".//batch-id")
        boundary = "----bench%s" % batch
        body = ("--%s\r\nContent-Disposition: form-data; name=\"bid\"\r\n\r\n%s\r\n"
                "--%s\r\nContent-Disposition: form-data; name=\"fname\"; filename=\"%s\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n" %
                (boundary, batch, boundary, name)).encode() + data + \
            ("\r\n--%s--\r\n" % boundary).encode()
        call("POST", "/xmlupload/rest/v1/%s?offset=0" % batch, body=body,
             headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
        call("POST", "/zqi/files/", {"parentid": folders[folder], "name": name,
                                     "size": str(len(data)),
                                     "md5": hashlib.md5(data).hexdigest(), "externalId": batch})

    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        for _ in pool.map(upload, items, chunksize=64):
            pass


def child_usage_delta(before, after):
    return ((after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime),
            after.ru_maxrss * 1024)


def timed_sync(client, wrapper=()):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall, passed, after, summary, logs = client.sync(wrapper)
    cpu, _ = child_usage_delta(before, after)
    return {"wall": wall, "pass": passed, "cpu": cpu, "summary": summary, "logs": logs}


def proc_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the file; fields[0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def proc_status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return values


def kib(value):
    return int(value.split()[0]) * 1024


# ----------------------------------------------------------------------------------------------
# Floors


def stat_walk_seconds(root, repeats):
    times = []
    for _ in range(repeats):
        start = time.monotonic()
        subprocess.run(["find", root, "-printf", "%s %T@ %i\n"], stdout=subprocess.DEVNULL,
                       check=True)
        times.append(time.monotonic() - start)
    return times


def write_floor_seconds(work, plan, sample, repeats):
    """Seconds to write every file of `plan` with fsync and rename, from a sample of it."""
    part = plan[:sample]
    scale = len(plan) / len(part)
    times = []
    for r in range(repeats):
        root = os.path.join(work, "floor%d" % r)
        folders = sorted({os.path.dirname(rel) for rel, _ in part})
        for folder in folders:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        data = os.urandom(4096)
        start = time.monotonic()
        for rel, size in part:
            target = os.path.join(root, rel)
            temp = target + ".part"
            fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o644)
            os.write(fd, data[:size])
            os.fsync(fd)
            os.close(fd)
            os.rename(temp, target)
        times.append((time.monotonic() - start) * scale)
        shutil.rmtree(root)
    return times, len(part)


# ----------------------------------------------------------------------------------------------
# Table


class Table:
    def __init__(self):
        self.rows = []

    def add(self, work, files, values, unit, floor_name="", floor=None, goal="", note=""):
        values = [v for v in values if v == v]  # drop NaN
        if not values:
            self.rows.append((work, files, "-", "-", "-", 0, unit, floor_name, "", "", goal, note))
            return
        med = statistics.median(values)
        ratio = ("%.1f" % (med / floor)) if floor else ""
        floor_text = fmt(floor, unit) if floor else ""
        self.rows.append((work, files, fmt(med, unit), fmt(min(values), unit),
                          fmt(max(values), unit), len(values), unit, floor_name, floor_text, ratio,
                          goal, note))

    def render(self):
        head = ("| work | files | median | min | max | runs | unit | floor | floor value | "
                "ratio | goal | note |")
        lines = [head, "|" + "---|" * 12]
        for row in self.rows:
            lines.append("| " + " | ".join(str(c) for c in row) + " |")
        return "\n".join(lines)


def fmt(value, unit):
    if unit == "MB":
        return "%.1f" % value
    if value >= 100:
        return "%.0f" % value
    if value >= 10:
        return "%.1f" % value
    if value >= 0.1:
        return "%.2f" % value
    return "%.3f" % value


# ----------------------------------------------------------------------------------------------
# The runs


def change_files(root, plan, count, rng):
    chosen = rng.sample(range(len(plan)), count)
    for i in chosen:
        rel, _ = plan[i]
        with open(os.path.join(root, rel), "wb") as f:
            f.write(rng.randbytes(rng.randint(1024, 4096)))
    return count


def wait_for(condition, limit, what):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.02)


def install_tree(args, base, plan, seed, client_path, server_path, preload, runs):
    """A server holding the tree and installation A synchronised with it: uploaded by A (`runs`
    times, each with a fresh server and installation; the last pair stays), or, above
    --seed-server-above, put on the server through its API and downloaded by the first pass of a
    `watch`. Returns (server, client A, upload results, download results, seeded)."""
    files = len(plan)
    server = client_a = None
    uploads = []
    seeded = bool(args.seed_server_above) and files > args.seed_server_above
    downloads = []
    if args.kept_installations:
        return kept_installation(args, base, plan, seed, client_path, server_path, preload)
    if seeded:
        # The tree goes onto the server through its API; the installation that downloads it
        # becomes "A" for everything after.
        server = RefServer(server_path, base, "seeded")
        client_a = Client(client_path, server, os.path.join(base, "B0"), preload)
        result = seed_and_download(server, client_a, plan, seed)
        downloads.append(result)
    for r in range(0 if seeded else runs):
        if server:
            server.stop()
            shutil.rmtree(client_a.home)
        server = RefServer(server_path, base, "up%d" % r)
        client_a = Client(client_path, server, os.path.join(base, "A%d" % r), preload)
        make_tree(os.path.join(client_a.home, "Tarnwick"), plan, seed)
        os.sync()
        result = timed_sync(client_a)
        if result["summary"].get("errors", 0) or result["summary"].get("uploads", 0) < files:
            raise RuntimeError("initial upload incomplete: %s" % result["summary"])
        uploads.append(result)
        log("  upload %d: process %.1f s, pass %.1f s, cpu %.1f s" %
            (r, result["wall"], result["pass"], result["cpu"]))
    client_a.env = dict(os.environ)  # every later figure with the real fsync
    return server, client_a, uploads, downloads, seeded


def seed_and_download(server, client, plan, seed):
    """Puts the tree on the server through its API, and downloads it into `client` (the first
    pass of a `watch`): the figures of that pass."""
    start = time.monotonic()
    seed_server(server, plan, seed)
    log("  tree put on the server through its API in %.0f s" % (time.monotonic() - start))
    result = first_pass_via_watch(client)
    got = count_files(os.path.join(client.home, "Tarnwick"))
    if got != len(plan):
        raise RuntimeError("download incomplete: %d files" % got)
    log("  download (watch): process %.1f s, pass %.1f s" % (result["wall"], result["pass"]))
    return result


def kept_installation(args, base, plan, seed, client_path, server_path, preload):
    """Installation A and its server's state kept in --kept-installations between runs: made
    as with --seed-server-above (the first time, with `preload`), reused after. The server runs
    on a copy of the state on a memory file system, as the in-memory server of the other rows
    flushes nothing; the state is copied back when it stops."""
    kept = os.path.join(os.path.abspath(args.kept_installations), "n%d" % len(plan))
    home, state = os.path.join(kept, "A"), os.path.join(kept, "server")
    made = os.path.isdir(state)
    live = tempfile.mkdtemp(prefix="bench-server-",
                            dir="/dev/shm" if os.path.isdir("/dev/shm") else base)
    if made:
        shutil.copytree(state, live, dirs_exist_ok=True)
    elif os.path.exists(home):
        raise RuntimeError("%s has no server state beside it: remove it" % home)
    server = RefServer(server_path, base, "kept", data=live, keep_to=state)
    client_a = Client(client_path, server, home, None if made else preload)
    if made:
        log("  kept installation %s" % home)
    else:
        seed_and_download(server, client_a, plan, seed)
    client_a.env = dict(os.environ)
    return server, client_a, [], [], True


def bench_size(args, table, profiles, files, work, client_path, server_path, nosync):
    plan = tree_plan(files, seed=files)
    seed = files
    base = os.path.join(work, "n%d" % files)
    os.makedirs(base, exist_ok=True)
    fast = args.fast_setup and files > args.fast_setup_above and not args.kept_installations
    preload = nosync if fast or args.kept_installations else None
    label = " (fsync off)" if fast else ""
    up_runs = 1 if fast else args.repeats_transfer
    log("%d files: %d folders%s" % (files, files // FILES_PER_FOLDER, label))

    if args.watch_only:
        server, client_a, _, _, _ = install_tree(args, base, plan, seed, client_path,
                                                 server_path, preload, 0)
        rng = random.Random(time.time_ns())
        watch_figures(args, table, files, server, client_a,
                      tree_files(os.path.join(client_a.home, "Tarnwick")), rng)
        server.stop()
        return

    # Floors of this disk, in this run.
    walk_root = None
    write_times, sample = write_floor_seconds(base, plan, min(len(plan), args.floor_sample),
                                              args.repeats_floor)
    write_floor = statistics.median(write_times)
    log("  write floor %.2f s (sample %d files)" % (write_floor, sample))

    server, client_a, uploads, downloads, seeded = install_tree(
        args, base, plan, seed, client_path, server_path, preload, up_runs)
    if seeded:
        up_runs = 0
    walk_root = os.path.join(client_a.home, "Tarnwick")
    if args.kept_installations:
        plan = tree_files(walk_root)  # a kept tree may have been laid out otherwise
    walks = stat_walk_seconds(walk_root, args.repeats_floor + 2)
    walk = statistics.median(walks)
    log("  stat walk floor %.3f s" % walk)

    table.add("floor: stat walk of the tree (find, warm cache)", files, walks, "s")
    table.add("floor: write each file with fsync and rename (from %d files)" % sample, files,
              write_times, "s")
    table.add("initial upload from A%s" % label, files, [u["pass"] for u in uploads], "s",
              "fsync+rename", None if fast else write_floor, "<= 2x floor",
              "not measured: kept installation" if args.kept_installations else
              "not measured: tree put on the server through its API" if seeded else "")
    table.add("  same, whole process%s" % label, files, [u["wall"] for u in uploads], "s",
              "fsync+rename", None if fast else write_floor)
    table.add("  same, process CPU%s" % label, files, [u["cpu"] for u in uploads], "s")

    if args.transfers_only:
        initial_downloads(args, table, files, base, server, client_path, preload, up_runs,
                          downloads, label, fast, seeded, write_floor)
        server.stop()
        if args.rtt_ms:
            round_trip_rows(args, table, files, plan, seed, base, client_path, server_path,
                            write_floor)
        return

    # Passes with nothing changed on A, after one that takes in what the upload changed on the
    # server's side (folder sizes).
    timed_sync(client_a)
    quiet = [timed_sync(client_a) for _ in range(args.repeats_pass)]
    for q in quiet:
        if any(q["summary"].get(k, 0) for k in ("uploads", "downloads", "conflicts", "errors")):
            raise RuntimeError("a pass with nothing changed did something: %s" % q["summary"])
    log("  no-change passes: %s" % ", ".join("%.2f" % q["pass"] for q in quiet))
    goal = "<= 0.1 s" if files <= 10000 else "<= 1 s"
    table.add("pass, nothing changed (A)", files, [q["pass"] for q in quiet], "s", "stat walk",
              walk, goal)
    table.add("  same, whole process", files, [q["wall"] for q in quiet], "s", "stat walk", walk)
    table.add("  same, process CPU", files, [q["cpu"] for q in quiet], "s", "stat walk", walk)

    alternate_quiet_passes(args, table, files, client_a, client_path, base)

    if args.profile and files == max(args.sizes):
        profiles.append((files, profile_quiet_pass(args, client_a, base)))

    # Passes after 1% changed on A.
    # A kept installation holds the previous runs' changes: the same draws would write the same
    # content again, which is no change at all.
    rng = random.Random(time.time_ns() if args.kept_installations else files * 7)
    changed = max(1, files // 100)
    root_a = os.path.join(client_a.home, "Tarnwick")
    changes = []
    for _ in range(args.repeats_pass):
        change_files(root_a, plan, changed, rng)
        result = timed_sync(client_a)
        if result["summary"].get("uploads", 0) != changed or result["summary"].get("errors", 0):
            raise RuntimeError("1%% pass: %s" % result["summary"])
        changes.append(result)
    log("  1%% passes: %s" % ", ".join("%.2f" % c["pass"] for c in changes))
    change_floor = walk + write_floor * changed / files
    table.add("pass after 1%% changed (%d files)" % changed, files,
              [c["pass"] for c in changes], "s", "walk + fsync+rename of 1%", change_floor)
    table.add("  same, whole process", files, [c["wall"] for c in changes], "s",
              "walk + fsync+rename of 1%", change_floor)

    watch_figures(args, table, files, server, client_a, plan, rng)

    if args.kept_installations:
        server.stop()
        return
    # Initial download to B, last: the longest step at large trees, and nothing above needs it.
    initial_downloads(args, table, files, base, server, client_path, preload, up_runs, downloads,
                      label, fast, seeded, write_floor)
    server.stop()
    if args.rtt_ms:
        round_trip_rows(args, table, files, plan, seed, base, client_path, server_path,
                        write_floor)


def initial_downloads(args, table, files, base, server, client_path, preload, up_runs, downloads,
                      label, fast, seeded, write_floor):
    for r in range(up_runs):
        client_b = Client(client_path, server, os.path.join(base, "B%d" % r), preload)
        result = timed_sync(client_b)
        got = count_files(os.path.join(client_b.home, "Tarnwick"))
        if got != files or result["summary"].get("errors", 0):
            raise RuntimeError("download incomplete: %d files, %s" % (got, result["summary"]))
        downloads.append(result)
        log("  download %d: process %.1f s, pass %.1f s, cpu %.1f s" %
            (r, result["wall"], result["pass"], result["cpu"]))
        shutil.rmtree(client_b.home)
    table.add("initial download to B%s" % label, files, [d["pass"] for d in downloads], "s",
              "fsync+rename", None if fast else write_floor, "<= 2x floor")
    table.add("  same, whole process%s" % label, files, [d["wall"] for d in downloads], "s",
              "fsync+rename", None if fast else write_floor,
              note="first pass of `watch`, stopped when it ended" if seeded else "")
    table.add("  same, process CPU%s" % label, files, [d["cpu"] for d in downloads], "s")


def round_trip_rows(args, table, files, plan, seed, base, client_path, server_path, write_floor):
    """Initial upload and download on a fresh server whose every answer waits --rtt-ms."""
    rtt = args.rtt_ms
    label = " (%d ms round trip)" % rtt
    server = RefServer(server_path, base, "rtt%d" % rtt)
    try:
        server.add_round_trip(rtt)
        client_a = Client(client_path, server, os.path.join(base, "RA"))
        make_tree(os.path.join(client_a.home, "Tarnwick"), plan, seed)
        os.sync()
        up = timed_sync(client_a)
        if up["summary"].get("errors", 0) or up["summary"].get("uploads", 0) < files:
            raise RuntimeError("upload%s incomplete: %s" % (label, up["summary"]))
        log("  upload%s: process %.1f s, pass %.1f s, cpu %.1f s" %
            (label, up["wall"], up["pass"], up["cpu"]))
        client_b = Client(client_path, server, os.path.join(base, "RB"))
        down = timed_sync(client_b)
        got = count_files(os.path.join(client_b.home, "Tarnwick"))
        if got != files or down["summary"].get("errors", 0):
            raise RuntimeError("download%s incomplete: %d files, %s" % (label, got, down["summary"]))
        log("  download%s: process %.1f s, pass %.1f s, cpu %.1f s" %
            (label, down["wall"], down["pass"], down["cpu"]))
    finally:
        server.stop()
    goal = "<= 90 s at 10,000"
    table.add("initial upload from A" + label, files, [up["pass"]], "s", "fsync+rename",
              write_floor, goal)
    table.add("  same, process CPU", files, [up["cpu"]], "s")
    table.add("initial download to B" + label, files, [down["pass"]], "s", "fsync+rename",
              write_floor, goal)
    table.add("  same, process CPU", files, [down["cpu"]], "s")
    shutil.rmtree(client_a.home)
    shutil.rmtree(client_b.home)


def program_label(path):
    return os.path.basename(os.path.dirname(os.path.abspath(path)))


def unison_path():
    """The peer's program, installed from Debian when missing."""
    found = shutil.which("unison")
    if not found:
        log("  installing unison (apt-get)")
        subprocess.run(["apt-get", "install", "-y", "-q", "unison"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ,
                                                           DEBIAN_FRONTEND="noninteractive"))
        found = shutil.which("unison")
    return found


def alternate_quiet_passes(args, table, files, client_a, client_path, base):
    """No-change `sync` processes of each program (--client, --compare-client) taking turns with
    the peer's no-change pass (`unison` on two local copies of the same tree, --peer), so that
    every figure of a round sees the same load; each program's process time over the peer's."""
    programs = [client_path] + ([args.compare_client] if args.compare_client else [])
    if len(programs) < 2 and not args.peer:
        return
    peer = None
    if args.peer:
        unison = unison_path()
        copies = os.path.join(base, "peer")
        one, two = os.path.join(copies, "one"), os.path.join(copies, "two")
        shutil.rmtree(copies, ignore_errors=True)
        os.makedirs(copies)
        root = os.path.join(client_a.home, "Tarnwick")
        subprocess.run(["cp", "-a", root, one], check=True)
        subprocess.run(["cp", "-a", root, two], check=True)
        # Its archives live below HOME; the first run pairs the replicas and is not timed.
        env = dict(os.environ, HOME=os.path.join(copies, "home"))
        os.makedirs(env["HOME"])
        command = [unison, one, two, "-batch", "-ui", "text", "-silent"]
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
        peer = (command, env)
    times = {p: [] for p in programs}
    peer_times = []
    kept = client_a.path
    try:
        for _ in range(args.repeats_pass):
            for program in programs:
                client_a.path = program
                result = timed_sync(client_a)
                if any(result["summary"].get(k, 0)
                       for k in ("uploads", "downloads", "conflicts", "errors")):
                    raise RuntimeError("a pass with nothing changed did something: %s" %
                                       result["summary"])
                times[program].append(result)
            if peer:
                start = time.monotonic()
                subprocess.run(peer[0], env=peer[1], check=True, stdout=subprocess.DEVNULL)
                peer_times.append(time.monotonic() - start)
    finally:
        client_a.path = kept
    peer_median = statistics.median(peer_times) if peer_times else None
    if peer_times:
        log("  peer no-change passes: %s" % ", ".join("%.2f" % t for t in peer_times))
        table.add("peer: `unison` -batch on two local copies, nothing changed, whole process",
                  files, peer_times, "s")
    for program in programs:
        label = " [%s]" % program_label(program) if len(programs) > 1 else ""
        results = times[program]
        log("  alternating no-change passes%s: %s" %
            (label, ", ".join("%.2f" % r["pass"] for r in results)))
        table.add("pass, nothing changed, alternating%s" % label, files,
                  [r["pass"] for r in results], "s")
        table.add("  same, whole process%s" % label, files, [r["wall"] for r in results], "s",
                  "peer process" if peer_median else "", peer_median,
                  "<= 1 (peer)" if peer_median else "")
        table.add("  same, process CPU%s" % label, files, [r["cpu"] for r in results], "s")


def move_plan(files, seed):
    """(relative path, size) of every file of a mass-move tree: all of them in folder "from"."""
    rng = random.Random(seed)
    return [("from/file%06d.bin" % i, rng.randint(1024, 4096)) for i in range(files)]


def analysis_seconds(text):
    """The log's "Analyzing files" phase of the last pass in text, until the next phase line."""
    _, rows = phases(text, top=1000)
    return sum(secs for secs, what in rows if what.startswith("Analyzing files"))


def bench_mass_move(args, table, files, work, client_path, server_path, nosync):
    """Every file of one folder moved into another in one step, then one pass; beside it, passes
    with nothing changed and passes that upload 1% of the files, on the same tree."""
    plan = move_plan(files, seed=files)
    seed = files
    base = os.path.join(work, "m%d" % files)
    os.makedirs(base, exist_ok=True)
    fast = args.fast_setup and files > args.fast_setup_above
    log("mass move, %d files in one folder%s" % (files, " (fsync off)" if fast else ""))
    server, client_a, _, _, _ = install_tree(args, base, plan, seed, client_path, server_path,
                                             nosync if fast else None, 1)
    root = os.path.join(client_a.home, "Tarnwick")
    os.makedirs(os.path.join(root, "to"))
    timed_sync(client_a)  # the new folder, and the folder sizes the set-up changed
    walks = stat_walk_seconds(root, args.repeats_floor + 2)
    walk = statistics.median(walks)

    table.add("floor: stat walk of the tree (find, warm cache)", files, walks, "s")
    # With --compare-client the second program measures the same installation after the first:
    # the set-up, the longest part at these sizes, is done once for both.
    programs = [client_path] + ([args.compare_client] if args.compare_client else [])
    moved = added = 0
    for program in programs:
        client_a.path = program
        label = " [%s]" % program_label(program) if len(programs) > 1 else ""
        quiet = [timed_sync(client_a) for _ in range(args.repeats_pass)]
        quiet_pass = statistics.median(q["pass"] for q in quiet)
        log("  no-change passes: %s" % ", ".join("%.2f" % q["pass"] for q in quiet))

        # Small uploads, the yardstick of a moved file's cost: new files in a folder of their own,
        # since 50,000 files fill a folder on the service (a new version needs room there too).
        rng = random.Random(files * 11)
        changed = max(1, files // 100)
        uploads = []
        for _ in range(args.move_repeats):
            added += 1
            folder = os.path.join(root, "small%02d" % added)
            os.makedirs(folder)
            for i in range(changed):
                with open(os.path.join(folder, "new%05d.bin" % i), "wb") as f:
                    f.write(rng.randbytes(rng.randint(1024, 4096)))
            result = timed_sync(client_a)
            summary = result["summary"]
            if summary.get("uploads", 0) != changed or summary.get("errors", 0):
                raise RuntimeError("1%% pass: %s" % summary)
            uploads.append(result)
        log("  1%% passes: %s" % ", ".join("%.2f" % u["pass"] for u in uploads))

        # The moves, there and back: each pass through a `watch`, which sets no time limit on it.
        moves = []
        for _ in range(args.move_repeats):
            source, target = ("from", "to") if moved % 2 == 0 else ("to", "from")
            moved += 1
            for name in os.listdir(os.path.join(root, source)):
                os.rename(os.path.join(root, source, name), os.path.join(root, target, name))
            logs = LogReader(client_a.home)
            result = first_pass_via_watch(client_a)
            result["analysis"] = analysis_seconds(logs.new_text())
            view = ServerView(server)
            if view.file_count(target) != files or view.file_count(source) != 0:
                raise RuntimeError("the server has %d files in %s after the move" %
                                   (view.file_count(target), target))
            after = timed_sync(client_a)
            if any(after["summary"].get(k, 0) for k in ("uploads", "downloads", "conflicts",
                                                        "errors")) or \
                    count_files(os.path.join(root, target)) != files:
                raise RuntimeError("the move did not settle: %s" % after["summary"])
            moves.append(result)
            log("  move %s -> %s: pass %.1f s, analysis %.2f s" %
                (source, target, result["pass"], result["analysis"]))

        table.add("pass, nothing changed (A)%s" % label, files, [q["pass"] for q in quiet], "s",
                  "stat walk", walk)
        table.add("pass after 1%% added as new files (%d uploads)%s" % (changed, label), files,
                  [u["pass"] for u in uploads], "s", "no-change pass", quiet_pass)
        upload_costs = [(u["pass"] - quiet_pass) * 1000 / changed for u in uploads]
        table.add("  per uploaded file, beyond a no-change pass", files, upload_costs, "ms")
        table.add("mass move: every file from one folder to another, one pass%s" % label,
                  files, [m["pass"] for m in moves], "s", "no-change pass", quiet_pass,
                  note="there and back" if len(moves) > 1 else "")
        table.add("  its analysis phase (log: Analyzing files)", files,
                  [m["analysis"] for m in moves], "s", "no-change pass", quiet_pass)
        table.add("  per moved file, beyond a no-change pass", files,
                  [(m["pass"] - quiet_pass) * 1000 / files for m in moves], "ms",
                  "per uploaded file", statistics.median(upload_costs),
                  "<= per uploaded file")
    server.stop()


def watch_figures(args, table, files, server, client_a, plan, rng):
    logs = LogReader(client_a.home)
    out = open(os.path.join(client_a.home, "watch.out"), "wb")
    proc = subprocess.Popen(client_a.args("watch", "--seconds", "86400"), stdout=out,
                            stderr=subprocess.STDOUT)
    try:
        completes = lambda: logs.new_text().count("=== Sync complete")
        wait_for(lambda: completes() >= 1, 900, "the watching installation's first pass")
        time.sleep(2)
        if args.idle_seconds > 0:
            cpu0 = proc_cpu_seconds(proc.pid)
            time.sleep(args.idle_seconds)
            cpu1 = proc_cpu_seconds(proc.pid)
            status = proc_status(proc.pid)
            passes = completes()
            log("  idle %d s: cpu %.3f s, rss %s, hwm %s, threads %s, passes so far %d" %
                (args.idle_seconds, cpu1 - cpu0, status["VmRSS"], status["VmHWM"],
                 status["Threads"], passes))
            table.add("idle after a full sync: CPU over %d s" % args.idle_seconds, files,
                      [cpu1 - cpu0], "s", goal="0 (no polling)")
            table.add("idle: resident memory of the watch process", files,
                      [kib(status["VmRSS"]) / 1e6], "MB", goal="<= 60 MB at 100,000")
            table.add("  peak resident memory so far (VmHWM)", files,
                      [kib(status["VmHWM"]) / 1e6], "MB")

        view = ServerView(server)
        latencies, starts = [], []
        for r in range(args.edit_repeats):
            rel, _ = plan[(r * 37) % min(len(plan), FILES_PER_FOLDER)]
            folder, name = rel.split("/")
            data = rng.randbytes(rng.randint(1024, 4096))
            md5 = hashlib.md5(data).hexdigest()
            before = completes()
            edit_log = LogReader(client_a.home)
            with open(os.path.join(client_a.home, "Tarnwick", rel), "wb") as f:
                f.write(data)
            written = time.monotonic()
            written_at = datetime.now()  # the log's clock
            deadline = written + 120
            while view.file_md5(folder, name) != md5:
                if time.monotonic() > deadline:
                    raise RuntimeError("the edit of %s never reached the server" % rel)
                time.sleep(args.poll_seconds)
            latencies.append(time.monotonic() - written)
            wait_for(lambda: completes() > before, 120, "the edit's pass to end")
            spans = pass_spans(edit_log.new_text())
            starts.append((spans[0][0] - written_at).total_seconds() if spans else float("nan"))
            time.sleep(0.5)
        log("  edit latencies: %s" % ", ".join("%.2f" % l for l in latencies))
        log("    of which until the pass started: %s" % ", ".join("%.2f" % s for s in starts))
        # The quiet period is retested every second, so the figures fall into whole-second
        # steps: how many edits fell into each says more than the median of a few.
        steps = collections.Counter(round(s) for s in starts if not math.isnan(s))
        table.add("one local edit until the server has it (watch)", files, latencies, "s",
                  "2 s quiet period", 2.0, "<= 2.5 s",
                  "poll every %d ms; pass started after %s" % (
                      round(args.poll_seconds * 1000),
                      ", ".join("%d s: %dx" % (k, steps[k]) for k in sorted(steps))))
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        out.close()


def profile_quiet_pass(args, client_a, base):
    """perf over one no-change `sync` of A, plus the log's phases of that pass."""
    data = os.path.join(base, "quiet.perf.data")
    wrapper = ["perf", "record", "-q", "-F", str(args.profile_hz), "--call-graph", "dwarf,16384",
               "-o", data, "--"]
    result = timed_sync(client_a, wrapper)
    total, rows = phases(result["logs"].new_text())
    lines = ["no-change pass under perf: pass %.2f s (log), process %.2f s" %
             (result["pass"], result["wall"]), "", "log phases (time until the next phase line):"]
    lines += ["  %7.3f s  %s" % (secs, what) for secs, what in rows]
    for mode, extra in (("self", ["--no-children"]), ("inclusive", ["--children"])):
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-demangle",
                                 "-g", "none", "--percent-limit", "2", "--sort", "symbol"] + extra,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        report = subprocess.run(["c++filt"], input=report, stdout=subprocess.PIPE,
                                text=True).stdout
        body = [l for l in report.splitlines() if l.strip() and not l.startswith("#")]
        lines += ["", "perf, %s time by symbol (>= 2%%):" % mode] + \
                 ["  " + l.strip()[:160] for l in body[:args.profile_lines]]
    return "\n".join(lines)


def machine(work):
    mem = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal"):
                mem = int(line.split()[1]) * 1024
    cpu = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    disk = subprocess.run(["df", "-h", "--output=source,fstype,size", work],
                          stdout=subprocess.PIPE, text=True).stdout.splitlines()[-1]
    return "nproc %d, %s, RAM %.1f GiB, disk %s, load %.1f at start" % (
        os.cpu_count(), cpu, mem / 2**30, " ".join(disk.split()), os.getloadavg()[0])


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--quick", action="store_true", help="10,000 files only, fewer repeats")
    p.add_argument("--build-dir", default=os.path.join(REPO, "build/release"),
                   help="release build to use (built when needed); default build/release")
    p.add_argument("--client", help="path of tarnwick-syncclient (with --server: no build)")
    p.add_argument("--server", help="path of tarnwick-refserver")
    p.add_argument("--work", help="folder in which the run makes its own folder for trees and "
                   "installations (default: the current folder; it needs room for the trees)")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--sizes", help="comma-separated file counts (default 10000,100000)")
    p.add_argument("--repeats-transfer", type=int, help="runs of the initial upload/download")
    p.add_argument("--repeats-pass", type=int, help="runs of the no-change and 1%% passes")
    p.add_argument("--repeats-floor", type=int, default=3)
    p.add_argument("--floor-sample", type=int, default=2000,
                   help="files written for the fsync+rename floor (scaled to the tree)")
    p.add_argument("--edit-repeats", type=int, default=10)
    p.add_argument("--poll-seconds", type=float, default=0.01)
    p.add_argument("--idle-seconds", type=int, default=60)
    p.add_argument("--fast-setup", action="store_true",
                   help="trees above --fast-setup-above files get their initial upload and "
                   "download once with fsync made a no-op (labelled); later figures use fsync")
    p.add_argument("--fast-setup-above", type=int, default=10000)
    p.add_argument("--seed-server-above", type=int, default=0,
                   help="trees above this many files are put on the server through its API "
                   "(8 requests at once) instead of uploaded by A; the installation that "
                   "downloads them (first pass of `watch`) stands in for A afterwards")
    p.add_argument("--kept-installations", metavar="DIR",
                   help="per size, installation A and its server's state kept in DIR between "
                   "runs (made the first time as with --seed-server-above 1 and --fast-setup); "
                   "the initial transfers are not measured")
    p.add_argument("--watch-only", action="store_true",
                   help="with --kept-installations: per size only the watch rows (idle and "
                   "edits), without the floors and the passes")
    p.add_argument("--mass-move", help="comma-separated file counts: the mass-move rows "
                   "(every file of one folder moved to another, then one pass) instead of the "
                   "default sizes' rows (add --sizes for both)")
    p.add_argument("--compare-client", help="a second tarnwick-syncclient: measured on the same "
                   "mass-move installations after the first, and taking turns with it in the "
                   "no-change passes of the default sizes (rows labelled by its folder)")
    p.add_argument("--peer", action=argparse.BooleanOptionalAction, default=True,
                   help="time the peer's no-change pass (unison -batch on two local copies of "
                   "A's tree, installed with apt-get when missing) alternately with `sync`")
    p.add_argument("--move-repeats", type=int, default=2,
                   help="mass moves (there and back) and 1%% upload passes per size")
    p.add_argument("--transfers-only", action="store_true",
                   help="per size only the floors, the initial upload and the initial download "
                   "(and the --rtt-ms rows)")
    p.add_argument("--rtt-ms", type=int, default=0,
                   help="also an initial upload and download on a server whose every answer "
                   "waits this long (its delay fault on every path), as a link with that round "
                   "trip")
    p.add_argument("--profile", action="store_true",
                   help="perf profile of the no-change pass of the largest tree")
    p.add_argument("--profile-hz", type=int, default=149)
    p.add_argument("--profile-lines", type=int, default=15)
    args = p.parse_args()

    if args.watch_only and not args.kept_installations:
        p.error("--watch-only needs --kept-installations")
    if args.kept_installations and (args.transfers_only or args.mass_move):
        p.error("--kept-installations measures the passes: not with --transfers-only or "
                "--mass-move")
    args.mass_move = [int(s) for s in args.mass_move.split(",")] if args.mass_move else []
    if args.sizes:
        args.sizes = [int(s) for s in args.sizes.split(",")]
    elif args.mass_move:
        args.sizes = []
    else:
        args.sizes = [10000] if args.quick else [10000, 100000]
    args.repeats_transfer = args.repeats_transfer or (1 if args.quick else 3)
    args.repeats_pass = args.repeats_pass or (3 if args.quick else 5)
    if args.quick:
        args.edit_repeats = min(args.edit_repeats, 5)
        args.idle_seconds = min(args.idle_seconds, 20)

    if args.client and args.server:
        client_path, server_path = args.client, args.server
    else:
        client_path, server_path = build_binaries(os.path.abspath(args.build_dir))
    # The run's own folder, made inside the one given: it is removed at the end, and so must
    # never be a folder that held anything else.
    parent = os.path.abspath(args.work) if args.work else os.getcwd()
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix="whole-sync-bench-", dir=parent)
    nosync = build_nosync(work) if args.fast_setup or args.kept_installations else None

    def interrupt(signum, frame):
        raise KeyboardInterrupt("signal %d" % signum)

    signal.signal(signal.SIGTERM, interrupt)
    started = time.time()
    host = machine(work)
    table = Table()
    profiles = []
    failure = None
    try:
        for files in args.sizes:
            bench_size(args, table, profiles, files, work, client_path, server_path, nosync)
            log("table so far:\n" + table.render())
        for files in args.mass_move:
            bench_mass_move(args, table, files, work, client_path, server_path, nosync)
            log("table so far:\n" + table.render())
    except (Exception, KeyboardInterrupt) as e:  # the figures so far are still worth printing
        failure = "%s: %s" % (type(e).__name__, e)
        log("stopped: " + failure)
    finally:
        for server in RefServer.started:
            server.stop()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("# Whole synchronisation (%s, %.0f min)" % (time.strftime("%Y-%m-%d %H:%M UTC",
                                                                       time.gmtime(started)),
                                                         (time.time() - started) / 60))
    print()
    print("Machine: " + host)
    print("Command: " + " ".join([os.path.relpath(sys.argv[0], REPO)] + sys.argv[1:]))
    print()
    print(table.render())
    if failure:
        print()
        print("The run stopped early: " + failure)
    for files, profile in profiles:
        print()
        print("## Profile of the no-change pass at %d files" % files)
        print()
        print("```")
        print(profile)
        print("```")
    return 1 if failure else 0


if __name__ == "__main__":
    sys.exit(main())
