// FM, TV and AM record files in the current form: hand-written golden files read field by field
// and written back byte for byte, file names and extensions, failures that leave the record as
// it was, saves that cannot be made, and files with CR LF line ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "PatternTestSupport.h"
#include "StationTestSupport.h"
#include "common/Exceptions.h"
#include "model/Tam.h"
#include "model/Tfm.h"
#include "model/Ttv.h"

namespace kv {
namespace {

using testing_support::ExpectSameAm;
using testing_support::ExpectSameFm;
using testing_support::ExpectSameTv;
using testing_support::FailureOf;
using testing_support::Fixture;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

std::string CopyFixture(const TempFolder& dir, const std::string& fixture, const std::string& name,
                        bool crlf = false) {
    // Reads the golden file as raw bytes, so the loop below sees the fixture's own line ends.
    std::string bytes = ReadFileBytes(Fixture(fixture));
    if (crlf) {
        std::string converted;
        // Puts a CR before every LF, so "a\nb\n" becomes "a\r\nb\r\n"; a text that already had CR
        // LF would end up with CR CR LF.
        for (char c : bytes) {
            if (c == '\n') {
                converted += '\r';
            }
            converted += c;
        }
        bytes = converted;
    }
    const std::string path = dir / name;
    // Binary mode keeps the built bytes as they are. The temporary stream is closed, and so
    // flushed, at the end of this statement, before the path goes back to the caller.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The values the golden FM file holds, as its lines read.
void ExpectGoldenFm(const TFm& fm) {
    EXPECT_EQ(fm.GetTxType(), ttFm);
    EXPECT_EQ(fm.GetSource(), TDatabaseSource(5));
    EXPECT_EQ(fm.GetName(), "Montréal");
    EXPECT_EQ(fm.GetCountryCode(), "CA");
    EXPECT_EQ(fm.GetProvinceCode(), "QC");
    // Doubles are compared exactly, so every number has to come through the text of the file with
    // no rounding at all.
    EXPECT_EQ(fm.GetCoord().GetLatRad(), 0.7853981633974483);
    EXPECT_EQ(fm.GetCoord().GetLonRad(), -1.3089969389957472);
    EXPECT_EQ(fm.GetFrequency_MHz(), 88.5);
    EXPECT_EQ(fm.GetCallSign(), "CFRA");
    EXPECT_EQ(fm.GetBannerCode(), "FM");
    EXPECT_EQ(fm.GetClassCode(), "B");
    EXPECT_EQ(fm.GetNetworkCode(), "CBC");
    EXPECT_EQ(fm.GetAntMode(), samDirectional);
    EXPECT_EQ(fm.GetGroundLevel_mAmsl(), 120.25);
    EXPECT_EQ(fm.GetRadCenter_mAmsl(), 250.5);
    EXPECT_EQ(fm.GetOverallHeight_mAgl(), 140);
    EXPECT_EQ(fm.GetBeamTilt_deg(), 0.75);
    EXPECT_EQ(fm.GetMinVerGain_percent(), 0.1);
    EXPECT_EQ(fm.GetChannel(), 203);
    EXPECT_EQ(fm.GetEHaat_mAgl(), 130.125);
    // The limits code keeps its leading blank: " x" is expected as written, not trimmed.
    EXPECT_EQ(fm.GetLimitsCode(), " x");
    EXPECT_EQ(fm.GetStatus(), TStationStatus(2));
    // ASSERT ends this helper when the count is wrong, so GetPoint(1) below is only asked of a
    // pattern with at least two points.
    ASSERT_EQ(fm.GetHaat().Size(), 2);
    EXPECT_EQ(fm.GetHaat().GetPoint(1)->GetAngle(), 180);
    EXPECT_EQ(fm.GetHaat().GetPoint(1)->GetValue(), 99.25);
    EXPECT_EQ(fm.GetErpContour().Size(), 0);
    ASSERT_EQ(fm.GetVerAntPatCount(), 1);
    EXPECT_EQ(fm.GetHorAntPatCount(), 0);
    const TAntennaPattern& vertical = fm.GetVerAntPatList()[0];
    // The default vertical pattern is compared by address: it must be the element held in the
    // record's own list, not a separate pattern.
    EXPECT_EQ(fm.GetDefaultVerAntPat(), &vertical);
    // Call sign and banner come as one text, with the blanks between them kept as in the file.
    EXPECT_EQ(vertical.GetCallSignBanner(), "CFRA        FM");
    EXPECT_EQ(vertical.GetType(), aptPrecise);
    EXPECT_EQ(vertical.GetDate(), 38000);
    EXPECT_EQ(vertical.GetUnit(), guRelativeField);
    EXPECT_EQ(vertical.GetKey(), 4711);
    EXPECT_EQ(vertical.GetDescription(), "Mesuré");
    EXPECT_EQ(vertical.GetOrientation(), poVertical);
    ASSERT_EQ(vertical.Size(), 3);
    EXPECT_EQ(vertical.GetPoint(1)->GetAngle(), 2.5);
    EXPECT_EQ(vertical.GetPoint(2)->GetValue(), 0.125);
    EXPECT_EQ(fm.GetVerAvgErp_W(), 1000);
    EXPECT_EQ(fm.GetVerPeakErp_W(), 2000.5);
    EXPECT_EQ(fm.GetHorAvgErp_W(), 3000);
    EXPECT_EQ(fm.GetHorPeakErp_W(), 4000);
    // Guards GetPoint(0) below against an empty contour.
    ASSERT_EQ(fm.GetOptionnalContour500().Size(), 2);
    EXPECT_EQ(fm.GetOptionnalContour500().GetPoint(0)->GetValue(), 30.5);
    EXPECT_EQ(fm.GetOptionnalContour3000().Size(), 0);
}

TEST(StationFileTest, GoldenFmFileReadsFieldByFieldAndWritesBackByteForByte) {
    // Runs once with the fixture's LF line ends and once with each LF turned into CR LF; both
    // passes must read the same fields.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        const std::string path = CopyFixture(dir, "current.FM", "golden.FM", crlf);
        TFm fm;
        fm.LoadFromFile(path);
        ExpectGoldenFm(fm);
        // The given name has no extension, so the record is expected to write written.FM.
        fm.SaveToFile(dir / "written");
        // Compared with the LF fixture even in the CR LF pass: the writer is expected to end every
        // line with LF, whatever the file it read used.
        EXPECT_EQ(ReadFileBytes(dir / "written.FM"), ReadFileBytes(Fixture("current.FM")));
    }
}

TEST(StationFileTest, GoldenTvFileReadsFieldByFieldAndWritesBackByteForByte) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        TTv tv;
        // The copy is named with a lower-case .tv and still loads under that name.
        tv.LoadFromFile(CopyFixture(dir, "current.TV", "golden.tv", crlf));
        EXPECT_EQ(tv.GetTxType(), ttTv);
        EXPECT_EQ(tv.GetSource(), TDatabaseSource(3));
        EXPECT_EQ(tv.GetName(), "Ottawa");
        EXPECT_EQ(tv.GetFrequency_MHz(), 470);
        EXPECT_EQ(tv.GetCallSign(), "CBOFT");
        EXPECT_EQ(tv.GetClassCode(), "C");
        EXPECT_EQ(tv.GetAntMode(), samOmni);
        EXPECT_EQ(tv.GetRadCenter_mAmsl(), 400.5);
        EXPECT_EQ(tv.GetOverallHeight_mAgl(), 340.5);
        EXPECT_EQ(tv.GetMinVerGain_percent(), 0.5);
        EXPECT_EQ(tv.GetChannel(), 14);
        // An empty limits code reads back as the empty string.
        EXPECT_EQ(tv.GetLimitsCode(), "");
        EXPECT_EQ(tv.GetStatus(), TStationStatus(7));
        EXPECT_EQ(tv.GetHaat().Size(), 0);
        ASSERT_EQ(tv.GetErpContour().Size(), 3);
        EXPECT_EQ(tv.GetErpContour().GetPoint(1)->GetValue(), 250000.5);
        EXPECT_EQ(tv.GetVerAntPatCount(), 0);
        ASSERT_EQ(tv.GetHorAntPatCount(), 2);
        // Of the two horizontal patterns, the default is expected to be the one with key 18.
        EXPECT_EQ(tv.GetDefaultHorAntPat()->GetKey(), 18);
        EXPECT_EQ(tv.GetDefaultHorAntPat()->GetDescription(), "Omni");
        EXPECT_EQ(tv.GetDefaultHorAntPat()->GetUnit(), guRelativePower);
        EXPECT_EQ(tv.GetVisualAvgErp_W(), 500000);
        EXPECT_EQ(tv.GetVisualPeakErp_W(), 1000000);
        EXPECT_EQ(tv.GetAuralAvgErp_W(), 50000);
        EXPECT_EQ(tv.GetAuralPeakErp_W(), 100000);
        // A stored 1 reads back as true.
        EXPECT_TRUE(tv.GetLimitGradeBContour());
        EXPECT_EQ(tv.GetOffsetPrec(), "+");
        EXPECT_TRUE(tv.GetOffsetPrecInd());
        EXPECT_EQ(tv.GetZone(), TTvZone(2));
        EXPECT_EQ(tv.GetModulationType(), tvmDigital);
        ASSERT_EQ(tv.GetOptionnalContourGradeA().Size(), 1);
        EXPECT_EQ(tv.GetOptionnalContourGradeA().GetPoint(0)->GetValue(), 80.25);
        EXPECT_EQ(tv.GetOptionnalContourGradeB().Size(), 0);
        // The name given ends in .tv: the extension test ignores case, nothing is appended.
        tv.SaveToFile(dir / "written.tv");
        EXPECT_EQ(ReadFileBytes(dir / "written.tv"), ReadFileBytes(Fixture("current.TV")));
    }
}

TEST(StationFileTest, GoldenAmFileReadsFieldByFieldAndWritesBackByteForByte) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempFolder dir;
        TAm am;
        am.LoadFromFile(CopyFixture(dir, "current.AM", "golden.AM", crlf));
        EXPECT_EQ(am.GetTxType(), ttAm);
        EXPECT_EQ(am.GetName(), "Québec");
        // The same frequency in two units: 0.8 MHz times 1000 gives the 800 kHz checked on the
        // next line.
        EXPECT_EQ(am.GetFrequency_MHz(), 0.8);
        EXPECT_EQ(am.GetFrequency_kHz(), 800);
        EXPECT_EQ(am.GetCallSign(), "CHRC");
        EXPECT_EQ(am.GetBannerCode(), "AM");
        EXPECT_EQ(am.GetClassCode(), "B");
        EXPECT_EQ(am.GetNetworkCode(), "");
        EXPECT_EQ(am.GetStatusCodeDay(), "OP");
        // Both blanks around the N are kept.
        EXPECT_EQ(am.GetStatusCodeNight(), " N ");
        am.SaveToFile(dir / "written");
        EXPECT_EQ(ReadFileBytes(dir / "written.AM"), ReadFileBytes(Fixture("current.AM")));
    }
}

TEST(StationFileTest, TheFirstLinesCarryTheirLeadingBlanks) {
    // Only the source is set, so the first lines show the defaults this test expects, including
    // the name 'Ottawa'.
    TFm fm;
    fm.SetSource(TDatabaseSource(3));
    std::ostringstream out;
    out << fm;
    // Labels end on the same column: 18 blanks plus the 11 characters of "TX_Version:", 22 plus
    // the 7 of "Source:", 24 plus the 5 of "Name:" all make 29, then one blank and the value.
    const std::string expected = std::string(18, ' ') + "TX_Version: 1\n" + std::string(22, ' ') +
                                 "Source: 3\n" + std::string(24, ' ') + "Name: 'Ottawa'\n";
    // Only the first three lines are compared; the rest of the stream is covered by the golden
    // file tests.
    EXPECT_EQ(out.str().substr(0, expected.size()), expected);
}

TEST(StationFileTest, RecordsSavedAndLoadedCompareEqualFieldByField) {
    TempFolder dir;
    TFm fm;
    fm.LoadFromFile(Fixture("current.FM"));
    // Leading, trailing and doubled inner blanks, and a description with an apostrophe, must all
    // survive a save followed by a load.
    fm.SetLimitsCode("  two  blanks ");
    fm.SetName("Saint Jean  sur Richelieu");
    TAntennaPattern horizontal;
    horizontal.SetKey(99);
    horizontal.SetDescription(" it's quoted ");
    // A single point at 10 degrees with a negative value.
    horizontal.Add(10, -1.5);
    fm.AddAntPatAsDefault(horizontal);
    fm.SaveToFile(dir / "a");
    TFm loaded;
    // Saved as "a" and loaded as "a": both sides must derive the same .FM name.
    loaded.LoadFromFile(dir / "a");
    ExpectSameFm(loaded, fm);

    TTv tv;
    tv.LoadFromFile(Fixture("current.TV"));
    // The test expects " - " to read back as "-", while the field-by-field helper still finds the
    // two TV records alike.
    tv.SetOffsetPrec(" - ");
    tv.SaveToFile(dir / "b");
    TTv tvLoaded;
    tvLoaded.LoadFromFile(dir / "b");
    ExpectSameTv(tvLoaded, tv);
    EXPECT_EQ(tvLoaded.GetOffsetPrec(), "-");

    TAm am;
    // The AM record keeps its defaults apart from a lower-case call sign with a trailing blank and
    // a day status of two blanks.
    am.SetCallSign("cjad ");
    am.SetStatusCodeDay("  ");
    // A lower-case .am ending counts as the extension, so the same name is used to write and to
    // load.
    am.SaveToFile(dir / "c.am");
    TAm amLoaded;
    amLoaded.LoadFromFile(dir / "c.am");
    ExpectSameAm(amLoaded, am);
}

TEST(StationFileTest, TheExtensionIsAppendedUnlessTheNameHasItInAnyCase) {
    struct Case {
        std::string given;
        std::string written;
    };
    // A name keeps its ending only when its last extension is FM in any letter case; ".TV", or FM
    // followed by more text, gets ".FM" added.
    const Case cases[] = {
        {"station", "station.FM"},
        {"station.fm", "station.fm"},
        {"station.Fm", "station.Fm"},
        {"station.TV", "station.TV.FM"},
        {"station.FM.bak", "station.FM.bak.FM"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, so a file from an earlier case cannot satisfy the exists
        // check.
        TempFolder dir;
        TFm fm;
        fm.SaveToFile(dir / c.given);
        EXPECT_TRUE(std::filesystem::exists(dir / c.written)) << c.given;
        TFm loaded;
        // Differs from the default so that the load visibly replaces it with the saved "C".
        loaded.SetCallSign("OTHER");
        // Loads through the name as given, which must resolve to the file the save wrote.
        loaded.LoadFromFile(dir / c.given);
        EXPECT_EQ(loaded.GetCallSign(), "C") << c.given;
    }
}

TEST(StationFileTest, AMissingFileIsReportedAndTheRecordIsUntouched) {
    TempFolder dir;
    TFm fm;
    fm.SetCallSign("CKOI");
    // The message names the path with ".FM" added, and the record keeps "CKOI".
    EXPECT_EQ(FailureOf([&] { fm.LoadFromFile(dir / "none"); }),
              "File '" + (dir / "none.FM") + "' does not exist.\nCannot Load FM.\n");
    EXPECT_EQ(fm.GetCallSign(), "CKOI");
    TTv tv;
    // A name that already ends in .tv is reported as given.
    EXPECT_EQ(FailureOf([&] { tv.LoadFromFile(dir / "none.tv"); }),
              "File '" + (dir / "none.tv") + "' does not exist.\nCannot Load TV.\n");
    TAm am;
    EXPECT_EQ(FailureOf([&] { am.LoadFromFile(dir / "none"); }),
              "File '" + (dir / "none.AM") + "' does not exist.\nCannot Load AM.\n");
}

TEST(StationFileTest, AnEmptyFileLeavesTheRecordReset) {
    TempFolder dir;
    // Opening and closing an output stream leaves an empty file.
    std::ofstream(dir / "empty.FM");
    TFm fm;
    fm.SetCallSign("CKOI");
    fm.SetChannel(250);
    // Unlike a missing file, an empty one is no failure: the record falls back to its defaults,
    // call sign "C" and channel 201, and loses what was set just before.
    fm.LoadFromFile(dir / "empty");
    EXPECT_EQ(fm.GetCallSign(), "C");
    EXPECT_EQ(fm.GetChannel(), 201);
}

// Replaces the first occurrence of `from` in the golden file's text by `to`.
std::string Altered(const std::string& fixture, const std::string& from, const std::string& to) {
    std::string text = ReadFileBytes(Fixture(fixture));
    // find returns the earliest match, so only that one is replaced; EXPECT_NE reports a fixture
    // that no longer holds the text searched for.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(StationFileTest, EveryLoadFailureNamesItsLayersAndLeavesTheRecordAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Shared cause for malformed values. It ends with a period and no line end, unlike the
    // "Invalid version\n" causes.
    const std::string undefined = "An undefined error has occured.";
    // Each message stacks the method that failed, the layer that was loading (TX, station, a
    // pattern inside the station, FM) and the cause. Their ends differ ("Invalid Version" with no
    // line end, a cause with no final period), so they are compared exactly.
    const Case cases[] = {
        {"TX version", Altered("current.FM", "TX_Version: 1", "TX_Version: 2"),
         "TFm::LoadFromFile has failed.\nUnable to load TX from stream.\nInvalid Version"},
        {"coordinate", Altered("current.FM", "0.7853981633974483", "north"),
         "TFm::LoadFromFile has failed.\nUnable to load TX from stream.\nAn undefined error has "
         "occured"},
        {"station version", Altered("current.FM", "Station_Version: 1", "Station_Version: 0"),
         "TFm::LoadFromFile has failed.\nUnable to load station from stream.\nInvalid version\n"},
        {"station float", Altered("current.FM", "250.5000000000000000", "250,5"),
         "TFm::LoadFromFile has failed.\nUnable to load station from stream.\n" + undefined},
        {"HAAT pattern", Altered("current.FM", "Pattern_Version: 1", "Pattern_Version: 3"),
         "TFm::LoadFromFile has failed.\nUnable to load station from stream.\nUnable to load "
         "pattern from stream.\nInvalid version\n"},
        {"FM version", Altered("current.FM", "FM_Version: 1", "FM_Version: 2"),
         "TFm::LoadFromFile has failed.\nUnable to load FM from stream.\nInvalid version\n"},
        {"FM line missing",
         Altered("current.FM", "                HorPeakErp_W: 4000.0000000000000000\n", ""),
         "TFm::LoadFromFile has failed.\nUnable to load FM from stream.\n" + undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        // Binary mode writes the altered bytes unchanged.
        std::ofstream(dir / "bad.FM", std::ios::binary) << c.bytes;
        TFm fm;
        // Starting from the golden record gives it values other than the defaults, so a partial
        // load would show.
        fm.LoadFromFile(Fixture("current.FM"));
        // Snapshot taken before the bad load; every field must still match it afterwards.
        const TFm before(fm);
        EXPECT_EQ(FailureOf([&] { fm.LoadFromFile(dir / "bad.FM"); }), c.message);
        ExpectSameFm(fm, before);
        // Copy ends with the frequency of the channel; the restored record keeps its own.
        EXPECT_EQ(fm.GetFrequency_MHz(), 88.5);
    }
}

TEST(StationFileTest, TvAndAmLoadFailuresNameTheirLayers) {
    TempFolder dir;
    std::ofstream(dir / "bad.TV", std::ios::binary)
        << Altered("current.TV", "TV_Version: 1", "TV_Version: 9");
    std::ofstream(dir / "bool.TV", std::ios::binary)
        << Altered("current.TV", "LimitGradeBContour: 1", "LimitGradeBContour: 2");
    std::ofstream(dir / "bad.AM", std::ios::binary)
        << Altered("current.AM", "Am_Version: 1", "Am_Version: 0");
    TTv tv;
    tv.SetCallSign("KEEP");
    EXPECT_EQ(FailureOf([&] { tv.LoadFromFile(dir / "bad.TV"); }),
              "TTv::LoadFromFile has failed.\nUnable to load TV from stream.\nInvalid version\n");
    EXPECT_EQ(FailureOf([&] { tv.LoadFromFile(dir / "bool.TV"); }),
              "TTv::LoadFromFile has failed.\nUnable to load TV from stream.\nAn undefined error "
              "has occured.");
    // Two failed loads in a row still leave the call sign that was set before them.
    EXPECT_EQ(tv.GetCallSign(), "KEEP");
    TAm am;
    am.SetCallSign("keep");
    EXPECT_EQ(FailureOf([&] { am.LoadFromFile(dir / "bad.AM"); }),
              "TAm::LoadFromFile has failed.\nUnable to load AM from stream.\nInvalid version\n");
    // Removing the last line leaves the AM part one value short.
    std::ofstream(dir / "short.AM", std::ios::binary)
        << Altered("current.AM", "             StatusCodeNight: ' N '\n", "");
    EXPECT_EQ(FailureOf([&] { am.LoadFromFile(dir / "short.AM"); }),
              "TAm::LoadFromFile has failed.\nUnable to load AM from stream.\nAn undefined error "
              "has occured.");
    // After the failed loads the test expects "KEEP" for the call sign set as "keep", and an empty
    // name.
    EXPECT_EQ(am.GetCallSign(), "KEEP");
    EXPECT_EQ(am.GetName(), "");
}

TEST(StationFileTest, MisspeltLabelsLoadAndAMissingLineShiftsTheValues) {
    TempFolder dir;
    // Only the label is misspelt; the test expects the value after it to be read all the same.
    std::ofstream(dir / "labels.FM", std::ios::binary)
        << Altered("current.FM", "RadCenter_mAmsl:", "RadCentre_mAmsl:");
    TFm fm;
    fm.LoadFromFile(dir / "labels.FM");
    EXPECT_EQ(fm.GetRadCenter_mAmsl(), 250.5);

    // Without its BannerCode line every later value moves up one field: the network code takes
    // the AntMode line, the antenna mode the whole part of the ground level, and the ground
    // level then meets a label where its number should be.
    std::ofstream(dir / "missing.FM", std::ios::binary)
        << Altered("current.FM", "                  BannerCode: 'FM'\n", "");
    // The shift is noticed in the station layer, which gives the failure its middle line.
    EXPECT_EQ(FailureOf([&] { fm.LoadFromFile(dir / "missing.FM"); }),
              "TFm::LoadFromFile has failed.\nUnable to load station from stream.\nAn undefined "
              "error has occured.");
}

TEST(StationFileTest, ATextWithALineBreakIsRefusedAndTheFileIsNotTouched) {
    TempFolder dir;
    const std::string path = dir / "keep.FM";
    TFm good;
    // A valid default record is saved first, so there are bytes to compare after the refused save.
    good.SaveToFile(path);
    const std::string before = ReadFileBytes(path);

    TFm fm;
    fm.SetName("Ottawa\nGatineau");
    EXPECT_EQ(FailureOf([&] { fm.SaveToFile(path); }),
              "TFm::SaveToFile has failed.\nCannot store Name: the text holds a line break, which "
              "a record file cannot hold.");
    // The refused save leaves the earlier file exactly as it was.
    EXPECT_EQ(ReadFileBytes(path), before);

    TFm withPattern;
    TAntennaPattern pattern;
    pattern.SetDescription("two\nlines");
    withPattern.AddAntPat(pattern);
    EXPECT_EQ(FailureOf([&] { withPattern.SaveToFile(path); }),
              "TFm::SaveToFile has failed.\nCannot store the Description of an antenna pattern: "
              "the text holds a line break, which a record file cannot hold.");
    // Saving to a stream is refused in the same way; a result other than "(no failure)" means the
    // call failed.
    std::ostringstream stream;
    EXPECT_NE(FailureOf([&] { withPattern.SaveToStream(stream); }), "(no failure)");
    EXPECT_EQ(stream.str(), "");  // refused before the first byte

    TTv tv;
    tv.SetOffsetPrec("a\nb");
    EXPECT_EQ(FailureOf([&] { tv.SaveToFile(dir / "x"); }),
              "TTv::SaveToFile has failed.\nCannot store OffsetPrec: the text holds a line break, "
              "which a record file cannot hold.");
    TAm am;
    am.SetStatusCodeNight("\n");
    EXPECT_EQ(FailureOf([&] { am.SaveToFile(dir / "x"); }),
              "TAm::SaveToFile has failed.\nCannot store StatusCodeNight: the text holds a line "
              "break, which a record file cannot hold.");
    // The refused TV and AM saves create no x.TV or x.AM file.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.TV"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.AM"));
}

TEST(StationFileTest, ASaveThatCannotCreateItsFileIsReported) {
    TempFolder dir;
    TFm fm;
    // The folders in the path do not exist under the temporary folder, so the file cannot be
    // created.
    const std::string message = FailureOf([&] { fm.SaveToFile(dir / "no/such/folder/x"); });
    // rfind with position 0 returns 0 only when the message starts with the prefix; the reason
    // after ": " comes from the system and is not checked.
    EXPECT_EQ(message.rfind("TFm::SaveToFile has failed.\nCannot create file '" +
                                (dir / "no/such/folder/x.FM") + "': ",
                            0),
              0u)
        << message;
    TAm am;
    // For AM and TV only the start of the message is checked.
    EXPECT_EQ(FailureOf([&] {
                  am.SaveToFile(dir / "no/x");
              }).rfind("TAm::SaveToFile has failed.\nCannot create file", 0),
              0u);
    TTv tv;
    EXPECT_EQ(FailureOf([&] {
                  tv.SaveToFile(dir / "no/x");
              }).rfind("TTv::SaveToFile has failed.\nCannot create file", 0),
              0u);
}

TEST(StationFileTest, ASaveThatCannotWriteItsBytesIsReported) {
    // /dev/full is a Linux device; where it is absent the test is skipped.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // A file name that leads to a device where every write fails as on a full disk.
    TempFolder dir;
    // The link's name already ends in .FM, so the save opens it as given and its writes reach the
    // device, where each one fails for lack of space.
    std::filesystem::create_symlink("/dev/full", dir / "full.FM");
    TFm fm;
    const std::string message = FailureOf([&] { fm.SaveToFile(dir / "full.FM"); });
    // Opening the link succeeds, so the message must report the failed write, not a failed create.
    EXPECT_EQ(message.rfind(
                  "TFm::SaveToFile has failed.\nCannot write file '" + (dir / "full.FM") + "'", 0),
              0u)
        << message;
}

// A blank first line would leave the record reset and report success, whatever followed: such
// a file is refused and the record keeps what it held. A file of blank lines only is an empty
// file, which leaves the record reset.
TEST(StationFileTest, ABlankFirstLineBeforeARecordIsRefused) {
    TempFolder dir;
    // CopyFixture only supplies the path; the next line overwrites the file with a blank line and
    // then the golden text.
    const std::string fm = CopyFixture(dir, "current.FM", "blank.FM");
    std::ofstream(fm, std::ios::binary) << "\n" << ReadFileBytes(Fixture("current.FM"));
    const std::string tv = CopyFixture(dir, "current.TV", "blank.TV");
    // The TV file's first line holds blanks and a CR, so a line of blanks that ends in CR LF also
    // counts as blank.
    std::ofstream(tv, std::ios::binary) << "   \r\n" << ReadFileBytes(Fixture("current.TV"));

    TFm fmRecord;
    fmRecord.SetCallSign("CKOI");
    // Lines are counted from 1.
    EXPECT_EQ(FailureOf([&] { fmRecord.LoadFromFile(fm); }),
              "TFm::LoadFromFile has failed.\nFile '" + fm +
                  "': line 1 is blank, where the record should begin.");
    EXPECT_EQ(fmRecord.GetCallSign(), "CKOI");
    TTv tvRecord;
    tvRecord.SetCallSign("CBFT");
    EXPECT_EQ(FailureOf([&] { tvRecord.LoadFromFile(tv); }),
              "TTv::LoadFromFile has failed.\nFile '" + tv +
                  "': line 1 is blank, where the record should begin.");
    EXPECT_EQ(tvRecord.GetCallSign(), "CBFT");

    // LF alone, blanks with CR LF and a tab: no record text at all, so the load succeeds and
    // resets the call sign to its default "C".
    std::ofstream(dir / "blanks.FM", std::ios::binary) << "\n  \r\n\t\n";
    fmRecord.LoadFromFile(dir / "blanks");
    EXPECT_EQ(fmRecord.GetCallSign(), "C");
}

// A file cut inside its last value still reads; only the missing line end tells. Every record
// file ends its last line, so one without is refused and the record keeps what it held.
TEST(StationFileTest, AFileCutInItsLastValueIsRefused) {
    TempFolder dir;
    TFm fm;
    TPattern contour;
    // A single point holding 20.125 gives each saved file a value whose digits the cuts below can
    // shorten.
    contour.Add(10, 20.125);
    fm.SetOptionnalContour3000(contour);
    fm.SaveToFile(dir / "whole.FM");
    TTv tv;
    tv.SetOptionnalContourGradeB(contour);
    tv.SaveToFile(dir / "whole.TV");
    auto cut = [&](const std::string& from, const std::string& to, std::size_t bytes) {
        std::string text = ReadFileBytes(from);
        text.resize(text.size() - bytes);
        std::ofstream(to, std::ios::binary) << text;
        return std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
    };
    const std::string fmLine = cut(dir / "whole.FM", dir / "cut.FM", 2);       // 20.125 -> 20.12
    const std::string tvLine = cut(dir / "whole.TV", dir / "cut.TV", 3);       // 20.125 -> 20.1
    const std::string amLine = cut(Fixture("current.AM"), dir / "cut.AM", 2);  // ' N ' -> ' N

    TFm fmRecord;
    fmRecord.SetCallSign("CKOI");
    EXPECT_EQ(FailureOf([&] { fmRecord.LoadFromFile(dir / "cut.FM"); }),
              "TFm::LoadFromFile has failed.\nFile '" + (dir / "cut.FM") +
                  "' was cut short: its last line (line " + fmLine + ") has no line end.");
    EXPECT_EQ(fmRecord.GetCallSign(), "CKOI");
    TTv tvRecord;
    tvRecord.SetCallSign("CBFT");
    EXPECT_EQ(FailureOf([&] { tvRecord.LoadFromFile(dir / "cut.TV"); }),
              "TTv::LoadFromFile has failed.\nFile '" + (dir / "cut.TV") +
                  "' was cut short: its last line (line " + tvLine + ") has no line end.");
    EXPECT_EQ(tvRecord.GetCallSign(), "CBFT");
    TAm amRecord;
    amRecord.SetCallSign("CKAC");
    EXPECT_EQ(FailureOf([&] { amRecord.LoadFromFile(dir / "cut.AM"); }),
              "TAm::LoadFromFile has failed.\nFile '" + (dir / "cut.AM") +
                  "' was cut short: its last line (line " + amLine + ") has no line end.");
    EXPECT_EQ(amRecord.GetCallSign(), "CKAC");

    // The older format ends with a header line and a list: cut there, it does not read either.
    cut(Fixture("olderv4.FM"), dir / "cutold.FM", 30);
    EXPECT_NE(FailureOf([&] { fmRecord.LoadFromFile(dir / "cutold.FM"); }), "(no failure)");

    // Whole, the files load.
    fmRecord.LoadFromFile(dir / "whole.FM");
    EXPECT_EQ(fmRecord.GetOptionnalContour3000().GetPoint(0)->GetValue(), 20.125);
}

// A floating value that is not a finite number would be written as a word the reader refuses:
// the record is refused before its file is opened, naming the field, and the file keeps its
// bytes.
TEST(StationFileTest, NonFiniteValuesAreRefusedAndTheFileIsNotTouched) {
    // std::nan("") gives a quiet NaN; HUGE_VAL is positive infinity on IEEE platforms.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    TPattern omniInf;
    // The messages below expect an omni pattern's value to be named at 0 degrees.
    omniInf.Omni(inf);
    TPattern omniNan;
    omniNan.Omni(nan);
    TGeoCoord nowhere;
    nowhere.SetLatRad(nan);
    TAntennaPattern undated;
    undated.SetDate(nan);
    const struct {
        const char* what;
        // Each case spoils one field of one record and returns the extension to save under, which
        // picks the record below.
        std::function<std::string(TFm&, TTv&, TAm&)> spoil;  // gives the extension to save
        std::string message;
    } cases[] = {
        {"ground level",
         [&](TFm& r, TTv&, TAm&) {
             r.SetGroundLevel_mAmsl(nan);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store GroundLevel_mAmsl: nan"},
        {"FM ERP",
         [&](TFm& r, TTv&, TAm&) {
             // Negative infinity is expected to appear as "-inf" in the message.
             r.SetVerPeakErp_W(-inf);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store VerPeakErp_W: -inf"},
        {"coordinate",
         [&](TFm& r, TTv&, TAm&) {
             r.SetCoord(nowhere);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store Coord: nan"},
        {"HAAT",
         [&](TFm& r, TTv&, TAm&) {
             r.SetHaat(omniInf);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store the value at 0 degrees of Haat: inf"},
        {"FM contour",
         [&](TFm& r, TTv&, TAm&) {
             r.SetOptionnalContour500(omniNan);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store the value at 0 degrees of "
         "OptionnalContour500: nan"},
        {"antenna pattern date",
         [&](TFm& r, TTv&, TAm&) {
             r.AddAntPat(undated);
             return "FM";
         },
         "TFm::SaveToFile has failed.\nCannot store the Date of an antenna pattern: nan"},
        {"EHAAT",
         [&](TFm&, TTv& r, TAm&) {
             r.SetEHaat_mAgl(inf);
             return "TV";
         },
         "TTv::SaveToFile has failed.\nCannot store EHaat_mAgl: inf"},
        {"TV ERP",
         [&](TFm&, TTv& r, TAm&) {
             r.SetAuralAvgErp_W(nan);
             return "TV";
         },
         "TTv::SaveToFile has failed.\nCannot store AuralAvgErp_W: nan"},
        {"TV contour",
         [&](TFm&, TTv& r, TAm&) {
             r.SetOptionnalContourGradeA(omniInf);
             return "TV";
         },
         "TTv::SaveToFile has failed.\nCannot store the value at 0 degrees of "
         "OptionnalContourGradeA: inf"},
        {"AM frequency",
         [&](TFm&, TTv&, TAm& r) {
             r.SetFrequency_MHz(inf);
             return "AM";
         },
         "TAm::SaveToFile has failed.\nCannot store Frequency_MHz: inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        TFm fm;
        TTv tv;
        TAm am;
        // Default records are saved first, so each case has an existing keep.FM, keep.TV and
        // keep.AM whose bytes must outlast the refused save.
        fm.SaveToFile(dir / "keep");
        tv.SaveToFile(dir / "keep");
        am.SaveToFile(dir / "keep");
        const std::string extension = c.spoil(fm, tv, am);
        const std::string path = dir / ("keep." + extension);
        const std::string before = ReadFileBytes(path);
        // The full name with its extension is given, so the spoiled record aims at the file saved
        // above.
        const std::string message = FailureOf([&] {
            if (extension == "FM") {
                fm.SaveToFile(path);
            } else if (extension == "TV") {
                tv.SaveToFile(path);
            } else {
                am.SaveToFile(path);
            }
        });
        // Every message ends with the same sentence after the field and its value.
        EXPECT_EQ(message, c.message + " is not a finite number, which a file cannot hold.");
        EXPECT_EQ(ReadFileBytes(path), before);
        std::ostringstream stream;
        // Streaming all three records fails too, since in every case one of them holds the spoiled
        // value.
        EXPECT_NE(FailureOf([&] { stream << fm << tv << am; }), "(no failure)");
    }
}

}  // namespace
}  // namespace kv
