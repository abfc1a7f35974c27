#!/usr/bin/env python3
"""The decoder against ethtool: the same module images decoded by both, field by field.

ethtool decodes a module's memory that it gets through the kernel's module ioctls. An LD_PRELOAD
shim fails its netlink socket (so that it takes the ioctl path) and answers the ioctls from an
image file; `ethtool -m` then prints its decode, which is compared, at the precision ethtool
prints, with the decoder's JSON (printed by a small tool over BravikModule_Decode).

What ethtool 6.1 shows through the ioctl path, and so what is compared:
- SFF-8472: identification and, with diagnostics, the monitors, thresholds and flags.
- SFF-8636: identification, the monitors, and, paged, the thresholds (page 03h) and the flags
  (ethtool shows no flags for a flat memory).
- CMIS: the lower page and pages 00h and 01h only (the ioctl carries 640 bytes at most): the
  identification, wavelength, module temperature and supply and their flags; the lane monitors,
  thresholds and lane flags (pages 02h, 10h, 11h) are the decoder tests' alone.
"""
import argparse
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None

THRESHOLD_NAMES = {
    "high alarm": "high_alarm", "low alarm": "low_alarm",
    "high warning": "high_warning", "low warning": "low_warning",
}

# ethtool's names of the monitored quantities, in its lines of values, thresholds and flags.
SFP_MONITORS = {
    "Laser bias current": "tx_bias_ma",
    "Laser output power": "tx_power_mw",
    "Receiver signal average optical power": "rx_power_mw",
}
THRESHOLD_QUANTITIES = {
    "Laser bias current": "tx_bias_ma",
    "Laser output power": "tx_power_mw",
    "Laser tx power": "tx_power_mw",
    "Laser rx power": "rx_power_mw",
    "Module temperature": "temperature_c",
    "Module voltage": "supply_v",
}
QSFP_LANE_MONITORS = {
    "Laser tx bias current": "tx_bias_ma",
    "Transmit avg optical power": "tx_power_mw",
    "Rcvr signal avg optical power": "rx_power_mw",
}


def run_ethtool(image_path):
    environment = dict(os.environ, BRAVIK_MODULE_IMAGE=image_path, LD_PRELOAD=ARGS.shim)
    result = subprocess.run([ARGS.ethtool, "-m", "fake0"], env=environment, capture_output=True, text=True,
                            timeout=60, check=False)
    if result.returncode != 0:
        raise AssertionError(f"ethtool -m failed ({result.returncode}): {result.stderr}")
    fields = {}
    for line in result.stdout.splitlines():
        key, separator, value = line.partition(" : ")
        if separator:
            # One space between words and before a parenthesis: ethtool pads its names to line up
            # the values, and writes some without the space.
            name = re.sub(r"\s*\(", " (", re.sub(r"\s+", " ", key.strip()))
            fields.setdefault(name, value.strip())
    return fields


def run_decoder(image_path):
    result = subprocess.run([ARGS.decode, image_path], capture_output=True, text=True, timeout=60, check=True)
    return json.loads(result.stdout)


def decimals(text):
    """The number of decimals of the first number in ethtool's text."""
    match = re.match(r"-?\d+(?:\.(\d+))?", text)
    if not match:
        raise AssertionError(f"no number in {text!r}")
    return len(match.group(1) or "")


def number(text):
    return float(re.match(r"-?\d+(?:\.\d+)?", text).group(0))


class Comparison(unittest.TestCase):
    """One image: ethtool's lines against the decoder's fields."""

    compared = []  # "image: field" for the summary

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        subprocess.run([ARGS.write_images, cls.folder.name], check=True, capture_output=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def decode_both(self, name):
        path = os.path.join(self.folder.name, name + ".bin")
        with open(path, "rb") as file:
            self.image = file.read()
        self.name = name
        return run_ethtool(path), run_decoder(path)

    def same_value(self, ethtool, key, value, unit_suffix=""):
        """ethtool's number in line `key` equals `value` at the decimals ethtool prints."""
        self.assertIn(key, ethtool, f"{self.name}: ethtool shows no {key!r}")
        self.assertIsNotNone(value, f"{self.name}: the decoder has no value for {key!r}")
        shown = ethtool[key]
        places = decimals(shown)
        self.assertEqual(f"{number(shown):.{places}f}", f"{value:.{places}f}", f"{self.name}: {key}: {shown}")
        if " dBm" in shown and value > 0:
            dbm = shown.split("/")[1].strip()
            self.assertEqual(f"{number(dbm):.2f}", f"{10 * math.log10(value):.2f}", f"{self.name}: {key}: {shown}")
        self.compared.append(f"{self.name}: {key}")

    def same_flag(self, ethtool, key, value):
        self.assertIn(key, ethtool, f"{self.name}: ethtool shows no {key!r}")
        self.assertEqual(ethtool[key], "On" if value else "Off", f"{self.name}: {key}")
        self.compared.append(f"{self.name}: {key}")

    def same_identification(self, ethtool, decoded):
        self.assertEqual(int(ethtool["Identifier"].split()[0], 16), decoded["identifier"])
        self.assertEqual(int(ethtool["Connector"].split()[0], 16), decoded["connector"])
        vendor = decoded["vendor"]
        for key, field in (("Vendor name", "name"), ("Vendor OUI", "oui"), ("Vendor PN", "part_number"),
                           ("Vendor rev", "revision"), ("Vendor SN", "serial_number"), ("Date code", "date_code")):
            # The decoder's null OUI is the standards' unspecified 00:00:00.
            expected = vendor[field] if vendor[field] is not None or field != "oui" else "00:00:00"
            self.assertEqual(ethtool[key].rstrip(), expected, f"{self.name}: {key}")
        if "Laser wavelength" in ethtool and number(ethtool["Laser wavelength"]) == 0:
            # ethtool shows a wavelength field of 0 as 0 nm; the decoder as null (none given).
            self.assertIsNone(decoded["wavelength_nm"], f"{self.name}: wavelength 0")
        elif "Laser wavelength" in ethtool:
            self.same_value(ethtool, "Laser wavelength", decoded["wavelength_nm"])
        else:
            self.assertIsNone(decoded["wavelength_nm"], f"{self.name}: ethtool shows no wavelength")
        self.compared.append(f"{self.name}: identifier, connector, vendor fields, wavelength")

    def same_thresholds(self, ethtool, thresholds):
        for quantity_name, quantity in THRESHOLD_QUANTITIES.items():
            for level_name, level in THRESHOLD_NAMES.items():
                key = f"{quantity_name} {level_name} threshold"
                # A quantity the module does not measure has null thresholds; ethtool shows its bytes.
                if key in ethtool and quantity in thresholds:
                    self.same_value(ethtool, key, thresholds[quantity][level])

    def same_module_flags(self, ethtool, flags):
        for quantity_name, quantity in (("Module temperature", "temperature_c"), ("Module voltage", "supply_v")):
            for level_name, level in THRESHOLD_NAMES.items():
                self.same_flag(ethtool, f"{quantity_name} {level_name}", flags[quantity][level])

    def same_sfp_diagnostics(self, ethtool, decoded):
        diagnostics = decoded["diagnostics"]
        lane = diagnostics["lanes"][0]
        for key, field in SFP_MONITORS.items():
            self.same_value(ethtool, key, lane[field])
        self.same_value(ethtool, "Module temperature", diagnostics["temperature_c"])
        self.same_value(ethtool, "Module voltage", diagnostics["supply_v"])
        self.same_thresholds(ethtool, decoded["thresholds"])
        if decoded["flags"] is None:
            return
        self.same_module_flags(ethtool, decoded["flags"])
        lane_flags = decoded["flags"]["lanes"][0]
        for quantity_name, quantity in (("Laser bias current", "tx_bias_ma"), ("Laser output power", "tx_power_mw"),
                                        ("Laser rx power", "rx_power_mw")):
            for level_name, level in THRESHOLD_NAMES.items():
                self.same_flag(ethtool, f"{quantity_name} {level_name}", lane_flags[quantity][level])

    def test_sfp_internal_calibration(self):
        ethtool, decoded = self.decode_both("sfp-internal")
        self.same_identification(ethtool, decoded)
        self.same_value(ethtool, "BR, Nominal", decoded["nominal_bit_rate_mbd"])
        self.assertEqual(decoded["calibration"], "internal")
        self.same_sfp_diagnostics(ethtool, decoded)

    def test_sfp_external_calibration(self):
        ethtool, decoded = self.decode_both("sfp-external-linear")
        self.same_identification(ethtool, decoded)
        self.assertEqual(decoded["calibration"], "external")
        self.same_sfp_diagnostics(ethtool, decoded)

    def test_sfp_copper_without_diagnostics(self):
        ethtool, decoded = self.decode_both("sfp-copper")
        self.same_identification(ethtool, decoded)
        self.assertIn("Passive Cu cmplnce.", ethtool)
        self.assertNotIn("Optical diagnostics support", ethtool)
        self.assertIsNone(decoded["diagnostics"])
        self.assertIsNone(decoded["thresholds"])

    def same_qsfp(self, name, paged):
        ethtool, decoded = self.decode_both(name)
        self.same_identification(ethtool, decoded)
        # Page 00h byte 140 = 0xFF (image offset 140) sends the reader to byte 222 (250 MBd units);
        # ethtool 6.1 shows byte 140 times 100 whatever it holds.
        self.assertEqual(self.image[140], 0xFF)
        self.assertEqual(number(ethtool["BR, Nominal"]), 255 * 100)
        self.assertEqual(decoded["nominal_bit_rate_mbd"], self.image[222] * 250)
        diagnostics = decoded["diagnostics"]
        self.same_value(ethtool, "Module temperature", diagnostics["temperature_c"])
        self.same_value(ethtool, "Module voltage", diagnostics["supply_v"])
        self.assertEqual(len(diagnostics["lanes"]), 4)
        for channel, lane in enumerate(diagnostics["lanes"], start=1):
            for key, field in QSFP_LANE_MONITORS.items():
                self.same_value(ethtool, f"{key} (Channel {channel})", lane[field])
        self.assertEqual(ethtool["Alarm/warning flags implemented"], "Yes" if paged else "No")
        if not paged:
            self.assertIsNone(decoded["thresholds"])
            return
        self.same_thresholds(ethtool, decoded["thresholds"])
        self.same_module_flags(ethtool, decoded["flags"])
        for channel, lane in enumerate(decoded["flags"]["lanes"], start=1):
            for quantity_name, quantity, suffix in (("Laser bias current", "tx_bias_ma", "Chan"),
                                                    ("Laser tx power", "tx_power_mw", "Channel"),
                                                    ("Laser rx power", "rx_power_mw", "Channel")):
                for level_name, level in THRESHOLD_NAMES.items():
                    self.same_flag(ethtool, f"{quantity_name} {level_name} ({suffix} {channel})",
                                   lane[quantity][level])

    def test_sff8636_paged(self):
        self.same_qsfp("qsfp28-paged", paged=True)

    def test_sff8636_flat(self):
        self.same_qsfp("qsfp28-flat", paged=False)

    def same_cmis(self, name, paged):
        ethtool, decoded = self.decode_both(name)
        self.same_identification(ethtool, decoded)
        if paged:
            self.assertIn("Laser wavelength", ethtool)
        self.assertEqual(ethtool["Revision compliance"], f"Rev. {decoded['cmis_revision']}")
        diagnostics = decoded["diagnostics"]
        if "Module temperature" in ethtool:
            self.same_value(ethtool, "Module temperature", diagnostics["temperature_c"])
            self.same_value(ethtool, "Module voltage", diagnostics["supply_v"])
            self.same_module_flags(ethtool, decoded["flags"])
        # Past 640 bytes, and so past ethtool's ioctl path: the decoder's own lanes.
        self.assertEqual(len(diagnostics["lanes"]), 8 if paged else 0)

    def test_cmis_paged(self):
        self.same_cmis("cmis-paged", paged=True)

    def test_cmis_flat(self):
        self.same_cmis("cmis-flat", paged=False)


class RealCaptures(unittest.TestCase):
    """The captures of real modules (captures/README.md) decoded by ethtool and by the decoder."""

    def captures(self, prefix):
        names = sorted(name for name in os.listdir(ARGS.captures) if name.startswith(prefix) and name.endswith(".bin"))
        self.assertTrue(names, f"no captures {prefix}*")
        for name in names:
            path = os.path.join(ARGS.captures, name)
            comparison = Comparison()
            comparison.name = name
            with open(path, "rb") as file:
                comparison.image = file.read()
            yield comparison, run_ethtool(path), run_decoder(path)

    def test_sff8472(self):
        for comparison, ethtool, decoded in self.captures("sfp-"):
            with self.subTest(capture=comparison.name):
                comparison.same_identification(ethtool, decoded)
                if comparison.image[12] != 0xFF:
                    comparison.same_value(ethtool, "BR, Nominal", decoded["nominal_bit_rate_mbd"])
                if decoded["diagnostics"] is None:
                    self.assertNotIn("Laser bias current", ethtool)
                else:
                    comparison.same_sfp_diagnostics(ethtool, decoded)

    def test_sff8636(self):
        for comparison, ethtool, decoded in self.captures("qsfp"):
            with self.subTest(capture=comparison.name):
                comparison.same_identification(ethtool, decoded)
                diagnostics = decoded["diagnostics"]
                comparison.same_value(ethtool, "Module temperature", diagnostics["temperature_c"])
                comparison.same_value(ethtool, "Module voltage", diagnostics["supply_v"])
                # Page 00h byte 220 bit 3 clear: ethtool names the receive power OMA, the same field.
                monitors = dict(QSFP_LANE_MONITORS)
                if "Receiver signal OMA (Channel 1)" in ethtool:
                    monitors = {("Receiver signal OMA" if field == "rx_power_mw" else key): field
                                for key, field in QSFP_LANE_MONITORS.items()}
                for channel, lane in enumerate(diagnostics["lanes"], start=1):
                    for key, field in monitors.items():
                        if lane[field] is not None:
                            comparison.same_value(ethtool, f"{key} (Channel {channel})", lane[field])
                if decoded["thresholds"] is not None:
                    comparison.same_thresholds(ethtool, {quantity: limits for quantity, limits in
                                                         decoded["thresholds"].items() if limits is not None})

    def test_cmis(self):
        for comparison, ethtool, decoded in self.captures("cmis-"):
            with self.subTest(capture=comparison.name):
                self.assertEqual(int(ethtool["Identifier"].split()[0], 16), decoded["identifier"])
                if "Connector" not in ethtool:
                    # ethtool 6.1's ioctl path decodes 0x18 and 0x19 only: 0x1E (QSFP+ with
                    # CMIS) shows as "reserved or unknown"; the source's values are the test.
                    self.assertEqual(decoded["identifier"], 0x1E)
                    continue
                comparison.same_identification(ethtool, decoded)
                self.assertEqual(ethtool["Revision compliance"], f"Rev. {decoded['cmis_revision']}")
                if "Module temperature" in ethtool:
                    comparison.same_value(ethtool, "Module temperature", decoded["diagnostics"]["temperature_c"])
                    comparison.same_value(ethtool, "Module voltage", decoded["diagnostics"]["supply_v"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--ethtool", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--write-images", required=True)
    parser.add_argument("--decode", required=True)
    parser.add_argument("--captures", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    print(f"{len(Comparison.compared)} fields compared with ethtool")
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
