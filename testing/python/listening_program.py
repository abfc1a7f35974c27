"""A program that prints "listening on ADDRESS:PORT" once it serves (bravik-board,
bravik_exporter), started and stopped by its PID, for the tests and the benchmarks."""
import os
import re
import select
import signal
import subprocess
import tempfile
import time

# The whole line: a port read before its line ends could be cut short.
LISTENING = re.compile(rb"listening on [0-9.]+:(\d+)\r?\n")


class NotListening(AssertionError):
    """The program ended, or the start bound passed, before it said where it listens. `status`
    is its exit status (None when it had to be killed), `errors` its standard error when that
    went into the program's own file."""

    def __init__(self, name, printed, status, errors):
        super().__init__(f"{name} did not say where it listens (exit status {status}): {printed!r}"
                         + (f", standard error {errors!r}" if errors else ""))
        self.status = status
        self.errors = errors


class ListeningProgram:
    """Starts `arguments` and waits at most `start_bound` seconds for the port it names.
    Standard error goes where `stderr` says (subprocess.PIPE, DEVNULL, a file), by default into a
    file of its own, which never fills as an unread pipe would; after stop() its text is in
    `errors`. `printed` is the program's output up to and with the line that names the port."""

    def __init__(self, arguments, start_bound=30, stop_bound=10, stderr=None):
        self.name = os.path.basename(str(arguments[0]))
        self.stop_bound = stop_bound
        self.errors = None
        self._error_file = tempfile.TemporaryFile() if stderr is None else None
        self.process = subprocess.Popen([str(argument) for argument in arguments], stdout=subprocess.PIPE,
                                        stderr=self._error_file if stderr is None else stderr)
        self.port, self.printed = self._wait_for_port(start_bound)

    def _wait_for_port(self, bound):
        deadline = time.monotonic() + bound
        pending = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                # Its output ended: it is ending of itself, and a signal now would take the place
                # of the exit status it is about to give.
                try:
                    self.process.wait(timeout=self.stop_bound)
                except subprocess.TimeoutExpired:
                    pass
                break
            pending += chunk
            match = LISTENING.search(pending)
            if match:
                return int(match.group(1)), pending[:match.end()].decode(errors="replace")
        status = self.stop()
        raise NotListening(self.name, pending, status, self.errors)

    def stop(self):
        """Stops the program with SIGTERM (SIGKILL when it does not end in time) and returns its
        exit status, None when it had to be killed."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=self.stop_bound)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=self.stop_bound)
            status = None
        self.process.stdout.close()
        if self._error_file is not None and not self._error_file.closed:
            self._error_file.seek(0)
            self.errors = self._error_file.read().decode(errors="replace")
            self._error_file.close()
        if self.process.stderr is not None:
            self.process.stderr.close()
        return status
