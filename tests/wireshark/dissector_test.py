#!/usr/bin/env python3
"""The Wireshark dissector against recorded traffic: the library talks to the simulated board
through a recording relay on loopback, the recording becomes pcap files (text2pcap), and tshark
decodes them with the dissector. Each frame kind is checked field by field, once with every
message in one TCP segment and once with every request cut into three segments and every reply
into one-byte pieces, which must decode the same.

The commands that README.md and docs/wireshark.md show run on that capture too, as written in
a folder that holds it and the dissector, with what they print compared to what the documents
show.

Usage: dissector_test.py LIBRARY BOARD_PROGRAM TSHARK TEXT2PCAP DISSECTOR"""
import ctypes
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402

if len(sys.argv) < 6:
    sys.exit(__doc__)
LIBRARY, BOARD, TSHARK, TEXT2PCAP, DISSECTOR = sys.argv[1:6]
del sys.argv[1:6]
BOUND = 10  # seconds, for every wait
CLIENT_PORT, BOARD_PORT = 40001, 5000  # the ports written into the captures
REQUEST_SIZE = 256


class RecordingRelay:
    """Accepts one connection on loopback, relays it to the board and records what each side
    sent, in order. The library sends a request only after the reply to the one before, so the
    order of the chunks is the order on the wire."""

    def __init__(self, board_port):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(BOUND)
        self.board_port = board_port
        self.chunks = []  # (to_board, bytes)
        self.lock = threading.Lock()
        self.threads = []
        self.sockets = [self.listener]
        accepting = threading.Thread(target=self._accept, daemon=True)
        accepting.start()
        self.threads.append(accepting)

    @property
    def port(self):
        return self.listener.getsockname()[1]

    def _accept(self):
        client, _ = self.listener.accept()
        board = socket.create_connection(("127.0.0.1", self.board_port), timeout=BOUND)
        self.sockets += [client, board]
        for source, target, to_board in ((client, board, True), (board, client, False)):
            pump = threading.Thread(target=self._pump, args=(source, target, to_board), daemon=True)
            pump.start()
            self.threads.append(pump)

    def _pump(self, source, target, to_board):
        source.settimeout(BOUND)
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                try:
                    target.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            with self.lock:
                self.chunks.append((to_board, data))
            target.sendall(data)

    def messages(self):
        """The recording as messages: consecutive chunks of one direction joined."""
        for thread in self.threads:
            thread.join(BOUND)
        for each in self.sockets:
            each.close()
        joined = []
        for to_board, data in self.chunks:
            if joined and joined[-1][0] == to_board:
                joined[-1] = (to_board, joined[-1][1] + data)
            else:
                joined.append((to_board, data))
        return joined


def record_library_traffic():
    """Drives the library on one connection and returns the recorded messages and the values
    that the calls gave back."""
    board = ListeningProgram([BOARD, "--port", "0"], start_bound=BOUND, stop_bound=BOUND)
    try:
        relay = RecordingRelay(board.port)
        lib = ctypes.CDLL(LIBRARY)
        u8, u16, p_u8 = ctypes.c_uint8, ctypes.c_uint16, ctypes.POINTER(ctypes.c_uint8)
        lib.Connect.argtypes = [u16, ctypes.c_char_p, u16]
        lib.SetPower.argtypes = [u16, u8, u16]
        lib.Get_VCC.argtypes = [u16, u8, ctypes.POINTER(ctypes.c_double)]
        lib.I2C_Write.argtypes = [u16, u8, u8, p_u8, u8, u8, u8]
        lib.I2C_Read.argtypes = [u16, u8, u8, u8, p_u8, u8, u8]
        lib.EEPROM_Read.argtypes = [u16, u8, u16, p_u8]
        lib.Disconnect.argtypes = [u16]
        for restype in ("Connect", "SetPower", "Get_VCC", "I2C_Write", "I2C_Read", "EEPROM_Read", "Disconnect"):
            getattr(lib, restype).restype = u8

        assert lib.Connect(0, b"127.0.0.1", relay.port) == 1
        volts = ctypes.c_double()
        written = (u8 * 65)(*range(0x40, 0x40 + 65))
        read_back = (u8 * 8)()
        eeprom_byte = u8()
        results = [
            lib.SetPower(0, 1, 3300),
            lib.Get_VCC(0, 1, ctypes.byref(volts)),
            lib.I2C_Write(0, 0x10, 0xA2, written, 65, 1, 1),
            lib.I2C_Read(0, 0x10, 0xA2, 8, read_back, 1, 1),
            lib.EEPROM_Read(0, 9, 0, ctypes.byref(eeprom_byte)),
        ]
        lib.Disconnect(0)
        assert results == [1] * 5, results
        return relay.messages(), {"volts": volts.value, "read_back": bytes(read_back), "eeprom": eeprom_byte.value}
    finally:
        board.stop()


def pieces(to_board, data, split):
    if not split:
        return [data]
    if to_board:
        return [data[:100], data[100:200], data[200:]]
    return [data[i:i + 1] for i in range(len(data))]


def write_pcap(messages, path, split, capture_format="pcap"):
    """One TCP connection, client port to board port, through text2pcap."""
    lines = []
    for to_board, data in messages:
        for piece in pieces(to_board, data, split):
            for offset in range(0, len(piece), 16):
                lead = ("I " if to_board else "O ") if offset == 0 else ""
                lines.append(f"{lead}{offset:06x} " + " ".join(f"{b:02x}" for b in piece[offset:offset + 16]))
    text = path + ".txt"
    with open(text, "w") as dump:
        dump.write("\n".join(lines) + "\n")
    subprocess.run([TEXT2PCAP, "-q", "-D", "-F", capture_format, "-T", f"{CLIENT_PORT},{BOARD_PORT}",
                    "-4", "127.0.0.1,127.0.0.1", text, path], check=True, capture_output=True, timeout=BOUND * 3)


FIELDS = [
    "frame.number", "bravik.command", "bravik.write", "bravik.bank", "bravik.register", "bravik.register_name",
    "bravik.value", "bravik.reading", "bravik.scaled", "bravik.i2c.direction", "bravik.i2c.count",
    "bravik.i2c.header", "bravik.i2c.opening", "bravik.i2c.closing", "bravik.i2c.count_again",
    "bravik.i2c.prefix", "bravik.i2c.data", "bravik.carried_over", "bravik.not_looked_at", "bravik.late_bytes",
    "bravik.response_to", "bravik.response_in",
]


def tshark(capture, *options):
    """One dict of fields per frame that the dissector decoded (two passes, so that requests
    know the frame of their reply)."""
    command = [TSHARK, "-n", "-2", "-X", f"lua_script:{DISSECTOR}", "-r", capture, *options, "-T", "fields",
               "-E", "separator=\t", "-E", "occurrence=a", "-E", "aggregator=|"]
    for field in FIELDS:
        command += ["-e", field]
    done = subprocess.run(command, capture_output=True, text=True, timeout=BOUND * 6)
    assert done.returncode == 0, done.stderr
    assert "Lua" not in done.stderr, done.stderr
    frames = []
    for line in done.stdout.splitlines():
        frames.append(dict(zip(FIELDS, line.split("\t"))))
    return frames


def hexed(data):
    return data.hex()


class Dissector(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in (TSHARK, TEXT2PCAP):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed (scripts/lib/packages.sh installs tshark)")
        cls.folder = tempfile.TemporaryDirectory()
        cls.messages, cls.values = record_library_traffic()
        cls.captures = {}
        for split in (False, True):
            path = os.path.join(cls.folder.name, "split.pcap" if split else "whole.pcap")
            write_pcap(cls.messages, path, split)
            cls.captures[split] = path

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def decoded(self, split, *options):
        frames = tshark(self.captures[split], *(options or ("-d", f"tcp.port=={BOARD_PORT},bravik")), "-Y", "bravik")
        return [frame for frame in frames if frame["frame.number"]]

    def test_recording_is_the_expected_conversation(self):
        # SetPower, Get_VCC, two I2C write segments, I2C_Read, EEPROM_Read: 7 requests, each answered.
        kinds = [(to_board, len(data)) for to_board, data in self.messages if to_board]
        self.assertEqual(kinds, [(True, REQUEST_SIZE)] * 7)
        self.assertEqual([to_board for to_board, _ in self.messages], [True, False] * 7)
        self.assertEqual(self.values, {"volts": 845 / 256, "read_back": bytes(range(0x40, 0x48)), "eeprom": 0x42})

    def check_conversation(self, split):
        decoded = self.decoded(split)
        frames = [frame for frame in decoded if not frame["bravik.late_bytes"]]
        self.assertEqual(len(frames), 14, frames)
        requests = [data for to_board, data in self.messages if to_board]
        number = [frame["frame.number"] for frame in frames]
        # A reply is complete once the bytes that the library needs are in: 1 for a write, 3 for a
        # register read, n for an I2C read of n. In pieces, what comes after that is late.
        needed = [1, 3, 1, 1, 8, 1, 3]
        whole_replies = [data for to_board, data in self.messages if not to_board]
        replies = [reply[:need] if split else reply for reply, need in zip(whole_replies, needed)]
        late = {}
        for frame in decoded:
            if frame["bravik.late_bytes"]:
                late[frame["bravik.response_to"]] = late.get(frame["bravik.response_to"], "") + frame["bravik.late_bytes"]
        expected_late = {number[2 * index]: hexed(reply[need:])
                         for index, (reply, need) in enumerate(zip(whole_replies, needed)) if split and reply[need:]}
        self.assertEqual(late, expected_late)
        if split:
            self.assertEqual(len(expected_late), 2, "the 3-byte replies to the two register writes end late")

        def expect(index, **fields):
            frame = frames[index]
            for name, value in fields.items():
                with self.subTest(split=split, pdu=index, field=name):
                    self.assertEqual(frame["bravik." + name.replace("__", ".")], value)

        def carried(request, *ranges):
            return "|".join(hexed(request[first:last + 1]) for first, last in ranges)

        for index in range(0, 14, 2):  # requests and replies point at each other
            expect(index, response_in=number[index + 1], response_to="")
            expect(index + 1, response_to=number[index])

        # SetPower(bank 1, 3300): a register write; the first frame of the process carries zeros.
        expect(0, command="0xf0", write="1", bank="1", register="53", register_name="module supply", value="3300",
               reading="", carried_over=carried(requests[0], (1, 3), (8, 255)))
        self.assertEqual(requests[0][8:], bytes(248))
        expect(1, value="", bank="1", register="53", not_looked_at=hexed(replies[0]))
        # Get_VCC(bank 1): a read carries the write's data word in bytes 6-7; its reply is a reading.
        expect(2, command="0xf0", write="0", bank="1", register="39", register_name="voltage VCC", value="",
               carried_over=carried(requests[1], (1, 3), (6, 255)))
        self.assertEqual(requests[1][6:8], (3300).to_bytes(2, "little"))
        expect(3, value="845", reading="voltage VCC", scaled="3.30078125", register="39",
               not_looked_at=hexed(replies[1][:1]) + ("|" + hexed(replies[1][3:]) if len(replies[1]) > 3 else ""))
        # I2C_Write of 65 bytes: a full segment with the opening byte, then one byte with the closing byte.
        written = bytes(range(0x40, 0x40 + 65))
        expect(4, command="0xf1", i2c__direction="0", i2c__count="64", i2c__header="0xa2", i2c__opening="0x01",
               i2c__closing="0x00", i2c__count_again="64", i2c__prefix="0x10", i2c__data=hexed(written[:64]),
               carried_over=carried(requests[2], (73, 255)), bank="", register="")
        expect(5, not_looked_at=hexed(replies[2]), i2c__data="")
        expect(6, i2c__direction="0", i2c__count="1", i2c__opening="0x00", i2c__closing="0x01",
               i2c__data=hexed(written[64:]), carried_over=carried(requests[3], (10, 255)))
        self.assertEqual(requests[3][10:73], written[1:64], "the second segment carries the first one's data")
        # I2C_Read of 8 bytes: the reply's first 8 bytes are the data.
        expect(8, i2c__direction="1", i2c__count="8", i2c__header="0xa2", i2c__opening="0x01", i2c__closing="0x01",
               i2c__prefix="0x10", i2c__data="", carried_over=carried(requests[4], (9, 255)))
        expect(9, i2c__data=hexed(written[:8]))
        # EEPROM_Read(bank 9, address 0): address write, then a data read whose word holds the byte.
        expect(10, write="1", bank="9", register="10", register_name="EEPROM address", value="0",
               carried_over=carried(requests[5], (1, 3), (8, 255)))
        self.assertEqual(requests[5][1:4], bytes([0x07, 0x01, 0x08]), "bytes 1-3 of the I2C read before it")
        expect(12, write="0", bank="9", register="11", register_name="EEPROM data")
        expect(13, value=str(self.values["eeprom"]), reading="")

    def test_each_frame_kind_in_whole_segments(self):
        self.check_conversation(split=False)

    def test_requests_over_several_segments_and_replies_in_pieces(self):
        self.check_conversation(split=True)
        # The split capture really is split: more frames than PDUs.
        everything = tshark(self.captures[True], "-d", f"tcp.port=={BOARD_PORT},bravik")
        self.assertGreater(len(everything), 7 * 3)

    def test_display_filters_and_the_port_preference(self):
        for options in (("-d", f"tcp.port=={BOARD_PORT},bravik"), ("-o", f"bravik.tcp_port:{BOARD_PORT}")):
            with self.subTest(options=options):
                frames = tshark(self.captures[False], *options, "-Y", "bravik.register == 39")
                self.assertEqual(len(frames), 2, "Get_VCC's request and its reply")
                self.assertEqual(frames[1]["bravik.value"], "845")
                frames = tshark(self.captures[False], *options, "-Y", "bravik.bank == 9 && bravik.write == 1")
                self.assertEqual([frame["bravik.register"] for frame in frames], ["10"])
                frames = tshark(self.captures[False], *options, "-Y", "bravik.i2c.data")
                self.assertEqual(len(frames), 3, "two write segments and the read's reply")
        # Without either, the port is plain TCP.
        self.assertEqual(tshark(self.captures[False], "-Y", "bravik"), [])


SOURCES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(DISSECTOR)), "..", ".."))


def document(name):
    with open(os.path.join(SOURCES, name), encoding="utf-8") as text:
        return text.read()


def words(line):
    """A line with its runs of white space as one space: columns are aligned by hand."""
    return " ".join(line.split())


class Documents(unittest.TestCase):
    """The tshark commands of the README and docs/wireshark.md, run as written."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        messages, _ = record_library_traffic()
        write_pcap(messages, os.path.join(cls.folder.name, "board.pcap"), False)
        write_pcap(messages, os.path.join(cls.folder.name, "board.pcapng"), False, "pcapng")
        shutil.copy(DISSECTOR, os.path.join(cls.folder.name, "bravik.lua"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_tshark(self, command_line):
        arguments = shlex.split(command_line)
        self.assertEqual(arguments[0], "tshark")
        done = subprocess.run([TSHARK, *arguments[1:]], cwd=self.folder.name, capture_output=True, text=True,
                              timeout=BOUND * 6)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("Lua", done.stderr)
        return done.stdout

    def test_the_readmes_commands_print_what_it_shows(self):
        # Blocks that open with "$ tshark ...": the command, then what it prints, every line of
        # which must come, in order, in the output (tshark -O also prints the other layers).
        blocks = re.findall(r"^```\n\$ (tshark [^\n]*)\n(.*?)^```$", document("README.md"), re.MULTILINE | re.DOTALL)
        self.assertEqual(len(blocks), 2, "the summary and the detail of one request")
        for command_line, shown in blocks:
            with self.subTest(command=command_line):
                printed = [words(line) for line in self.run_tshark(command_line).splitlines()]
                position = 0
                for line in (words(line) for line in shown.splitlines()):
                    self.assertIn(line, printed[position:], f"not printed (in this order): {line}")
                    position = printed.index(line, position) + 1

    def test_the_guides_commands_and_filters_work(self):
        guide = document("docs/wireshark.md")
        commands = re.search(r"^```sh\n(.*?)^```$", guide, re.MULTILINE | re.DOTALL).group(1).splitlines()
        reading = [line for line in commands if " -r " in line]
        self.assertEqual(len(reading), 1, commands)
        self.assertIn("Bravik: Register read bank 1 reg 39 (voltage VCC)", self.run_tshark(reading[0]))
        # The capture command needs capture rights: its options are those of the reading one.
        live = [line for line in commands if " -i " in line]
        self.assertEqual(len(live), 1, commands)
        self.assertIn("-X lua_script:bravik.lua -d tcp.port==5000,bravik", live[0])

        filters = re.search(r"^Examples:\n\n```\n(.*?)^```$", guide, re.MULTILINE | re.DOTALL).group(1)
        for line in filters.splitlines():
            display_filter = re.split(r"\s{2,}", line.strip())[0]
            with self.subTest(display_filter=display_filter):
                self.run_tshark(f"tshark -r board.pcap -X lua_script:bravik.lua -d tcp.port==5000,bravik "
                                f"-Y {shlex.quote(display_filter)}")

    def test_the_guides_field_table_names_every_field(self):
        table = re.search(r"^\| Field \| Meaning \|\n(.*?)\n\n", document("docs/wireshark.md"),
                          re.MULTILINE | re.DOTALL).group(1)
        documented = set()
        for row in table.splitlines()[1:]:
            names = re.findall(r"`([^`]+)`", row.split("|")[1])
            stem = ""
            for name in names:  # ".count" after "bravik.i2c.direction" is "bravik.i2c.count"
                if name.startswith("."):
                    documented.add(stem + name)
                else:
                    documented.add(name)
                    stem = name.rsplit(".", 1)[0]
        listing = subprocess.run([TSHARK, "-G", "fields", "-X", f"lua_script:{DISSECTOR}"], capture_output=True,
                                 text=True, timeout=BOUND * 6).stdout
        registered = {line.split("\t")[2] for line in listing.splitlines()
                      if line.startswith("F\t") and line.split("\t")[2].startswith("bravik.")}
        self.assertEqual(registered - documented, set(), "fields the table does not name")
        self.assertEqual(documented - registered, set(), "names in the table that are no field")


if __name__ == "__main__":
    unittest.main()
