"""The link between a Tarvo Studio script and the program.

A script registers handlers and lets the program drive it:

    from vyre import studio, on_start, on_message, on_stop, every

    @on_message(0x123)
    def answer(msg):
        studio.send("CAN1", 0x124, msg.data[:2])

Received frames reach the on_message handlers and decoded signals the on_signal handlers,
every() handlers run periodically, and when the program asks the script to stop the on_stop
handlers run and the process ends.
"""

import _thread
import collections
import json
import os
import runpy
import select
import signal
import socket
import struct
import sys
import threading
import time
import traceback

__all__ = ["studio", "Message", "Signal", "on_start", "on_stop", "on_message", "on_signal", "every"]

# Message types; the host's side of the same list decides what is understood.
_HELLO = 1
_WELCOME = 2
_SUBSCRIBE = 4
_SEND = 5
_DROPPED = 6
_ERROR = 7
_FRAME = 10
_SIGNAL = 11
_STOP = 14

_HEADER = struct.Struct("<IB")
_LENGTH = struct.Struct("<I")
_COUNT = struct.Struct("<Q")
_FRAME_HEAD = struct.Struct("<IqBBB")
_SIGNAL_HEAD = struct.Struct("<dIBBHH")
_SEND_HEAD = struct.Struct("<BIB")
_MAX_MESSAGE = 16 * 1024 * 1024
_MAX_DATA = 8
_MAX_ID = 0x1FFFFFFF
_BUS_NAMES = {1: "CAN", 2: "LIN"}

# Exit code when the program closed the link (the program went away).
_LINK_LOST = 3


class Message:
    """A received frame.

    channel: the channel's name as studio.send takes it ("CAN1", "LIN2");
    id, data (bytes), extended, remote, fd, error;
    timestamp: seconds on the monotonic clock (comparable with time.monotonic()).
    """

    __slots__ = ("channel", "id", "data", "extended", "remote", "fd", "error", "timestamp")

    def __init__(self, channel, id, data, extended=False, remote=False, fd=False, error=False, timestamp=0.0):
        self.channel = channel
        self.id = id
        self.data = data
        self.extended = extended
        self.remote = remote
        self.fd = fd
        self.error = error
        self.timestamp = timestamp

    def __repr__(self):
        return "Message(%s, 0x%X, %s)" % (self.channel, self.id, self.data.hex(" ") if self.data else "")


class Signal:
    """A decoded signal of a received frame.

    name, value (the physical value), message (the name of its message), channel ("CAN1"),
    id (the frame's identifier).
    """

    __slots__ = ("name", "value", "message", "channel", "id")

    def __init__(self, name, value, message="", channel="", id=0):
        self.name = name
        self.value = value
        self.message = message
        self.channel = channel
        self.id = id

    def __repr__(self):
        return "Signal(%s.%s = %r on %s)" % (self.message, self.name, self.value, self.channel)


class _LinkLost(Exception):
    pass


class _Interrupter:
    """Ends the script's own code when a stop finds it busy: a loop in the script's main code or
    in a handler never looks for the stop, so after a moment's grace it is interrupted as Ctrl+C
    would, and the on_stop handlers still run. The on_stop handlers themselves are never
    interrupted (the program ends a process that does not stop in time)."""

    # Long enough for a handler that is merely slow to finish, short enough to leave on_stop
    # most of the program's 3 s.
    GRACE = 1.0

    def __init__(self):
        self._lock = threading.Lock()
        self._inside = False  # the main thread runs the script's own code
        self._asked = False
        self._fired = False

    def enter(self):
        self._update(inside=True)

    def stop_requested(self):
        self._update(asked=True)

    def _update(self, inside=None, asked=None):
        """The interrupt is armed once a stop was asked for while the script's own code runs."""
        with self._lock:
            before = self._inside and self._asked
            if inside is not None:
                self._inside = inside
            if asked is not None:
                self._asked = asked
            arm = self._inside and self._asked and not before
        if arm:
            self._arm()

    def fired(self):
        with self._lock:
            return self._fired

    def leave(self, interrupted):
        """The script's own code is left; an interrupt already on its way (not yet seen as
        KeyboardInterrupt) is taken here rather than in an on_stop handler."""
        with self._lock:
            self._inside = False
            pending = self._fired and not interrupted
        if pending:
            try:
                for _ in range(1000):
                    time.sleep(0.001)
            except KeyboardInterrupt:
                pass

    def _arm(self):
        timer = threading.Timer(self.GRACE, self._fire)
        timer.daemon = True
        timer.start()

    def _fire(self):
        with self._lock:
            if self._inside and not self._fired:
                self._fired = True
                _thread.interrupt_main()


_interrupter = _Interrupter()


class _Link:
    """The socket to the program. A reader thread takes in everything that arrives, so a stop
    request is seen at once, even behind frames and while a handler runs. Frames and signals
    wait in a bounded queue: when the script cannot keep up the oldest go first, and are
    counted."""

    MAX_QUEUED = 50000

    def __init__(self, path):
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.connect(path)
        self._buffer = bytearray()
        self._changed = threading.Condition()
        self.queue = collections.deque()
        self.stop_seen = False
        self.lost = False
        self.dropped = 0

    def write(self, kind, payload=b""):
        self._sock.sendall(_HEADER.pack(len(payload) + 1, kind) + payload)

    def _messages(self):
        """Splits off the complete messages at the front of the buffer."""
        buffer = self._buffer
        offset = 0
        end = len(buffer)
        messages = []
        while end - offset >= 5:
            (length,) = _LENGTH.unpack_from(buffer, offset)
            if length == 0 or length > _MAX_MESSAGE:
                raise _LinkLost()
            if end - offset - 4 < length:
                break
            messages.append((buffer[offset + 4], bytes(buffer[offset + 5 : offset + 4 + length])))
            offset += 4 + length
        del buffer[:offset]
        return messages

    def _receive(self):
        chunk = self._sock.recv(1 << 18)
        if not chunk:
            raise _LinkLost()
        self._buffer += chunk

    def welcome(self):
        """Waits for the program's answer to the token. Whatever came with it is kept: a stop
        request that came early still lets the script start, then ends it with its on_stop."""
        while True:
            self._receive()
            messages = self._messages()
            for index, (kind, payload) in enumerate(messages):
                if kind == _WELCOME:
                    self._sort(messages[:index] + messages[index + 1 :])
                    return json.loads(payload.decode("utf-8"))
            self._sort(messages)

    def start_reading(self):
        threading.Thread(target=self._read, name="vyre-link", daemon=True).start()

    def _read(self):
        try:
            while not self.stop_seen:
                self._receive()
                self._sort(self._messages())
        except (OSError, _LinkLost):
            with self._changed:
                self.lost = True
                self._changed.notify()

    def _sort(self, messages):
        if not messages:
            return
        with self._changed:
            for kind, payload in messages:
                if kind == _FRAME or kind == _SIGNAL:
                    if len(self.queue) >= self.MAX_QUEUED:
                        self.queue.popleft()
                        self.dropped += 1
                    self.queue.append((kind, payload))
                elif kind == _STOP:
                    self.stop_seen = True
                    _interrupter.stop_requested()
                    break
            self._changed.notify()

    def take(self, timeout, most=32):
        """Up to `most` frames and signals that have arrived, waiting up to timeout (None: for
        ever) for one."""
        with self._changed:
            self._changed.wait_for(lambda: self.queue or self.stop_seen or self.lost, timeout)
            if self.lost and not self.stop_seen:
                raise _LinkLost()
            queue = self.queue
            return [queue.popleft() for _ in range(min(most, len(queue)))]

    def report_drops(self):
        """Tells the program how many frames the queue let go since the last report."""
        with self._changed:
            dropped = self.dropped
            self.dropped = 0
        if dropped:
            self.write(_DROPPED, _COUNT.pack(dropped))

    def close(self):
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
            self._sock.close()
        except OSError:
            pass


class _Studio:
    """The program, as the script sees it."""

    def __init__(self):
        self._link = None
        self._stopping = False
        #: The channels the script may send on, as the program offered them at the start.
        self.channels = []

    def send(self, channel, id, data=b"", extended=None):
        """Sends one frame on a channel named like "CAN1" or "LIN1".

        extended: None picks the extended form for identifiers above 0x7FF.
        """
        if not isinstance(channel, str):
            raise TypeError("channel must be a name such as 'CAN1'")
        if not isinstance(id, int) or isinstance(id, bool) or id < 0 or id > _MAX_ID:
            raise ValueError("identifier out of range: %r" % (id,))
        data = bytes(data)
        if len(data) > _MAX_DATA:
            raise ValueError("a frame carries at most %d data bytes, not %d" % (_MAX_DATA, len(data)))
        if extended is None:
            extended = id > 0x7FF
        elif not extended and id > 0x7FF:
            raise ValueError("a standard identifier goes up to 0x7FF: 0x%X" % id)
        name = channel.encode("utf-8")
        if len(name) > 255:
            raise ValueError("channel name too long")
        if self._link is None:
            raise RuntimeError("the script is not linked to the program")
        self._link.write(_SEND, _SEND_HEAD.pack(1 if extended else 0, id, len(name)) + name + data)

    def stop(self):
        """Ends the script after the running handler: on_stop handlers run, then the process ends."""
        self._stopping = True


studio = _Studio()

_start_handlers = []
_stop_handlers = []
_message_handlers = []  # (set of identifiers or None for all, function)
_signal_handlers = []
_timers = []


def on_start(function):
    """Runs the function once, after the script has been read and before any frame arrives."""
    _start_handlers.append(function)
    return function


def on_stop(function):
    """Runs the function when the script is stopped or ends by itself (not after an error)."""
    _stop_handlers.append(function)
    return function


def _identifiers(values):
    ids = set()
    for value in values:
        if not isinstance(value, int) or isinstance(value, bool) or value < 0 or value > _MAX_ID:
            raise ValueError("identifier out of range: %r" % (value,))
        ids.add(value)
    return ids


def on_message(*ids):
    """Calls the function with each received Message.

    @on_message takes every frame; @on_message(0x100, 0x200) only these identifiers. Take only
    the identifiers you need: frames the script cannot keep up with are dropped.
    """
    if len(ids) == 1 and callable(ids[0]):
        _message_handlers.append((None, ids[0]))
        return ids[0]
    wanted = _identifiers(ids) if ids else None

    def register(function):
        _message_handlers.append((wanted, function))
        return function

    return register


def on_signal(*names):
    """Calls the function with each decoded Signal of a received frame.

    @on_signal takes every signal; @on_signal("EngineSpeed") only signals of these names (the
    signal's own name in its database, without the message name). Signals are decoded with the
    project's databases.
    """
    if len(names) == 1 and callable(names[0]):
        _signal_handlers.append((None, names[0]))
        return names[0]
    for name in names:
        if not isinstance(name, str):
            raise TypeError("signal names are texts: %r" % (name,))

    def register(function):
        _signal_handlers.append((set(names) if names else None, function))
        return function

    return register


class _Timer:
    __slots__ = ("period", "function", "due")

    def __init__(self, period, function):
        self.period = period
        self.function = function
        self.due = 0.0


def every(seconds):
    """Calls the function every so many seconds, the first time one period after the start."""
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or not seconds > 0:
        raise ValueError("every() takes a positive number of seconds")

    def register(function):
        _timers.append(_Timer(float(seconds), function))
        return function

    return register


def _subscription():
    def union(handlers):
        wanted = [keys for keys, _ in handlers]
        if any(keys is None for keys in wanted):
            return True, []
        return False, sorted(set().union(*wanted)) if wanted else []

    all_ids, ids = union(_message_handlers)
    all_signals, signals = union(_signal_handlers)
    return {"all": all_ids, "ids": ids, "allSignals": all_signals, "signals": signals}


def _deliver_frame(payload):
    ident, stamp, channel, bus, flags = _FRAME_HEAD.unpack_from(payload)
    message = Message(
        "%s%d" % (_BUS_NAMES.get(bus, "CH"), channel + 1),
        ident,
        payload[_FRAME_HEAD.size :],
        extended=bool(flags & 1),
        remote=bool(flags & 2),
        fd=bool(flags & 4),
        error=bool(flags & 8),
        timestamp=stamp / 1e9,
    )
    for wanted, function in _message_handlers:
        if wanted is None or ident in wanted:
            function(message)
            if studio._stopping:
                return


def _deliver_signal(payload):
    value, ident, channel, bus, message_length, name_length = _SIGNAL_HEAD.unpack_from(payload)
    start = _SIGNAL_HEAD.size
    message = payload[start : start + message_length].decode("utf-8", "replace")
    name = payload[start + message_length : start + message_length + name_length].decode("utf-8", "replace")
    signal = Signal(name, value, message, "%s%d" % (_BUS_NAMES.get(bus, "CH"), channel + 1), ident)
    for wanted, function in _signal_handlers:
        if wanted is None or name in wanted:
            function(signal)
            if studio._stopping:
                return


def _run_loop(link):
    if not (_message_handlers or _signal_handlers or _timers):
        return
    start = time.monotonic()
    for timer in _timers:
        timer.due = start + timer.period
    next_report = start + 1.0
    while not (studio._stopping or link.stop_seen):
        timeout = None
        if _timers:
            timeout = max(0.0, min(timer.due for timer in _timers) - time.monotonic())
        for kind, payload in link.take(timeout):
            if studio._stopping or link.stop_seen:
                return
            if kind == _FRAME:
                _deliver_frame(payload)
            else:
                _deliver_signal(payload)
        now = time.monotonic()
        for timer in _timers:
            if studio._stopping or link.stop_seen:
                return
            if now >= timer.due:
                timer.function()
                timer.due += timer.period
                # A handler slower than its period skips the beats it missed.
                if timer.due <= now:
                    timer.due = now + timer.period
        if now >= next_report:
            link.report_drops()
            next_report = now + 1.0


def _report(link, error, script):
    """Sends the error with the line of the script it happened on and a traceback that starts in
    the script (the frames of this module and of runpy are left out)."""
    stack = traceback.extract_tb(error.__traceback__)
    own = {os.path.abspath(__file__), os.path.abspath(runpy.__file__)}
    # Where runpy is frozen into the interpreter (3.11 on), its frames carry this name instead.
    frozen = "<frozen runpy>"
    stack = traceback.StackSummary.from_list(
        [f for f in stack if os.path.abspath(f.filename) not in own and f.filename != frozen])
    line = 0
    for frame in stack:
        if os.path.abspath(frame.filename) == script:
            line = frame.lineno or 0
    if isinstance(error, SyntaxError) and error.filename and os.path.abspath(error.filename) == script:
        line = error.lineno or 0
    summary = traceback.format_exception_only(type(error), error)
    message = summary[-1].strip() if summary else type(error).__name__
    text = "Traceback (most recent call last):\n" + "".join(stack.format()) + "".join(summary)
    try:
        link.write(_ERROR, json.dumps({"message": message, "line": line, "traceback": text}).encode("utf-8"))
    except OSError:
        sys.stderr.write(text)


def _main():
    if sys.version_info < (3, 8):
        sys.stderr.write("vyre needs Python 3.8 or later\n")
        sys.exit(2)
    script = os.path.abspath(sys.argv[1])
    # The script's own child processes must not inherit the way in.
    server = os.environ.pop("VYRE_SERVER", "")
    token = os.environ.pop("VYRE_TOKEN", "")
    module_folder = os.path.dirname(os.path.abspath(__file__))
    sys.path[:] = [p for p in sys.path if p and os.path.abspath(p) != module_folder]
    sys.path.insert(0, os.path.dirname(script))
    sys.argv = [script]

    try:
        link = _Link(server)
        link.write(_HELLO, token.encode("ascii"))
        welcome = link.welcome()
        link.start_reading()
    except (OSError, _LinkLost) as error:
        sys.stderr.write("vyre: cannot reach the program: %s\n" % (error,))
        sys.exit(_LINK_LOST)
    studio._link = link
    studio.channels = list(welcome.get("channels", []))
    # A program started in the background hands its scripts Ctrl+C ignored, which would leave
    # the interrupt of a stop (see _Interrupter) without effect.
    if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.default_int_handler)

    try:
        interrupted = False
        _interrupter.enter()
        try:
            runpy.run_path(script, run_name="__main__")
            link.write(_SUBSCRIBE, json.dumps(_subscription()).encode("utf-8"))
            for function in _start_handlers:
                function()
            if not (studio._stopping or link.stop_seen):
                _run_loop(link)
        except KeyboardInterrupt:
            if not _interrupter.fired():
                raise
            interrupted = True
        _interrupter.leave(interrupted)
        for function in _stop_handlers:
            function()
    except _LinkLost:
        sys.stderr.write("vyre: the program closed the link\n")
        sys.exit(_LINK_LOST)
    except SystemExit:
        raise
    except BaseException as error:
        _report(link, error, script)
        link.close()
        sys.exit(1)
    link.close()
