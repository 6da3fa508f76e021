#include "store/csv.h"

namespace csv {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;
// The first bytes looked at for UTF-16 without a byte order mark.
constexpr std::size_t SNIFF_BYTES = 4096;

bool formula_start(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

}  // namespace

std::string cell(std::string_view text)
{
    const bool guard = !text.empty() && (formula_start(text.front()) || text.front() == '\'');
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
    std::string out;
    out.reserve(text.size() + (guard ? 1 : 0) + (quote ? 2 : 0));
    if (quote)
        out += '"';
    if (guard)
        out += '\'';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

void append_row(std::string& out, const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += ',';
        out += cell(cells[i]);
    }
    out += "\r\n";
}

std::string unguard(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '\'' && (formula_start(text[1]) || text[1] == '\''))
        text.remove_prefix(1);
    return std::string(text);
}

ReadError::ReadError(Code code, std::int64_t line)
    : std::runtime_error("csv read error " + std::to_string(static_cast<int>(code)) + " on line " + std::to_string(line)),
      code_(code), line_(line)
{
}

Reader::Reader(QIODevice& in, std::size_t cell_limit, std::int64_t file_limit)
    : in_(in), cell_limit_(cell_limit), file_limit_(file_limit)
{
}

bool Reader::fill()
{
    if (eof_)
        return false;
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + READ_CHUNK);
    const qint64 got = in_.read(buffer_.data() + had, static_cast<qint64>(READ_CHUNK));
    if (got < 0)
        throw ReadError(ReadError::Code::Unreadable, line_);
    buffer_.resize(had + static_cast<std::size_t>(got));
    consumed_ += got;
    if (consumed_ > file_limit_)
        throw ReadError(ReadError::Code::TooLarge, line_);
    if (got == 0) {
        eof_ = true;
        return buffer_.size() > at_;
    }
    return true;
}

void Reader::check_start()
{
    started_ = true;
    while (!eof_ && buffer_.size() < SNIFF_BYTES)
        if (!fill())
            break;
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    if (buffer_.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        throw ReadError(ReadError::Code::Utf16, 1);
    const std::size_t n = std::min(buffer_.size(), SNIFF_BYTES);
    std::size_t nuls = 0;
    for (std::size_t i = 0; i < n; ++i)
        nuls += buffer_[i] == '\0';
    // Text in UTF-16 holds a NUL beside every Latin letter: a quarter of the bytes at least.
    if (nuls && nuls * 4 >= n)
        throw ReadError(ReadError::Code::Utf16, 1);
    if (buffer_.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        at_ = 3;
}

void Reader::check_byte(unsigned char c)
{
    if (utf8_pending_) {
        unsigned char low = 0x80, high = 0xBF;
        if (utf8_first_cont_) {
            if (utf8_lead_ == 0xE0)
                low = 0xA0;
            else if (utf8_lead_ == 0xED)
                high = 0x9F;
            else if (utf8_lead_ == 0xF0)
                low = 0x90;
            else if (utf8_lead_ == 0xF4)
                high = 0x8F;
        }
        if (c < low || c > high)
            throw ReadError(ReadError::Code::NotUtf8, line_);
        utf8_first_cont_ = false;
        --utf8_pending_;
        return;
    }
    if (c < 0x80) {
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            throw ReadError(ReadError::Code::Binary, line_);
        return;
    }
    if (c >= 0xC2 && c <= 0xDF)
        utf8_pending_ = 1;
    else if (c >= 0xE0 && c <= 0xEF)
        utf8_pending_ = 2;
    else if (c >= 0xF0 && c <= 0xF4)
        utf8_pending_ = 3;
    else
        throw ReadError(ReadError::Code::NotUtf8, line_);
    utf8_lead_ = c;
    utf8_first_cont_ = true;
}

bool Reader::next(Record& record)
{
    record.cells.clear();
    record.cell_too_long = false;
    if (!started_)
        check_start();
    if (at_ >= buffer_.size() && !fill()) {
        if (utf8_pending_)
            throw ReadError(ReadError::Code::NotUtf8, line_);
        return false;
    }
    record.line = line_;
    std::string cell_text;
    bool quoted = false;       // inside a quoted cell
    bool after_quote = false;  // just after the quote that may close it
    std::int64_t quote_line = line_;
    const auto add = [&](char c) {
        if (cell_text.size() < cell_limit_)
            cell_text += c;
        else
            record.cell_too_long = true;
    };
    const auto end_cell = [&] {
        record.cells.push_back(std::move(cell_text));
        cell_text.clear();
        after_quote = false;
    };
    for (;;) {
        if (at_ >= buffer_.size() && !fill()) {
            if (quoted)
                throw ReadError(ReadError::Code::UnclosedQuote, quote_line);
            if (utf8_pending_)
                throw ReadError(ReadError::Code::NotUtf8, line_);
            end_cell();
            return true;
        }
        const char c = buffer_[at_++];
        check_byte(static_cast<unsigned char>(c));
        if (quoted) {
            if (c == '"') {
                quoted = false;
                after_quote = true;
                continue;
            }
            if (c == '\n' || (c == '\r' && (at_ >= buffer_.size() || buffer_[at_] != '\n')))
                ++line_;
            add(c);
            continue;
        }
        if (after_quote && c == '"') {  // a doubled quote inside the quoted cell
            add('"');
            quoted = true;
            after_quote = false;
            continue;
        }
        if (c == ',') {
            end_cell();
            continue;
        }
        if (c == '\n' || c == '\r') {
            ++line_;
            if (c == '\r') {
                if (at_ >= buffer_.size())
                    fill();
                if (at_ < buffer_.size() && buffer_[at_] == '\n')
                    ++at_;
            }
            end_cell();
            return true;
        }
        if (after_quote)
            throw ReadError(ReadError::Code::StrayQuote, line_);
        if (c == '"' && cell_text.empty() && !record.cell_too_long) {
            quoted = true;
            quote_line = line_;
            continue;
        }
        add(c);
    }
}

}  // namespace csv
