#!/usr/bin/env python3
"""Writes durnig/sample_banks.cpp: the breath noise the blow exciter loops
through and the nine hits the strike exciter plays, at 32 kHz.

Deterministic: one private seeded generator, and the sample loops use only
IEEE double arithmetic; the few coefficients taken from math functions are
rounded to 12 digits so that a libm differing in its last bit changes nothing.

Usage: tools/durnig_sample_banks.py > durnig/sample_banks.cpp
"""
import math
import sys

RATE = 32000.0
BLOW_LENGTH = 40965
# Hit k spans [BOUNDS[k], BOUNDS[k + 1]).
BOUNDS = [0, 17099, 20852, 30369, 63050, 85807, 95952, 106297, 117606, 128013]


class Noise:
    """32-bit linear congruential generator, uniform -1..1."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def __call__(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def fixed(x):
    return round(x, 12)


def pole(hz):
    """One-pole low-pass coefficient for a corner at hz."""
    return fixed(1.0 - math.exp(-2.0 * math.pi * hz / RATE))


def decay(seconds):
    """Per-sample factor that falls by 60 dB in `seconds`."""
    return fixed(math.exp(math.log(0.001) / (seconds * RATE)))


class Svf:
    """Chamberlin state-variable filter; outputs low, band and high pass."""

    def __init__(self, hz, q):
        self.f = fixed(2.0 * math.sin(math.pi * min(hz, RATE / 6.0) / RATE))
        self.d = fixed(1.0 / q)
        self.low = 0.0
        self.band = 0.0

    def __call__(self, x):
        self.low += self.f * self.band
        high = x - self.low - self.d * self.band
        self.band += self.f * high
        return self.low, self.band, high


class Ping:
    """A decaying sinusoid from a two-pole resonator struck once."""

    def __init__(self, hz, seconds, amplitude):
        w = 2.0 * math.pi * hz / RATE
        r = decay(seconds)
        self.a1 = fixed(2.0 * r * math.cos(w))
        self.a2 = fixed(r * r)
        self.y1 = fixed(amplitude * math.sin(w))
        self.y2 = 0.0

    def __call__(self):
        y = self.a1 * self.y1 - self.a2 * self.y2
        self.y2 = self.y1
        self.y1 = y
        return y


def attack(i, samples):
    return i / samples if i < samples else 1.0


def breath(n, noise):
    """Turbulent breath: band-limited hiss whose level and colour wander."""
    out = []
    body = Svf(1400.0, 0.9)
    hiss = Svf(5200.0, 1.4)
    wander_level = 0.0
    wander_colour = 0.0
    drift = pole(6.0)
    k = pole(4500.0)
    lp1 = lp2 = 0.0
    for _ in range(n):
        wander_level += drift * (noise() - wander_level)
        wander_colour += drift * (noise() - wander_colour)
        x = noise()
        _, b1, _ = body(x)
        _, b2, _ = hiss(x)
        level = 0.75 + 0.9 * wander_level
        lp1 += k * (level * (b1 + (0.3 + 0.6 * wander_colour) * b2) - lp1)
        lp2 += k * (lp1 - lp2)
        out.append(lp2)
    return out


def felt(n, noise):
    """Soft felt mallet: a dark, slowly rising thump."""
    out = []
    lp1 = lp2 = 0.0
    k = pole(420.0)
    g = decay(0.22)
    env = 1.0
    for i in range(n):
        lp1 += k * (noise() - lp1)
        lp2 += k * (lp1 - lp2)
        out.append(lp2 * env * attack(i, 96))
        env *= g
    return out


def rubber(n, noise):
    """Rubber mallet: a low click whose pitch drops, with a little noise."""
    out = []
    phase = 0.0
    hz = 520.0
    fall = decay(0.05)
    g = decay(0.12)
    env = 1.0
    lp = 0.0
    k = pole(1800.0)
    for i in range(n):
        # A parabolic sine keeps the loop to plain arithmetic.
        s = 4.0 * phase * (1.0 - abs(phase))
        phase += 2.0 * hz / RATE
        if phase >= 1.0:
            phase -= 2.0
        hz = 90.0 + (hz - 90.0) * fall
        lp += k * (noise() - lp)
        out.append((s + 0.35 * lp) * env * attack(i, 24))
        env *= g
    return out


def band_burst(n, noise, hz, q, seconds, rise):
    """A noise burst through a band-pass filter."""
    out = []
    svf = Svf(hz, q)
    g = decay(seconds)
    env = 1.0
    for i in range(n):
        _, band, _ = svf(noise())
        out.append(band * env * attack(i, rise))
        env *= g
    return out


def pings_over_click(n, noise, partials, click_seconds, click_level):
    """Damped pings, (hz, seconds, amplitude) each, over a decaying noise click."""
    pings = [Ping(hz, seconds, a) for hz, seconds, a in partials]
    out = []
    g = decay(click_seconds)
    env = 1.0
    for _ in range(n):
        out.append(sum(p() for p in pings) + click_level * noise() * env)
        env *= g
    return out


def knock(n, noise):
    """Wooden mallet: a few inharmonic damped pings over a short click."""
    partials = [(310.0, 0.09, 1.0), (845.0, 0.06, 0.55), (1630.0, 0.035, 0.3),
                (2710.0, 0.02, 0.2)]
    return pings_over_click(n, noise, partials, 0.006, 0.6)


def metal(n, noise):
    """Shaped metallic pings: a struck plate with long inharmonic partials."""
    partials = [(523.0, 1.2, 1.0), (1187.0, 0.9, 0.7), (1811.0, 0.7, 0.5), (2653.0, 0.5, 0.45),
                (3544.0, 0.35, 0.3), (4719.0, 0.25, 0.25)]
    return pings_over_click(n, noise, partials, 0.004, 0.8)


def scrape(n, noise):
    """A long brushed noise that swells, then fades, with a slow flutter."""
    out = []
    svf = Svf(2400.0, 0.7)
    flutter = Ping(7.0, 30.0, 1.0)
    for i in range(n):
        _, band, _ = svf(noise())
        t = i / n
        shape = (t / 0.15 if t < 0.15 else (1.0 - t) / 0.85) ** 2
        out.append(band * shape * (0.7 + 0.3 * flutter()))
    return out


def stick(n, noise):
    """A short, hard, bright click."""
    out = []
    g = decay(0.012)
    env = 1.0
    prev = 0.0
    for i in range(n):
        x = noise()
        out.append((x - 0.7 * prev) * env * (1.0 if i > 2 else 0.5 * (i + 1)))
        prev = x
        env *= g
    return out


def plectrum(n, noise):
    """A plectrum snap: a sharp edge, then a bright ringing ping."""
    out = []
    ping = Ping(3150.0, 0.3, 0.5)
    ping2 = Ping(4920.0, 0.18, 0.3)
    g = decay(0.003)
    env = 1.0
    for i in range(n):
        edge = 1.0 if i < 3 else 0.0
        out.append(edge + noise() * env + ping() + ping2())
        env *= g
    return out


def to_shorts(x, peak):
    top = max(abs(v) for v in x)
    scale = peak / top if top > 0 else 0.0
    return [int(round(v * scale)) for v in x]


def emit(name, values, out):
    out.write(f"const int16_t {name}[{len(values)}] = {{\n")
    for i in range(0, len(values), 16):
        out.write("    " + ", ".join(str(v) for v in values[i:i + 16]) + ",\n")
    out.write("};\n\n")


def main():
    # Hardest first: the strike exciter moves from hit 8 to hit 0 as the
    # mallet hardens, and hit 0 sits next to the plain impulse.
    makers = [plectrum, stick, knock, scrape, metal,
              lambda n, r: band_burst(n, r, 900.0, 2.0, 0.12, 64),
              lambda n, r: band_burst(n, r, 2600.0, 3.0, 0.1, 16),
              rubber, felt]
    strike = []
    for k, make in enumerate(makers):
        length = BOUNDS[k + 1] - BOUNDS[k]
        hit = make(length, Noise(0x5EED0000 + k))
        # Every hit ends in silence so the player never stops on a step.
        fade = min(256, length // 4)
        for i in range(fade):
            hit[length - 1 - i] *= i / fade
        strike += to_shorts(hit, 30000.0)
    assert len(strike) == BOUNDS[-1]
    blow = to_shorts(breath(BLOW_LENGTH, Noise(0xB10B0001)), 26000.0)

    out = sys.stdout
    out.write("// Generated by tools/durnig_sample_banks.py; do not edit.\n")
    out.write('#include "durnig/sample_banks.h"\n\nnamespace durnig {\n\n')
    emit("kBlowBank", blow, out)
    emit("kStrikeBank", strike, out)
    out.write("}  // namespace durnig\n")


if __name__ == "__main__":
    main()
