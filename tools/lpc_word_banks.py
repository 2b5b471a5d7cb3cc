#!/usr/bin/python3
"""Builds the speech model's LPC excitation pulse and its five word banks.

Each word is spoken by espeak-ng, resampled to 8 kHz and analysed in 25 ms
frames: ten reflection coefficients by autocorrelation and Levinson-Durbin,
pitch by autocorrelation, and a frame gain chosen so that the decoder's own
synthesis filter reproduces the frame's loudness. The frames are quantised to
the decoder's code tables and packed into its bit stream.

Writes vornel/lpc_excitation.cpp and vornel/lpc_word_banks.cpp. With
--listen DIR it also writes each word as decoded and resynthesised at 8 kHz.
With --excitation it writes only the pulse, which needs no espeak-ng.

Needs espeak-ng and Debian's python3-numpy.
"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 8000
FRAME = 200  # 25 ms, the decoder's frame length at 8 kHz
ORDER = 10

BANKS = [
    ("days", ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
              "sunday"]),
    ("numbers", ["zero", "one", "two", "three", "four", "five", "six", "seven",
                 "eight", "nine", "ten"]),
    ("letters", list("abcdefghijklmnopqrstuvwxyz")),
    ("spelling", ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                  "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                  "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform",
                  "victor", "whiskey", "x-ray", "yankee", "zulu"]),
    ("studio", ["kick", "snare", "bass", "drop", "loop", "beat", "groove", "synth",
                "tempo", "sample", "chord", "verse", "chorus", "bridge", "echo",
                "delay", "filter", "swing", "tape", "noise", "pitch", "clap"]),
]

ENERGY = [0, 2, 3, 4, 5, 7, 10, 15, 20, 32, 41, 57, 81, 114, 161, 255]
PERIOD = [0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
          34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 47, 49, 51, 53, 54, 57, 59, 61,
          63, 66, 69, 71, 73, 77, 79, 81, 85, 87, 92, 95, 99, 102, 106, 110, 115, 119,
          123, 128, 133, 138, 143, 149, 154, 160]
K0 = [-32064, -31872, -31808, -31680, -31552, -31424, -31232, -30848, -30592, -30336,
      -30016, -29696, -29376, -28928, -28480, -27968, -26368, -24256, -21632, -18368,
      -14528, -10048, -5184, 0, 5184, 10048, 14528, 18368, 21632, 24256, 26368, 27968]
K1 = [-20992, -19328, -17536, -15552, -13440, -11200, -8768, -6272, -3712, -1088, 1536,
      4160, 6720, 9216, 11584, 13824, 15936, 17856, 19648, 21248, 22656, 24000, 25152,
      26176, 27072, 27840, 28544, 29120, 29632, 30080, 30464, 32384]
K_SMALL = [
    [-110, -97, -83, -70, -56, -43, -29, -16, -2, 11, 25, 38, 52, 65, 79, 92],
    [-82, -68, -54, -40, -26, -12, 1, 15, 29, 43, 57, 71, 85, 99, 113, 126],
    [-82, -70, -59, -47, -35, -24, -12, -1, 11, 23, 34, 46, 57, 69, 81, 92],
    [-64, -53, -42, -31, -20, -9, 3, 14, 25, 36, 47, 58, 69, 80, 91, 102],
    [-77, -65, -53, -41, -29, -17, -5, 7, 19, 31, 43, 55, 67, 79, 90, 102],
    [-64, -40, -16, 7, 31, 55, 79, 102],
    [-64, -44, -24, -4, 16, 37, 57, 77],
    [-51, -33, -15, 4, 22, 32, 59, 77],
]
# Reflection coefficient tables as floats, and their field widths in bits.
K_TABLES = ([np.array(K0) / 32768.0, np.array(K1) / 32768.0] +
            [np.array(t) / 128.0 for t in K_SMALL])
K_BITS = [5, 5, 4, 4, 4, 4, 4, 3, 3, 3]


def excitation_pulse():
    """One voiced pulse of 20 samples, 32 times oversampled, as int8.

    A smooth rise to the peak at sample 2, then a damped swing that crosses
    zero at sample 3 and bottoms out near sample 3.6, and a small negative
    ripple that fades to nothing before sample 20."""
    t = np.arange(640) / 32.0
    y = np.zeros(640)
    rise = t <= 2.0
    y[rise] = ((1.0 - np.cos(np.pi * t[rise] / 2.0)) / 2.0) ** 1.4
    s = t[~rise] - 2.0
    a, w = 0.64, 1.86
    swing = np.exp(-a * s) * (np.cos(w * s) + (a / w) * np.sin(w * s))
    onset = (1.0 - np.cos(np.pi * np.minimum(s, 2.0) / 2.0)) / 2.0
    ripple = -0.04 * np.exp(-0.05 * s) * onset * (1.0 + 0.5 * np.cos(1.6 * s))
    y[~rise] = swing + ripple
    taper = np.clip((19.84 - t) / 0.45, 0.0, 1.0)
    y *= np.sin(taper * np.pi / 2.0) ** 2
    return np.clip(np.round(127.0 * y), -128, 127).astype(int)


PULSE = excitation_pulse()


def pulse_areas():
    """The pulse's area over its first n samples, n = 0..20, each sample the
    mean of its 32 fractions: a pulse train stands on the area of pulses cut
    after the period's samples, over the period."""
    samples = PULSE.reshape(20, 32).mean(axis=1) / 128.0
    return np.concatenate([[0.0], np.cumsum(samples)]).astype(np.float32)


def speak(word):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "w.wav")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "160", "-w", path, word],
                       check=True)
        with wave.open(path, "rb") as f:
            rate = f.getframerate()
            data = np.frombuffer(f.readframes(f.getnframes()), dtype="<i2")
    return data.astype(np.float64) / 32768.0, rate


def resample(x, rate):
    """Band-limited resampling to 8 kHz through the spectrum."""
    pad = len(x) + 4096
    spectrum = np.fft.rfft(x, pad)
    out_len = int(round(pad * RATE / rate))
    bins = out_len // 2 + 1
    kept = spectrum[:bins].copy()
    freqs = np.arange(bins) * rate / pad
    kept *= np.clip((3900.0 - freqs) / 300.0, 0.0, 1.0)  # gentle edge below Nyquist
    y = np.fft.irfft(kept, out_len) * (out_len / pad)
    return y[:int(len(x) * RATE / rate)]


def levinson(r):
    """Reflection coefficients k[0..9] with A(z) = 1 + sum a_i z^-i."""
    a = np.zeros(ORDER + 1)
    a[0] = 1.0
    err = r[0]
    k = np.zeros(ORDER)
    for m in range(1, ORDER + 1):
        acc = r[m] + np.dot(a[1:m], r[m - 1:0:-1])
        km = -acc / err if err > 0 else 0.0
        km = max(-0.999, min(0.999, km))
        prev = a.copy()
        for j in range(1, m):
            a[j] = prev[j] + km * prev[m - j]
        a[m] = km
        err *= 1.0 - km * km
        k[m - 1] = km
    return k


def k_to_a(k):
    a = np.array([1.0])
    for km in k:
        ext = np.concatenate([a, [0.0]])
        a = ext + km * ext[::-1]
    return a


def analyse_envelope(x, centre):
    n = 300
    start = centre - n // 2
    seg = np.zeros(n)
    lo, hi = max(start, 0), min(start + n, len(x))
    seg[lo - start:hi - start] = x[lo:hi]
    seg = seg * np.hamming(n)
    r = np.array([np.dot(seg[:n - i], seg[i:]) for i in range(ORDER + 1)])
    lag = np.arange(ORDER + 1)
    r *= np.exp(-0.5 * (2 * np.pi * 60.0 * lag / RATE) ** 2)  # 60 Hz lag window
    r[0] = r[0] * 1.0001 + 1e-12
    return levinson(r)


def band(x, low, high):
    """Zero-phase band-pass through the spectrum, with 200 Hz wide edges."""
    spectrum = np.fft.rfft(x, len(x) + 1024)
    freqs = np.fft.rfftfreq(len(x) + 1024, 1.0 / RATE)
    spectrum *= np.clip((freqs - low + 100.0) / 200.0, 0.0, 1.0)
    spectrum *= np.clip((high + 100.0 - freqs) / 200.0, 0.0, 1.0)
    return np.fft.irfft(spectrum, len(x) + 1024)[:len(x)]


def pitch_track(x, frames):
    """Period in samples per frame, 0 where unvoiced.

    A frame is voiced when its low band carries most of its energy and its
    centre-clipped low band repeats clearly at one lag."""
    y = band(x, 0.0, 900.0)
    periods = []
    for j in range(frames):
        frame, low = x[j * FRAME:(j + 1) * FRAME], y[j * FRAME:(j + 1) * FRAME]
        if np.dot(low, low) < 0.5 * np.dot(frame, frame):
            periods.append(0)
            continue
        centre = j * FRAME + FRAME // 2
        n = 320
        start = centre - n // 2
        seg = np.zeros(n)
        lo, hi = max(start, 0), min(start + n, len(y))
        seg[lo - start:hi - start] = y[lo:hi]
        clip = 0.3 * np.max(np.abs(seg))
        seg = np.where(seg > clip, seg - clip, np.where(seg < -clip, seg + clip, 0.0))
        best, best_lag = 0.0, 0
        for lag in range(32, 161):
            a, b = seg[:n - lag], seg[lag:]
            norm = np.sqrt(np.dot(a, a) * np.dot(b, b))
            if norm <= 0:
                continue
            c = np.dot(a, b) / norm
            if c > best:
                best, best_lag = c, lag
        periods.append(best_lag if best > 0.45 else 0)
    # A median over three frames removes isolated octave jumps.
    smooth = list(periods)
    for j in range(1, frames - 1):
        trio = periods[j - 1:j + 2]
        if all(trio):
            smooth[j] = int(sorted(trio)[1])
    return smooth


def nearest(table, value):
    return int(np.argmin(np.abs(np.asarray(table, dtype=np.float64) - value)))


def unit_power(k, period):
    """Output power of the decoder's lattice for unit gain excitation."""
    a = k_to_a(k)
    if period == 0:
        grid = np.exp(-1j * np.outer(np.linspace(0, np.pi, 512), np.arange(len(a))))
        h2 = 1.0 / np.abs(grid @ a) ** 2
        return 1.5 ** 2 * np.mean(h2)
    w = 2 * np.pi * np.arange(period) / period
    pulse = PULSE[::32] / 128.0
    x = np.exp(-1j * np.outer(w, np.arange(len(pulse)))) @ pulse
    h = 1.0 / (np.exp(-1j * np.outer(w, np.arange(len(a)))) @ a)
    return 1.5 ** 2 * np.sum(np.abs(x * h / period) ** 2)


def encode_word(word):
    raw, rate = speak(word)
    x = band(resample(raw, rate), 70.0, 4000.0)  # no DC or rumble in the analysis
    frames = (len(x) + FRAME - 1) // FRAME
    x = np.concatenate([x, np.zeros(frames * FRAME - len(x))])
    rms = np.array([np.sqrt(np.mean(x[j * FRAME:(j + 1) * FRAME] ** 2)) for j in range(frames)])
    loud = np.nonzero(rms > 0.01 * rms.max())[0]
    first, last = max(loud[0] - 1, 0), min(loud[-1] + 1, frames - 1)
    periods = pitch_track(x, frames)

    decoded_k = np.zeros(ORDER)  # what the decoder holds after each frame
    prev_codes = None
    raw_frames = []
    for j in range(first, last + 1):
        period = periods[j]
        k = analyse_envelope(x, j * FRAME + FRAME // 2)
        codes = [nearest(K_TABLES[i], k[i]) for i in range(ORDER)]
        used = decoded_k.copy()
        count = ORDER if period else 4
        for i in range(count):
            used[i] = K_TABLES[i][codes[i]]
        repeat = (prev_codes is not None and prev_codes[1] == bool(period) and
                  prev_codes[0][:count] == codes[:count])
        gain = rms[j] / np.sqrt(unit_power(used, PERIOD[nearest(PERIOD, period)]
                                           if period else 0))
        raw_frames.append(dict(period=period, codes=codes, repeat=repeat, gain=gain,
                               silent=rms[j] < 0.003 * rms.max()))
        decoded_k = used
        prev_codes = (codes, bool(period))

    # The loudest frame of every word speaks at the top energy step below the stop code.
    scale = ENERGY[14] / 256.0 / max(f["gain"] for f in raw_frames)
    for f in raw_frames:
        g = f["gain"] * scale * 256.0
        code = 0 if f["silent"] else 1 + nearest(np.log(ENERGY[1:15]), np.log(max(g, 1e-9)))
        f["energy"] = code
    raw_frames.append(dict(energy=0))  # the held last frame must be silent
    return pack(raw_frames), len(raw_frames)


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            out.append(sum(bit << n for n, bit in enumerate(self.bits[i:i + 8])))
        return bytes(out)


def pack(frames):
    w = BitWriter()
    for f in frames:
        w.put(f["energy"], 4)
        if f["energy"] == 0:
            continue
        w.put(1 if f["repeat"] else 0, 1)
        pitch_code = nearest(PERIOD[1:], f["period"]) + 1 if f["period"] else 0
        w.put(pitch_code, 6)
        if f["repeat"]:
            continue
        for i in range(4):
            w.put(f["codes"][i], K_BITS[i])
        if pitch_code:
            for i in range(4, ORDER):
                w.put(f["codes"][i], K_BITS[i])
    w.put(15, 4)
    return w.bytes()


class BitReader:
    def __init__(self, data, pos):
        self.data, self.bit = data, pos * 8

    def get(self, width):
        value = 0
        for _ in range(width):
            byte = self.data[self.bit // 8]
            value = (value << 1) | ((byte >> (self.bit % 8)) & 1)
            self.bit += 1
        return value


def decode_word(data):
    """(energy, period, k[10]) per frame, as the engine decodes them."""
    r = BitReader(data, 0)
    frames = []
    energy, period, k = 0, 0, [0.0] * ORDER
    while True:
        code = r.get(4)
        if code == 15:
            return frames
        if code == 0:
            frames.append((0, period, list(k)))
            continue
        repeat = r.get(1)
        pitch = r.get(6)
        energy, period = ENERGY[code], PERIOD[pitch]
        if not repeat:
            for i in range(4):
                k[i] = K_TABLES[i][r.get(K_BITS[i])]
            if pitch:
                for i in range(4, ORDER):
                    k[i] = K_TABLES[i][r.get(K_BITS[i])]
        frames.append((energy, period, list(k)))


def resynthesise(frames):
    """The decoder's lattice at 8 kHz, frame after frame, for listening."""
    out = []
    b = np.zeros(ORDER)
    phase, index = 0.0, 640
    rng = np.random.default_rng(1)
    for energy, period, k in frames:
        g = energy / 256.0
        for _ in range(FRAME):
            if period:
                phase += 1.0 / period
                if phase >= 1.0:
                    phase -= 1.0
                    index = 0
                x = PULSE[index] / 128.0 * g if index < 640 else 0.0
                index += 32
            else:
                x = g if rng.random() < 0.5 else -g
            e = 1.5 * x
            es = [0.0] * ORDER
            for i in range(ORDER - 1, -1, -1):
                e -= k[i] * b[i]
                es[i] = e
            y = max(-2.0, min(2.0, e))
            es[0] = y
            for i in range(ORDER - 1, 0, -1):
                b[i] = b[i - 1] + k[i - 1] * es[i - 1]
            b[0] = y
            out.append(y)
    return np.array(out)


def write_wav(path, x):
    pcm = (np.clip(x / max(np.max(np.abs(x)), 1e-9) * 0.9, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(pcm.tobytes())


def c_bytes(data, indent="    "):
    lines = []
    for i in range(0, len(data), 16):
        lines.append(indent + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    return "\n".join(lines)


HEADER = "// Generated by tools/lpc_word_banks.py; do not edit.\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listen = sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--listen" else None

    with open(os.path.join(root, "vornel", "lpc_excitation.cpp"), "w") as f:
        f.write(HEADER + '#include "vornel/lpc_data.h"\n\nnamespace vornel {\n\n')
        f.write("const int8_t kLpcExcitation[kLpcExcitationSize] = {\n")
        for i in range(0, 640, 16):
            f.write("    " + ", ".join(str(v) for v in PULSE[i:i + 16]) + ",\n")
        f.write("};\n\nconst float kLpcExcitationArea[kLpcExcitationSamples + 1] = {\n")
        areas = ["%.9ff" % a for a in pulse_areas()]
        for i in range(0, len(areas), 6):
            f.write("    " + ", ".join(areas[i:i + 6]) + ",\n")
        f.write("};\n\n}  // namespace vornel\n")
    if len(sys.argv) > 1 and sys.argv[1] == "--excitation":
        return

    body = []
    for index, (name, words) in enumerate(BANKS):
        data, total = bytearray(), 0
        for word in words:
            packed, count = encode_word(word)
            frames = decode_word(packed)
            assert len(frames) == count, word
            if listen:
                os.makedirs(listen, exist_ok=True)
                write_wav(os.path.join(listen, "%s_%s.wav" % (name, word)), resynthesise(frames))
            data += packed
            total += count
        assert total <= 1024 and len(words) <= 31, name
        print("bank %d (%s): %d words, %d frames, %d bytes" % (index, name, len(words), total,
                                                                len(data)))
        body.append("// %s: %s\nconstexpr uint8_t kBank%d[] = {\n%s\n};\n" %
                    (name, " ".join(words), index, c_bytes(data)))

    with open(os.path.join(root, "vornel", "lpc_word_banks.cpp"), "w") as f:
        f.write(HEADER + '#include "vornel/lpc_data.h"\n\nnamespace vornel {\nnamespace {\n\n')
        f.write("\n".join(body))
        f.write("\n}  // namespace\n\nconst LpcBankData kLpcWordBanks[kLpcWordBankCount] = {\n")
        for index in range(len(BANKS)):
            f.write("    {kBank%d, sizeof(kBank%d)},\n" % (index, index))
        f.write("};\n\n}  // namespace vornel\n")


if __name__ == "__main__":
    main()
