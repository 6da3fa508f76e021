/*
 * An explicit data directory wins; otherwise platform and home directory decide.
 */
#include "app/app_environment.h"

#include "platform/data_dir.h"

std::filesystem::path AppEnvironment::resolved_data_dir() const
{
    if (!data_dir.empty())
        return data_dir;
    return data_directory(is_macos, home_dir);
}
