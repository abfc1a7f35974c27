#!/usr/bin/env python3
"""bravik module and monitor --module end to end against bravik-board: each simulated module and
a served dump decoded as the memory says, the dump taken through the board equal byte for byte
to the image served, also when a previous host left another page selected; a partial read and its
exit status; an unpowered module; the shared table of modules; the errors of a board without a
module. With --runner, every program runs through it (Wine for bravik.exe)."""
import argparse
import fcntl
import json
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import end_to_end as cli
from end_to_end import BOARD_FAILURE_EXIT, USAGE_EXIT, BoardProgram, CliTestCase, lines, run_bravik

MODULES = ("sfp", "sfp-external", "qsfp28", "qsfp-dd")
IMAGE_SIZES = {"sfp": 512, "sfp-external": 512, "qsfp28": 640, "qsfp-dd": 768}
LANES = {"sfp": 1, "sfp-external": 1, "qsfp28": 4, "qsfp-dd": 8}
TYPES = {"sfp": "sff-8472", "sfp-external": "sff-8472", "qsfp28": "sff-8636", "qsfp-dd": "cmis"}
# Where the raw words are the values in their units (internal calibration); an externally
# calibrated SFP's raw counts go through its calibration constants first.
RAW_IS_VALUE = {"sfp", "qsfp28", "qsfp-dd"}
PARTIAL_EXIT = 3
# The modules that every caller of the reader reads alike.
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "data", "module_reads.json")


def signed_word(image, offset):
    return int.from_bytes(image[offset:offset + 2], "big", signed=True)


def word(image, offset):
    return int.from_bytes(image[offset:offset + 2], "big")


def live_values(kind, image):
    """Temperature (C), supply (V) and lane 1's bias (mA), as each standard places them:
    SFF-8472 in A2h (image byte 256 on), SFF-8636 in the lower page, CMIS in the lower page
    and page 11h (the last 128 bytes of a paged image)."""
    if kind == "sfp":
        base = 256
        return signed_word(image, base + 96) / 256, word(image, base + 98) / 10000, word(image, base + 100) / 500
    if kind == "qsfp28":
        return signed_word(image, 22) / 256, word(image, 26) / 10000, word(image, 42) / 500
    page11 = 640 - 128  # page 11h's byte 128 is image byte 640
    return signed_word(image, 14) / 256, word(image, 16) / 10000, word(image, page11 + 170) / 500


def dump(board_address):
    """The module's image through `bravik module --raw -`."""
    result = subprocess.run(cli.command(cli.options.bravik, "--board", board_address, "module", "--raw", "-"),
                            capture_output=True, timeout=cli.RUN_BOUND_SECONDS)
    if result.returncode != 0:
        raise AssertionError(f"module --raw - exited {result.returncode}: {result.stderr!r}")
    return result.stdout


class ModuleCommand(CliTestCase):
    def test_each_module_decodes_and_its_dump_serves_back_byte_for_byte(self):
        for kind in MODULES:
            with self.subTest(kind), tempfile.TemporaryDirectory() as folder:
                board = BoardProgram("--module", kind)
                try:
                    # Powered at 3.3 V: the module's supply follows bank 0's setting.
                    self.assertExit(run_bravik("reg", "write", "0", "53", "3300", board=board.address), 0)
                    first = dump(board.address)
                    decoded = json.loads(self.module_json(board.address))
                finally:
                    board.stop()
                self.assertEqual(len(first), IMAGE_SIZES[kind])
                self.assertEqual(decoded["type"], TYPES[kind])
                self.assertEqual(len(decoded["diagnostics"]["lanes"]), LANES[kind])
                self.assertTrue(decoded["checksums_ok"])
                self.assertAlmostEqual(decoded["diagnostics"]["supply_v"], 3.3, delta=0.05)

                path = os.path.join(folder, f"{kind}.bin")
                with open(path, "wb") as image_file:
                    image_file.write(first)
                served = BoardProgram("--module-image", path)
                try:
                    # A dump answers whatever the supply; unpowered, its values would not be shown.
                    self.assertExit(run_bravik("reg", "write", "0", "53", "3300", board=served.address), 0)
                    again = dump(served.address)
                    # A file through --raw FILE is the same image.
                    copy = os.path.join(folder, "copy.bin")
                    written = run_bravik("module", "--raw", copy, board=served.address)
                    self.assertExit(written, 0)
                    self.assertEqual(written.stdout, f"Module image of {len(first)} bytes written to {copy}\n")
                    served_json = json.loads(self.module_json(served.address))
                    report = run_bravik("module", board=served.address)
                finally:
                    served.stop()
                self.assertEqual(again, first, "the dump of a served dump is the dump")
                with open(copy, "rb") as image_file:
                    self.assertEqual(image_file.read(), first)
                diagnostics = served_json["diagnostics"]
                if kind in RAW_IS_VALUE:
                    temperature, supply, bias = live_values(kind, first)
                    self.assertAlmostEqual(diagnostics["temperature_c"], temperature, places=6)
                    self.assertAlmostEqual(diagnostics["supply_v"], supply, places=6)
                    self.assertAlmostEqual(diagnostics["lanes"][0]["tx_bias_ma"], bias, places=6)
                else:
                    # Calibrated to the internally calibrated SFP's readings.
                    self.assertAlmostEqual(diagnostics["supply_v"], 3.3, delta=0.05)
                self.assertEqual(served_json["vendor"], decoded["vendor"])

                self.assertExit(report, 0)
                shown = report.stdout
                self.assertIn(f"Type              {TYPES[kind]}\n", shown)
                self.assertIn(f"Part number       {decoded['vendor']['part_number']}\n", shown)
                heading = next(line for line in shown.splitlines() if line.startswith("Diagnostics"))
                self.assertEqual(heading.split(),
                                 ["Diagnostics", "Module"] + [word for lane in range(1, LANES[kind] + 1)
                                                              for word in ("Lane", str(lane))]
                                 + ["Low", "alarm", "Low", "warn", "High", "warn", "High", "alarm"])
                supply_row = next(line for line in shown.splitlines() if line.startswith("Supply (V)"))
                self.assertIn(f"{supply:.4f}", supply_row)

    def test_the_first_read_after_a_foreign_page_select_is_the_dump(self):
        for kind, offset, left in (("qsfp28", 127, ["3"]), ("qsfp-dd", 126, ["0", "0x11"]),
                                   ("qsfp-dd", 127, ["0x10"])):
            with self.subTest(kind=kind, left=left), tempfile.TemporaryDirectory() as folder:
                board = BoardProgram("--module", kind)
                try:
                    first = dump(board.address)
                finally:
                    board.stop()
                path = os.path.join(folder, f"{kind}.bin")
                with open(path, "wb") as image_file:
                    image_file.write(first)
                served = BoardProgram("--module-image", path)
                try:
                    self.assertExit(run_bravik("i2c", "write", "--device", "0xA0", "--offset", str(offset), *left,
                                               board=served.address), 0)
                    again = dump(served.address)
                    after = run_bravik("i2c", "read", "--device", "0xA0", "--offset", "127", "--count", "1",
                                       board=served.address)
                finally:
                    served.stop()
                self.assertEqual(again, first, "the page 00h a previous host left elsewhere is read")
                self.assertExit(after, 0)
                self.assertEqual(cli.parse_hex_dump(after.stdout)[0][1], b"\x00", "page 00h restored")

    def test_a_paged_memory_without_pages_is_shown_then_exits_3_naming_them(self):
        with tempfile.TemporaryDirectory() as folder:
            board = BoardProgram("--module", "qsfp28")
            try:
                first = dump(board.address)
            finally:
                board.stop()
            path = os.path.join(folder, "short.bin")
            with open(path, "wb") as image_file:
                image_file.write(first[:256])  # says paged (byte 2 bit 2 clear), holds page 00h alone
            served = BoardProgram("--module-image", path)
            copy = os.path.join(folder, "copy.bin")
            try:
                self.assertExit(run_bravik("reg", "write", "0", "53", "3300", board=served.address), 0)
                raw = run_bravik("module", "--raw", copy, board=served.address)
                as_json = run_bravik("module", "--json", board=served.address)
                text = run_bravik("module", board=served.address)
            finally:
                served.stop()
        expected = [f"bravik: module pages 01h, 02h, 03h missing: device 0xA0 reads back page 00h after selecting "
                    f"page 01h on board {served.address} (slot 0)"]
        for result in (raw, as_json, text):
            self.assertExit(result, PARTIAL_EXIT)
            self.assertEqual(lines(result.stderr), expected)
        self.assertEqual(raw.stdout, f"Module image of 256 bytes written to {copy}\n")
        decoded = json.loads(as_json.stdout)
        self.assertEqual(decoded["missing_pages"], [1, 2, 3])
        self.assertEqual(decoded["type"], "sff-8636")
        self.assertIn("Part number       BSIM-QSFP28-SR4\n", text.stdout)
        self.assertIn("Missing pages     01h, 02h, 03h\n", text.stdout)

    def test_a_module_without_supply_is_shown_unpowered_without_alarms(self):
        board = BoardProgram("--module", "qsfp-dd")
        try:
            decoded = json.loads(self.module_json(board.address))
            text = run_bravik("module", board=board.address)
        finally:
            board.stop()
        self.assertFalse(decoded["powered"])
        self.assertIsNone(decoded["diagnostics"]["supply_v"])
        self.assertEqual(len(decoded["diagnostics"]["lanes"]), 8, "the lanes kept, without values")
        self.assertTrue(all(value is None for lane in decoded["diagnostics"]["lanes"] for value in lane.values()))
        self.assertIsNone(decoded["flags"])
        self.assertExit(text, 0)
        self.assertIn("The module supply is off", text.stdout)
        rows = [line for line in lines(text.stdout) if line.startswith(("Temperature", "Supply", "TX", "RX"))]
        # Temperature, supply, bias, and both powers in mW and in dBm; no lane status (no signal
        # flag of an unpowered module is shown).
        self.assertEqual(len(rows), 7)
        for row in rows:
            self.assertFalse({"LA", "LW", "HW", "HA"} & set(row.split()), f"no flag raised: {row}")

    def test_every_module_of_the_shared_table(self):
        with open(TABLE, encoding="utf-8") as table_file:
            table = json.load(table_file)["modules"]
        for entry in table:
            with self.subTest(entry["name"]):
                board = BoardProgram("--module", entry["module"])
                try:
                    self.assertExit(run_bravik("reg", "write", "0", "53", str(entry["supply_millivolts"]),
                                               board=board.address), 0)
                    if entry["left_selected"]:
                        left = entry["left_selected"]
                        self.assertExit(run_bravik("i2c", "write", "--device", "0xA0", "--offset", str(left["offset"]),
                                                   *map(str, left["bytes"]), board=board.address), 0)
                    decoded = json.loads(self.module_json(board.address))
                    image = dump(board.address)
                finally:
                    board.stop()
                self.assertEqual(decoded["type"], entry["type"])
                self.assertEqual(decoded["vendor"]["part_number"], entry["part_number"])
                self.assertEqual(decoded["vendor"]["serial_number"], entry["serial_number"])
                self.assertEqual(decoded["lane_count"], entry["lane_count"])
                self.assertEqual(decoded["missing_pages"], entry["missing_pages"])
                self.assertEqual(decoded["powered"], entry["powered"])
                self.assertTrue(decoded["checksums_ok"])
                self.assertEqual(len(image), entry["image_bytes"])
                self.assertEqual(len(decoded["diagnostics"]["lanes"]), entry["lane_count"])
                if entry["supply_v"] is None:
                    self.assertIsNone(decoded["diagnostics"]["supply_v"])
                else:
                    self.assertAlmostEqual(decoded["diagnostics"]["supply_v"], entry["supply_v"], delta=0.05)

    def test_vendor_name_is_what_the_memory_holds(self):
        board = BoardProgram("--module", "sfp")
        try:
            decoded = json.loads(self.module_json(board.address))
            # SFF-8472: the vendor name is A0h bytes 20-35, space padded.
            raw = run_bravik("i2c", "read", "--device", "0xA0", "--offset", "20", "--count", "16", board=board.address)
        finally:
            board.stop()
        self.assertExit(raw, 0)
        name = b"".join(row[1] for row in cli.parse_hex_dump(raw.stdout))
        self.assertEqual(decoded["vendor"]["name"], name.decode("ascii").rstrip(" "))

    def test_no_module_and_unknown_devices_are_one_line_errors(self):
        board = BoardProgram("--module", "none")
        try:
            absent = run_bravik("module", board=board.address)
            absent_json = run_bravik("module", "--json", board=board.address)
            monitor = run_bravik("monitor", "--module", "--count", "1", board=board.address)
        finally:
            board.stop()
        for result in (absent, absent_json, monitor):
            self.assertExit(result, BOARD_FAILURE_EXIT)
            self.assertEqual(result.stdout, "")
            self.assertEqual(lines(result.stderr),
                             [f"bravik: no module answers at device 0xA0 (module supply off: VCC 0.00 V) "
                              f"on board {board.address} (slot 0)"])

    def test_bad_usage_exits_2(self):
        for arguments in (["module", "--json", "--raw", "-"], ["module", "--device", "256"],
                          ["monitor", "--diagnostics-device", "0x100"]):
            with self.subTest(arguments):
                self.assertExit(run_bravik(*arguments), USAGE_EXIT)

    def module_json(self, address):
        result = run_bravik("module", "--json", board=address)
        self.assertExit(result, 0)
        self.assertEqual(len(lines(result.stdout)), 1, "one JSON object on one line")
        return result.stdout


class MonitorModule(CliTestCase):
    def test_samples_and_csv_carry_the_module_columns(self):
        board = BoardProgram("--module", "qsfp28")
        try:
            self.assertExit(run_bravik("reg", "write", "0", "53", "3300", board=board.address), 0)
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "run.csv")
                shown = run_bravik("monitor", "--module", "--count", "2", "--interval", "0.05", "--csv", path,
                                   board=board.address)
                with open(path, encoding="ascii") as log:
                    rows = [line.split(",") for line in log.read().splitlines()]
                # Appending to that log takes the same columns; a log of the board alone is refused.
                appended = run_bravik("monitor", "--module", "--count", "1", "--csv", path, "--append",
                                      board=board.address)
                plain = os.path.join(folder, "plain.csv")
                self.assertExit(run_bravik("monitor", "--count", "1", "--csv", plain, board=board.address), 0)
                mixed = run_bravik("monitor", "--module", "--count", "1", "--csv", plain, "--append",
                                   board=board.address)
        finally:
            board.stop()
        self.assertExit(shown, 0)
        output = lines(shown.stdout)
        self.assertEqual(len(output), 3)
        self.assertIn("Mod C", output[0])
        self.assertIn("L4 RX mW", output[0])
        lane_columns = [f"lane{lane}_{name}" for lane in range(1, 5)
                        for name in ("tx_bias_ma", "tx_power_mw", "rx_power_mw")]
        self.assertEqual(rows[0][10:24], ["module_temperature_c", "module_supply_v"] + lane_columns)
        self.assertEqual(rows[0][24:28], ["module_alarms", "module_warnings", "module_los_lanes", "module_flags"])
        self.assertEqual(len(rows), 3)
        for row in rows[1:]:
            self.assertEqual(len(row), len(rows[0]))
            self.assertAlmostEqual(float(row[11]), 3.3, delta=0.05)
            self.assertGreater(float(row[12]), 0, "a powered laser draws bias current")
        self.assertExit(appended, 0)
        self.assertExit(mixed, BOARD_FAILURE_EXIT)
        self.assertIn("is a log of other columns", mixed.stderr)

    def test_csv_carries_the_flags_the_module_sets_and_its_thresholds(self):
        # At 2.9 V the module's supply reading is below its low alarm (2.97 V) and warning; without
        # supply its memory reads 0 everywhere, below every low alarm, but an unpowered module is
        # shown raising none.
        board = BoardProgram("--module", "qsfp28")
        try:
            logs = {}
            for supply in ("0", "2900", "3300"):
                self.assertExit(run_bravik("reg", "write", "0", "53", supply, board=board.address), 0)
                run = run_bravik("monitor", "--module", "--count", "1", "--csv", "-", board=board.address)
                self.assertExit(run, 0)
                header, values = lines(run.stdout)
                logs[supply] = dict(zip(header.split(","), values.split(",")))
            decoded = json.loads(run_bravik("module", "--json", board=board.address).stdout)
        finally:
            board.stop()
        unpowered, low, on = logs["0"], logs["2900"], logs["3300"]
        flags_set = low["module_flags"].split(";")
        for name in ("supply_v_low_alarm", "supply_v_low_warning"):
            self.assertIn(name, flags_set)
        self.assertEqual(int(low["module_alarms"]), sum(name.endswith("_alarm") for name in flags_set))
        self.assertEqual(int(low["module_warnings"]), sum(name.endswith("_warning") for name in flags_set))
        self.assertGreater(int(low["module_alarms"]), 0)
        for log in (unpowered, on):
            self.assertEqual((log["module_alarms"], log["module_warnings"], log["module_flags"]), ("0", "0", ""))
        for quantity, limits in decoded["thresholds"].items():
            if quantity.endswith("_dbm"):
                continue  # the CSV carries the powers' thresholds in mW; dBm is the same levels
            for level, value in limits.items():
                self.assertAlmostEqual(float(on[f"module_{quantity}_{level}"]), value, places=6)

    def test_a_qsfp_dd_on_an_80_by_24_terminal_fits_it(self):
        if cli.options.runner:
            self.skipTest("a terminal of its own: native runs only")
        board = BoardProgram("--module", "qsfp-dd")
        try:
            screen = run_on_terminal(cli.command(cli.options.bravik, "--board", board.address, "monitor", "--module",
                                                 "--count", "2", "--interval", "0.05"), rows=24, columns=80)
        finally:
            board.stop()
        # The second sample's table, after the escape sequences that redraw over the first.
        frame = re.split(r"\x1b\[\d+A\x1b\[J", screen)[-1]
        shown = frame.replace("\r", "").splitlines()
        self.assertLessEqual(len(shown), 23, "one line left for the cursor:\n" + frame)
        self.assertLessEqual(max(len(line) for line in shown), 80, frame)
        self.assertIn("sample 2 of 2", shown[0])
        self.assertEqual(sum(bool(re.match(r"^ +[1-8] ", line)) for line in shown), 8, frame)


def run_on_terminal(command, rows, columns):
    """What `command` writes to a terminal of `rows` by `columns`, read until it exits (bounded)."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=terminal, stderr=subprocess.DEVNULL)
    os.close(terminal)
    output = b""
    deadline = time.monotonic() + cli.RUN_BOUND_SECONDS
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([controller], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(controller, 65536)
                except OSError:  # the terminal is closed once the program has exited
                    break
                if not chunk:
                    break
                output += chunk
            elif process.poll() is not None:
                break
    finally:
        if process.poll() is None:
            process.kill()
        process.wait(timeout=cli.STOP_BOUND_SECONDS)
        os.close(controller)
    return output.decode("ascii", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--runner", nargs="*", default=[], help="prefix for every program run (Wine)")
    cli.options = parser.parse_args()
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in (ModuleCommand, MonitorModule))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
