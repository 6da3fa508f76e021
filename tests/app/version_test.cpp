// The program's version is the project version, and the release notes that ship with
// the package (the change log and the metainfo) begin with that version.

#include "app/vinyl_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string version_file_text(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first match of `pattern`'s group in `text`, or "" when there is none.
std::string first_group(const std::string& text, const char* pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

}  // namespace

TEST(Version, ProgramChangeLogAndMetainfoCarryTheProjectVersion)
{
    const std::string project = MORVEL_PROJECT_VERSION;
    const std::string packaging = MORVEL_PACKAGING_DIR;
    EXPECT_EQ(std::string(APP_VERSION), project) << "the program's own version";
    // The newest entry comes first in both.
    const std::string change_log = version_file_text(packaging + "/changelog");
    EXPECT_EQ(first_group(change_log, R"re(^morvel-vinyl-library \(([^)]*)\))re"), project)
        << "the change log's newest entry";
    const std::string metainfo = version_file_text(packaging + "/com.morvel.vinyllibrary.metainfo.xml.in");
    EXPECT_EQ(first_group(metainfo, R"re(<release version="([^"]*)")re"), project) << "the metainfo's newest release";
}
