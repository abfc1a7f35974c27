#!/usr/bin/env python3
"""Reads the status of a board in Python: the library's interface revision, the readings of
bank 0, the port setting and the board's network settings.

    python3 status.py PORT [ADDRESS]     (ADDRESS defaults to 127.0.0.1)

Needs the bravik package (bindings/python) on the path and the library where it finds it
(BRAVIK_LIBRARY, its package folder, or the system). Exit status: 0 when everything was read,
1 when the board could not be reached or a read failed, 2 for a wrong command line.
"""

import argparse
import sys

import bravik

READINGS = [
    ("VCC", "read_vcc", "V"),
    ("VCC1", "read_vcc1", "V"),
    ("VCCTX", "read_vcc_tx", "V"),
    ("VCCRX", "read_vcc_rx", "V"),
    ("Current sense", "read_current_sense", ""),
    ("VCC1 current", "read_current_vcc1", ""),
    ("VCCTX current", "read_current_vcc_tx", ""),
    ("VCCRX current", "read_current_vcc_rx", ""),
    ("Temperature", "read_temperature", ""),
]
SETTINGS = [
    ("Port setting", lambda board: f"0x{board.read_port_setting():04X}"),
    ("IP address", bravik.Board.read_ip_address),
    ("Subnet mask", bravik.Board.read_subnet_mask),
    ("Gateway", bravik.Board.read_gateway),
]


def print_status(board: bravik.Board) -> bool:
    all_read = True
    for name, method, unit in READINGS:
        try:
            value = getattr(board, method)()
            text = f"{value:.3f} {unit}" if unit else f"{value:.0f}"
        except bravik.BravikError:
            text, all_read = "(failed)", False
        print(f"  {name:<18} {text}")
    for name, read in SETTINGS:
        try:
            text = read(board)
        except bravik.BravikError:
            text, all_read = "(failed)", False
        print(f"  {name:<18} {text}")
    return all_read


def main() -> int:
    parser = argparse.ArgumentParser(description="Reads the status of a board.")
    parser.add_argument("port", type=int, help="TCP port of the board")
    parser.add_argument("address", nargs="?", default="127.0.0.1", help="IPv4 address of the board")
    arguments = parser.parse_args()

    print(f"Bravik interface revision 0x{bravik.api_revision():04X}")
    try:
        with bravik.Board(arguments.address, arguments.port) as board:
            print(f"Board {arguments.address}:{arguments.port}, bank 0")
            return 0 if print_status(board) else 1
    except ValueError as error:
        parser.error(str(error))
    except bravik.BravikError as error:
        print(error, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
