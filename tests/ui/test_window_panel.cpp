// The parameter panel: a block shown and collected again, the codes outside the lists, and the
// frequency derived from band and channel.
#include <QSignalSpy>

#include "ModalCloser.h"
#include "test_window_fixture.h"

namespace {

// The other fields keep their default codes, so just the two given here can affect the frequency.
// The numbers are not limited to the lists: tests pass band 0 or channel 99 on purpose.
TModuleParams WithBandAndChannel(int Band, int Channel) {
    TModuleParams params = DefaultBlock();
    params.Band = static_cast<std::uint8_t>(Band);
    params.Channel = static_cast<std::uint8_t>(Channel);
    return params;
}

}  // namespace

// The frequency is a base for the band plus the channel in MHz. The bases that follow from the
// rows are 413.92, 469.92, 848.92 and 894.92 for bands 1 to 4, so band 3 with channel 20 gives
// 868.92. Both ends and the middle of the channel list are tried for each band.
TEST_F(WindowTest, FrequencyOfEveryBandAtChannels1_20_40) {
    struct Row {
        int Band, Channel;
        const char* Text;
    };
    const Row rows[] = {
        {1, 1, "414.92 MHz"},  {1, 20, "433.92 MHz"}, {1, 40, "453.92 MHz"}, {2, 1, "470.92 MHz"},
        {2, 20, "489.92 MHz"}, {2, 40, "509.92 MHz"}, {3, 1, "849.92 MHz"},  {3, 20, "868.92 MHz"},
        {3, 40, "888.92 MHz"}, {4, 1, "895.92 MHz"},  {4, 20, "914.92 MHz"}, {4, 40, "934.92 MHz"},
    };
    for (const Row& row : rows) {
        Window->ShowParams(WithBandAndChannel(row.Band, row.Channel));
        EXPECT_EQ(Frequency(), row.Text) << "band " << row.Band << " channel " << row.Channel;
    }
}

// The default locale is read when the text is built, so each change of locale is followed by
// showing a block again.
TEST_F(WindowTest, FrequencyUsesTheLocaleDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Window->ShowDefaultParams();
    EXPECT_EQ(Frequency(), "433,92 MHz");
    Window->ShowParams(WithBandAndChannel(4, 20));
    EXPECT_EQ(Frequency(), "914,92 MHz");

    // Only the separator comes from the locale, not the locale's own digits.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    Window->ShowDefaultParams();
    EXPECT_EQ(Frequency(), QString::fromUtf8("433\u066B92 MHz"));
    // Marathi writes numbers with digits of its own but has a point as separator, so the expected
    // text is the same as the plain one.
    QLocale::setDefault(QLocale(QLocale::Marathi, QLocale::India));
    Window->ShowDefaultParams();
    EXPECT_EQ(Frequency(), "433.92 MHz");
}

TEST_F(WindowTest, UserChoiceOfBandOrChannelUpdatesTheFrequency) {
    // The panels start disabled, and a disabled list would not react to the keys sent below.
    Window->EnableParamControls(true);
    auto* band = Get<QComboBox>("cbxBand");
    auto* channel = Get<QComboBox>("cbxChannel");

    // The program's own selection raises no change.
    band->setCurrentIndex(3);
    // The list already stands at 915 here, but the text still belongs to 433.
    EXPECT_EQ(Frequency(), "433.92 MHz");
    // Back to the first item, so that the End key has a move to make; from the last item it would
    // change nothing.
    band->setCurrentIndex(0);

    // Keys choose the next item as the user would; each choice recomputes the frequency.
    band->setFocus();
    QTest::keyClick(band, Qt::Key_End);
    EXPECT_EQ(band->currentText(), "915");
    EXPECT_EQ(Frequency(), "914.92 MHz");
    // Two steps up from 915 pass 868 and end at 470. Channel 01 then gives 469.92 + 1 = 470.92.
    QTest::keyClick(band, Qt::Key_Up);
    QTest::keyClick(band, Qt::Key_Up);
    EXPECT_EQ(band->currentText(), "470");
    channel->setFocus();
    QTest::keyClick(channel, Qt::Key_Home);
    EXPECT_EQ(channel->currentText(), "01");
    EXPECT_EQ(Frequency(), "470.92 MHz");
}

TEST_F(WindowTest, EveryInRangeBlockComesBackUnchanged) {
    // Code points to the member under test, and First and Last are the ends of its valid range.
    // Rates and power count from 0 like the list index; the other fields count from 1.
    struct Field {
        const char* Name;
        std::uint8_t TModuleParams::*Code;
        int First, Last;
    };
    const Field fields[] = {
        {"channel", &TModuleParams::Channel, 1, 40},
        {"band", &TModuleParams::Band, 1, 4},
        {"RF data rate", &TModuleParams::RFDataRate, 0, 9},
        {"RF power", &TModuleParams::RFPower, 0, 7},
        {"baud rate", &TModuleParams::BaudRate, 0, 9},
        {"data bits", &TModuleParams::DataBits, 1, 3},
        {"stop bits", &TModuleParams::StopBits, 1, 2},
        {"parity", &TModuleParams::Parity, 1, 3},
    };
    for (const Field& field : fields) {
        for (int code = field.First; code <= field.Last; ++code) {
            TModuleParams block = DefaultBlock();
            // The member access binds first, so this reads as block.*(field.Code). Each block
            // differs from the default in one field at most, and comparing whole blocks also shows
            // when one control disturbs another.
            block.*field.Code = static_cast<std::uint8_t>(code);
            Window->ShowParams(block);
            EXPECT_EQ(Collected(), block) << field.Name << " " << code;
        }
    }
    // Identifier bytes, including both ends and every digit.
    const std::uint8_t ids[][6] = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                   {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB},
                                   {0xCD, 0xEF, 0x10, 0x0A, 0xA0, 0x5F}};
    for (const auto& id : ids) {
        TModuleParams block = DefaultBlock();
        // The first four bytes of a row go to NetID and the last two to NodeID.
        std::copy(id, id + 4, block.NetID);
        std::copy(id + 4, id + 6, block.NodeID);
        Window->ShowParams(block);
        EXPECT_EQ(Collected(), block);
    }
    // Each byte becomes two capital hex digits in the order of the array, so DE AD BE EF reads
    // DEADBEEF.
    const TModuleParams block{7, 3, 9, 0, 1, 3, 2, 3, {0xDE, 0xAD, 0xBE, 0xEF}, {0x12, 0x34}};
    Window->ShowParams(block);
    EXPECT_EQ(Get<QLineEdit>("edtNetID")->text(), "DEADBEEF");
    EXPECT_EQ(Get<QLineEdit>("edtNodeID")->text(), "1234");
    EXPECT_EQ(Get<QComboBox>("cbxBaudRate")->currentText(), "2400");
    EXPECT_EQ(Get<QComboBox>("cbxParity")->currentText(), "Even");
    EXPECT_EQ(Collected(), block);
}

TEST_F(WindowTest, CodesOutsideTheListsLeaveThemWithoutSelection) {
    // A list without selection has index -1. Fields that count from 0 give it back as a byte, 255;
    // fields that count from 1 add one first and give 0. An invalid code is thus not preserved:
    // baud rate 12 comes back as 255 and channel 41 as 0.
    struct Row {
        const char* List;
        std::uint8_t TModuleParams::*Code;
        std::uint8_t Shown;      // the code in the block
        std::uint8_t Collected;  // what the list without selection gives back
    };
    const Row rows[] = {
        {"cbxChannel", &TModuleParams::Channel, 0, 0},
        {"cbxChannel", &TModuleParams::Channel, 41, 0},
        {"cbxBand", &TModuleParams::Band, 0, 0},
        {"cbxBand", &TModuleParams::Band, 5, 0},
        {"cbxDataRate", &TModuleParams::RFDataRate, 10, 255},
        {"cbxPower", &TModuleParams::RFPower, 8, 255},
        {"cbxBaudRate", &TModuleParams::BaudRate, 12, 255},
        {"cbxBaudRate", &TModuleParams::BaudRate, 255, 255},
        {"cbxDataBit", &TModuleParams::DataBits, 0, 0},
        {"cbxDataBit", &TModuleParams::DataBits, 4, 0},
        {"cbxStop", &TModuleParams::StopBits, 3, 0},
        {"cbxParity", &TModuleParams::Parity, 4, 0},
        {"cbxParity", &TModuleParams::Parity, 255, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.List << " " << int(row.Shown));
        TModuleParams block = DefaultBlock();
        block.*row.Code = row.Shown;
        Window->ShowParams(block);
        EXPECT_EQ(Get<QComboBox>(row.List)->currentIndex(), -1);
        TModuleParams expected = block;
        expected.*row.Code = row.Collected;
        EXPECT_EQ(Collected(), expected);
    }
}

TEST_F(WindowTest, UnknownBandEmptiesTheFrequencyWithoutAnyReport) {
    // Created before the block is shown, so that a dialog opened by ShowParams itself would be
    // counted too.
    ModalCloser closer;
    Window->ShowParams(WithBandAndChannel(0, 20));
    EXPECT_EQ(Get<QComboBox>("cbxBand")->currentIndex(), -1);
    EXPECT_EQ(Frequency(), "");
    // The all-zero block sets every other control all the same.
    Window->ShowParams(TModuleParams{7, 0, 0, 0, 0, 0, 0, 0, {1, 2, 3, 4}, {5, 6}});
    EXPECT_EQ(Frequency(), "");
    EXPECT_EQ(Get<QComboBox>("cbxChannel")->currentText(), "07");
    EXPECT_EQ(Get<QLineEdit>("edtNetID")->text(), "01020304");
    EXPECT_EQ(Get<QLineEdit>("edtNodeID")->text(), "0506");
    // Running the event loop for a moment gives a report that was merely queued the chance to
    // appear before the count is read.
    QTest::qWait(100);
    EXPECT_EQ(closer.Count(), 0);
    // A known band again brings the frequency back.
    Window->ShowDefaultParams();
    EXPECT_EQ(Frequency(), "433.92 MHz");
}

// With no channel selected the base of the band is shown as it is: 413.92 + 0 for band 1. Channel
// 99 is not in the list and ends the same way. A missing band, by contrast, leaves the text empty.
TEST_F(WindowTest, ChannelWithoutSelectionCountsAsChannel0) {
    Window->ShowParams(WithBandAndChannel(1, 0));
    EXPECT_EQ(Frequency(), "413.92 MHz");
    Window->ShowParams(WithBandAndChannel(2, 99));
    EXPECT_EQ(Frequency(), "469.92 MHz");
}
