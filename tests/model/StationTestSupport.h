/*
 * Gives the station record tests two kinds of help: FailureOf runs an action and returns the
 * message of what it throws, and the ExpectSame functions compare two records field by field with
 * gtest expectations. The comparisons are layered like the records: transmitter fields first, then
 * the station fields with the HAAT, the ERP contour and both pattern lists, then the FM or TV
 * fields, while AM goes straight from the transmitter fields to its own codes. Patterns and points
 * are compared through the pattern test helpers. Every floating field is compared exactly, so a
 * caller must first restore any value a stream carries only approximately.
 */
#pragma once
// Helpers of the station record tests: failure messages, field-by-field comparisons of records.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PatternTestSupport.h"
#include "common/Exceptions.h"
#include "model/Tam.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv::testing_support {

// The message of the kv::Exception `action` throws; "(no failure)" when it returns.
inline std::string FailureOf(const std::function<void()>& action) {
    // The library exception is caught before std::exception, so its Message comes back bare; any
    // other standard exception comes back tagged, so it never matches an expected library message;
    // throws of other types pass through.
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return std::string("(not a library exception) ") + e.what();
    }
    return "(no failure)";
}

// The fatal count check returns from this helper only, so the loop never indexes past the shorter
// list; the default index is compared too, so the same patterns with another default fail.
inline void ExpectSameList(const TAntennaPatternList& actual, const TAntennaPatternList& expected) {
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    EXPECT_EQ(actual.GetDefaultIndex(), expected.GetDefaultIndex());
    for (int i = 0; i < expected.GetCount(); ++i) {
        ExpectSameAntennaPattern(actual[i], expected[i]);
    }
}

inline void ExpectSameTx(const TTx& actual, const TTx& expected) {
    EXPECT_EQ(actual.GetTxType(), expected.GetTxType());
    EXPECT_EQ(actual.GetSource(), expected.GetSource());
    EXPECT_EQ(actual.GetName(), expected.GetName());
    EXPECT_EQ(actual.GetCountryCode(), expected.GetCountryCode());
    EXPECT_EQ(actual.GetProvinceCode(), expected.GetProvinceCode());
    EXPECT_EQ(actual.GetCoord().GetLatRad(), expected.GetCoord().GetLatRad());
    EXPECT_EQ(actual.GetCoord().GetLonRad(), expected.GetCoord().GetLonRad());
    EXPECT_EQ(actual.GetFrequency_MHz(), expected.GetFrequency_MHz());
}

inline void ExpectSameStation(const TStation& actual, const TStation& expected) {
    ExpectSameTx(actual, expected);
    EXPECT_EQ(actual.GetCallSign(), expected.GetCallSign());
    EXPECT_EQ(actual.GetBannerCode(), expected.GetBannerCode());
    EXPECT_EQ(actual.GetClassCode(), expected.GetClassCode());
    EXPECT_EQ(actual.GetNetworkCode(), expected.GetNetworkCode());
    EXPECT_EQ(actual.GetAntMode(), expected.GetAntMode());
    EXPECT_EQ(actual.GetGroundLevel_mAmsl(), expected.GetGroundLevel_mAmsl());
    EXPECT_EQ(actual.GetRadCenter_mAmsl(), expected.GetRadCenter_mAmsl());
    EXPECT_EQ(actual.GetBeamTilt_deg(), expected.GetBeamTilt_deg());
    EXPECT_EQ(actual.GetMinVerGain_percent(), expected.GetMinVerGain_percent());
    EXPECT_EQ(actual.GetEHaat_mAgl(), expected.GetEHaat_mAgl());
    EXPECT_EQ(actual.GetOverallHeight_mAgl(), expected.GetOverallHeight_mAgl());
    EXPECT_EQ(actual.GetLimitsCode(), expected.GetLimitsCode());
    EXPECT_EQ(actual.GetStatus(), expected.GetStatus());
    EXPECT_EQ(actual.GetChannel(), expected.GetChannel());
    // The HAAT and the ERP contour are compared point by point, and both pattern lists with their
    // defaults.
    ExpectSamePoints(actual.GetHaat(), expected.GetHaat());
    ExpectSamePoints(actual.GetErpContour(), expected.GetErpContour());
    ExpectSameList(actual.GetHorAntPatList(), expected.GetHorAntPatList());
    ExpectSameList(actual.GetVerAntPatList(), expected.GetVerAntPatList());
}

inline void ExpectSameFm(const TFm& actual, const TFm& expected) {
    ExpectSameStation(actual, expected);
    EXPECT_EQ(actual.GetVerAvgErp_W(), expected.GetVerAvgErp_W());
    EXPECT_EQ(actual.GetVerPeakErp_W(), expected.GetVerPeakErp_W());
    EXPECT_EQ(actual.GetHorAvgErp_W(), expected.GetHorAvgErp_W());
    EXPECT_EQ(actual.GetHorPeakErp_W(), expected.GetHorPeakErp_W());
    ExpectSamePoints(actual.GetOptionnalContour500(), expected.GetOptionnalContour500());
    ExpectSamePoints(actual.GetOptionnalContour3000(), expected.GetOptionnalContour3000());
}

inline void ExpectSameTv(const TTv& actual, const TTv& expected) {
    ExpectSameStation(actual, expected);
    EXPECT_EQ(actual.GetVisualAvgErp_W(), expected.GetVisualAvgErp_W());
    EXPECT_EQ(actual.GetVisualPeakErp_W(), expected.GetVisualPeakErp_W());
    EXPECT_EQ(actual.GetAuralAvgErp_W(), expected.GetAuralAvgErp_W());
    EXPECT_EQ(actual.GetAuralPeakErp_W(), expected.GetAuralPeakErp_W());
    EXPECT_EQ(actual.GetLimitGradeBContour(), expected.GetLimitGradeBContour());
    EXPECT_EQ(actual.GetOffsetPrec(), expected.GetOffsetPrec());
    EXPECT_EQ(actual.GetOffsetPrecInd(), expected.GetOffsetPrecInd());
    EXPECT_EQ(actual.GetZone(), expected.GetZone());
    EXPECT_EQ(actual.GetModulationType(), expected.GetModulationType());
    ExpectSamePoints(actual.GetOptionnalContourGradeA(), expected.GetOptionnalContourGradeA());
    ExpectSamePoints(actual.GetOptionnalContourGradeB(), expected.GetOptionnalContourGradeB());
}

// AM is compared from the transmitter fields rather than the station ones, so HAAT, pattern lists
// and channel are not looked at; the four codes it shares with stations come first, then the day
// and night status codes.
inline void ExpectSameAm(const TAm& actual, const TAm& expected) {
    ExpectSameTx(actual, expected);
    EXPECT_EQ(actual.GetCallSign(), expected.GetCallSign());
    EXPECT_EQ(actual.GetBannerCode(), expected.GetBannerCode());
    EXPECT_EQ(actual.GetClassCode(), expected.GetClassCode());
    EXPECT_EQ(actual.GetNetworkCode(), expected.GetNetworkCode());
    EXPECT_EQ(actual.GetStatusCodeDay(), expected.GetStatusCodeDay());
    EXPECT_EQ(actual.GetStatusCodeNight(), expected.GetStatusCodeNight());
}

}  // namespace kv::testing_support
