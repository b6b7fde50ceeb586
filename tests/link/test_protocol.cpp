/*
 * Pins down the bytes exchanged with the module: the request frames, the 14-byte parameter block
 * and the reading of replies. Parameters go from TModuleParams through ParamsToBytes or WriteFrame
 * to bytes, and come back through ParamsFromBytes. Replies become text with ReplyText, which can
 * then be split into model and version or tested for OK. Expected bytes are written out as hex, so
 * a change in field order or size shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "HexLiteral.h"
#include "protocol.h"

namespace {

TEST(ProtocolFrames, EachRequestHasItsBytes) {
    TModuleParams Defaults;
    GetDefaultParams(Defaults);
    // Starting from the defaults, only the last six bytes differ: four of NetID, then two of
    // NodeID.
    TModuleParams Ids = Defaults;
    const quint8 net[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    std::copy(net, net + 4, Ids.NetID);
    Ids.NodeID[0] = 0x00;
    Ids.NodeID[1] = 0xFF;

    const struct {
        const char* name;
        QByteArray frame;
        QByteArray expected;
    } cases[] = {
        {"identify", CMD_IDENTIFY, Hex("AAFAAA")},
        {"read", CMD_READ, Hex("AAFA01")},
        {"restore", CMD_DEFAULT, Hex("AAFA02")},
        {"write defaults", WriteFrame(Defaults), Hex("AAFA031401030703020101000000000000")},
        {"write ids in offset order", WriteFrame(Ids), Hex("AAFA0314010307030201010A1B2C3D00FF")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.frame.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString()) << c.name;
    }
    // Three bytes of header and command plus the 14-byte block.
    EXPECT_EQ(WriteFrame(Defaults).size(), 17);
}

TEST(ProtocolBlock, BytesRoundTripAndShortInputKeepsTheFill) {
    // Bytes are taken in order: 0x28 is channel 40, 0x04 the band, and the last six, 01020304 and
    // ABCD, are NetID and NodeID.
    const QByteArray bytes = Hex("280409070903020301020304ABCD");
    const TModuleParams Params = ParamsFromBytes(bytes);
    EXPECT_EQ(Params.Channel, 40);
    EXPECT_EQ(Params.Band, 4);
    EXPECT_EQ(Params.Parity, 3);
    EXPECT_EQ(Params.NetID[3], 0x04);
    EXPECT_EQ(Params.NodeID[1], 0xCD);
    EXPECT_EQ(ParamsToBytes(Params), bytes);

    TModuleParams Fill;
    GetDefaultParams(Fill);
    // Two bytes reach only Channel and Band; the fields behind them keep what Fill holds.
    const TModuleParams Partial = ParamsFromBytes(Hex("0102"), Fill);
    EXPECT_EQ(Partial.Channel, 1);
    EXPECT_EQ(Partial.Band, 2);
    EXPECT_EQ(Partial.RFDataRate, Fill.RFDataRate);
    EXPECT_EQ(Partial.Parity, Fill.Parity);
}

// The version begins four places after the first "_", skipping three characters: in "M1_abc2.0"
// the "_" is at 2 and the version at 6. Without a "_" it begins at index 3, as if the "_" were at
// -1.
TEST(ProtocolIdentification, SplitsModelAndVersion) {
    const struct {
        const char* reply;
        const char* model;
        const char* version;
    } cases[] = {
        {"M1_abc2.0", "M1", "2.0"},
        {"NOUNDERSCORE", "", "NDERSCORE"},  // the version starts at the fourth character
        {"AB_x", "AB", ""},
        {"_abcV1", "", "V1"},
        {"M1_abc", "M1", ""},
        {"A_b_cdef", "A", "def"},  // only the first "_" counts
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const TIdentification Id = SplitIdentification(QString::fromLatin1(c.reply));
        EXPECT_EQ(Id.Model.toStdString(), c.model) << c.reply;
        EXPECT_EQ(Id.Version.toStdString(), c.version) << c.reply;
    }
}

TEST(ProtocolReplies, OnlyAWholeOkInAnyCaseSucceeds) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"OK", true},   {"ok", true}, {"Ok", true}, {"OK!", false}, {"OK ", false},
                 {" OK", false}, {"O", false}, {"", false},  {"NO", false}};
    for (const auto& c : cases) EXPECT_EQ(IsOkReply(QString::fromLatin1(c.text)), c.ok) << c.text;
}

TEST(ProtocolReplies, TextKeepsEveryByteAsOneCharacter) {
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    const QByteArray raw("\x00\xFFO\x80", 4);
    const QString Text = ReplyText(raw);
    ASSERT_EQ(Text.size(), 4);
    EXPECT_EQ(Text.at(0).unicode(), 0x00);
    EXPECT_EQ(Text.at(1).unicode(), 0xFF);
    EXPECT_EQ(Text.at(3).unicode(), 0x80);
}

TEST(ProtocolDefaults, DefaultBlockIsTheModulesFactorySet) {
    TModuleParams Params;
    // The 0xEE fill makes a field that GetDefaultParams leaves unset show up in the comparison,
    // even one whose default is zero.
    std::memset(&Params, 0xEE, sizeof Params);
    GetDefaultParams(Params);
    EXPECT_EQ(ParamsToBytes(Params), Hex("1401030703020101000000000000"));
    EXPECT_EQ(RATE_TABLE[Params.RFDataRate], 9600);
    // Band counts from 1, so the default 1 picks entry 0, whereas RFDataRate indexes its table
    // directly.
    EXPECT_EQ(BAND_TABLE[Params.Band - 1], 433);
}

}  // namespace
