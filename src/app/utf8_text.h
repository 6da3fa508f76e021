#pragma once
// UTF-8 bytes from the engine, the network or the store as a QString.

#include <QString>

#include <string>

// Bytes that are not UTF-8 come out as U+FFFD; NULs are kept.
inline QString text_of(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
