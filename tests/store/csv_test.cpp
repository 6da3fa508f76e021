// The CSV writer and the streaming reader: hostile cells written and read back as they
// were (the formula guard included), and the files the reader refuses, with their lines.

#include "store/csv.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Reads every record of `bytes` (small reads through a buffer device).
std::vector<csv::Record> read_all(const std::string& bytes, std::size_t cell_limit = csv::CELL_LIMIT,
                                  std::int64_t file_limit = csv::FILE_LIMIT)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    csv::Reader reader(device, cell_limit, file_limit);
    std::vector<csv::Record> out;
    csv::Record record;
    while (reader.next(record))
        out.push_back(record);
    return out;
}

TEST(Csv, HostileCellsComeBackExactlyAndFormulasAreWrittenAsText)
{
    const std::vector<std::string> cells = {
        "plain", "", "comma, inside", "say \"hi\"", "two\r\nlines", "lf\nonly", "33⅓", "Ünnepi dal – Éjjel",
        "=SUM(A1:A2)", "+36 1", "-5", "@home", "\tlead tab", "\rlead cr", "'quoted", "''twice", "'=both",
        "mid=dle", "\"", ",", " padded ",
    };
    std::string text;
    csv::append_row(text, cells);
    csv::append_row(text, {"second", "row"});
    const auto records = read_all(text);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].cells.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string& raw = records[0].cells[i];
        EXPECT_EQ(csv::unguard(raw), cells[i]) << i;
        // What a spreadsheet sees: never a formula's first character.
        if (!raw.empty()) {
            EXPECT_TRUE(raw[0] != '=' && raw[0] != '+' && raw[0] != '-' && raw[0] != '@' && raw[0] != '\t'
                        && raw[0] != '\r')
                << i;
        }
    }
    EXPECT_EQ(csv::cell("=1+1"), "'=1+1");
    EXPECT_EQ(csv::cell("'x"), "''x");
    EXPECT_EQ(csv::cell("a,\"b\""), "\"a,\"\"b\"\"\"");
    // The line of the second record counts the three line breaks inside the first
    // (CRLF, LF and a lone CR).
    EXPECT_EQ(records[1].line, 5);
    EXPECT_EQ(records[1].cells, (std::vector<std::string>{"second", "row"}));
}

TEST(Csv, ByteOrderMarkAndLineEndsOfEveryKind)
{
    const auto records = read_all("\xEF\xBB\xBF" "a,b\r\n\"x\r\ny\",2\nlast,\"\"\rend");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].cells, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(records[1].cells, (std::vector<std::string>{"x\r\ny", "2"}));
    EXPECT_EQ(records[2].cells, (std::vector<std::string>{"last", ""}));
    EXPECT_EQ(records[3].cells, (std::vector<std::string>{"end"}));
    EXPECT_EQ(records[2].line, 4);
    EXPECT_TRUE(read_all("").empty());
}

TEST(Csv, RefusedFilesNameTheirLine)
{
    using Code = csv::ReadError::Code;
    struct Case {
        const char* name;
        std::string bytes;
        Code code;
        std::int64_t line;
    };
    const std::string utf16_text("A\0r\0t\0i\0s\0t\0,\0T\0i\0t\0l\0e\0\r\0\n\0", 28);
    const std::vector<Case> cases = {
        {"UTF-16 with its mark", "\xFF\xFE" + utf16_text, Code::Utf16, 1},
        {"UTF-16 big-endian mark", "\xFE\xFF\0A", Code::Utf16, 1},
        {"UTF-16 without a mark", utf16_text, Code::Utf16, 1},
        {"Latin-1 accent", "Artist\r\nok\r\nCaf\xE9\r\n", Code::NotUtf8, 3},
        {"overlong UTF-8", "a\n\xC0\xAF\n", Code::NotUtf8, 2},
        {"UTF-16 surrogate in UTF-8", "a\nb\n\xED\xA0\x80\n", Code::NotUtf8, 3},
        {"cut sequence at the end", "a\n\xE2\x82", Code::NotUtf8, 2},
        {"a NUL deep in text", std::string(5000, 'a') + "\n" + std::string("x\0y", 3), Code::Binary, 2},
        {"control bytes", "a,b\n\x01\x02\x03\n", Code::Binary, 2},
        {"unclosed quote", "a\n\"open\nstill\n", Code::UnclosedQuote, 2},
        {"text after a closing quote", "a\n\"x\"y\n", Code::StrayQuote, 2},
    };
    for (const Case& c : cases) {
        try {
            read_all(c.bytes);
            ADD_FAILURE() << c.name << ": read";
        } catch (const csv::ReadError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            EXPECT_EQ(e.line(), c.line) << c.name;
        }
    }
}

TEST(Csv, AnOverlongCellMarksItsRecordOnlyAndTheFileHasACap)
{
    const std::string big(100, 'x');
    const auto records = read_all("a,b\n" + big + ",\"" + big + "\"\nc,d\n", 64);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].cell_too_long);
    EXPECT_TRUE(records[1].cell_too_long);
    EXPECT_EQ(records[1].cells.size(), 2u);
    EXPECT_EQ(records[1].cells[0].size(), 64u);
    EXPECT_FALSE(records[2].cell_too_long);
    EXPECT_EQ(records[2].cells, (std::vector<std::string>{"c", "d"}));

    // Past the file limit (read in 64 KiB pieces) the reading ends with TooLarge.
    std::string many;
    while (many.size() < 300'000)
        many += "row,of,cells\n";
    try {
        read_all(many, csv::CELL_LIMIT, 200'000);
        ADD_FAILURE() << "read";
    } catch (const csv::ReadError& e) {
        EXPECT_EQ(e.code(), csv::ReadError::Code::TooLarge);
    }
}

}  // namespace
