// Identifier bytes as text and back.
#include <gtest/gtest.h>

#include "HexText.h"

TEST(HexText, BlockToHexGivesTwoUpperCaseDigitsPerByteInOrder) {
    const std::uint8_t bytes[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0xFF};
    QString text = "previous";
    BlockToHex(bytes, 4, text);
    EXPECT_EQ(text, "0A1B2C3D");
    BlockToHex(bytes + 4, 2, text);
    EXPECT_EQ(text, "00FF");
    BlockToHex(bytes, 0, text);
    EXPECT_EQ(text, "");
}

TEST(HexText, HexToBlockReadsPairsFirstPairFirst) {
    struct Row {
        const char* Text;
        std::uint8_t Expected[4];
    };
    const Row rows[] = {
        {"0A1B2C3D", {0x0A, 0x1B, 0x2C, 0x3D}},
        {"deadBEEF", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
        // Not a hexadecimal digit: counts as 0 (only reachable by text the fields never hold).
        {"1G2Z  -x", {0x10, 0x20, 0x00, 0x00}},
        // Digits the text lacks count as 0, so every byte is written.
        {"123", {0x12, 0x30, 0x00, 0x00}},
        {"", {0x00, 0x00, 0x00, 0x00}},
        // Text beyond the block is not read.
        {"0102030405", {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Row& row : rows) {
        std::uint8_t bytes[5] = {0x77, 0x77, 0x77, 0x77, 0x77};
        HexToBlock(QString::fromLatin1(row.Text), bytes, 4);
        EXPECT_TRUE(std::equal(bytes, bytes + 4, row.Expected)) << row.Text;
        EXPECT_EQ(bytes[4], 0x77) << row.Text;
    }
}
