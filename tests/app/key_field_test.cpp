// A Key field's text: empty is no key, a key in any notation is that key, anything else
// is refused.

#include "app/key_field.h"

#include <gtest/gtest.h>

TEST(KeyField, ReadsKeysInAnyNotationAndRefusesTheRest)
{
    struct Case {
        const char* text;
        std::optional<int> key;
        bool refused;
    } cases[] = {
        {"", std::nullopt, false},
        {"   \t", std::nullopt, false},
        {"8A", 7, false},
        {"  am ", 7, false},
        {"A minor", 7, false},
        {"a-moll", 7, false},
        {"1m", 7, false},
        {"8B", 19, false},
        {"C-dúr", 19, false},
        {"Bbm", 2, false},  // 3A
        {"A#m", 2, false},
        {"13A", std::nullopt, true},
        {"H", std::nullopt, true},
        {"Cm7", std::nullopt, true},
        {"\xff\xfe", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KeyFieldValue value = read_key_field(QString::fromUtf8(c.text));
        EXPECT_EQ(value.key, c.key);
        EXPECT_EQ(value.refused, c.refused);
    }
    EXPECT_TRUE(read_key_field(QString(1 << 20, QChar('A'))).refused);
}
