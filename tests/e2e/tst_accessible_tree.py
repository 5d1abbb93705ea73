#!/usr/bin/env python3
"""The application as a screen reader sees it, from another process.

Starts the real executable of the dev build (against devbackend, with devcore as its core and the
macOS tool stand-ins) on a private X display with a private session bus and accessibility bus,
then walks the accessible tree of each screen in SCREENS over AT-SPI and checks what it reaches.
Everything is pressed by the accessible action, as an assistive client would, while a listener
for events is registered (a listening client is what makes the bridge send events, and faults
that only show then).

  tst_accessible_tree.py --quorvane EXE --devbackend EXE --devcore EXE --fixtures DIR
                         --scenario FILE

Exit status: 0 when every screen holds, 1 with the reasons on standard error, 77 (skipped) when
the accessibility stack is not installed.
"""

import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import uuid
import warnings

# libatspi marks some of its own calls deprecated in favour of others that GI does not offer.
warnings.filterwarnings("ignore", category=DeprecationWarning)

SKIP = 77

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib  # noqa: E402
except (ImportError, ValueError) as e:
    # Debian's bindings belong to the system's interpreter; another one first on PATH (a version
    # manager's) does not see them.
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.access(system, os.X_OK):
        os.execv(system, [system] + sys.argv)
    print(f"SKIP: no AT-SPI client library ({e}); scripts/install-deps installs it", file=sys.stderr)
    sys.exit(SKIP)

# Upper bounds of a sane tree: a walk beyond them is a loop or a runaway model.
MAX_NODES = 4000
MAX_DEPTH = 64


class Failure(Exception):
    pass


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def pump():
    """Lets libatspi deliver what arrived (events for the listener, replies)."""
    ctx = GLib.MainContext.default()
    while ctx.pending():
        ctx.iteration(False)


def wait_for(what, condition, timeout=30.0, alive=None):
    """Polls `condition` until it gives a true value; Failure naming `what` after `timeout`
    seconds, or at once when `alive` says the application has ended."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        if alive is not None:
            alive()
        try:
            value = condition()
        except GLib.Error:
            value = None  # an object went away while it was read: ask again
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


# --- Processes --------------------------------------------------------------------------------


def find_program(names, dirs=()):
    for name in names:
        for d in dirs:
            path = os.path.join(d, name)
            if os.access(path, os.X_OK):
                return path
        found = shutil.which(name)
        if found:
            return found
    return None


class WindowAttributes(ctypes.Structure):
    """Xlib's XWindowAttributes."""
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Rig:
    """The display, the buses, the backend and the client; every process it starts is ended by
    its pid when it closes."""

    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="qv-a11y-")
        # Marks every process of this run, so that what the buses spawned on their own can be
        # found and ended too.
        self.token = uuid.uuid4().hex
        self.procs = []  # (name, Popen), in start order
        self.env = dict(os.environ)
        self.env["QV_A11Y_RUN"] = self.token
        # The accessibility bus's socket goes under the runtime folder: a folder of its own, so
        # parallel runs never share a bus.
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        for key in ("AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.app = None
        self.backend = None

    def start(self, name, argv, env=None, stdout=None):
        """Starts `argv`; its output goes to `stdout` or else to NAME.log in the work folder."""
        if stdout is None:
            with open(os.path.join(self.work, name + ".log"), "wb") as out:
                proc = subprocess.Popen(argv, env=env or self.env, stdout=out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        else:
            proc = subprocess.Popen(argv, env=env or self.env, stdout=stdout,
                                    stdin=subprocess.DEVNULL)
        self.procs.append((name, proc))
        return proc

    def read_line(self, name, path, proc, timeout=20.0):
        def line():
            if proc.poll() is not None:
                raise Failure(f"{name} ended with {proc.returncode}: {self.log_of(name)}")
            try:
                with open(path) as f:
                    text = f.read()
            except FileNotFoundError:
                return None
            return text.split("\n", 1)[0] if "\n" in text else None

        return wait_for(f"{name} to start", line, timeout)

    def log_of(self, name):
        try:
            with open(os.path.join(self.work, name + ".log"), errors="replace") as f:
                return f.read()[-4000:]
        except FileNotFoundError:
            return ""

    def start_display(self):
        xvfb = find_program(["Xvfb"])
        if not xvfb:
            raise Failure("Xvfb is not installed")
        rd, wr = os.pipe()
        proc = subprocess.Popen([xvfb, "-displayfd", str(wr), "-screen", "0", "1280x860x24",
                                 "-nolisten", "tcp", "-noreset"], env=self.env, pass_fds=(wr,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
        self.procs.append(("Xvfb", proc))
        os.close(wr)
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(rd, False)
        while not number.endswith(b"\n"):
            if proc.poll() is not None or time.monotonic() > deadline:
                os.close(rd)
                raise Failure("Xvfb did not start")
            try:
                chunk = os.read(rd, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                break
            number += chunk
        os.close(rd)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_buses(self):
        daemon = find_program(["dbus-daemon"])
        launcher = find_program(["at-spi-bus-launcher"],
                                ["/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/at-spi2"])
        if not daemon or not launcher:
            raise Failure("dbus-daemon or at-spi-bus-launcher is not installed")
        # A session bus of this run only, that activates nothing: what runs on it is started here.
        conf = os.path.join(self.work, "session.conf")
        with open(conf, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={os.path.join(self.work, "session-bus")}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        addr_file = os.path.join(self.work, "session-bus.address")
        with open(addr_file, "wb") as out:
            proc = self.start("dbus-daemon", [daemon, "--config-file=" + conf, "--nofork",
                                              "--print-address=1"], stdout=out)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.read_line("dbus-daemon", addr_file, proc)
        # The accessibility bus, announced on the session bus as org.a11y.Bus.
        launcher_proc = self.start("at-spi-bus-launcher", [launcher, "--launch-immediately"])
        os.environ.update({k: self.env[k] for k in
                           ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR")})
        folder = os.path.join(self.env["XDG_RUNTIME_DIR"], "at-spi")

        def up():
            if launcher_proc.poll() is not None:
                raise Failure("at-spi-bus-launcher ended: " + self.log_of("at-spi-bus-launcher"))
            # Its socket is "bus" or "bus_<display>", by version.
            return os.path.isdir(folder) and any(n.startswith("bus") for n in os.listdir(folder))

        wait_for("the accessibility bus", up, 20)

    def start_backend(self, scenario):
        out_path = os.path.join(self.work, "devbackend.out")
        with open(out_path, "wb") as out:
            proc = self.start("devbackend", [self.args.devbackend, "--port", "0",
                                             "--scenario", scenario], stdout=out)
        first = self.read_line("devbackend", out_path, proc)
        if not first.startswith("listening "):
            raise Failure("devbackend: " + first)
        self.backend = "http://" + first.split(" ", 1)[1]
        return self.backend

    def set_backend_faults(self, faults):
        """Replaces devbackend's faults (its control endpoint)."""
        request = urllib.request.Request(self.backend + "/__control/faults",
                                         data=json.dumps(faults).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            if answer.status != 200:
                raise Failure(f"devbackend refused the faults: {answer.status}")

    def resize_window(self, width, height):
        """Resizes the application's window as a user dragging its edge would: through the X
        server (the display has no window manager and Qt's bridge cannot resize over AT-SPI)."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(WindowAttributes)]
        x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise Failure("cannot open the display " + self.env["DISPLAY"])
        try:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root),
                           ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
            # The display is this run's own: its one mapped top-level window is the client's.
            best, area = None, 0
            for i in range(count.value):
                attrs = WindowAttributes()
                x11.XGetWindowAttributes(display, children[i], ctypes.byref(attrs))
                if attrs.map_state == 2 and not attrs.override_redirect \
                        and attrs.width * attrs.height > area:
                    best, area = children[i], attrs.width * attrs.height
            if children:
                x11.XFree(children)
            if best is None:
                raise Failure("the application has no window on the display")
            x11.XResizeWindow(display, best, width, height)
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)

    def start_client(self, backend):
        fixtures = self.args.fixtures
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        settings = {
            "apiBaseUrl": backend,
            "releaseFeedUrl": backend + "/feed",
            "connectivityCheckHttpsUrl": backend + "/generate_204",
            "connectivityCheckHttpUrl": backend + "/generate_204",
            "networksetupPath": os.path.join(fixtures, "bin", "networksetup"),
            "osascriptPath": os.path.join(fixtures, "bin", "osascript"),
            "scutilPath": os.path.join(fixtures, "bin", "scutil"),
            "singBoxCandidates": [self.args.devcore],
            "heartbeatPeriodMs": 3600000,
            "updateKickoffDelayMs": 3600000,
        }
        path = os.path.join(self.work, "dev-settings.json")
        with open(path, "w") as f:
            json.dump(settings, f)
        env = dict(self.env)
        env.update({
            "QUORVANE_DEV_SETTINGS": path,
            "HOME": home,
            "NETWORKSETUP_STATE": os.path.join(self.work, "networksetup.json"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        self.app = self.start("Quorvane", [self.args.quorvane], env=env)

    def alive(self):
        code = self.app.poll()
        if code is not None:
            how = f"signal {-code}" if code < 0 else f"exit code {code}"
            raise Failure(f"the application ended ({how}): {self.log_of('Quorvane')}")

    def close(self):
        for name, proc in reversed(self.procs):
            end(proc)
        # What the buses started themselves (the accessibility bus, the registry): ended by pid.
        for pid in marked_processes(self.token):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)


def end(proc):
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


def marked_processes(token):
    marker = f"QV_A11Y_RUN={token}".encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


# --- The tree ---------------------------------------------------------------------------------


def state(acc, st):
    return acc.get_state_set().contains(st)


def role(acc):
    return acc.get_role_name()


def text_of(acc):
    if "Text" not in acc.get_interfaces():
        return ""
    return acc.get_text(0, acc.get_character_count()) or ""


class Node:
    def __init__(self, acc, depth):
        self.acc = acc
        self.depth = depth
        self.role = role(acc)
        self.name = acc.get_name() or ""
        self.description = acc.get_description() or ""
        # Not visible: hidden (a tab not shown, a closed popup) or scrolled out of its page.
        self.visible = state(acc, Atspi.StateType.VISIBLE)
        self.enabled = state(acc, Atspi.StateType.ENABLED)
        self.sensitive = state(acc, Atspi.StateType.SENSITIVE)
        self.checked = state(acc, Atspi.StateType.CHECKED)
        self.checkable = state(acc, Atspi.StateType.CHECKABLE)
        self.text = text_of(acc) if self.role in ("text", "entry", "password text") else ""

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


def walk(root):
    """Every object below `root`, depth first. Fails on a loop (an object that is its own
    ancestor) and on a tree beyond MAX_NODES or MAX_DEPTH."""
    nodes = []
    seen = set()

    def visit(acc, depth, ancestors):
        key = acc.path  # one application: its object paths are unique
        if key in ancestors:
            chain = " > ".join(f"{role(a)} {a.get_name()!r}" for a in ancestors.values())
            raise Failure(f"the tree loops: {chain} > back to {role(acc)} {acc.get_name()!r}")
        if depth > MAX_DEPTH:
            raise Failure(f"the tree is deeper than {MAX_DEPTH}")
        if key in seen:
            return
        seen.add(key)
        nodes.append(Node(acc, depth))
        if len(nodes) > MAX_NODES:
            raise Failure(f"the tree has more than {MAX_NODES} objects")
        ancestors[key] = acc
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                visit(child, depth + 1, ancestors)
        del ancestors[key]

    visit(root, 0, {})
    return nodes


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def shown(nodes):
    return [n for n in nodes if n.visible]


def matches(node, role_name, name):
    """`name` None matches any name; a name ending in "*" matches names that start with the
    rest."""
    if node.role != role_name:
        return False
    if name is None:
        return True
    if name.endswith("*"):
        return node.name.startswith(name[:-1])
    return node.name == name


def find(nodes, role_name, name):
    return [n for n in nodes if matches(n, role_name, name)]


def press(node):
    acc = node.acc
    if "Action" not in acc.get_interfaces():
        raise Failure(f"{node!r} has no action")
    names = [acc.get_action_name(i) for i in range(acc.get_n_actions())]
    for wanted in ("press", "Press", "click", "toggle", "Toggle"):
        if wanted in names:
            acc.do_action(names.index(wanted))
            return
    raise Failure(f"{node!r} has no press action (it has {names})")


def type_text(ui, node, value):
    """Focuses the field by its accessible component and types `value` as keystrokes (Qt 6.4's
    text fields have no editable-text interface); waits until the field holds that many
    characters (a password field shows bullets)."""
    acc = node.acc
    if not acc.grab_focus():
        raise Failure(f"{node!r} does not take the focus")
    ui.wait(lambda: state(acc, Atspi.StateType.FOCUSED), f"{node!r} to take the focus")
    Atspi.generate_keyboard_event(0, value, Atspi.KeySynthType.STRING)
    ui.wait(lambda: acc.get_character_count() == len(value), f"{node!r} to hold {value!r}")


# --- The screens ------------------------------------------------------------------------------

# What each screen must show a screen reader: (role, name) pairs that must be reached and shown,
# texts (names or contents) that must be readable, and states (role, name, state, expected).
# `enter` gets there from the screen before it; the table runs in order.


def sign_out(ui):
    ui.press("link", "退出")


def sign_in(ui):
    ui.type_into("text", "邮箱账号", "demo@quorvane.test")
    ui.type_into("password text", "密码", "quorvane-dev")
    # Typed, but never readable: the field's text is its bullets.
    field = ui.wait_shown("password text", "密码")
    if "quorvane-dev" in (field.text, field.name, field.description):
        raise Failure("the password field exposes what was typed")
    ui.press("push button", "登录")


def open_rules(ui):
    ui.press("page tab", "规则")


def open_add_rule(ui):
    ui.press("push button", "新增规则")


def choose(ui, box_name, entry_name):
    """Opens the drop-down by its action, presses an entry in its popup and waits until the
    popup is gone and the drop-down shows the choice."""
    ui.press("combo box", box_name)
    press(ui.wait_shown("list item", entry_name))
    ui.wait(lambda: not ui.shown_now("list item", entry_name), "the drop-down to close")
    box = ui.wait_shown("combo box", box_name)
    if entry_name not in (box.description, box.name, box.text):
        raise Failure(f"the drop-down does not show its choice: {box.description!r}")


def choose_and_cancel(ui):
    # A choice in the popup, then cancel: the dialog and its popup are destroyed while the
    # listener hears about them.
    choose(ui, "流量去向", "走本地直连")
    cancel(ui)


def add_rule(ui):
    ui.type_into("text", "匹配内容", "a11y-example.test")
    choose(ui, "流量去向", "走本地直连")
    ui.type_into("text", "备注（选填）", "screen reader note")
    ui.press("push button", "保存规则")


def cancel(ui):
    ui.press("push button", "取消")
    ui.wait(lambda: not ui.shown_now("dialog", None), "the dialog to close")


# The tab bar of the narrow layout: the same five tabs as the rail.
NARROW_TABS = [("page tab", "连接"), ("page tab", "线路"), ("page tab", "规则"), ("page tab", "桥接"),
               ("page tab", "我的")]


def narrow_tab(tab, reach, enter=None, absent=(), texts=(), states=()):
    """The row of a tab in the narrow layout, opened from the tab bar (after `enter`): the tab
    bar and `reach` shown, the rail's title not."""

    def go(ui):
        if enter:
            enter(ui)
        ui.press("page tab", tab)

    return {"screen": f"narrow tab {tab}", "enter": go, "reach": NARROW_TABS + list(reach),
            "absent": [("label", "Quorvane")] + list(absent), "texts": list(texts),
            "states": list(states)}


SCREENS = [
    {
        # The client starts signed in and syncs with the backend (its empty-credentials account).
        "screen": "connect tab",
        "reach": [("page tab", "连接"), ("page tab", "线路"), ("page tab", "规则"),
                  ("page tab", "桥接"), ("page tab", "我的"), ("heading", "连接"),
                  ("push button", "一键连接"), ("radio button", "规则模式"), ("label", "开发 东京 01"),
                  ("link", "退出"), ("label", "Quorvane")],
        "texts": ["00:00:00"],
    },
    {
        "screen": "login",
        "enter": sign_out,
        "reach": [("text", "邮箱账号"), ("password text", "密码"), ("push button", "登录"),
                  ("heading", "账号登录"), ("label", "Quorvane"),
                  ("label", "登录后自动同步你的专属线路与剩余流量。")],
        "states": [("push button", "登录", "enabled", True), ("password text", "密码", "enabled", True)],
    },
    {
        "screen": "connect tab after signing in",
        "enter": sign_in,
        "reach": [("push button", "一键连接"), ("label", "开发 东京 01"),
                  ("push button", "连接 开发 东京 01")],
        "absent": [("push button", "登录"), ("push button", "连接")],
    },
    {
        "screen": "connected",
        "enter": lambda ui: ui.press("push button", "一键连接"),
        "reach": [("push button", "断开连接")],
    },
    {
        "screen": "connected through another line",
        "enter": lambda ui: ui.press("push button", "连接 开发 东京 01"),
        "reach": [("push button", "断开连接")],
        "absent": [("push button", "连接 开发 东京 01")],
    },
    {
        "screen": "disconnected",
        "enter": lambda ui: ui.press("push button", "断开连接"),
        "reach": [("push button", "一键连接")],
    },
    {
        # A row's button connects straight away, through its line.
        "screen": "connected by a line's row",
        "enter": lambda ui: ui.press("push button", "连接 开发 洛杉矶 01"),
        "reach": [("push button", "断开连接"), ("label", "使用中")],
        "absent": [("push button", "连接 开发 洛杉矶 01")],
    },
    {
        "screen": "disconnected again",
        "enter": lambda ui: ui.press("push button", "断开连接"),
        "reach": [("push button", "一键连接"), ("push button", "连接 开发 洛杉矶 01")],
    },
    {
        "screen": "import dialog",
        "enter": lambda ui: ui.press("push button", "导入线路 / 证书"),
        "reach": [("dialog", "导入线路或 OpenVPN 证书"), ("heading", "导入线路或 OpenVPN 证书"),
                  ("label", "导入 .ovpn 证书文件"), ("label", "选择本地 OpenVPN 配置文件"),
                  ("label", "或直接粘贴线路链接 / 证书内容"), ("push button", "选择文件"),
                  ("push button", "立即导入")],
    },
    {
        "screen": "connect tab after closing the import dialog",
        "enter": cancel,
        "reach": [("push button", "一键连接")],
        "absent": [("dialog", None)],
    },
    {
        "screen": "edit-line dialog",
        "enter": lambda ui: (ui.press("page tab", "线路"), ui.press("push button", "编辑 开发 东京 01")),
        "reach": [("dialog", "编辑线路信息"), ("heading", "编辑线路信息"), ("push button", "保存修改")],
    },
    {
        "screen": "lines tab after closing the edit-line dialog",
        "enter": cancel,
        "reach": [("push button", "编辑 开发 东京 01"), ("push button", "连接 开发 东京 01")],
        "absent": [("dialog", None), ("push button", "编辑"), ("push button", "连接")],
    },
    {
        "screen": "bridge tab",
        "enter": lambda ui: ui.press("page tab", "桥接"),
        "reach": [("check box", "线路桥接（中转 → 出口）"), ("combo box", "第一步：选择中转加速节点"),
                  ("combo box", "第二步：选择最终出口（住宅 IP 或 OpenVPN 内网）"),
                  ("check box", "允许局域网设备接入"), ("push button", "保存并立即验证桥接")],
        "texts": ["开发 香港 01", "监听地址 "],
    },
    {
        "screen": "account tab",
        "enter": lambda ui: ui.press("page tab", "我的"),
        "reach": [("push button", "退出设备 iPhone 15"), ("chart", "近 14 天每日流量"),
                  ("check box", "自动检测更新")],
        "absent": [("push button", "退出设备")],
        # The figures and the update message take no focus; they are read all the same.
        "texts": ["已用流量 12.5 GB 还剩 187.5 GB", "自动更新已开启", "iPhone 15"],
    },
    {
        "screen": "account tab asking to sign a device out",
        "enter": lambda ui: ui.press("push button", "退出设备 iPhone 15"),
        "reach": [("link", "确认退出"), ("link", "取消")],
        "absent": [("push button", "退出设备 iPhone 15")],
    },
    {
        "screen": "television layout",
        "enter": lambda ui: ui.press("push button", "预览 TV 遥控器界面"),
        "reach": [("label", "Quorvane TV"), ("label", "方向键移焦 · OK 确认"),
                  ("push button", "返回桌面/触屏版")],
        "absent": [("page tab", "连接")],
    },
    {
        "screen": "account tab after the television layout",
        "enter": lambda ui: ui.press("push button", "返回桌面/触屏版"),
        "reach": [("page tab", "我的"), ("push button", "预览 TV 遥控器界面")],
        "absent": [("label", "Quorvane TV")],
    },
    {
        "screen": "rules tab",
        "enter": open_rules,
        "reach": [("push button", "新增规则"), ("radio button", "规则模式"),
                  ("radio button", "全局模式"), ("panel", "AI 与大模型服务 · 分流动作"),
                  ("radio button", "代理"), ("radio button", "直连"), ("radio button", "拦截")],
        "absent": [("panel", "分流动作")],
        # The routing test's result, a text that takes no focus.
        "texts": ["命中 AI 与大模型服务"],
        "states": [("radio button", "规则模式", "checked", True),
                   ("radio button", "全局模式", "checked", False)],
    },
    {
        "screen": "rules tab in global mode",
        "enter": lambda ui: ui.press("radio button", "全局模式"),
        "reach": [("radio button", "全局模式")],
        "states": [("radio button", "规则模式", "checked", False),
                   ("radio button", "全局模式", "checked", True)],
    },
    {
        "screen": "rules tab back in rule mode",
        "enter": lambda ui: ui.press("radio button", "规则模式"),
        "reach": [("radio button", "规则模式")],
        "states": [("radio button", "规则模式", "checked", True),
                   ("radio button", "全局模式", "checked", False)],
    },
    {
        "screen": "rules tab with a group expanded",
        "enter": lambda ui: ui.press("push button", "AI 与大模型服务 · *"),
        "reach": [("push button", "AI 与大模型服务 · *")],
        # The expanded entries and the group's description.
        "texts": ["huggingface.co", "ChatGPT、Claude、Gemini、Cursor 等自动走代理/住宅出口"],
    },
    {
        "screen": "add-rule dialog to save a rule",
        "enter": open_add_rule,
        "reach": [("dialog", "新增自定义分流规则")],
    },
    {
        "screen": "rules tab with the rule added",
        "enter": add_rule,
        # The custom rules are below the fold: Qt 6.4 reports what a page has scrolled out of view
        # as not visible, so this row looks at the whole tree.
        "scrolled": True,
        "reach": [("label", "a11y-example.test"), ("label", "screen reader note"), ("label", "DOMAIN-SUFFIX"),
                  ("label", "本地直连"), ("link", "删除 a11y-example.test")],
        "absent": [("dialog", None)],
    },
    {
        "screen": "rules tab with the rule deleted",
        "scrolled": True,
        "enter": lambda ui: ui.press("link", "删除 a11y-example.test", scrolled=True),
        "reach": [("push button", "新增规则")],
        "absent": [("label", "a11y-example.test")],
    },
    {
        "screen": "add-rule dialog",
        "enter": open_add_rule,
        "reach": [("combo box", "匹配类型"), ("combo box", "流量去向"), ("text", "匹配内容"),
                  ("push button", "取消"), ("push button", "保存规则"),
                  ("dialog", "新增自定义分流规则"), ("heading", "新增自定义分流规则")],
    },
    {
        "screen": "rules tab after a choice and cancel",
        "enter": choose_and_cancel,
        "reach": [("push button", "新增规则")],
        "absent": [("dialog", None)],
    },
    {
        "screen": "add-rule dialog, second time",
        # A second dialog after the first was destroyed: nothing of the first is left to reach.
        "enter": open_add_rule,
        "reach": [("combo box", "流量去向"), ("push button", "取消")],
    },
    {
        "screen": "add-rule dialog refusing an empty pattern",
        "enter": lambda ui: ui.press("push button", "保存规则"),
        "reach": [("alert", "请输入域名、关键字、IP 网段或端口"), ("dialog", "新增自定义分流规则")],
    },
    {
        "screen": "rules tab after cancel",
        "enter": cancel,
        "reach": [("push button", "新增规则")],
        "absent": [("dialog", None)],
    },
    # Below the breakpoint: the tab bar instead of the rail, and each tab in its narrow form.
    narrow_tab("连接", [("push button", "一键连接"), ("push button", "导入"),
                        ("radio button", "规则模式"), ("push button", "连接 开发 东京 01")],
               enter=lambda ui: ui.rig.resize_window(660, 820),
               absent=[("push button", "导入线路 / 证书")], texts=["00:00:00"]),
    narrow_tab("线路", [("text", "搜索名称或地区..."), ("push button", "导入"),
                        ("push button", "编辑 开发 东京 01"), ("push button", "连接 开发 东京 01")]),
    narrow_tab("规则", [("push button", "新增规则"), ("radio button", "全局模式"),
                        ("panel", "AI 与大模型服务 · 分流动作")], texts=["命中 AI 与大模型服务"]),
    narrow_tab("桥接", [("check box", "线路桥接（中转 → 出口）"),
                        ("combo box", "第一步：选择中转加速节点"), ("push button", "保存并立即验证桥接")]),
    narrow_tab("我的", [("push button", "同步额度"), ("push button", "退出设备 iPhone 15"),
                        ("check box", "自动检测更新")],
               absent=[("push button", "预览 TV 遥控器界面")],
               texts=["已用流量 12.5 GB 剩余 187.5 GB"],
               states=[("push button", "同步额度", "enabled", True),
                       ("push button", "同步额度", "sensitive", True)]),
    {
        # A button without an action while its command runs is reported disabled, not only
        # drawn faded: the sync is held back by the backend so that the state can be seen.
        "screen": "account tab while syncing",
        "enter": lambda ui: (ui.rig.set_backend_faults({"bootstrap": {"delayMs": 8000, "times": 1}}),
                             ui.press("push button", "同步额度")),
        "reach": [("push button", "正在同步…")],
        "states": [("push button", "正在同步…", "enabled", False),
                   ("push button", "正在同步…", "sensitive", False)],
    },
    {
        "screen": "account tab after the sync",
        "reach": [("push button", "同步额度")],
        "absent": [("push button", "正在同步…")],
        "states": [("push button", "同步额度", "enabled", True),
                   ("push button", "同步额度", "sensitive", True)],
    },
    {
        "screen": "wide again",
        "enter": lambda ui: ui.rig.resize_window(1160, 820),
        "reach": [("label", "Quorvane"), ("push button", "预览 TV 遥控器界面"),
                  ("push button", "同步最新额度")],
    },
]


class Ui:
    def __init__(self, rig):
        self.rig = rig
        self.app = None

    def wait(self, condition, what, timeout=30.0):
        return wait_for(what, condition, timeout, alive=self.rig.alive)

    def tree(self):
        return walk(self.app)

    def shown_now(self, role_name, name, scrolled=False):
        nodes = self.tree()
        found = find(nodes if scrolled else shown(nodes), role_name, name)
        return found[0] if found else None

    def wait_shown(self, role_name, name, scrolled=False):
        return self.wait(lambda: self.shown_now(role_name, name, scrolled), f"{role_name} {name!r}")

    def press(self, role_name, name, scrolled=False):
        """Presses a shown control; `scrolled` also one scrolled out of view, as a screen
        reader's review mode reaches it."""
        press(self.wait_shown(role_name, name, scrolled))

    def type_into(self, role_name, name, value):
        type_text(self, self.wait_shown(role_name, name), value)


def problems_of(screen, nodes):
    def present(r):
        return find(nodes, r[0], r[1])

    problems = [f"not reached: {r}" for r in screen["reach"] if not present(r)]
    readable = set()
    for n in nodes:
        readable.update(t for t in (n.name, n.description, n.text) if t)
    for t in screen.get("texts", []):
        if not any(t in r for r in readable):
            problems.append(f"text not readable: {t!r}")
    problems += [f"still shown: {r}" for r in screen.get("absent", []) if present(r)]
    for role_name, name, st, expected in screen.get("states", []):
        for n in find(nodes, role_name, name):
            if getattr(n, st) != expected:
                problems.append(f"{n!r}: {st} is {getattr(n, st)}, expected {expected}")
    return problems


def check_screen(ui, screen):
    """Waits until the screen shows what its row asks (a press takes effect asynchronously);
    fails with what is still wrong, and what is shown, when it does not."""
    last = {}

    def holds():
        nodes = ui.tree() if screen.get("scrolled") else shown(ui.tree())
        last["problems"] = problems_of(screen, nodes)
        last["nodes"] = nodes
        return not last["problems"]

    try:
        ui.wait(holds, "the screen")
    except Failure:
        raise Failure("; ".join(last.get("problems", ["no walk finished"]))
                      + f"; shown: {last.get('nodes')}")


def run(args):
    rig = Rig(args)
    failures = []
    try:
        rig.start_display()
        rig.start_buses()
        backend = rig.start_backend(args.scenario)

        Atspi.init()
        Atspi.set_timeout(5000, 20000)
        # A listener, as a screen reader registers one: from now on the bridge sends events.
        heard = []
        listener = Atspi.EventListener.new(lambda event: heard.append(event.type))
        for kind in ("object:children-changed", "object:state-changed", "object:property-change",
                     "object:text-changed", "object:selection-changed",
                     "object:active-descendant-changed", "focus:", "window:"):
            listener.register(kind)

        rig.start_client(backend)
        ui = Ui(rig)
        ui.app = ui.wait(lambda: application_of(rig.app.pid), "the application on the bus", 60)
        for screen in SCREENS:
            name = screen["screen"]
            try:
                if "enter" in screen:
                    screen["enter"](ui)
                check_screen(ui, screen)
                log(f"PASS {name}")
            except Failure as e:
                failures.append(f"{name}: {e}")
                rig.alive()  # a dead application ends the run
                break  # the screens after it start from this one
        if not heard:
            failures.append("the listener heard no event")
        rig.alive()
        for kind in ("object:children-changed", "object:state-changed", "object:property-change",
                     "object:text-changed", "object:selection-changed",
                     "object:active-descendant-changed", "focus:", "window:"):
            listener.deregister(kind)
    except Failure as e:
        failures.append(str(e))
    except Exception:  # a fault of the driver itself is a failure too, with its trace
        failures.append(traceback.format_exc())
    finally:
        rig.close()
    for f in failures:
        log("FAIL " + f)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for opt in ("--quorvane", "--devbackend", "--devcore", "--fixtures", "--scenario"):
        parser.add_argument(opt, required=True)
    args = parser.parse_args()
    sys.exit(run(args))


if __name__ == "__main__":
    main()
