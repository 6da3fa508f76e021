// key_file_tool on WAV files written by the test: any rate, mono or stereo, the pitch
// option, and files it cannot read or that have no key.

#include "analysis/chords.h"
#include "support/temp_dir.h"
#include "support/virtual_audio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using test_chords::progression;
using test_chords::triad;

namespace {

struct ToolRun {
    std::string out;
    int status = -1;
};

ToolRun run_tool(const std::string& arguments)
{
    ToolRun run;
    FILE* pipe = popen((std::string(KEY_FILE_TOOL) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
        run.out += buffer.data();
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A minor: i - iv - V - i.
std::vector<float> a_minor(int sr, double cents = 0.0)
{
    return progression({triad(57, true), triad(62, true), triad(64, false), triad(57, true)}, 2.0, 16.0, sr, cents);
}

}  // namespace

TEST(KeyFileTool, OneLinePerFileWithKeyConfidenceAndRunnerUpOrError)
{
    TempDir dir;
    const auto mono = dir.path() / "mono-22050.wav";
    const auto stereo = dir.path() / "stereo-48000.wav";
    const auto quiet = dir.path() / "silence.wav";
    const auto junk = dir.path() / "junk.wav";
    virtual_audio::write_wav(mono, a_minor(22050), 1, 22050);
    const std::vector<float> left = a_minor(48000);
    virtual_audio::write_wav(stereo, virtual_audio::interleave({left, left}), 2, 48000);
    virtual_audio::write_wav(quiet, std::vector<float>(11025 * 10, 0.0f), 1, 11025);
    std::ofstream(junk) << "not audio";

    const ToolRun run = run_tool(mono.string() + " " + stereo.string() + " " + quiet.string() + " " + junk.string());
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(run.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << run.out;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string prefix = (i == 0 ? mono : stereo).string() + "\tA minor\t";
        ASSERT_EQ(lines[i].rfind(prefix, 0), 0u);
        const std::string rest = lines[i].substr(prefix.size());  // "0.83\tC major"
        ASSERT_EQ(rest.size() > 5 && rest[1] == '.' && rest[4] == '\t', true);
        const double confidence = std::stod(rest.substr(0, 4));
        EXPECT_GT(confidence, 0.0);
        EXPECT_LE(confidence, 1.0);
        EXPECT_NE(rest.substr(5), "A minor");
    }
    EXPECT_EQ(lines[2], quiet.string() + "\tERROR: No key: no usable audio signal.");
    EXPECT_EQ(lines[3].rfind(junk.string() + "\tERROR: cannot read: ", 0), 0u) << lines[3];
}

TEST(KeyFileTool, PitchOptionGivesTheKeyAtZeroPercent)
{
    TempDir dir;
    // Played at +6 %: sounds about a semitone higher (Bb minor, 1 cent sharp).
    const auto fast = dir.path() / "fast.wav";
    virtual_audio::write_wav(fast, progression({triad(58, true), triad(63, true), triad(65, false), triad(58, true)}, 2.0,
                                               16.0, 11025, 0.88),
                             1, 11025);
    EXPECT_EQ(run_tool(fast.string()).out.substr(0, fast.string().size() + 10), fast.string() + "\tBb minor\t");
    const ToolRun at_zero = run_tool("--pitch=6 " + fast.string());
    EXPECT_EQ(at_zero.status, 0);
    EXPECT_EQ(at_zero.out.substr(0, fast.string().size() + 9), fast.string() + "\tA minor\t");
    EXPECT_EQ(run_tool("--pitch=17 " + fast.string()).status, 2);
    EXPECT_EQ(run_tool("--pitch=x " + fast.string()).status, 2);
    EXPECT_EQ(run_tool("").status, 2);
}
