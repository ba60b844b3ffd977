#!/usr/bin/env python3
"""Writes a site file of a big installation for the simulated devices.

The site keeps everything of a base site file (timing, alarm generator,
client users, persons and its devices, unchanged) and adds recorders of 16
cameras and 2 alarm inputs each, with one of each other device kind of the
base site for every SHARE recorders. The result is a site file like
Site.json: run the client on it with WDX_SIM_SITE=<file>.
"""

import argparse
import copy
import json
import os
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


def make_site(base, recorders, share):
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
        last_recorder = next_id
        next_id += 1
        if share > 0 and (i + 1) % share == 0:
            for template in kinds:
                stem = template["name"].rsplit("-", 1)[0]
                names[stem] = names.get(stem, 0) + 1
                devices.append(other(template, next_id, names[stem], last_recorder * 1000, str(sip)))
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
    site = make_site(base, args.recorders, args.share)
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
