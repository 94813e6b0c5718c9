#!/usr/bin/env python3
"""Makes the desk's typewriter key sounds: short synthesized strikes, mono 16-bit 44.1 kHz.

Usage: make-key-sounds.py OUTPUT_FOLDER
"""
import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100

# kind: (length in seconds, body pitch in Hz, loudness)
KINDS = {
    "key-1": (0.070, 1900, 0.55),
    "key-2": (0.065, 2100, 0.50),
    "key-3": (0.075, 1750, 0.58),
    "key-4": (0.060, 2300, 0.48),
    "key-5": (0.072, 2000, 0.52),
    "space": (0.110, 900, 0.60),
    "return": (0.220, 1300, 0.65),
    "delete": (0.085, 1500, 0.45),
}

# set: (noise smoothing taps, decay per second)
SETS = {"soft": (6, 70.0), "crisp": (1, 110.0)}


def strike(seed, length, pitch, loudness, taps, decay):
    noise = random.Random(seed)
    count = int(length * RATE)
    raw = [noise.uniform(-1.0, 1.0) for _ in range(count)]
    samples = []
    window = []
    for index, value in enumerate(raw):
        window.append(value)
        if len(window) > taps:
            window.pop(0)
        t = index / RATE
        body = math.sin(2 * math.pi * pitch * t) * 0.4
        envelope = math.exp(-decay * t) * min(1.0, index / 40.0)
        samples.append((sum(window) / len(window) + body) * envelope * loudness)
    return samples


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for set_index, (set_name, (taps, decay)) in enumerate(SETS.items()):
        for kind_index, (kind, (length, pitch, loudness)) in enumerate(KINDS.items()):
            samples = strike(set_index * 100 + kind_index, length, pitch, loudness, taps, decay)
            with wave.open(str(folder / f"typewriter-{set_name}-{kind}.wav"), "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(RATE)
                out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


if __name__ == "__main__":
    main()
