"""A program that prints "listening on ADDRESS:PORT" once it serves (bravik-board,
bravik_exporter), started and stopped by its PID, for the tests and the benchmarks."""
import os
import re
import select
import signal
import subprocess
import tempfile
import time

LISTENING = re.compile(rb"listening on [0-9.]+:(\d+)")


class ListeningProgram:
    """Starts `arguments` and waits at most `start_bound` seconds for the port it names.
    Standard error goes where `stderr` says (subprocess.PIPE, DEVNULL, a file), by default into a
    file of its own, which never fills as an unread pipe would."""

    def __init__(self, arguments, start_bound=30, stop_bound=10, stderr=None):
        self.name = os.path.basename(str(arguments[0]))
        self.stop_bound = stop_bound
        self.errors = tempfile.TemporaryFile() if stderr is None else None
        self.process = subprocess.Popen([str(argument) for argument in arguments], stdout=subprocess.PIPE,
                                        stderr=self.errors if stderr is None else stderr)
        self.port = self._wait_for_port(start_bound)

    def _wait_for_port(self, bound):
        deadline = time.monotonic() + bound
        pending = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(self.process.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                break
            pending += chunk
            match = LISTENING.search(pending)
            if match:
                return int(match.group(1))
        self.stop()
        raise AssertionError(f"{self.name} did not say where it listens: {pending!r}")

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
        if self.errors is not None:
            self.errors.close()
        if self.process.stderr is not None:
            self.process.stderr.close()
        return status
