#!/usr/bin/env python3
"""Synthesises the game's sounds into content/sounds/*.wav (22,050 Hz, 16-bit mono) and writes the
footstep library (content/data/FootSteps.json).

Every sound is made here from noise, tones and envelopes with a fixed seed per sound, so a run writes
the same bytes every time (a test compares the committed files with a fresh run).
Run from anywhere: python3 content/tools/make_sounds.py [--out DIR]
"""
import argparse
import json
import math
import os
import random
import struct
import wave
import zlib

from sound_names import STEPS

RATE = 22050


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def noise(rng, seconds):
    return [rng.uniform(-1, 1) for _ in range(int(seconds * RATE))]


def tone(freq, seconds, glide=None, shape="sine"):
    """A tone from freq to glide (Hz) over its length."""
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        f = freq if glide is None else freq + (glide - freq) * i / max(1, n - 1)
        phase += 2 * math.pi * f / RATE
        if shape == "saw":
            out.append(((phase / math.pi) % 2) - 1)
        elif shape == "square":
            out.append(1.0 if math.sin(phase) >= 0 else -1.0)
        else:
            out.append(math.sin(phase))
    return out


def decay(samples, rate_per_second, attack=0.002):
    a = max(1, int(attack * RATE))
    return [s * min(1.0, i / a) * math.exp(-rate_per_second * i / RATE) for i, s in enumerate(samples)]


def lowpass(samples, cutoff):
    k = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for s in samples:
        y += k * (s - y)
        out.append(y)
    return out


def highpass(samples, cutoff):
    low = lowpass(samples, cutoff)
    return [s - l for s, l in zip(samples, low)]


def band(samples, low, high):
    return lowpass(highpass(samples, low), high)


def mix(*parts):
    n = max(len(p) for p, _ in parts)
    out = [0.0] * n
    for p, gain in parts:
        for i, s in enumerate(p):
            out[i] += s * gain
    return out


def at(samples, seconds):
    """The samples starting `seconds` in (padded with silence before)."""
    return silence(seconds) + samples


def normalise(samples, peak=0.9):
    top = max((abs(s) for s in samples), default=0) or 1
    return [s * peak / top for s in samples]


def fade_out(samples, seconds=0.01):
    n = min(len(samples), int(seconds * RATE))
    for i in range(n):
        samples[len(samples) - 1 - i] *= i / n
    return samples


# ---- the sounds ----

def gunshot(rng, length, body_hz, crack_decay, tail_decay, thump_hz, tail_cut):
    crack = decay(highpass(noise(rng, 0.05), 2500), crack_decay)
    body = decay(lowpass(noise(rng, length), body_hz), tail_decay)
    thump = decay(tone(thump_hz, min(length, 0.25), glide=thump_hz * 0.5), 18)
    tail = decay(lowpass(noise(rng, length), tail_cut), tail_decay * 0.5)
    return mix((crack, 0.6), (body, 1.0), (thump, 0.9), (tail, 0.25))


def click(rng, length=0.03, cut=4000, ring_hz=None):
    c = decay(highpass(noise(rng, length), cut), 180)
    if ring_hz:
        c = mix((c, 1), (decay(tone(ring_hz, length * 3), 60), 0.4))
    return c


def metal_clack(rng, freqs, length=0.25):
    parts = [(decay(tone(f, length), 20 + i * 6), 1 / (i + 1)) for i, f in enumerate(freqs)]
    parts.append((click(rng, 0.02, 3000), 0.8))
    return mix(*parts)


def swoosh(rng, length, start_cut, end_cut):
    n = noise(rng, length)
    out, y = [], 0.0
    for i, s in enumerate(n):
        t = i / len(n)
        cut = start_cut + (end_cut - start_cut) * t
        k = 1 - math.exp(-2 * math.pi * cut / RATE)
        y += k * (s - y)
        out.append(y * math.sin(math.pi * t))
    return out


def step(rng, surface):
    if surface == "water":
        splash = decay(band(noise(rng, 0.3), 600, 3500), 14, attack=0.01)
        drops = mix(*[(at(decay(tone(rng.uniform(900, 1800), 0.04), 80), rng.uniform(0.05, 0.2)), 0.3)
                      for _ in range(3)])
        return mix((splash, 1), (drops, 1))
    if surface == "metal":
        f = rng.uniform(420, 520)
        return mix((metal_clack(rng, [f, f * 2.7, f * 4.1], 0.3), 0.7),
                   (decay(lowpass(noise(rng, 0.12), 900), 40), 0.8))
    heel = decay(lowpass(noise(rng, 0.12), rng.uniform(700, 1000)), 45)
    grit = decay(band(noise(rng, 0.08), 2000, 6000), 70)
    return mix((heel, 1), (at(grit, 0.01), 0.35))


def voice(rng, f0, length, glide, roughness):
    """A grunt: a buzzy glottal tone through two vowel-ish formants."""
    src = tone(f0, length, glide=glide, shape="saw")
    src = [s + rng.uniform(-roughness, roughness) for s in src]
    formants = mix((band(src, 500, 900), 1), (band(src, 1100, 1600), 0.5))
    n = len(formants)
    return [s * math.sin(math.pi * min(1.0, i / (0.15 * n))) * math.exp(-2.5 * i / n) for i, s in enumerate(formants)]


def chime(notes, length=0.28):
    out = []
    for i, f in enumerate(notes):
        out = mix((out or [0.0], 1), (at(decay(mix((tone(f, length), 1), (tone(f * 2, length), 0.3)), 7),
                                         i * 0.14), 1))
    return out


def make_all():
    """name -> (seed, function of rng returning samples)."""
    s = {
        "Shot_Rifle": lambda r: gunshot(r, 0.45, 1800, 60, 11, 110, 500),
        "Shot_Pistol": lambda r: gunshot(r, 0.32, 2600, 80, 16, 160, 700),
        "Shot_Shotgun": lambda r: gunshot(r, 0.8, 1200, 40, 6, 70, 350),
        "Shot_Sniper": lambda r: gunshot(r, 1.1, 2200, 50, 5, 90, 300),
        "Shot_Burst": lambda r: gunshot(r, 0.4, 2000, 70, 12, 120, 550),
        "Shot_SMG": lambda r: gunshot(r, 0.28, 2800, 90, 18, 170, 800),
        "Knife_Swing": lambda r: swoosh(r, 0.25, 400, 3500),
        "Knife_Draw": lambda r: mix((swoosh(r, 0.2, 3000, 6000), 0.6), (at(metal_clack(r, [2400, 3900], 0.2), 0.12), 0.5)),
        "Throw": lambda r: swoosh(r, 0.35, 300, 1800),
        "Grenade_Pin": lambda r: mix((metal_clack(r, [1800, 3100], 0.15), 1), (at(click(r), 0.12), 0.6)),
        "Lighter": lambda r: mix((click(r, 0.04, 2500), 1), (at(decay(band(noise(r, 0.4), 300, 1500), 6, 0.05), 0.05), 0.5)),
        "Explosion": lambda r: mix((decay(lowpass(noise(r, 1.6), 400), 3.5, 0.005), 1),
                                   (decay(tone(48, 0.8, glide=30), 5), 0.8), (decay(highpass(noise(r, 0.1), 1500), 40), 0.4)),
        "Fire": lambda r: mix((decay(band(noise(r, 1.0), 200, 1200), 1.5, 0.1), 0.8),
                              *[(at(click(r, 0.01, 3000), r.uniform(0, 0.9)), 0.5) for _ in range(12)]),
        "Reload_Out": lambda r: mix((metal_clack(r, [900, 1700]), 1), (at(swoosh(r, 0.15, 800, 2000), 0.05), 0.4)),
        "Reload_In": lambda r: mix((metal_clack(r, [700, 1500, 2600]), 1), (at(click(r, 0.03, 2000, 1200), 0.08), 0.8)),
        "Reload_Bolt": lambda r: mix((metal_clack(r, [1100, 2300], 0.2), 1), (at(metal_clack(r, [950, 2100], 0.25), 0.15), 1)),
        "Reload_Slide": lambda r: mix((swoosh(r, 0.12, 1500, 4000), 0.5), (at(metal_clack(r, [1300, 2800], 0.2), 0.1), 1)),
        "Reload_Shell": lambda r: mix((click(r, 0.03, 1500, 800), 1), (at(metal_clack(r, [600, 1400], 0.15), 0.04), 0.6)),
        "Shotgun_Pump": lambda r: mix((swoosh(r, 0.15, 600, 2000), 0.6), (at(metal_clack(r, [500, 1250], 0.2), 0.08), 1),
                                      (at(metal_clack(r, [620, 1400], 0.2), 0.22), 1)),
        "DryFire": lambda r: click(r, 0.04, 3500, 2200),
        "Draw": lambda r: mix((swoosh(r, 0.18, 500, 2500), 0.5), (at(metal_clack(r, [800, 1900], 0.15), 0.12), 0.8)),
        "SwitchFire": lambda r: click(r, 0.03, 5000, 3000),
        "Jump": lambda r: mix((decay(lowpass(noise(r, 0.15), 600), 30), 1), (voice(r, 140, 0.18, 170, 0.2), 0.2)),
        "Land": lambda r: mix((decay(lowpass(noise(r, 0.2), 400), 25), 1), (decay(tone(70, 0.15, glide=50), 30), 0.7)),
        "Hit_1": lambda r: mix((decay(lowpass(noise(r, 0.15), 900), 35), 1), (decay(tone(120, 0.1, glide=80), 40), 0.8)),
        "Hit_2": lambda r: mix((decay(lowpass(noise(r, 0.15), 1200), 40), 1), (decay(tone(150, 0.1, glide=90), 40), 0.7)),
        "Hit_3": lambda r: mix((decay(lowpass(noise(r, 0.15), 700), 30), 1), (decay(tone(100, 0.12, glide=70), 35), 0.9)),
        "Hurt_1": lambda r: voice(r, 180, 0.35, 140, 0.3),
        "Hurt_2": lambda r: voice(r, 160, 0.4, 120, 0.35),
        "Death": lambda r: voice(r, 170, 0.9, 80, 0.3),
        "HitMarker": lambda r: decay(tone(2600, 0.06), 60),
        "UiClick": lambda r: mix((click(r, 0.03, 3000), 0.7), (decay(tone(1500, 0.04), 90), 0.5)),
        "RoundStart": lambda r: chime([523.25, 659.25, 783.99]),
        "RoundEnd": lambda r: chime([783.99, 659.25, 523.25, 392.0], 0.4),
    }
    for surface, names in STEPS.items():
        for name in names:
            s[name] = (lambda surf: (lambda r: step(r, surf)))(surface)
    return s


def write_wav(path, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=root, help="content folder to write sounds/ and data/ into")
    args = parser.parse_args()
    sounds = os.path.join(args.out, "sounds")
    os.makedirs(sounds, exist_ok=True)
    for name, make in sorted(make_all().items()):
        rng = random.Random(zlib.crc32(name.encode()))
        write_wav(os.path.join(sounds, name + ".wav"), fade_out(normalise(make(rng))))
    data = os.path.join(args.out, "data")
    os.makedirs(data, exist_ok=True)
    library = {"type": "vg_FootStepsLibrary", "fields": {
        "m_FootstepSounds": STEPS["default"], "WatertepSounds": STEPS["water"], "MetalStepSounds": STEPS["metal"]}}
    with open(os.path.join(data, "FootSteps.json"), "w") as f:
        json.dump(library, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
