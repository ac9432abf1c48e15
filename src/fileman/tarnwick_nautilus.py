__version__ = "0.1.0"
# Tarnwick in Nautilus: emblems on the workspace's files and a "Tarnwick" menu.
#
# Nautilus loads this file from $XDG_DATA_HOME/nautilus-python/extensions when it starts. Its
# only link to the agent is the agent's socket service (one request line, one answer line,
# pushes on a subscribed connection). Everything runs on Nautilus's main thread: emblems are
# answered asynchronously from the main loop, menus wait for the agent at most TIMEOUT seconds
# and then treat it as not running, so a hung agent never freezes the file manager.

import logging
import os
import posixpath
import re
import select
import socket
import struct
import time
from urllib.parse import quote, unquote_to_bytes

import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GLib, GObject, Gio, Nautilus  # noqa: E402

LOG = logging.getLogger("tarnwick-nautilus")

# How long any request to the agent may take before the agent counts as not reachable.
TIMEOUT = 0.5
# While no agent is subscribed to, how often to look for one that has (re)started.
RETRY_INTERVAL = 2.0
# An answer line longer than this means the peer is not the agent.
MAX_LINE = 65536

# Emblem names: the icons are installed under these names.
EMBLEM_SYNCED = "Mac_folder-overlay_synced"
EMBLEM_NOT_SYNCED = "Mac_folder-overlay_notsynced"
EMBLEM_SYNCING = "Overlay_syncing_orange"
EMBLEM_ERROR = "Mac_folder-overlay_error"
EMBLEM_SHARED = "Mac_folder-shared"

STATE_EMBLEMS = {1: EMBLEM_SYNCING, 2: EMBLEM_SYNCED, 3: EMBLEM_ERROR}
# Folder types that carry the shared emblem: shared root, shared sub-folder, read-only received.
SHARED_FOLDER_TYPES = (2, 3, 4)
# Share types a folder can be shared (or its share managed) from: top of a share, no share.
SHARE_TOP, SHARE_NONE = 1, 3
# The custom-icon file of the workspace folder itself carries no emblem.
FOLDER_ICON_FILE = "Icon\r"

PROGRAM = "tarnwick"

# Writing to an agent that has just gone must fail the write, not end Nautilus by SIGPIPE.
SEND_FLAGS = socket.MSG_NOSIGNAL


def socket_path():
    """Where the agent listens; the agent's own rule for its runtime folder."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        return posixpath.join(runtime, "Tarnwick", "agent.sock")
    cache = os.environ.get("XDG_CACHE_HOME", "")
    if not cache.startswith("/"):
        cache = posixpath.join(os.path.expanduser("~"), ".cache")
    return posixpath.join(cache, "Tarnwick", "run", "agent.sock")


# ---- Paths ------------------------------------------------------------------------------


def normal_path(path):
    """The lexical form ('.', '..' and repeated '/' resolved), or None for a relative path."""
    if not path or not path.startswith("/"):
        return None
    normal = posixpath.normpath(path)
    # POSIX keeps a leading "//"; the agent does not.
    while normal.startswith("//"):
        normal = normal[1:]
    return normal


def workspace_local_path(root, path):
    """The path below the workspace folder root, "" for root itself, None when outside.

    Inside means the workspace folder followed by "/", compared case-sensitively after
    normalisation; a folder whose name merely begins with the workspace's is outside."""
    root, path = normal_path(root), normal_path(path)
    if root is None or path is None:
        return None
    if path == root:
        return ""
    prefix = root if root == "/" else root + "/"
    return path[len(prefix):] if path.startswith(prefix) else None


def path_in_workspace_folder(root, path):
    """True for items below the workspace folder, not the folder itself."""
    return bool(workspace_local_path(root, path))


def local_path(file_info):
    location = file_info.get_location()
    return location.get_path() if location is not None else None


# ---- Lines ------------------------------------------------------------------------------


def encode_line(verb, *arguments):
    """A request line: the verb and its percent-encoded arguments ('/' kept)."""
    parts = [verb]
    for argument in arguments:
        raw = os.fsencode(argument) if isinstance(argument, str) else argument
        parts.append(quote(raw, safe="/"))
    return (" ".join(parts) + "\n").encode("ascii")


ENCODED_VALUE = re.compile(rb"(?:[A-Za-z0-9._~/-]|%[0-9A-Fa-f]{2})+")


def decode_answer(line):
    """The decoded values of an "ok" answer; None for an error or a malformed line."""
    words = line.split(b" ")
    if words[0] != b"ok":
        return None
    values = []
    for word in words[1:]:
        if not ENCODED_VALUE.fullmatch(word):
            return None
        try:
            value = unquote_to_bytes(word).decode("utf-8")
        except UnicodeDecodeError:
            return None
        if "\0" in value:
            return None
        values.append(value)
    return values


def parse_ints(values, count):
    """count integers from an answer's values, or None when they are not that."""
    if values is None or len(values) != count:
        return None
    try:
        return [int(value, 10) for value in values]
    except ValueError:
        return None


def parse_workspace(values):
    if values is None or len(values) != 1:
        return None
    return normal_path(values[0])


def open_socket(path, timeout):
    """A connected socket to the agent at path, or None when no agent of this user listens."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
    try:
        sock.settimeout(timeout)
        sock.connect(path)
        # Only an agent of this user may answer: a socket of anyone else is not ours to trust.
        credentials = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                      struct.calcsize("3i"))
        _pid, uid, _gid = struct.unpack("3i", credentials)
        if uid != os.getuid():
            LOG.warning("agent socket %s belongs to user %d", path, uid)
            sock.close()
            return None
        return sock
    except OSError:
        sock.close()
        return None


# ---- Links to the agent -----------------------------------------------------------------


class AgentUnreachable(Exception):
    """No agent answered in time."""


class AgentConnection:
    """A blocking connection for menus and their actions.

    Opened on need and reopened after a break; the workspace folder is asked once per
    connection. Every call is bounded by the caller's deadline (time.monotonic())."""

    def __init__(self, path):
        self._path = path
        self._sock = None
        self._buffer = b""
        self.workspace = None

    def close(self):
        if self._sock is not None:
            self._sock.close()
        self._sock = None
        self._buffer = b""
        self.workspace = None

    def open(self, deadline):
        """The workspace folder; raises AgentUnreachable. None when the agent cannot tell."""
        if self._sock is not None and not self._peer_alive():
            self.close()  # the agent went away; one that has started since is found below
        if self._sock is None:
            sock = open_socket(self._path, max(deadline - time.monotonic(), 0.001))
            if sock is None:
                raise AgentUnreachable()
            self._sock = sock
            self.workspace = parse_workspace(self._round_trip(deadline, "workspace-path"))
        return self.workspace

    def ask(self, deadline, verb, *arguments):
        """The values of the answer, None for an error or malformed answer."""
        self.open(deadline)
        return self._round_trip(deadline, verb, *arguments)

    def _peer_alive(self):
        # Nothing arrives here unasked, so a readable end-of-file means the agent has gone.
        try:
            readable, _, _ = select.select([self._sock], [], [], 0)
            return not readable or self._sock.recv(1, socket.MSG_PEEK) != b""
        except OSError:
            return False

    def _round_trip(self, deadline, verb, *arguments):
        try:
            self._sock.settimeout(max(deadline - time.monotonic(), 0.001))
            self._sock.sendall(encode_line(verb, *arguments), SEND_FLAGS)
            while b"\n" not in self._buffer:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or len(self._buffer) > MAX_LINE:
                    raise socket.timeout()
                self._sock.settimeout(remaining)
                data = self._sock.recv(4096)
                if not data:
                    raise ConnectionResetError()
                self._buffer += data
        except OSError:
            self.close()
            raise AgentUnreachable()
        line, self._buffer = self._buffer.split(b"\n", 1)
        return decode_answer(line)


class AgentChannel:
    """A connection served by the GLib main loop, for emblems and for pushes.

    Requests are answered in order; each must be answered within the timeout, else the
    connection counts as broken: it is closed and every waiting request is answered None.
    The workspace folder is asked first on every new connection. With on_push, the lines
    "changed <path>" and "refresh" go there instead of answering a request."""

    def __init__(self, path, timeout, on_push=None, on_break=None):
        self._path = path
        self._timeout = timeout
        self._on_push = on_push
        self._on_break = on_break
        self._sock = None
        self._watches = []
        self._out_watch = None
        self._in = b""
        self._out = b""
        self._pending = []  # [callback, timer id] in the order of the requests
        self._waiters = []  # callbacks waiting for the workspace folder
        self.workspace = None
        self._workspace_known = False

    @property
    def is_open(self):
        return self._sock is not None

    def open(self):
        """True when connected (connecting now when needed)."""
        if self._sock is not None:
            return True
        sock = open_socket(self._path, self._timeout)
        if sock is None:
            return False
        sock.setblocking(False)
        self._sock = sock
        self._workspace_known = False
        self._watches = [GLib.io_add_watch(
            sock.fileno(), GLib.PRIORITY_DEFAULT,
            GLib.IOCondition.IN | GLib.IOCondition.HUP | GLib.IOCondition.ERR, self._readable)]
        self.ask(self._got_workspace, "workspace-path")
        return True

    def with_workspace(self, callback):
        """callback(workspace folder or None), once the connection knows it."""
        if not self.open():
            callback(None)
        elif self._workspace_known:
            callback(self.workspace)
        else:
            self._waiters.append(callback)

    def ask(self, callback, verb, *arguments):
        """callback(values or None) when the answer comes; None at once without an agent."""
        if not self.open():
            if callback is not None:
                callback(None)
            return
        entry = [callback, None]
        entry[1] = GLib.timeout_add(int(self._timeout * 1000), self._expired, entry)
        self._pending.append(entry)
        self._write(encode_line(verb, *arguments))

    def close(self):
        self._break(notify=False)

    def _got_workspace(self, values):
        self.workspace = parse_workspace(values)
        self._workspace_known = True
        waiters, self._waiters = self._waiters, []
        for waiter in waiters:
            waiter(self.workspace)

    def _write(self, data):
        self._out += data
        self._flush()

    def _flush(self, *_unused):
        try:
            while self._out:
                sent = self._sock.send(self._out, SEND_FLAGS)
                self._out = self._out[sent:]
        except BlockingIOError:
            if self._out_watch is None:
                self._out_watch = GLib.io_add_watch(
                    self._sock.fileno(), GLib.PRIORITY_DEFAULT, GLib.IOCondition.OUT, self._flush)
            return True
        except OSError:
            self._break()
            return False
        if self._out_watch is not None:
            GLib.source_remove(self._out_watch)
            self._out_watch = None
        return False

    def _readable(self, _fd, _condition):
        try:
            data = self._sock.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            self._break()
            return False
        self._in += data
        while self._sock is not None and b"\n" in self._in:
            line, self._in = self._in.split(b"\n", 1)
            self._dispatch(line)
        if self._sock is not None and len(self._in) > MAX_LINE:
            self._break()
        return self._sock is not None

    def _dispatch(self, line):
        if self._on_push is not None and (line == b"refresh" or line.startswith(b"changed ")):
            self._on_push(line)
            return
        if not self._pending:
            return  # nothing asked: not an answer of ours
        callback, timer = self._pending.pop(0)
        GLib.source_remove(timer)
        if callback is not None:
            callback(decode_answer(line))

    def _expired(self, entry):
        entry[1] = None  # GLib drops the timer as this returns False
        LOG.info("agent did not answer within %.1f s", self._timeout)
        self._break()
        return False

    def _break(self, notify=True):
        if self._sock is None:
            return
        for watch in self._watches + ([self._out_watch] if self._out_watch else []):
            GLib.source_remove(watch)
        self._watches, self._out_watch = [], None
        self._sock.close()
        self._sock = None
        self._in = self._out = b""
        pending, self._pending = self._pending, []
        waiters, self._waiters = self._waiters, []
        self.workspace, self._workspace_known = None, False
        for callback, timer in pending:
            if timer is not None:
                GLib.source_remove(timer)
            if callback is not None:
                callback(None)
        for waiter in waiters:
            waiter(None)
        if notify and self._on_break is not None:
            self._on_break()


# ---- The extension ----------------------------------------------------------------------


def default_spawn(argv):
    GLib.spawn_async(argv, flags=GLib.SpawnFlags.SEARCH_PATH)


class EmblemRequest:
    """One update_file_info_full call, answered once."""

    def __init__(self, handle, file_info, finish):
        self.handle = handle
        self.file_info = file_info
        self.finish = finish  # finish(request, emblems)
        self.cancelled = False
        self.done = False

    def answer(self, emblems):
        if not self.done:
            self.done = True
            self.finish(self, emblems)


class TarnwickIntegration:
    """Emblems and menus over the agent's socket; the logic of the extension object.

    Parameters exist for tests: lookup(uri) finds Nautilus's file info (None when Nautilus
    holds none), complete(closure, provider, handle, result) ends an asynchronous update,
    spawn(argv) starts a program."""

    def __init__(self, path=None, timeout=TIMEOUT, retry_interval=RETRY_INTERVAL, lookup=None,
                 complete=None, spawn=None):
        path = path or socket_path()
        self._timeout = timeout
        self._retry_interval = retry_interval
        self._lookup = lookup or Nautilus.FileInfo.lookup_for_uri
        self._complete = complete or Nautilus.info_provider_update_complete_invoke
        self._spawn = spawn or default_spawn
        self._connection = AgentConnection(path)
        self._queries = AgentChannel(path, timeout)
        self._subscription = AgentChannel(path, timeout, on_push=self._pushed,
                                          on_break=self._subscription_lost)
        self._requests = []
        self._answered = set()  # uris of files whose emblems were answered
        self._retry = None
        self._greeted = False
        self._subscribe()

    def close(self):
        """Ends every connection and timer (for tests; Nautilus never unloads extensions)."""
        if self._retry is not None:
            GLib.source_remove(self._retry)
            self._retry = None
        for channel in (self._queries, self._subscription):
            channel.close()
        self._connection.close()

    # -- Pushes and reconnection

    @property
    def subscribed(self):
        """True while the agent's pushes reach this extension."""
        return self._subscription.is_open and self._subscription.workspace is not None

    def _subscribe(self):
        self._retry = None
        if not self._subscription.open():
            self._schedule_retry()
            return False
        self._subscription.ask(self._subscribed, "subscribe")
        return False

    def _subscribed(self, values):
        if values is None:
            return  # the break schedules the retry
        if not self._greeted:
            # Tells the agent the extension is loaded; it answers with a refresh push.
            self._greeted = True
            self._subscription.ask(None, "hello")
        # An agent that has (re)started may see everything differently.
        self._refresh_all()

    def _subscription_lost(self):
        # Emblems shown now may be stale: ask again (and get none while no agent answers).
        self._refresh_all()
        self._schedule_retry()

    def _schedule_retry(self):
        if self._retry is None:
            self._retry = GLib.timeout_add(int(self._retry_interval * 1000), self._subscribe)

    def _pushed(self, line):
        if line == b"refresh":
            self._refresh_all()
            return
        values = decode_answer(b"ok " + line[len(b"changed "):])
        root = self._subscription.workspace
        if values is None or len(values) != 1 or root is None:
            return
        if workspace_local_path(root, values[0]) is not None:
            self._invalidate(Gio.File.new_for_path(values[0]).get_uri())

    def _refresh_all(self):
        for uri in list(self._answered):
            self._invalidate(uri)

    def _invalidate(self, uri):
        info = self._lookup(uri)
        if info is None:
            self._answered.discard(uri)  # Nautilus no longer shows it
        else:
            info.invalidate_extension_info()

    # -- Emblems

    def update_file_info_full(self, provider, handle, closure, file_info):
        path = local_path(file_info)
        if path is None:
            return Nautilus.OperationResult.COMPLETE
        asynchronous = []

        def finish(request, emblems):
            self._requests.remove(request)
            if request.cancelled:
                return
            for emblem in emblems:
                request.file_info.add_emblem(emblem)
            if asynchronous:
                self._complete(closure, provider, handle, Nautilus.OperationResult.COMPLETE)

        request = EmblemRequest(handle, file_info, finish)
        self._requests.append(request)
        self._queries.with_workspace(
            lambda root: self._emblems_for(request, path, file_info.is_directory(), root))
        if request.done:
            return Nautilus.OperationResult.COMPLETE
        asynchronous.append(True)
        return Nautilus.OperationResult.IN_PROGRESS

    def cancel_update(self, provider, handle):
        for request in self._requests:
            if request.handle == handle:
                request.cancelled = True

    def _emblems_for(self, request, path, is_directory, root):
        if root is None:
            # No agent: nothing to show, but ask again once one answers.
            self._answered.add(request.file_info.get_uri())
            request.answer([])
            return
        relative = workspace_local_path(root, path)
        if not relative:
            request.answer([])
            return
        self._answered.add(request.file_info.get_uri())
        if relative == FOLDER_ICON_FILE:
            request.answer([])
            return
        shared = []

        def got_state(values):
            state = parse_ints(values, 1)
            if state is None:
                request.answer(shared)
            else:
                request.answer([STATE_EMBLEMS.get(state[0], EMBLEM_NOT_SYNCED)] + shared)

        def got_status(values):
            status = parse_ints(values, 4)
            if status and status[0] == 1 and status[1] in SHARED_FOLDER_TYPES:
                shared.append(EMBLEM_SHARED)

        if is_directory:
            self._queries.ask(got_status, "item-status", path)
        self._queries.ask(got_state, "sync-state", path)

    # -- Menus

    def get_file_items(self, files):
        deadline = time.monotonic() + self._timeout
        try:
            root = self._connection.open(deadline)
            target = self._share_target(files, root, deadline)
            pause_title = self._connection.ask(deadline, "pause-title")
            reachable = True
        except AgentUnreachable:
            reachable, target, pause_title = False, None, None
        top = menu_item("Menu", "Tarnwick")
        submenu = Nautilus.Menu()
        top.set_submenu(submenu)
        submenu.append_item(menu_item("Start", "Start Tarnwick", not reachable, self._start))
        submenu.append_item(menu_item("Share", "Share", target is not None,
                                      lambda: self._share(target)))
        if reachable:
            title = pause_title[0] if pause_title and len(pause_title) == 1 else "Pause Sync"
            for name, label, verb in (("ShowWorkspace", "Show Workspace", "show-workspace"),
                                      ("SyncNow", "Sync Now", "sync-now"),
                                      ("PauseResume", title, "toggle-pause"),
                                      ("WebSite", "Tarnwick Website", "open-home")):
                submenu.append_item(menu_item(name, label, True, self._sender(verb)))
        return [top]

    def get_background_items(self, folder):
        deadline = time.monotonic() + self._timeout
        try:
            root = self._connection.open(deadline)
            target = self._share_target([folder], root, deadline)
        except AgentUnreachable:
            return [menu_item("Background", "Start Tarnwick", True, self._start)]
        return [menu_item("Background", "Share with Tarnwick", target is not None,
                          lambda: self._share(target))]

    def _share_target(self, files, root, deadline):
        """The one selected folder that can be shared or whose share can be managed, or None."""
        if len(files) != 1 or root is None or not files[0].is_directory():
            return None
        path = local_path(files[0])
        if path is None or not os.path.isdir(path) or not path_in_workspace_folder(root, path):
            return None
        status = parse_ints(self._connection.ask(deadline, "item-status", path), 4)
        if status is None or status[0] != 1 or status[3] not in (SHARE_TOP, SHARE_NONE):
            return None
        return path

    def _share(self, path):
        deadline = time.monotonic() + self._timeout
        try:
            status = parse_ints(self._connection.ask(deadline, "item-status", path), 4)
            manage = bool(status and status[0] == 1 and status[3] == SHARE_TOP)
            self._connection.ask(deadline, "share", path, "1" if manage else "0")
        except AgentUnreachable:
            LOG.info("no agent to share %s", path)

    def _sender(self, verb):
        def send():
            try:
                self._connection.ask(time.monotonic() + self._timeout, verb)
            except AgentUnreachable:
                LOG.info("no agent for %s", verb)
        return send

    def _start(self):
        try:
            self._spawn([PROGRAM])
        except GLib.Error as error:
            LOG.warning("cannot start %s: %s", PROGRAM, error.message)


def menu_item(name, label, sensitive=True, action=None):
    item = Nautilus.MenuItem(name="Tarnwick::" + name, label=label, sensitive=sensitive)
    if action is not None:
        item.connect("activate", lambda _item: action())
    return item


class TarnwickExtension(GObject.GObject, Nautilus.InfoProvider, Nautilus.MenuProvider):
    """The one object Nautilus makes of this extension."""

    def __init__(self, **options):
        super().__init__()
        self.integration = TarnwickIntegration(**options)

    def update_file_info_full(self, provider, handle, closure, file_info):
        return self.integration.update_file_info_full(provider, handle, closure, file_info)

    def cancel_update(self, provider, handle):
        self.integration.cancel_update(provider, handle)

    def get_file_items(self, files):
        return self.integration.get_file_items(files)

    def get_background_items(self, folder):
        return self.integration.get_background_items(folder)
