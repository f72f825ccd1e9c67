#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: small, valid inputs that reach the parsers'
deep paths at once (the shipped 51 KB documents slow a run to a crawl). Run from anywhere;
the files land beside this script, one folder per target."""

import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def put(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def text(value):
    return json.dumps(value, indent=1, ensure_ascii=False)


# ---- command replies: mode byte, then [length][reply] per frame ------------------------------

def reply(command, status=0, payload=b"", length=64):
    frame = bytearray(64)
    frame[0] = 4
    frame[3] = command
    frame[7] = status
    frame[8:8 + len(payload)] = payload
    return bytes([length]) + bytes(frame[:length])


def chunks(total, chunk):
    return max(1, -(-total // chunk)) if total else 0


def session(slow, twist=None):
    chunk = 24 if slow else 56
    out = bytearray([1 if slow else 0])
    info = bytes([1, 0, 0, 1, 0, 126, 64, 0, 0, 0, 0, 0, 0x64, 0x19, 0xC8, 0]) + bytes(18)
    steps = [(1, 1), (3, chunks(34, chunk)), (5, chunks(71, chunk)), (5, 1), (6, chunks(66, chunk)),
             (7, chunks(378, chunk)), (7, chunks(378, chunk)), (9, chunks(378, chunk)),
             (18, 0 if slow else chunks(396, 56)), (21, chunks(200, chunk)), (26, 1), (170, 1),
             (25, 1), (2, 1)]
    n = 0
    for command, frames in steps:
        for i in range(frames):
            payload = info[i * chunk:(i + 1) * chunk] if command == 3 else bytes(range(chunk))
            if command == 170:
                payload = b"\xff"
            if twist == "short" and n % 5 == 2:
                out += reply(command, 0, payload, 8)
            elif twist == "status" and n % 7 == 3:
                out += reply(command, 0xFF, payload)
            elif twist == "stray" and n % 4 == 1:
                out += reply(command ^ 0x80, 0, b"") + reply(command, 0, payload)
            else:
                out += reply(command, 0, payload)
            n += 1
    return bytes(out)


for slow in (False, True):
    mode = "slow" if slow else "normal"
    put("fuzz_command_replies", f"{mode}-session", session(slow))
    for twist in ("short", "status", "stray"):
        put("fuzz_command_replies", f"{mode}-{twist}", session(slow, twist))


# ---- animation files and light configurations ------------------------------------------------

def frame(mode, multi=1, cycle=0, periods=2, time=300, speed=2, brightness=3, direction=1):
    return {"LEDREGMode": mode, "LEDBrightness": brightness, "LEDSpeed": speed,
            "LEDDirection": direction, "LEDMultiColor": multi, "red": 255, "green": 153,
            "blue": 0, "Time": time, "Cyle": cycle, "CyleTime": periods, "ActualCyle": 0}


put("fuzz_light_animation", "every-mode",
    text({"LEDEffectList": [frame(m, m % 2, 0, 1 + m % 3) for m in range(8)]}))
put("fuzz_light_animation", "endless-frame", text({"LEDEffectList": [frame(2, 1, 1)]}))
put("fuzz_light_animation", "odd-values",
    text({"LEDEffectList": [frame(9, 2, -1, -3, 0, 7, 259, 5), frame(-1, 0, 0, 0, 1 << 31),
                            None, "frame", {"LEDREGMode": "3", "Time": 1.5}]}))
put("fuzz_light_animation", "light-config",
    text({"LightInfo": [[{"LightName": "Wave", "Guid": "2019_01_01_00_00_00_001"}],
                        [{"LightName": "Dots", "Guid": "2019_01_01_00_00_00_011"}], [], [],
                        [{"LightName": "Hub", "Guid": "../escape"}]]}))
shipped = os.path.join(ROOT, "DefaultData", "2019_01_01_00_00_00_001.light")
if os.path.exists(shipped):
    with open(shipped, "rb") as f:
        put("fuzz_light_animation", "shipped", f.read())


# ---- macro files -------------------------------------------------------------------------------

def event(kind, button, down, delay):
    return {"Action": "down" if down else "up", "Button": button, "Type": kind,
            "Delay": str(delay)}


put("fuzz_macro_file", "keys",
    text({"MacroName": "Keys", "Guid": "2024_01_01_00_00_00_001",
          "Events": [event(1, 4 + i // 2, i % 2 == 0, 30 * i) for i in range(12)]}))
put("fuzz_macro_file", "mouse-and-keys",
    text({"MacroName": "Mixed", "Guid": "2024_01_01_00_00_00_002",
          "Events": [event(2, 1, True, 0), event(2, 1, False, 65535), event(1, 0xE0, True, 5),
                     event(1, 0xE0, False, 70000)]}))
put("fuzz_macro_file", "odd-events",
    text({"Events": [{"Action": "down", "Button": 300, "Type": 1, "Delay": "-4"},
                     {"Action": "sideways", "Button": 4, "Type": 9, "Delay": 12},
                     None, 7, {"Type": "1", "Button": "4", "Delay": "1e9"}]}))


# ---- input reports: selector, then the report (or, last selector, a descriptor first) --------

put("fuzz_parse_input_report", "command-reply", bytes([0, 4]) + bytes(range(1, 64)))
put("fuzz_parse_input_report", "event-profile", bytes([1, 3, 0x01, 0x04]))
put("fuzz_parse_input_report", "event-other-id", bytes([1, 5, 0x00, 0x00]))
put("fuzz_parse_input_report", "event-key", bytes([1, 3, 0x40, 0x05]))
put("fuzz_parse_input_report", "mouse-report", bytes([2, 1, 0x15, 0x81, 0x7F, 0x01, 0x80, 0x10]))
put("fuzz_parse_input_report", "keys-report", bytes([2, 2, 0x31, 0x05]))
event_descriptor = bytes([0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF,
                          0x07, 0x19, 0x00, 0x2A, 0xFF, 0x07, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00,
                          0xC0])
put("fuzz_parse_input_report", "own-descriptor",
    bytes([3, len(event_descriptor)]) + event_descriptor + bytes([3, 0x08, 0x04]))


# ---- report descriptors: collection byte, then the descriptor -------------------------------

command_descriptor = bytes([0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26,
                            0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x92, 0x81, 0x02, 0x09, 0x92,
                            0x91, 0x02, 0xC0])
mouse_descriptor = bytes([
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x05, 0x81, 0x02, 0x75, 0x03,
    0x95, 0x01, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75,
    0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0x06, 0x00, 0xFF, 0x19, 0x01, 0x29, 0x03, 0x15, 0x81,
    0x25, 0x7F, 0x36, 0x18, 0xFC, 0x46, 0xE8, 0x03, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0x85,
    0x02, 0x05, 0x07, 0x09, 0x10, 0x09, 0x20, 0x19, 0x30, 0x29, 0x32, 0x15, 0x01, 0x25, 0x05,
    0x35, 0x00, 0x45, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x00, 0xC0])
put("fuzz_report_descriptor", "command", bytes([0]) + command_descriptor)
put("fuzz_report_descriptor", "event", bytes([0]) + event_descriptor)
put("fuzz_report_descriptor", "mouse", bytes([0]) + mouse_descriptor)
put("fuzz_report_descriptor", "two-collections", bytes([1]) + command_descriptor + event_descriptor)
put("fuzz_report_descriptor", "long-items",
    bytes([0, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x27, 0xFF, 0xFF, 0xFF, 0x7F, 0xA4, 0xB4, 0xB4, 0xC0]))


# ---- profile documents: the shipped template, its lists cut to a few entries -----------------

with open(os.path.join(ROOT, "DefaultData", "DefaultGame.json"), encoding="latin-1") as f:
    template = json.load(f)


def trimmed(document, keep):
    document = json.loads(json.dumps(document))
    for element in document.get("Device", []):
        for key in ("KeyList", "LightList", "CorrectInfo"):
            if isinstance(element.get(key), list):
                element[key] = element[key][:keep]
        stages = element.get("DPIStages", {})
        if isinstance(stages.get("StageDPIs"), list):
            stages["StageDPIs"] = stages["StageDPIs"][:keep + 1]
    return document


small = trimmed(template, 2)
put("fuzz_profile_document", "template-small", text(small))
put("fuzz_profile_document", "template-one-entry", text(trimmed(template, 1)))
odd = trimmed(template, 2)
odd["Device"][0]["LightInfo"] = {"SelectItem": 15, "Light": 259, "Speed": 7}
odd["Device"][1]["KeyList"] = [{"Assignment": 0x700200, "DefaultAssignment": 0x10001}, None, 3]
odd["Device"][1]["DPIStages"]["StageActive"] = 9
odd["Device"][6] = "mouse"
put("fuzz_profile_document", "odd-members", text(odd))
put("fuzz_profile_document", "no-devices", text({"game_mode": "Empty", "Device": []}))
put("fuzz_profile_document", "not-an-object", "[1, 2, {\"Device\": null}]")
