/*
 * Turns sample arrays into float WAV files and describes each one to ALSA as a capture device, so
 * that the audio code under test records known samples. A test writes its recordings first, lists
 * them as devices, writes the configuration that names them, and installs it before PortAudio
 * starts. A gate and its device meet only in a file: the device's section names the path, and the
 * test rewrites the number in it while a stream runs. Writes that fail throw, so a test does not
 * go on with half a fixture.
 */
#include "support/virtual_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace virtual_audio {

namespace {

// Low byte first whatever the host's byte order, as WAV requires: 0x1234 goes out as 34 12.
void put16(std::ostream& out, std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ostream& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    out.write(b, 4);
}

// A string as an ALSA configuration string literal.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string device_body(const Device& d)
{
    std::ostringstream out;
    out << "{\n    type wav_capture\n    file " << quoted(d.wav.string()) << "\n"
        << "    pace " << (d.pace ? "yes" : "no") << "\n"
        << "    speed " << d.speed << "\n"
        << "    loop " << (d.loop ? "yes" : "no") << "\n";
    // The optional is tested for presence, not for its value, so a limit of 0 frames still gets
    // its line.
    if (d.fail_after)
        out << "    fail_after " << *d.fail_after << "\n";
    if (d.accept_restart)
        out << "    accept_restart yes\n";
    if (d.stall_after)
        out << "    stall_after " << *d.stall_after << "\n";
    if (d.gate)
        out << "    gate " << quoted(d.gate->string()) << "\n";
    out << "}\n";
    return out.str();
}

}  // namespace

void write_wav(const std::filesystem::path& path, std::span<const float> interleaved, int channels, int sample_rate)
{
    if (channels <= 0 || sample_rate <= 0 || interleaved.size() % static_cast<std::size_t>(channels) != 0)
        throw std::invalid_argument("write_wav: samples do not form whole frames");
    const auto data_bytes = static_cast<std::uint32_t>(interleaved.size() * 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    out.write("RIFF", 4);
    // The size of all that follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data
    // header, then the samples. Two frames of 4 channels are 32 data bytes, which gives 68.
    put32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 3);  // IEEE float
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(sample_rate));
    // Bytes per second, then bytes per frame: 4 channels at 11025 Hz give 176400 and 16.
    put32(out, static_cast<std::uint32_t>(sample_rate * channels * 4));
    put16(out, static_cast<std::uint16_t>(channels * 4));
    put16(out, 32);
    out.write("data", 4);
    put32(out, data_bytes);
    for (const float v : interleaved) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, sizeof raw);
        put32(out, raw);
    }
    // Flushing here brings a late write error, such as a full disk, to light; the destructor would
    // swallow it.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<float> interleave(const std::vector<std::vector<float>>& channels)
{
    if (channels.empty())
        return {};
    const std::size_t frames = channels.front().size();
    std::vector<float> out(frames * channels.size());
    // Sample i of channel c lands at i * channels + c: with 4 channels, frame 2 of channel index 3
    // is element 11.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].size() != frames)
            throw std::invalid_argument("interleave: channels of different lengths");
        for (std::size_t i = 0; i < frames; ++i)
            out[i * channels.size() + c] = channels[c][i];
    }
    return out;
}

Gate::Gate(std::filesystem::path file) : file_(std::move(file))
{
    open();
}

void Gate::allow(long long frames)
{
    // Negative counts become 0, because -1 in the file means open.
    write(std::max(frames, 0LL));
}

void Gate::open()
{
    write(-1);
}

void Gate::write(long long value) const
{
    // Whole or not at all: the device reads the file while a stream runs.
    auto part = file_;
    part += ".part";
    {
        // The inner scope closes the stream before the rename, and the rename replaces the old
        // file in one step.
        std::ofstream out(part, std::ios::trunc);
        out << value << "\n";
        if (!out.flush())
            throw std::runtime_error("cannot write " + part.string());
    }
    std::filesystem::rename(part, file_);
}

std::filesystem::path plugin_library()
{
    return MORVEL_ALSA_WAV_PLUGIN;
}

std::string alsa_config(const std::vector<Device>& devices, const std::filesystem::path& plugin)
{
    std::ostringstream out;
    out << "# Virtual capture devices for tests (wav_capture plugin).\n"
        << "pcm_type.wav_capture {\n    lib " << quoted(plugin.string()) << "\n}\n";
    for (const Device& d : devices)
        out << "pcm." << quoted(d.name) << " " << device_body(d);
    // PortAudio refuses to start without a default PCM.
    if (!devices.empty())
        out << "pcm.!default " << device_body(devices.front());
    else
        out << "pcm.!default {\n    type null\n}\n";
    return out.str();
}

std::filesystem::path write_config(const std::filesystem::path& path, const std::vector<Device>& devices)
{
    std::ofstream out(path, std::ios::trunc);
    out << alsa_config(devices);
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

void install(const std::filesystem::path& config)
{
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

std::vector<Device> standard_devices(const std::filesystem::path& folder, const std::vector<float>& music, bool pace,
                                     bool loop)
{
    const std::vector<float> silence(music.size(), 0.0f);
    const auto mixer = folder / "4ch_11025.wav";
    write_wav(mixer, interleave({silence, silence, music, music}), 4, 11025);

    // Two seconds hold exactly 880 periods of 440 Hz, so the tone loops without a jump at the
    // seam.
    std::vector<float> tone(44100 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.05 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
    const auto mic = folder / "1ch_44100.wav";
    write_wav(mic, tone, 1, 44100);

    Device microphone("Mono test mic", mic);
    microphone.pace = pace;
    // The microphone loops whatever `loop` says; the parameter governs the mixer alone.
    microphone.loop = true;
    Device z2("Traktor Z2 test", mixer);
    z2.pace = pace;
    z2.loop = loop;
    return {microphone, z2};
}

}  // namespace virtual_audio
