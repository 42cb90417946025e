#!/usr/bin/python3
"""Independent float32 synthesis of the interface sounds with numpy.

ui_sound_oracle.py FOLDER: compares FOLDER/<name>.wav with its own samples and
exits 0 when every sample of every sound agrees within one 16-bit step.
"""
import struct
import sys

import numpy as np

f32 = np.float32
RATE = f32(44100)

# name: (tones as (f0, f1, onset, length, amplitude, attack, brightness), noise as (length, amplitude))
SOUNDS = [
    ("click", [(2400, 1800, 0, 0.035, 0.16, 0.004, 0)], (0.012, 0.1)),
    ("on", [(660, 660, 0, 0.12, 0.22, 0.003, 0.5), (990, 990, 0.07, 0.18, 0.22, 0.003, 0.5)], None),
    ("off", [(990, 990, 0, 0.12, 0.2, 0.003, 0.5), (660, 660, 0.07, 0.18, 0.2, 0.003, 0.5)], None),
    ("pop", [(520, 1040, 0, 0.07, 0.22, 0.004, 0)], (0.006, 0.05)),
    ("start", [(330, 660, 0, 0.16, 0.22, 0.004, 0), (660, 990, 0.08, 0.14, 0.12, 0.004, 0)], None),
    ("open", [(300, 900, 0, 0.18, 0.2, 0.004, 0), (1175, 1175, 0.12, 0.25, 0.12, 0.003, 0.5)], None),
    ("success", [(1046.5, 1046.5, 0, 0.35, 0.2, 0.003, 0.5), (1318.5, 1318.5, 0.07, 0.35, 0.18, 0.003, 0.5),
                 (1568, 1568, 0.14, 0.4, 0.17, 0.003, 0.5), (2093, 2093, 0.22, 0.5, 0.12, 0.003, 0.5)], None),
    ("error", [(440, 430, 0, 0.16, 0.24, 0.004, 0.35), (349.2, 340, 0.15, 0.26, 0.24, 0.004, 0.35)], None),
    ("delete", [(620, 140, 0, 0.24, 0.26, 0.004, 0)], (0.08, 0.06)),
    ("cancel", [(700, 420, 0, 0.1, 0.2, 0.004, 0), (420, 300, 0.09, 0.12, 0.16, 0.004, 0)], None),
    ("switch", [(400, 1200, 0, 0.22, 0.18, 0.004, 0), (1568, 1568, 0.16, 0.25, 0.1, 0.003, 0.5),
                (2093, 2093, 0.21, 0.25, 0.07, 0.003, 0.5)], None),
    ("hover", [(900, 1300, 0, 0.09, 0.07, 0.004, 0)], None),
]


def synthesize(tones, noise):
    end = f32(0)
    for t in tones:
        end = max(end, f32(t[2]) + f32(t[3]))
    if noise:
        end = max(end, f32(noise[0]))
    n = int((end + f32(0.02)) * RATE)
    mix = np.zeros(n, dtype=f32)
    for f0, f1, onset, length, amp, attack, bright in tones:
        f0, f1, length, amp, attack, bright = map(f32, (f0, f1, length, amp, attack, bright))
        count = int(f32(length) * RATE)
        first = int(f32(onset) * RATE)
        t = np.arange(count, dtype=f32) / RATE
        p = t / length
        step = f0 * np.power(f1 / f0, p, dtype=f32) / RATE
        phase = np.add.accumulate(step, dtype=f32)
        a = phase * f32(6.2831855)
        w = np.sin(a)
        if bright > 0:
            w = w + bright * np.sin(f32(2) * a) * np.exp(f32(-9) * p) \
                + f32(0.4) * bright * np.sin(f32(3.01) * a) * np.exp(f32(-14) * p)
        v = np.sqrt(np.maximum(f32(1) - p, f32(0))) * np.exp(f32(-5) * p) * np.minimum(t / attack, f32(1)) * w * amp
        stop = max(0, min(count, n - first))
        mix[first:first + stop] += v[:stop].astype(f32)
    if noise:
        c = int(f32(noise[0]) * RATE)
        tau = f32(c) * f32(0.25)
        state, y = 0x12345678, f32(0)
        for i in range(min(c, n)):
            state ^= (state << 13) & 0xFFFFFFFF
            state ^= state >> 17
            state ^= (state << 5) & 0xFFFFFFFF
            u = f32(state) * f32(2.3283064e-10) * f32(2) - f32(1)
            y = y + (u - y) * f32(0.35)
            mix[i] = mix[i] + np.exp(-f32(i) / tau) * (u - y) * f32(noise[1])
    for i in range(min(n, 220)):
        mix[n - 1 - i] = mix[n - 1 - i] * f32(i) / f32(220)
    scaled = np.clip(np.clip(mix, -1, 1) * f32(32000), -32768, 32767)
    return np.trunc(scaled).astype(np.int32)


def main():
    folder = sys.argv[1]
    worst = 0
    for name, tones, noise in SOUNDS:
        with open(f"{folder}/{name}.wav", "rb") as f:
            data = f.read()
        ours = np.frombuffer(data[44:], dtype="<i2").astype(np.int32)
        expected = synthesize(tones, noise)
        if len(ours) != len(expected):
            print(f"{name}: {len(ours)} samples, oracle {len(expected)}")
            return 1
        diff = int(np.max(np.abs(ours - expected))) if len(ours) else 0
        worst = max(worst, diff)
        print(f"{name}: {len(ours)} samples, largest difference {diff}")
    return 0 if worst <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
