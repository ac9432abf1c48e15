"""What the extension's tests share: an agent socket answering from tables, Nautilus file
infos, and running the GLib main loop until a condition holds."""

import os
import shutil
import socket
import tempfile
import threading
import time
import unittest
from urllib.parse import quote, unquote

from gi.repository import GLib, Gio

import tarnwick_nautilus as extension

# How long the extension waits for the fake agent where the test is not about a hung agent:
# long enough that a loaded machine never makes an answer late.
PATIENT = 30.0
# A bound for waits that only fail when something is wrong; no test relies on its length.
FAILSAFE = float(os.environ.get("ZEV_TEST_FAILSAFE", "60"))


def run_until(condition, what="condition"):
    """Runs the default main loop until condition() is true."""
    context = GLib.MainContext.default()
    end = time.monotonic() + FAILSAFE
    # Wakes the loop now and then: some conditions change on other threads.
    wake = GLib.timeout_add(20, lambda: True)
    try:
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("never happened: " + what)
            context.iteration(True)
    finally:
        GLib.source_remove(wake)


def wait_for(condition, what="condition"):
    """Waits for a condition that changes on other threads or processes."""
    end = time.monotonic() + FAILSAFE
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("never happened: " + what)
        time.sleep(0.01)


def enc(value):
    return quote(os.fsencode(value), safe="/")


class FakeAgent:
    """The agent's socket service, answering from its tables on threads of its own.

    states maps paths to sync states, statuses paths to "in folder owner share" (default
    "0 0 0 0"), answers whole request lines to answer lines (for malformed answers).
    With answering False it reads requests and never answers, like a hung agent."""

    def __init__(self, path, workspace):
        self.path = path
        self.workspace = workspace
        self.states = {}
        self.statuses = {}
        self.answers = {}
        self.paused = False
        self.answering = True
        self._lock = threading.Lock()
        self._requests = []
        self._listener = None
        self._clients = []
        self._subscribers = []
        self._threads = []

    def requests(self):
        with self._lock:
            return list(self._requests)

    def start(self):
        os.makedirs(os.path.dirname(self.path), mode=0o700, exist_ok=True)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.path)
        self._listener.listen(16)
        self._stopping = False
        self._spawn(self._accept, self._listener)

    def running(self):
        return self._listener is not None

    def stop(self):
        """Ends like a quitting agent: the socket goes away and every client is dropped."""
        self._stopping = True
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as wake:
            wake.connect(self.path)  # ends the accepting thread's wait
        os.unlink(self.path)
        self._threads[0].join()
        self._listener.close()
        self._listener = None
        with self._lock:
            clients, self._clients, self._subscribers = self._clients, [], []
        for client in clients:
            client.shutdown(socket.SHUT_RDWR)
        for thread in self._threads[1:]:
            thread.join()
        for client in clients:
            client.close()
        self._threads = []

    def push(self, *lines):
        with self._lock:
            for client in self._subscribers:
                client.sendall(b"".join(line.encode() + b"\n" for line in lines))

    def subscribed(self):
        with self._lock:
            return len(self._subscribers) > 0

    def _spawn(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        self._threads.append(thread)
        thread.start()

    def _accept(self, listener):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            if self._stopping:
                client.close()
                return
            with self._lock:
                self._clients.append(client)
            self._spawn(self._serve, client)

    def _serve(self, client):
        buffer = b""
        while True:
            try:
                data = client.recv(4096)
            except OSError:
                return
            if not data:
                return
            buffer += data
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                with self._lock:
                    self._requests.append(line.decode())
                    if not self.answering:
                        continue
                    answer = self._answer(line.decode(), client)
                    try:
                        client.sendall(answer.encode() + b"\n")
                    except OSError:
                        return

    # Runs under the lock.
    def _answer(self, line, client):
        if line in self.answers:
            return self.answers[line]
        verb, *args = line.split(" ")
        args = [unquote(arg) for arg in args]
        if verb == "workspace-path":
            return "ok " + enc(self.workspace)
        if verb == "item-status":
            return "ok " + self.statuses.get(args[0], "0 0 0 0")
        if verb == "sync-state":
            return "ok %d" % self.states.get(args[0], 0)
        if verb == "pause-title":
            return "ok " + enc("Resume Sync" if self.paused else "Pause Sync")
        if verb == "subscribe":
            self._subscribers.append(client)
        if verb in ("subscribe", "hello", "share", "show-workspace", "sync-now", "toggle-pause",
                    "open-home"):
            return "ok"
        return "error unknown-verb"


class FakeFile:
    """A Nautilus file info: where it is, and what the extension did to it."""

    def __init__(self, path, directory=False):
        self.path = path
        self.directory = directory
        self.emblems = []
        self.invalidated = 0

    def get_location(self):
        return Gio.File.new_for_path(self.path)

    def get_uri(self):
        return self.get_location().get_uri()

    def is_directory(self):
        return self.directory

    def add_emblem(self, name):
        self.emblems.append(name)

    def invalidate_extension_info(self):
        self.invalidated += 1


class Harness:
    """A temporary home with a workspace folder, a fake agent on the extension's socket and
    the extension object as Nautilus makes it, with files Nautilus would show."""

    def __init__(self, start_agent=True, timeout=PATIENT):
        self.home = tempfile.mkdtemp(prefix="tarnwick-nautilus-")
        self.workspace = os.path.join(self.home, "Tarnwick")
        os.makedirs(self.workspace)
        self.socket = os.path.join(self.home, ".run", "Tarnwick", "agent.sock")
        self.agent = FakeAgent(self.socket, self.workspace)
        if start_agent:
            self.agent.start()
        self.files = {}
        self.completed = []
        self.spawned = []
        self.object = extension.TarnwickExtension(
            path=self.socket, timeout=timeout, retry_interval=0.05,
            lookup=lambda uri: self.files.get(uri),
            complete=lambda closure, provider, handle, result: self.completed.append(handle),
            spawn=self.spawned.append)
        self._handles = 0

    def close(self):
        self.object.integration.close()
        if self.agent.running():
            self.agent.stop()
        shutil.rmtree(self.home)

    def file(self, relative, directory=False, root=None):
        """A file info Nautilus holds; made on disk too."""
        path = os.path.join(root or self.workspace, relative) if relative else self.workspace
        if directory:
            os.makedirs(path, exist_ok=True)
        elif not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        info = FakeFile(path, directory)
        self.files[info.get_uri()] = info
        return info

    def emblems(self, *infos, cancel=()):
        """Asks for the emblems of each file as Nautilus does and waits for every answer."""
        waiting = []
        for info in infos:
            info.emblems = []
            self._handles += 1
            handle = self._handles
            result = self.object.update_file_info_full(self.object, handle, None, info)
            if result == extension.Nautilus.OperationResult.IN_PROGRESS:
                waiting.append(handle)
            if info in cancel:
                self.object.cancel_update(self.object, handle)
                waiting.remove(handle)
        run_until(lambda: all(h in self.completed for h in waiting), "emblems answered")
        return [info.emblems for info in infos]


class WithFakeAgent(unittest.TestCase):
    """Each test gets a Harness whose extension has subscribed to the fake agent."""

    timeout = PATIENT

    def setUp(self):
        self.h = Harness(timeout=self.timeout)
        run_until(self.h.agent.subscribed, "subscribed")

    def tearDown(self):
        self.h.close()
