#pragma once
// Comma-separated files (RFC 4180) as the collection is written to and read from a
// spreadsheet: a writer of rows, and a reader that streams a file record by record.
// Widget-free; any thread (one Reader per thread).
//
// Writing: every row ends with CRLF; a cell is quoted when it holds a comma, a quote, a
// CR or an LF (quotes doubled inside). The formula guard: a cell a spreadsheet would run
// as a formula (its first character is "=", "+", "-", "@", a tab or a CR) is written
// behind an apostrophe, so that the spreadsheet shows it as text; a cell that itself
// starts with an apostrophe gets one more. Reading our own files back, unguard() drops
// that one apostrophe again, so every cell comes back exactly as it was.
//
// Reading: UTF-8 only, with or without a byte order mark; CRLF or LF line ends; quoted
// cells may hold commas, quotes and line breaks. A file in UTF-16 (its byte order mark,
// or NULs between the letters), with invalid UTF-8 (Latin-1, say), or with binary bytes
// (NUL, other control characters than tab, CR and LF) is refused with the line it was
// found on. A cell longer than the cell limit does not stop the reading: the record is
// marked and its cells cut, so that its row can be refused on its own. The file as a
// whole may not be longer than the file limit.

#include <QIODevice>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// ---- Writing ---------------------------------------------------------------------------

// The cell as it is written: guarded, then quoted where it needs it.
std::string cell(std::string_view text);
// The cells joined by commas, ended by CRLF, appended to `out`.
void append_row(std::string& out, const std::vector<std::string>& cells);
// A cell read back from a file this program wrote: the guard's apostrophe dropped.
std::string unguard(std::string_view text);

// ---- Reading ---------------------------------------------------------------------------

inline constexpr std::size_t CELL_LIMIT = std::size_t{1} << 20;          // 1 MiB
inline constexpr std::int64_t FILE_LIMIT = std::int64_t{512} << 20;      // 512 MiB

// Why a file cannot be read. `line` is the line (1-based) it was found on.
class ReadError : public std::runtime_error {
public:
    enum class Code {
        Utf16,         // a UTF-16 byte order mark, or NULs between the letters
        NotUtf8,       // a byte sequence that is no UTF-8 (a Latin-1 accent, say)
        Binary,        // a NUL or another control character
        UnclosedQuote, // the file ends inside a quoted cell
        StrayQuote,    // a quote inside an unquoted cell, or text after a closing quote
        TooLarge,      // longer than the file limit
        Unreadable,    // the device failed
    };
    ReadError(Code code, std::int64_t line);
    Code code() const { return code_; }
    std::int64_t line() const { return line_; }

private:
    Code code_;
    std::int64_t line_;
};

struct Record {
    std::vector<std::string> cells;
    std::int64_t line = 0;        // where the record starts
    bool cell_too_long = false;   // a cell was over the cell limit (and is cut there)
};

class Reader {
public:
    explicit Reader(QIODevice& in, std::size_t cell_limit = CELL_LIMIT, std::int64_t file_limit = FILE_LIMIT);
    // The next record into `record`; false at the end of the file. An empty line is a
    // record of one empty cell. Throws ReadError.
    bool next(Record& record);
    // Bytes read so far.
    std::int64_t position() const { return consumed_; }

private:
    bool fill();
    void check_start();
    void check_byte(unsigned char c);

    QIODevice& in_;
    std::size_t cell_limit_;
    std::int64_t file_limit_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t line_ = 1;
    bool started_ = false;
    bool eof_ = false;
    int utf8_pending_ = 0;  // continuation bytes still expected
    unsigned char utf8_lead_ = 0;
    bool utf8_first_cont_ = false;
};

}  // namespace csv
