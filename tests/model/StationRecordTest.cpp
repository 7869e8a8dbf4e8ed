// Transmitter and station records: defaults, setters, copies, equality, the patterns of both
// lists, the FM and TV channel plans, the ERP rules and the class defaults, the AM codes.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "StationTestSupport.h"
#include "common/Exceptions.h"
#include "model/Tam.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv {
namespace {

using testing_support::ExpectSameFm;
using testing_support::ExpectSamePoints;
using testing_support::ExpectSameTv;
using testing_support::FailureOf;

// A fresh FM record already holds the values Reset brings back in the next test; its channel 201
// and 88.1 MHz agree with the FM plan tested further down, as TV's channel 2 and 54 MHz agree with
// the TV plan.
TEST(StationRecordTest, ConstructionResetsToTheDefaults) {
    TFm fm;
    EXPECT_EQ(fm.GetTxType(), ttFm);
    EXPECT_EQ(fm.GetSource(), TDatabaseSource(3));
    EXPECT_EQ(fm.GetName(), "Ottawa");
    EXPECT_EQ(fm.GetCountryCode(), "CA");
    EXPECT_EQ(fm.GetProvinceCode(), "ON");
    // 45 degrees north, 75 west.
    EXPECT_NEAR(fm.GetCoord().GetLatRad(), 45 * M_PI / 180, 1e-15);
    EXPECT_NEAR(fm.GetCoord().GetLonRad(), -75 * M_PI / 180, 1e-15);
    EXPECT_EQ(fm.GetChannel(), 201);
    EXPECT_NEAR(fm.GetFrequency_MHz(), 88.1, 1e-12);
    EXPECT_EQ(fm.GetCallSign(), "C");
    EXPECT_EQ(fm.GetBannerCode(), "UC");
    EXPECT_EQ(fm.GetClassCode(), "A");
    EXPECT_EQ(fm.GetNetworkCode(), "SPACE");
    EXPECT_EQ(fm.GetAntMode(), samOmni);
    EXPECT_EQ(fm.GetMinVerGain_percent(), 0.1);
    EXPECT_EQ(fm.GetLimitsCode(), "");
    EXPECT_EQ(fm.GetMaxErp_W(), 0);
    EXPECT_EQ(fm.GetAvgErp_W(), 0);

    TTv tv;
    EXPECT_EQ(tv.GetTxType(), ttTv);
    EXPECT_EQ(tv.GetChannel(), 2);
    EXPECT_EQ(tv.GetFrequency_MHz(), 54);
    EXPECT_EQ(tv.GetClassCode(), "A");
    EXPECT_FALSE(tv.GetLimitGradeBContour());
    EXPECT_EQ(tv.GetModulationType(), tvmAnalog);

    TAm am;
    EXPECT_EQ(am.GetTxType(), ttAm);
    EXPECT_EQ(am.GetName(), "");  // a transmitter's default; only stations are in Ottawa
    EXPECT_EQ(am.GetFrequency_MHz(), 0);
    EXPECT_EQ(am.GetCallSign(), "");
}

TEST(StationRecordTest, ResetKeepsTheSourceAndEmptiesThePatterns) {
    TFm fm;
    fm.SetSource(TDatabaseSource(9));
    fm.SetName("Gatineau");
    fm.SetChannel(250);
    TPattern haat;
    haat.Add(0, 100);
    fm.SetHaat(haat);
    fm.AddAntPat(TAntennaPattern());
    fm.SetHorPeakErp_W(5);
    // Reset brings back the construction values for every field checked here except the source,
    // which keeps 9; the HAAT pattern and the pattern list are emptied and the ERP is zeroed.
    fm.Reset();
    EXPECT_EQ(fm.GetSource(), TDatabaseSource(9));
    EXPECT_EQ(fm.GetName(), "Ottawa");
    EXPECT_EQ(fm.GetChannel(), 201);
    EXPECT_EQ(fm.GetHaat().Size(), 0);
    EXPECT_EQ(fm.GetAntPatCount(), 0);
    EXPECT_EQ(fm.GetHorPeakErp_W(), 0);
}

TEST(StationRecordTest, TextSettersTrimExceptTheLimitsCode) {
    TFm fm;
    fm.SetName("  Hull \t");
    fm.SetCountryCode(" US ");
    fm.SetProvinceCode(" QC");
    fm.SetCallSign(" CKOI ");
    fm.SetBannerCode("FM ");
    fm.SetClassCode(" C1");
    fm.SetNetworkCode(" NRJ ");
    fm.SetLimitsCode("  L ");
    EXPECT_EQ(fm.GetName(), "Hull");
    EXPECT_EQ(fm.GetCountryCode(), "US");
    EXPECT_EQ(fm.GetProvinceCode(), "QC");
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
    EXPECT_EQ(fm.GetBannerCode(), "FM");
    EXPECT_EQ(fm.GetClassCode(), "C1");
    EXPECT_EQ(fm.GetNetworkCode(), "NRJ");
    // The limits code is stored exactly as given, spaces included, unlike every other text field
    // set above.
    EXPECT_EQ(fm.GetLimitsCode(), "  L ");
    TTv tv;
    tv.SetOffsetPrec(" + ");
    EXPECT_EQ(tv.GetOffsetPrec(), "+");
    TAm am;
    // For AM the call sign is trimmed and upper-cased, the accented letter included, so " cjad é "
    // reads "CJAD É"; the AM banner code is kept untrimmed.
    am.SetCallSign(" cjad é ");
    am.SetBannerCode(" AM ");
    EXPECT_EQ(am.GetCallSign(), "CJAD É");
    EXPECT_EQ(am.GetBannerCode(), " AM ");
}

// Published FM channel plan: channel 201 is 88.1 MHz, every channel 0.2 MHz above the last.
TEST(StationRecordTest, FmChannelsAndFrequenciesFollowThePlan) {
    struct Case {
        int channel;
        double frequency;
    };
    // Each case is the channel 201 frequency plus 0.2 MHz per channel: 250 is 88.1 + 49 × 0.2 =
    // 97.9, and 300 is 88.1 + 99 × 0.2 = 107.9.
    const Case cases[] = {{201, 88.1}, {202, 88.3}, {250, 97.9}, {299, 107.7}, {300, 107.9}};
    for (const Case& c : cases) {
        TFm fm;
        fm.SetChannel(c.channel);
        EXPECT_NEAR(fm.GetFrequency_MHz(), c.frequency, 1e-9) << c.channel;
        // Setting a frequency derives the channel back but keeps the frequency exactly as given,
        // not the channel's own value.
        fm.SetFrequency_MHz(c.frequency);
        EXPECT_EQ(fm.GetChannel(), c.channel) << c.frequency;
        EXPECT_EQ(fm.GetFrequency_MHz(), c.frequency);  // stored as given
    }
    // Within a channel, the frequency rounds to the nearest tenth first: 88.14 is 88.1.
    TFm fm;
    // 88.14 rounds to 88.1, channel 201, and 88.26 rounds to 88.3, channel 202, so a slightly off
    // frequency still lands on its nearest channel.
    fm.SetFrequency_MHz(88.14);
    EXPECT_EQ(fm.GetChannel(), 201);
    fm.SetFrequency_MHz(88.26);
    EXPECT_EQ(fm.GetChannel(), 202);
    // Every channel survives the round trip through its frequency.
    for (int channel = 200; channel <= 300; ++channel) {
        fm.SetChannel(channel);
        fm.SetFrequency_MHz(fm.GetFrequency_MHz());
        EXPECT_EQ(fm.GetChannel(), channel);
    }
}

TEST(StationRecordTest, AFrequencyNoChannelCanStandForGivesChannelZero) {
    TFm fm;
    // A NaN and frequencies of magnitude 1e300, far beyond any int channel, give channel 0 for FM
    // and TV alike.
    fm.SetFrequency_MHz(std::nan(""));
    EXPECT_EQ(fm.GetChannel(), 0);
    fm.SetFrequency_MHz(1e300);
    EXPECT_EQ(fm.GetChannel(), 0);
    TTv tv;
    tv.SetFrequency_MHz(-1e300);
    EXPECT_EQ(tv.GetChannel(), 0);
}

// Published TV channel plan (lower channel edges): 2 = 54 MHz, 5 = 76, 7 = 174, 14 = 470, 69 =
// 800.
TEST(StationRecordTest, TvChannelsAndFrequenciesFollowThePlan) {
    struct Case {
        int channel;
        double frequency;
    };
    // Channels 2 to 4 step by 6 from 54, 5 and 6 start again at 76, 7 to 13 step by 6 from 174,
    // and 14 up step by 6 from 470, so 36 is 470 + 22 × 6 = 602 and 83 is 884.
    const Case cases[] = {{2, 54},   {3, 60},   {4, 66},   {5, 76},   {6, 82},  {7, 174},
                          {13, 210}, {14, 470}, {36, 602}, {69, 800}, {83, 884}};
    for (const Case& c : cases) {
        TTv tv;
        tv.SetChannel(c.channel);
        EXPECT_EQ(tv.GetFrequency_MHz(), c.frequency) << c.channel;
        tv.SetFrequency_MHz(c.frequency);
        EXPECT_EQ(tv.GetChannel(), c.channel) << c.frequency;
    }
    TTv tv;
    tv.SetFrequency_MHz(55.25);  // a visual carrier inside channel 2
    EXPECT_EQ(tv.GetChannel(), 2);
    tv.SetFrequency_MHz(72);  // the band edge: the first rule gives (72 - 42) / 6
    EXPECT_EQ(tv.GetChannel(), 5);
    // 216 MHz is the top edge of channel 13 and falls under the same rule that maps 470 to (470 -
    // 386) / 6 = 14, so the channel comes out negative.
    tv.SetFrequency_MHz(216);
    EXPECT_EQ(tv.GetChannel(), -28);  // (216 - 386) / 6, truncated toward zero
}

// Channels from 84 up lie above 884 MHz, where a frequency stands for itself: those channels do
// not come back from their frequency.
TEST(StationRecordTest, TvChannelRoundTripBreaksFromChannel84) {
    TTv tv;
    // Channels below 2, down to -3, survive the trip, and so do channels above 884, which are
    // taken as a frequency in MHz both ways, as the check on 900 after the loop shows.
    for (int channel = -3; channel <= 1000; ++channel) {
        tv.SetChannel(channel);
        const double frequency = tv.GetFrequency_MHz();
        tv.SetFrequency_MHz(frequency);
        const bool survives = channel < 84 || channel > 884;
        if (survives) {
            EXPECT_EQ(tv.GetChannel(), channel);
        } else {
            // Channel 84 gives 470 + 70 × 6 = 890 MHz, and 890 read back is channel 890, which is
            // 6 × 84 + 386.
            EXPECT_EQ(tv.GetChannel(), 6 * channel + 386) << channel;
        }
    }
    tv.SetChannel(900);
    EXPECT_EQ(tv.GetFrequency_MHz(), 900);
}

TEST(StationRecordTest, MaximumAndAverageErpRules) {
    struct Case {
        double a;  // FM horizontal, TV visual
        double b;  // FM vertical, TV aural
        double set;
        double aAfter;
        double bAfter;
    };
    // A value at or below the lower of A and B goes to both; between them only the lower one takes
    // it (1500 raises B in the third case and A in the fourth); in the fifth, 2500 above both goes
    // to B alone and A stays at 1000.
    const Case cases[] = {
        {2000, 1000, 500, 500, 500},     // not above either: both
        {2000, 1000, 1000, 1000, 1000},  // equal to the lower: both
        {2000, 1000, 1500, 2000, 1500},  // reaches B only: B
        {1000, 2000, 1500, 1500, 2000},  // below B: A
        {1000, 2000, 2500, 1000, 2500},  // above both: B
        {1000, 1000, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TFm fm;
        fm.SetHorPeakErp_W(c.a);
        fm.SetVerPeakErp_W(c.b);
        fm.SetMaxErp_W(c.set);
        EXPECT_EQ(fm.GetHorPeakErp_W(), c.aAfter);
        EXPECT_EQ(fm.GetVerPeakErp_W(), c.bAfter);
        // The maximum read back is the larger of the two after the setter, so it can differ from
        // the value set: 1500 in the third case leaves the maximum at 2000.
        EXPECT_EQ(fm.GetMaxErp_W(), std::max(c.aAfter, c.bAfter));
        // The average values follow the same rule as the peak ones, with the same table; so do the
        // TV visual and aural values below.
        fm.SetHorAvgErp_W(c.a);
        fm.SetVerAvgErp_W(c.b);
        fm.SetAvgErp_W(c.set);
        EXPECT_EQ(fm.GetHorAvgErp_W(), c.aAfter);
        EXPECT_EQ(fm.GetVerAvgErp_W(), c.bAfter);
        EXPECT_EQ(fm.GetAvgErp_W(), std::max(c.aAfter, c.bAfter));

        TTv tv;
        tv.SetVisualPeakErp_W(c.a);
        tv.SetAuralPeakErp_W(c.b);
        tv.SetMaxErp_W(c.set);
        EXPECT_EQ(tv.GetVisualPeakErp_W(), c.aAfter);
        EXPECT_EQ(tv.GetAuralPeakErp_W(), c.bAfter);
        tv.SetVisualAvgErp_W(c.a);
        tv.SetAuralAvgErp_W(c.b);
        tv.SetAvgErp_W(c.set);
        EXPECT_EQ(tv.GetVisualAvgErp_W(), c.aAfter);
        EXPECT_EQ(tv.GetAuralAvgErp_W(), c.bAfter);
        EXPECT_EQ(tv.GetAvgErp_W(), std::max(c.aAfter, c.bAfter));
    }
}

// A default HAAT is an 8-point pattern, one point every 45 degrees from 0 to 315, all with one
// value; the size check is fatal, so the loop never asks for a missing point.
void ExpectOmni(const TPattern& haat, double value) {
    ASSERT_EQ(haat.Size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(haat.GetPoint(i)->GetAngle(), 45.0 * i);
        EXPECT_EQ(haat.GetPoint(i)->GetValue(), value);
    }
}

TEST(StationRecordTest, FmClassDefaults) {
    struct Case {
        const char* classCode;
        double haat;
        double erp;
    };
    // Class codes match case-sensitively: "a" falls back to 60 m and 0 W like the unknown "D" and
    // the empty code, while B and C2 share their values.
    const Case cases[] = {{"LP", 60, 50},     {"A1", 100, 250},   {"A", 100, 6000},
                          {"B1", 100, 25000}, {"B", 150, 50000},  {"C2", 150, 50000},
                          {"C1", 300, 50000}, {"C", 600, 100000}, {"a", 60, 0},
                          {"D", 60, 0},       {"", 60, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classCode);
        TFm fm;
        fm.SetClassCode(c.classCode);
        fm.SetAlDefaultHaat();
        // The ERP default goes to all four values: vertical and horizontal, average and peak.
        fm.SetAlDefaultErp();
        ExpectOmni(fm.GetHaat(), c.haat);
        EXPECT_EQ(fm.GetVerAvgErp_W(), c.erp);
        EXPECT_EQ(fm.GetVerPeakErp_W(), c.erp);
        EXPECT_EQ(fm.GetHorAvgErp_W(), c.erp);
        EXPECT_EQ(fm.GetHorPeakErp_W(), c.erp);
    }
}

TEST(StationRecordTest, TvClassDefaultsByChannel) {
    struct Case {
        int channel;
        const char* classCode;
        double haat;
        double erp;
    };
    // The defaults depend on the channel as well as the class: LP gives 100 W on channel 2, 400 on
    // 7 and 5000 on 14, and A gives nothing on 4 but 10000 W on 14; channels 1 and -5, REG on 14
    // and the lower-case "lp" get the fallback of 30 m and 0 W.
    const Case cases[] = {
        {2, "LP", 30, 100},      {6, "REG", 150, 1000000}, {4, "A", 30, 0},
        {7, "LP", 30, 400},      {13, "REG", 150, 325000}, {10, "B", 30, 0},
        {14, "LP", 30, 5000},    {14, "A", 100, 10000},    {40, "B", 150, 100000},
        {69, "C", 300, 1000000}, {83, "D", 600, 5000000},  {14, "REG", 30, 0},
        {1, "LP", 30, 0},        {-5, "A", 30, 0},         {20, "lp", 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + c.classCode);
        TTv tv;
        tv.SetChannel(c.channel);
        tv.SetClassCode(c.classCode);
        tv.SetAlDefaultHaat();
        tv.SetAlDefaultErp();
        ExpectOmni(tv.GetHaat(), c.haat);
        EXPECT_EQ(tv.GetVisualAvgErp_W(), c.erp);
        EXPECT_EQ(tv.GetVisualPeakErp_W(), c.erp);
        EXPECT_EQ(tv.GetAuralAvgErp_W(), c.erp);
        EXPECT_EQ(tv.GetAuralPeakErp_W(), c.erp);
    }
}

TEST(StationRecordTest, CopyRunsTheSettersAndEndsWithTheChannelsFrequency) {
    TTv tv;
    tv.SetSource(TDatabaseSource(7));
    tv.SetName("Québec");
    tv.SetCallSign("CFCM");
    tv.SetChannel(4);
    tv.SetFrequency_MHz(67.25);  // visual carrier: channel stays 4
    tv.SetOffsetPrec("+");
    tv.SetZone(TTvZone(2));
    TPattern grade;
    grade.Add(0, 55);
    tv.SetOptionnalContourGradeA(grade);
    TAntennaPattern vertical;
    vertical.SetOrientation(poVertical);
    vertical.SetKey(3);
    tv.AddAntPatAsDefault(vertical);

    TTv copy;
    // Assignment ends by setting the channel, so the frequency is derived again from channel 4 and
    // the 67.25 MHz visual carrier is lost.
    copy = tv;
    EXPECT_EQ(copy.GetChannel(), 4);
    EXPECT_EQ(copy.GetFrequency_MHz(), 66);  // derived again from the channel
    TTv expected(tv);
    // Setting the channel again brings the expected record to 66 MHz too, so the field-by-field
    // comparison allows only that derived frequency to differ from the source.
    expected.SetChannel(4);
    ExpectSameTv(copy, expected);
    EXPECT_EQ(copy.GetSource(), TDatabaseSource(7));
    EXPECT_EQ(copy.GetDefaultVerAntPat()->GetKey(), 3);
    EXPECT_NE(copy.GetDefaultVerAntPat(), tv.GetDefaultVerAntPat());  // deep

    copy = copy;  // assigning to itself changes nothing
    ExpectSameTv(copy, expected);
}

TEST(StationRecordTest, CopyFromARecordOfAnotherKindIsRefusedBeforeAnythingChanges) {
    TFm fm;
    fm.SetCallSign("CKOI");
    TTv tv;
    tv.SetCallSign("CFTM");
    TAm am;
    am.SetCallSign("CJAD");
    // Each Copy checks the kind of its source and throws; the checks after the four calls confirm
    // that no field of any target changed.
    EXPECT_EQ(FailureOf([&] { fm.Copy(tv); }),
              "TFm::Copy has failed.\nThe record to copy from is not an FM record.");
    EXPECT_EQ(FailureOf([&] { tv.Copy(fm); }),
              "TTv::Copy has failed.\nThe record to copy from is not a TV record.");
    // The station-level Copy fails with an AM record as well, since by its message an AM record is
    // not a station.
    EXPECT_EQ(FailureOf([&] { fm.TStation::Copy(am); }),
              "TStation::Copy has failed.\nThe record to copy from is not a station.");
    EXPECT_EQ(FailureOf([&] { am.Copy(fm); }),
              "TAm::Copy has failed.\nThe record to copy from is not an AM record.");
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
    EXPECT_EQ(fm.GetTxType(), ttFm);
    EXPECT_EQ(tv.GetCallSign(), "CFTM");
    EXPECT_EQ(am.GetCallSign(), "CJAD");
    EXPECT_EQ(am.GetName(), "");
    // The station part of another station kind is a station: that copy is allowed.
    fm.TStation::Copy(tv);
    EXPECT_EQ(fm.GetCallSign(), "CFTM");
}

TEST(StationRecordTest, StationsAreEqualByCallSignAlone) {
    TFm a;
    TFm b;
    a.SetCallSign("CKOI");
    b.SetCallSign("CKOI");
    b.SetFrequency_MHz(104.9);
    // The records differ in frequency yet compare equal, and a call sign differing only in case
    // breaks equality, so the comparison is exact and on the call sign only.
    EXPECT_TRUE(a == b);
    b.SetCallSign("ckoi");
    EXPECT_FALSE(a == b);
    TTv tv;
    tv.SetCallSign("CKOI");
    // IsEqual accepts a TV record with the same call sign; against the AM record, whose call sign
    // is still empty, it is false.
    EXPECT_TRUE(a.IsEqual(tv));
    TAm am;
    EXPECT_FALSE(a.IsEqual(am));
}

TEST(StationRecordTest, AmEqualityAndOrder) {
    TAm a;
    TAm b;
    a.SetCallSign("cjad ");
    b.SetCallSign("CJAD");
    a.SetBannerCode("AM");
    b.SetBannerCode("AM");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    b.SetBannerCode("AN");
    EXPECT_FALSE(a == b);
    // With equal call signs the banner code decides both equality and order: "AM" comes before
    // "AN".
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    b.SetCallSign("CHRC");
    EXPECT_TRUE(b < a);  // call sign first
    TAm copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(copy.GetBannerCode(), "AM");
}

// Builds a pattern carrying only a key and an orientation, so the list checks can tell patterns
// apart by key.
TAntennaPattern Keyed(int key, TPatternOrientation orientation) {
    TAntennaPattern pattern;
    pattern.SetKey(key);
    pattern.SetOrientation(orientation);
    return pattern;
}

TEST(StationRecordTest, PatternsOfBothListsHorizontalFirst) {
    TFm fm;
    fm.AddAntPat(Keyed(1, poHorizontal));
    fm.AddAntPat(Keyed(3, poVertical));
    fm.AddAntPatAsDefault(Keyed(2, poHorizontal));
    // The two orientations go to separate lists; the combined index and the walk below put every
    // horizontal pattern before the vertical ones, giving keys 1, 2, 3 at indexes 0, 1, 2.
    EXPECT_EQ(fm.GetAntPatCount(), 3);
    EXPECT_EQ(fm.GetHorAntPatCount(), 2);
    EXPECT_EQ(fm.GetVerAntPatCount(), 1);
    // Adding as default sets the default of the pattern's own orientation only; the vertical list
    // still has none.
    EXPECT_EQ(fm.GetDefaultHorAntPat()->GetKey(), 2);
    EXPECT_EQ(fm.GetDefaultVerAntPat(), nullptr);

    std::vector<int> keys;
    // GetFirstAntPat restarts the walk and GetNextAntPat advances it, returning null past the end
    // and again on any later call.
    for (TAntennaPattern* p = fm.GetFirstAntPat(); p != nullptr; p = fm.GetNextAntPat()) {
        keys.push_back(p->GetKey());
    }
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(fm.GetNextAntPat(), nullptr);
    EXPECT_EQ(fm.GetAntPat(3), nullptr);
    EXPECT_EQ(fm.GetAntPat(-1), nullptr);
    EXPECT_EQ(fm.GetAntPat(2)->GetKey(), 3);
    EXPECT_EQ(fm.GetHorAntPat(1)->GetKey(), 2);
    EXPECT_EQ(fm.GetVerAntPat(0)->GetKey(), 3);
    EXPECT_EQ(fm.GetFirstHorAntPat()->GetKey(), 1);
    EXPECT_EQ(fm.GetNextHorAntPat()->GetKey(), 2);
    EXPECT_EQ(fm.GetNextHorAntPat(), nullptr);

    fm.SetDefaultAntPat(fm.GetAntPat(2));
    EXPECT_EQ(fm.GetDefaultVerAntPat()->GetKey(), 3);
    // Removing key 1 shifts key 2 to horizontal index 0, and the default follows the pattern, not
    // the old index.
    fm.RemoveAntPat(fm.GetAntPat(0));
    EXPECT_EQ(fm.GetHorAntPatCount(), 1);
    EXPECT_EQ(fm.GetDefaultHorAntPat()->GetKey(), 2);
    EXPECT_EQ(FailureOf([&] { fm.RemoveAntPat(nullptr); }), "NULL Pointer.");
    EXPECT_EQ(FailureOf([&] { fm.SetDefaultAntPat(nullptr); }), "NULL Pointer.");
    const TAntennaPattern stranger = Keyed(9, poHorizontal);
    // A pattern held by neither list is refused with a message of its own, distinct from the null
    // case.
    EXPECT_EQ(FailureOf([&] { fm.RemoveAntPat(&stranger); }),
              "Unable to delete pattern.\nPattern was not found.");
    fm.RemoveHorAntPat(0);
    fm.SetDefaultVerAntPat(-1);
    EXPECT_EQ(fm.GetDefaultVerAntPat(), nullptr);
    fm.ClearAntPatList();
    EXPECT_EQ(fm.GetAntPatCount(), 0);
    EXPECT_EQ(fm.GetFirstAntPat(), nullptr);
}

TEST(StationRecordTest, StreamRoundTripKeepsEveryFieldAndLeavesTheStreamAtTheEnd) {
    TFm fm;
    fm.SetName("L'Assomption");
    fm.SetCallSign("CJLM");
    fm.SetFrequency_MHz(103.5);
    fm.SetGroundLevel_mAmsl(1.0 / 3.0);
    fm.SetVerAvgErp_W(12345.678);
    TPattern contour;
    contour.Add(10, 20.125);
    contour.Add(350.5, 1e-3);
    fm.SetOptionnalContour3000(contour);
    TTv tv;
    tv.SetZone(TTvZone(200));
    tv.SetModulationType(tvmDigital);
    TAm am;
    am.SetCallSign("CKAC");

    std::stringstream stream;
    // The three records are written back to back in one stream and read in the same order, each
    // reader stopping at the end of its own record.
    stream << fm << tv << am;
    TFm fmRead;
    TTv tvRead;
    TAm amRead;
    stream >> fmRead >> tvRead >> amRead;
    // Floating values travel with 16 decimals: exact for these, to 1e-16 for a third.
    EXPECT_NEAR(fmRead.GetGroundLevel_mAmsl(), 1.0 / 3.0, 1e-16);
    // The third is set back exactly so that the comparison, exact on every floating field, can
    // pass.
    fmRead.SetGroundLevel_mAmsl(1.0 / 3.0);
    ExpectSameFm(fmRead, fm);
    ExpectSameTv(tvRead, tv);
    testing_support::ExpectSameAm(amRead, am);
    // Reading the coordinate set the stream to throw on failure, and left it so.
    EXPECT_EQ(stream.exceptions(), std::ios::badbit | std::ios::failbit);
    stream.exceptions(std::ios::goodbit);
    // With exceptions turned off, a further read finds nothing, so the three readers consumed the
    // whole stream.
    std::string rest;
    EXPECT_FALSE(stream >> rest);
}

}  // namespace
}  // namespace kv
