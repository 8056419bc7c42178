// glissora_audio_review: a look at the generated audio without listening.
// For every sound (sounds/*.wav) and piece of music (music/*.ogg) of a
// data directory it decodes the file as the game's mixer would, prints a
// table of level figures, and draws two pictures:
//
//   NAME_wave.png         the waveform (min/max per column, one band per
//                         channel) and, beneath, the loop seam magnified:
//                         the last 10 ms joined to the first 10 ms
//   NAME_spectrogram.png  time across, frequency up on a log scale from
//                         40 Hz to Nyquist (white ticks at 100 Hz, 1 kHz,
//                         10 kHz), brightness in dB from -100 to 0 dBFS
//
//   glissora_audio_review DATA_DIR OUT_DIR
//
// Figures: peak and RMS in dBFS, clipped samples (|x| >= full scale), the
// loop seam step |last - first| beside the 99th percentile of the steps
// inside the file, so a seam no larger than an ordinary step shows as
// such. A developer tool (tools/audio_review.sh builds and runs it).
#include "audio_decode.h"
#include "maths.h"
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using content::decoded;
using content::level_figures;

namespace {

// ------------------------------------------------------------------ PNG

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0)
{
    // Built once, on the first call. Bytes are fed in low bit first, so the polynomial is the
    // reflected form and an entry is its index after eight shift steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; i++) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The inversion on entry undoes the one on return, so a previous result passed as `crc`
    // carries the sum on over a second block of data; the default 0 starts from all ones.
    crc = ~crc;
    for (std::size_t i = 0; i < n; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// `rgb` holds three bytes per pixel, row by row from the top, with no padding between rows.
// write_png copies whole rows on that assumption.
struct picture {
    int width, height;
    std::vector<std::uint8_t> rgb;
    picture(int w, int h, std::array<std::uint8_t, 3> bg) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3)
    {
        for (std::size_t i = 0; i < rgb.size(); i += 3) std::copy(bg.begin(), bg.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void set(int x, int y, std::array<std::uint8_t, 3> c)
    {
        // Points outside the picture are dropped, so the drawing code may overshoot: a sample
        // beyond full scale or a frequency mark above Nyquist needs no check of its own.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 3);
    }
    // Both ends are drawn and may come in either order, so equal ends still give one pixel.
    void vline(int x, int y0, int y1, std::array<std::uint8_t, 3> c)
    {
        if (y0 > y1) std::swap(y0, y1);
        for (int y = y0; y <= y1; y++) set(x, y, c);
    }
};

// An uncompressed PNG (stored deflate blocks): big, but needs no library.
void write_png(const fs::path& p, const picture& pic)
{
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < pic.height; y++) {
        // PNG puts a filter byte before each row; 0 means the row is stored as it is.
        raw.push_back(0);
        raw.insert(raw.end(), pic.rgb.begin() + static_cast<std::ptrdiff_t>(y) * pic.width * 3,
                   pic.rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * pic.width * 3);
    }
    // The zlib header, deflate with a 32 KiB window. The two bytes read as one big-endian number
    // must be a multiple of 31: 0x7801 is 30721 = 31 * 991.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // `at == 0` lets empty data through once, since the stream needs a final block even then.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block has a 16-bit length, hence the cut at 65535. A mono wave picture of 1200
        // x 320 is 320 * 3601 = 1152320 bytes, so it takes 18 blocks.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // Bit 0 marks the last block and the two bits above it, left 0, mean stored. The data of a
        // stored block starts on a byte boundary, so the header can fill a whole byte.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is repeated inverted as a check, low byte first like the length itself.
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    // Adler-32 runs over the unpacked rows, not over the block headers. It is appended high byte
    // first, unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<std::uint8_t>(adler >> s));

    std::ofstream out(p, std::ios::binary);
    const auto be32 = [&](std::uint32_t v) {
        const std::uint8_t b4[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                    static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        out.write(reinterpret_cast<const char*>(b4), 4);
    };
    // The length counts the data alone, while the CRC covers the type and the data; that is why
    // the two are joined before they are written.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.write(reinterpret_cast<const char*>(typed.data()), static_cast<std::streamsize>(typed.size()));
        be32(crc32(typed.data(), typed.size()));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::uint8_t> header;
    for (int v : {pic.width, pic.height})
        for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<std::uint8_t>(v >> s));
    // 8 bits per channel, colour type 2 (plain RGB), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    // A stream stays failed once an operation fails, so this one test also catches a file that
    // could not be opened.
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// ------------------------------------------------------------------ pictures

constexpr std::array<std::uint8_t, 3> background = {20, 24, 34};
constexpr std::array<std::uint8_t, 3> axis = {70, 78, 96};
constexpr std::array<std::uint8_t, 3> wave_colour = {120, 200, 255};
constexpr std::array<std::uint8_t, 3> clip_colour = {255, 60, 60};
constexpr std::array<std::uint8_t, 3> seam_colour = {255, 210, 90};

picture draw_wave(const decoded& d)
{
    const int width = 1200, band = 160, seam_height = 160;
    const int channels = static_cast<int>(d.channels.size());
    picture pic(width, band * channels + seam_height, background);
    const std::size_t n = d.frames();
    for (int c = 0; c < channels; c++) {
        const std::vector<float>& x = d.channels[static_cast<std::size_t>(c)];
        const int mid = c * band + band / 2;
        for (int px = 0; px < width; px++) pic.set(px, mid, axis);
        for (int px = 0; px < width; px++) {
            // The frames are shared out over the columns, and `b` is at least a + 1 so a file with
            // fewer frames than columns still shows a sample in each. With 600 frames, columns 2
            // and 3 both show frame 1.
            const std::size_t a = n * px / width, b = std::max(a + 1, n * (px + 1) / width);
            float lo = 1, hi = -1;
            for (std::size_t i = a; i < b && i < n; i++) lo = std::min(lo, x[i]), hi = std::max(hi, x[i]);
            // One sample at full scale turns the whole column red, so a single clipped peak stays
            // visible in a long file.
            const bool clipped = hi >= 1 || lo <= -1;
            // Dividing by 2.2 instead of 2 leaves a margin: full scale reaches 72 of the 80 pixels
            // from the middle to the edge of the band. Rows count downwards, hence the minus.
            pic.vline(px, mid - static_cast<int>(hi * band / 2.2), mid - static_cast<int>(lo * band / 2.2),
                      clipped ? clip_colour : wave_colour);
        }
    }
    // The seam: the last 10 ms, then the first 10 ms, sample by sample.
    const std::size_t side = std::min<std::size_t>(n / 2, static_cast<std::size_t>(d.rate / 100));
    const int top = band * channels, mid = top + seam_height / 2;
    for (int px = 0; px < width; px++) pic.set(px, mid, axis);
    // Sample k = side, the first of the file, falls on column side * 1200 / (2 * side) = 600,
    // exactly on this line.
    pic.vline(width / 2, top + 4, top + seam_height - 4, seam_colour);
    for (const std::vector<float>& x : d.channels) {
        int last_y = -1;
        // `side` is at most half the file, which keeps both indices in range; at 44100 Hz it is
        // 441 frames. When it is 0 the loop does not run, so nothing is divided by it.
        for (std::size_t k = 0; k < 2 * side; k++) {
            const float v = k < side ? x[n - side + k] : x[k - side];
            const int px = static_cast<int>(k * width / (2 * side));
            const int y = mid - static_cast<int>(v * seam_height / 2.2);
            // Joining a sample to the one before makes a jump at the seam show as a tall stroke in
            // the centre.
            if (last_y >= 0) pic.vline(px, last_y, y, wave_colour);
            pic.set(px, y, wave_colour);
            last_y = y;
        }
    }
    return pic;
}

// In-place radix-2 transform without scaling. The size must be a power of two; draw_spectrogram
// passes 2048 or 4096 and does the scaling itself.
void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    // Puts the input in bit-reversed order. `j` counts along with `i` but carries from the top bit
    // down: for n = 8 it runs 4, 2, 6 as i runs 1, 2, 3. Testing i < j swaps a pair once instead
    // of back again.
    for (std::size_t i = 1, j = 0; i < n; i++) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Merges neighbouring transforms of len / 2 points into one of len points, until one spans the
    // array.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * content::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wn = 1;
            for (std::size_t k = 0; k < len / 2; k++, wn *= w) {
                // Both values are copied first because the two lines below overwrite their places.
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Maps 0..1 to a colour; input outside is clamped, and so are the channels, which keeps the byte
// conversions in range. 0 gives (0, 0, 89) and 0.5 gives (178, 76, 255).
std::array<std::uint8_t, 3> heat(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Dark blue through purple and orange to pale yellow.
    const double r = std::clamp(1.6 * t - 0.1, 0.0, 1.0);
    const double g = std::clamp(1.8 * t * t - 0.15, 0.0, 1.0);
    const double b = std::clamp(0.35 + 0.9 * std::sin(content::pi * t) - 0.4 * t, 0.0, 1.0);
    return {static_cast<std::uint8_t>(r * 255), static_cast<std::uint8_t>(g * 255), static_cast<std::uint8_t>(b * 255)};
}

picture draw_spectrogram(const decoded& d)
{
    // About 10 Hz per bin, so the low notes stay apart on the log scale.
    const std::size_t size = d.rate > 30000 ? 4096 : 2048;
    const int height = 400;
    const double low_hz = 40, nyquist = d.rate / 2.0;
    const std::size_t n = d.frames();
    // Short sounds get a column every 64 samples, long pieces 1200 columns.
    const int width = static_cast<int>(std::clamp<std::size_t>(n / 64, 1, 1200));
    picture pic(width, height, background);
    std::vector<double> window(size);
    double window_sum = 0;
    // A Hann window, which fades the cut ends so they don't smear over the spectrum. Its sum is
    // kept to turn magnitudes back into amplitudes.
    for (std::size_t i = 0; i < size; i++) window_sum += window[i] = 0.5 - 0.5 * std::cos(2 * content::pi * i / size);
    // Each row's frequency, low at the bottom, on a log scale.
    std::vector<double> row_bin(static_cast<std::size_t>(height));
    for (int row = 0; row < height; row++) {
        const double hz = low_hz * std::pow(nyquist / low_hz, static_cast<double>(row) / (height - 1));
        // Kept as a fraction of a bin: at 44100 Hz with 4096 points, 1 kHz lies at bin 92.88.
        row_bin[static_cast<std::size_t>(row)] = hz / d.rate * static_cast<double>(size);
    }
    for (int px = 0; px < width; px++) {
        const std::size_t centre = n * px / width;
        std::vector<std::complex<double>> a(size);
        // In the index, n * 8 leaves the remainder as it is and outweighs the half window of 2048
        // subtracted, once a file has 256 frames.
        for (std::size_t i = 0; i < size; i++) {
            // The file is a loop, so the window wraps around its ends.
            const std::size_t at = (centre + n * 8 + i - size / 2) % n;
            double v = 0;
            for (const std::vector<float>& x : d.channels) v += x[at];
            a[i] = v / static_cast<double>(d.channels.size()) * window[i];
        }
        fft(a);
        for (int row = 0; row < height; row++) {
            const double bin = row_bin[static_cast<std::size_t>(row)];
            const auto k = static_cast<std::size_t>(bin);
            const double f = bin - static_cast<double>(k);
            // Blends the two bins around the row's frequency, without which the low rows would
            // show as blocks. The top row lies on bin size / 2, the last one with its own content
            // for real input, so the neighbour is held there.
            const double m = (1 - f) * std::abs(a[k]) + f * std::abs(a[std::min(k + 1, size / 2)]);
            // A sine of amplitude 1 centred on a bin has a magnitude of half the window sum, so
            // the factor 2 puts it at 0 dB. The tiny term keeps the logarithm of silence finite,
            // at -240 dB.
            const double db = 20 * std::log10(2 * m / window_sum + 1e-12);
            pic.set(px, height - 1 - row, heat((db + 100) / 100));
        }
    }
    // Marks at 100 Hz, 1 kHz and 10 kHz on the left edge.
    for (double hz : {100.0, 1000.0, 10000.0}) {
        // The inverse of the row formula above: at 44100 Hz, 1 kHz gives row 203, drawn at y =
        // 196.
        const int row = static_cast<int>(std::log(hz / low_hz) / std::log(nyquist / low_hz) * (height - 1));
        for (int px = 0; px < 12; px++) pic.set(px, height - 1 - row, {255, 255, 255});
    }
    return pic;
}

// Silence has no level in dB, so -999 stands in for minus infinity in the table.
double dbfs(double v) { return v > 0 ? 20 * std::log10(v) : -999; }

} // namespace

// Exit status 2 means wrong arguments, 1 no audio found or a file that failed, 0 success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glissora_audio_review DATA_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path data = argv[1], out = argv[2];
    fs::create_directories(out);
    std::vector<fs::path> files;
    for (const char* dir : {"sounds", "music"}) {
        if (!fs::is_directory(data / dir)) continue;
        for (const auto& e : fs::directory_iterator(data / dir))
            if (e.path().extension() == ".wav" || e.path().extension() == ".ogg") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the table the same from run to run, with music
    // before sounds.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "glissora_audio_review: no sounds or music under %s\n", data.c_str());
        return 1;
    }

    std::printf("| file | rate | ch | seconds | KiB | peak dBFS | RMS dBFS | clipped | seam step | p99 step |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::uintmax_t total = 0;
    try {
        for (const fs::path& f : files) {
            // The first file that throws ends the run; rows and pictures already made for earlier
            // files stay.
            const decoded d = content::decode_audio_file(f);
            // Levels cover the first two channels, with an empty vector in place of a missing
            // second one. The pictures use whatever channels there are.
            const level_figures lv =
                content::measure_levels(d.channels[0], d.channels.size() > 1 ? d.channels[1] : std::vector<float>{});
            const std::uintmax_t bytes = fs::file_size(f);
            total += bytes;
            const std::string name = fs::relative(f, data).generic_string();
            std::printf("| %s | %d | %zu | %.2f | %.0f | %.1f | %.1f | %d | %.4f | %.4f |\n", name.c_str(), d.rate,
                        d.channels.size(), static_cast<double>(d.frames()) / d.rate, bytes / 1024.0, dbfs(lv.peak),
                        dbfs(lv.rms), lv.clipped, lv.seam_step, lv.p99_step);
            // The folder name goes in front so a sound and a piece of music with the same name
            // don't overwrite each other's pictures.
            const std::string stem = f.parent_path().filename().string() + "_" + f.stem().string();
            write_png(out / (stem + "_wave.png"), draw_wave(d));
            write_png(out / (stem + "_spectrogram.png"), draw_spectrogram(d));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_audio_review: %s\n", e.what());
        return 1;
    }
    std::printf("\n%zu files, %.2f MiB; pictures in %s\n", files.size(), total / 1048576.0, out.c_str());
    return 0;
}
