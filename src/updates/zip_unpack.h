#pragma once
// The built-in unpacker for systems without macOS's archive tool. It recreates
// folders, regular files with their permission bits (never setuid, setgid, sticky or
// world-writable) and symbolic links, and writes nothing outside `destination`:
//  - a link must be relative and stay inside the bundle folder (".." only as a
//    leading run that does not climb above the bundle), and the bundle folder itself
//    cannot be a link;
//  - no entry may lie beneath a link entry;
//  - every path is walked one folder at a time without following links, and files
//    and links are created exclusively (an existing name is never reused).
// Unsafe links are refused with UpdateError before anything is written.

#include <filesystem>

typedef struct zip zip_t;

// Unpacks every entry of `archive` into the existing folder `destination`. The
// entry names must already have passed safe_zip_members.
void unpack_update_archive(zip_t* archive, const std::filesystem::path& destination);
