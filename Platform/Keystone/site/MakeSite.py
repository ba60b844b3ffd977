#!/usr/bin/env python3
"""Writes a site file of a big installation for the simulated devices.

The site keeps everything of a base site file (timing, alarm generator,
client users, persons and its devices, unchanged) and adds recorders of 16
cameras and 2 alarm inputs each, with one of each other device kind of the
base site for every SHARE recorders. The result is a site file like
Site.json: run the client on it with WDX_SIM_SITE=<file>.

Names: "alike" (the default) names the added units as the shipped recorder
does ("Camera 1".."Camera 16", "Alarm Input 1" and 2 in every recorder) and
numbers the devices on ("Recorder-7"); "apart" names every added device and
unit differently, by place, as installations name them: each recorder holds
one floor of a building ("Elm House L3 NVR", its cameras "Elm House L3
Stairwell 2", its inputs "Elm House L3 Door Contact 1"), the other kinds
added for it stand on the same floor. The same seed gives the same names,
whatever the number of recorders.
"""

import argparse
import copy
import json
import os
import random
import sys

CAMERAS = 16
ALARM_INPUTS = 2
# Device ids of the added devices start here; a unit's id is its device's id
# times 1000 plus the unit's place, as in the shipped site.
FIRST_ID = 100


def address(device_id, port):
    # 10.0.0.0/8 is never this computer's, so no added device is served on
    # a local address.
    return "10.%d.%d.%d:%d" % ((device_id >> 16) & 255, (device_id >> 8) & 255, device_id & 255, port)


def recorder(device_id, number, password):
    units = [{"id": device_id * 1000 + k + 1, "type": 1, "number": k, "name": "Camera %d" % (k + 1)}
             for k in range(CAMERAS)]
    units += [{"id": device_id * 1000 + 101 + k, "type": 3, "number": k, "name": "Alarm Input %d" % (k + 1)}
              for k in range(ALARM_INPUTS)]
    return {
        "id": device_id, "name": "Recorder-%d" % number, "type": 2, "class": "SimNVR",
        "model": "QKT-SimNVR", "address": address(device_id, 37777), "serial": "SIMNVR%07d" % device_id,
        "version": "V1.0.0", "generation": 2, "streams": 2,
        "accounts": [{"name": "admin", "password": password}], "units": units,
    }


def other(template, device_id, number, camera_base, sip_number):
    """A copy of a base device of another kind under a new id, name and address."""
    device = copy.deepcopy(template)
    old_id = template["id"]
    device["id"] = device_id
    stem = template["name"].rsplit("-", 1)[0]
    device["name"] = "%s-%d" % (stem, number)
    port = int(template.get("address", ":37777").rsplit(":", 1)[-1] or 37777)
    device["address"] = address(device_id, port)
    device["serial"] = "%s%07d" % (template.get("serial", "SIM")[:6], device_id)
    if "sipNumber" in device:
        device["sipNumber"] = sip_number
    for unit in device.get("units", []):
        unit["id"] = device_id * 1000 + (unit["id"] - old_id * 1000)
        if "camera" in unit and camera_base:
            unit["camera"] = camera_base + unit["number"] + 1
    return device


# ---- Names apart ----

# Buildings are "<name> <kind>" ("Elm House"), "<kind> <letter or number>"
# ("Block C", "Hall 12") and, once those are used up, "<kind> <letter><round>"
# ("Depot B2"). A few names carry letters beyond ASCII, as real sites do.
BUILDING_NAMES = [
    "Harbour", "Riverside", "Elm", "Oak", "Cedar", "Maple", "Northgate", "Southgate", "Westfield",
    "Eastbrook", "Kingsway", "Queens", "Victoria", "Albert", "Station", "Market", "Mill", "Bridge",
    "Castle", "Park", "Lakeside", "Hillcrest", "Meadow", "Orchard", "Willow", "Ash", "Birch", "Granite",
    "Summit", "Beacon", "Crown", "Anchor", "Falcon", "Heron", "Kestrel", "Phoenix", "Atlas", "Orion",
    "Linden", "Hawthorn", "Juniper", "Rowan", "Chestnut", "Poplar", "Cypress", "Quay", "Wharf", "Canal",
    "Königs", "Malmö", "Ørsted", "Zürich",
]
BUILDING_KINDS = [
    "House", "Hall", "Tower", "Court", "Depot", "Plaza", "Centre", "Works", "Yard", "Lodge", "Annex",
    "Wing", "Block", "Campus", "Gate", "Point", "Square", "Place", "Terminal", "Clinic", "School",
    "Library", "Arena", "Garage", "Exchange", "Store", "Studio", "Office", "Hangar", "Pavilion",
]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# Where cameras hang.
CAMERA_PLACES = [
    "Entrance", "Lobby", "Reception", "Stairwell", "Corridor", "Lift Lobby", "Car Park", "Loading Bay",
    "Dock", "Gate", "Fire Exit", "Back Door", "Yard", "Roof", "Plant Room", "Server Room", "Store Room",
    "Canteen", "Kitchen", "Office", "Cash Desk", "Till", "Aisle", "Checkout", "Workshop", "Lab", "Ward",
    "Waiting Area", "Atrium", "Mail Room", "Bike Store", "Perimeter", "Fence", "Driveway", "Ramp",
    "Archive", "Vault", "Hallway", "Landing", "Foyer", "Café", "Lift", "Hall", "Exit",
]
# What an alarm input senses, what an output drives, what a door is.
SENSORS = ["Door Contact", "PIR", "Smoke Detector", "Glass Break", "Panic Button", "Water Leak", "Beam",
           "Tamper", "Heat Sensor", "Motion"]
OUTPUTS = ["Siren", "Strobe", "Relay", "Buzzer", "Warning Light"]
DOORS = ["Main Door", "Side Door", "Fire Door", "Gate", "Turnstile", "Barrier", "Back Door"]
# Unit words by unit type (1 video, 3 alarm input, 4 alarm output, 6 door).
UNIT_WORDS = {1: CAMERA_PLACES, 3: SENSORS, 4: OUTPUTS, 6: DOORS}
# Device words by device type, the first that fits; others take "Device".
DEVICE_WORDS = {1: ["IPC"], 2: ["NVR"], 10: ["Door Station", "Intercom"], 13: ["Access Ctrl", "ACS"],
                16: ["Alarm Panel", "Panel"], 23: ["IO Module", "IO"]}
LONGEST_NAME = 30
# A building's name leaves room for its floor, a place and a number.
LONGEST_BUILDING = 15


class Namer:
    """Names apart: every recorder a floor of its own, every name on a floor
    numbered apart. Recorders take their names from one random stream and
    the other kinds from another, so a recorder's names depend only on the
    seed and its place in the site."""

    def __init__(self, seed):
        self.floors_random = random.Random(seed)
        self.units_random = random.Random(seed + 1)
        self.others_random = random.Random(seed + 2)
        self.buildings = self._buildings()
        self.floors = []
        self.floor = None
        self.counts = {}
        self.devices = set()

    def _buildings(self):
        """Every building name once, in a shuffled order; then rounds of
        more."""
        first = ["%s %s" % (name, kind) for name in BUILDING_NAMES for kind in BUILDING_KINDS]
        first += ["%s %s" % (kind, letter) for kind in BUILDING_KINDS for letter in LETTERS]
        first += ["%s %d" % (kind, number) for kind in BUILDING_KINDS for number in range(1, 100)]
        first = [name for name in first if len(name) <= LONGEST_BUILDING]
        self.floors_random.shuffle(first)
        for name in first:
            yield name
        round_number = 2
        while True:
            more = ["%s %s%d" % (kind, letter, round_number) for kind in BUILDING_KINDS for letter in LETTERS]
            self.floors_random.shuffle(more)
            for name in more:
                yield name
            round_number += 1

    def next_floor(self):
        """The next recorder's floor: "<building> <floor>"."""
        if not self.floors:
            building = next(self.buildings)
            storeys = self.floors_random.randint(1, 16)
            basements = self.floors_random.choice([0, 0, 1, 2])
            style = self.floors_random.choice(["L%d", "%dF"])
            self.floors = ["%s B%d" % (building, b) for b in range(basements, 0, -1)]
            self.floors.append("%s GF" % building)
            self.floors += ["%s %s" % (building, style % n) for n in range(1, storeys)]
        self.floor = self.floors.pop(0)
        return self.floor

    def unit(self, unit_type, rng):
        """A unit of the current floor: "<floor> <word> <n>", n counted per
        word on the floor."""
        words = UNIT_WORDS.get(unit_type, ["Point"])
        fitting = [w for w in words if len(self._numbered(w)) <= LONGEST_NAME]
        word = rng.choice(fitting or [min(words, key=len)])
        name = self._numbered(word)
        self.counts[(self.floor, word)] = self.counts.get((self.floor, word), 0) + 1
        return name

    def _numbered(self, word):
        return "%s %s %d" % (self.floor, word, self.counts.get((self.floor, word), 0) + 1)

    def device(self, device_type):
        """A device of the current floor: "<floor> <word>", numbered when the
        floor has one already."""
        words = DEVICE_WORDS.get(device_type, ["Device"])
        word = next((w for w in words if len(self.floor) + 1 + len(w) <= LONGEST_NAME), words[-1])
        name = "%s %s" % (self.floor, word)
        stem, number = name, 1
        while name in self.devices:
            number += 1
            name = "%s %d" % (stem, number)
        self.devices.add(name)
        return name

    def name_recorder(self, device):
        self.next_floor()
        device["name"] = self.device(device["type"])
        for unit in device["units"]:
            unit["name"] = self.unit(unit["type"], self.units_random)

    def name_other(self, device):
        """Another kind added beside the last recorder, on its floor."""
        device["name"] = self.device(device.get("type"))
        for unit in device.get("units", []):
            unit["name"] = self.unit(unit.get("type"), self.others_random)
        # The doors' readers are named after their doors.
        for unit in device.get("units", []):
            readers = unit.get("readers")
            if isinstance(readers, dict):
                for side, suffix in (("entry", "In"), ("exit", "Out")):
                    if side in readers:
                        readers[side] = "%s %s" % (unit["name"], suffix)


def check_apart(site, base):
    """Every added device and unit named apart, within the lengths: a slip of
    the word lists is caught here, not in a benchmark's figures."""
    kept = len(base.get("devices", []))
    seen = set()
    for device in site["devices"][kept:]:
        for name in [device["name"]] + [u["name"] for u in device.get("units", [])]:
            if name in seen or not 10 <= len(name) <= LONGEST_NAME:
                raise ValueError("the name %r is used twice or is too short or long" % name)
            seen.add(name)


def make_site(base, recorders, share, namer=None):
    site = copy.deepcopy(base)
    devices = site.setdefault("devices", [])
    kinds = [d for d in devices if d.get("type") != 2]
    password = next((d["accounts"][0]["password"] for d in devices
                     if d.get("type") == 2 and d.get("accounts")), "admin")
    # Added devices are numbered on from the highest number each name of the
    # base site uses ("Camera-6" is followed by "Camera-7").
    names = {}
    for device in devices:
        stem, _, number = device.get("name", "").rpartition("-")
        if stem and number.isdigit():
            names[stem] = max(names.get(stem, 0), int(number))
    next_id = max([FIRST_ID - 1] + [d["id"] for d in devices]) + 1
    last_recorder = 0
    sip = 9902
    for i in range(recorders):
        names["Recorder"] = names.get("Recorder", 0) + 1
        devices.append(recorder(next_id, names["Recorder"], password))
        if namer:
            namer.name_recorder(devices[-1])
        last_recorder = next_id
        next_id += 1
        if share > 0 and (i + 1) % share == 0:
            for template in kinds:
                stem = template["name"].rsplit("-", 1)[0]
                names[stem] = names.get(stem, 0) + 1
                devices.append(other(template, next_id, names[stem], last_recorder * 1000, str(sip)))
                if namer:
                    namer.name_other(devices[-1])
                if "sipNumber" in template:
                    sip += 1
                next_id += 1
    return site


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        description="Writes a site file of the shipped site plus RECORDERS recorders "
                    "(16 cameras and 2 alarm inputs each) and, for every SHARE recorders, "
                    "one more of each other device kind of the base site. "
                    "Run the client on it with WDX_SIM_SITE=<OUT>.")
    parser.add_argument("--recorders", type=int, required=True, help="recorders to add (0 or more)")
    parser.add_argument("--share", type=int, default=100,
                        help="one of each other device kind per this many recorders (0: none; default 100)")
    parser.add_argument("--base", default=os.path.join(here, "Site.json"),
                        help="the site file to start from (default: Site.json beside this program)")
    parser.add_argument("--names", choices=["alike", "apart"], default="alike",
                        help="alike: every recorder's units named as the shipped recorder's "
                             "(\"Camera 1\"..\"Camera 16\", \"Alarm Input 1\", 2) and devices "
                             "numbered on (\"Recorder-7\"; the default); apart: every added device "
                             "and unit named differently, by building, floor and place "
                             "(\"Elm House L3 Stairwell 2\")")
    parser.add_argument("--seed", type=int, default=1,
                        help="the seed of the names apart (default 1): the same seed, the same names")
    parser.add_argument("--out", required=True, help="the site file to write ('-': standard output)")
    args = parser.parse_args(argv)
    if args.recorders < 0 or args.share < 0:
        parser.error("--recorders and --share take 0 or more")
    try:
        with open(args.base, encoding="utf-8") as f:
            base = json.load(f)
    except (OSError, ValueError) as error:
        print("MakeSite: cannot read the base site %s: %s" % (args.base, error), file=sys.stderr)
        return 1
    namer = Namer(args.seed) if args.names == "apart" else None
    site = make_site(base, args.recorders, args.share, namer)
    if namer:
        try:
            check_apart(site, base)
        except ValueError as error:
            print("MakeSite: %s" % error, file=sys.stderr)
            return 1
    text = json.dumps(site, separators=(",", ":"))
    if args.out == "-":
        sys.stdout.write(text)
        return 0
    # Written beside, then renamed: a site file is never left half-written.
    temp = args.out + ".part"
    try:
        with open(temp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temp, args.out)
    except OSError as error:
        print("MakeSite: cannot write %s: %s" % (args.out, error), file=sys.stderr)
        try:
            os.remove(temp)
        except OSError:
            pass
        return 1
    units = sum(len(d.get("units", [])) for d in site["devices"])
    print("MakeSite: %s: %d devices, %d units" % (args.out, len(site["devices"]), units))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
