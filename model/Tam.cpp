/*
 * Keeps an AM transmitter record: the TTx part plus six code strings, which are copied, reset,
 * checked, streamed and filed together. Each step handles the TTx part first and then the six
 * codes in a fixed order, so SaveToStream and LoadFromStream must list them identically.
 * LoadFromFile keeps a member-wise copy of the record and puts it back when the read fails.
 */
#include "model/Tam.h"

#include <fstream>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "model/Patternstream.h"
#include "model/Recordstream.h"

namespace kv {

TAm::TAm() : TTx(ttAm) {
    Reset();
}

TAm::TAm(const TAm& other) : TTx(ttAm) {
    Copy(other);
}

TAm& TAm::operator=(const TAm& other) {
    if (this != &other) {
        Copy(other);
    }
    return *this;
}

void TAm::AssignFields(const TAm& other) {
    // The TTx part is copied by its own assignment. No type check is needed here because the
    // argument is already a TAm.
    TTx::operator=(other);
    CallSign = other.CallSign;
    BannerCode = other.BannerCode;
    ClassCode = other.ClassCode;
    NetworkCode = other.NetworkCode;
    StatusCodeDay = other.StatusCodeDay;
    StatusCodeNight = other.StatusCodeNight;
}

void TAm::Copy(const TTx& other) {
    // The cast tests the dynamic type, so a TTx of another kind throws before TTx::Copy has
    // changed anything.
    const auto* am = dynamic_cast<const TAm*>(&other);
    if (am == nullptr) {
        throw Exception("TAm::Copy has failed.\nThe record to copy from is not an AM record.");
    }
    TTx::Copy(other);
    CallSign = am->CallSign;
    BannerCode = am->BannerCode;
    ClassCode = am->ClassCode;
    NetworkCode = am->NetworkCode;
    StatusCodeDay = am->StatusCodeDay;
    StatusCodeNight = am->StatusCodeNight;
}

void TAm::Reset() {
    TTx::Reset();
    CallSign.clear();
    BannerCode.clear();
    ClassCode.clear();
    NetworkCode.clear();
    StatusCodeDay.clear();
    StatusCodeNight.clear();
}

void TAm::SetCallSign(const std::string& callSign) {
    CallSign = UpperCase(Trim(callSign));
}

bool TAm::operator==(const TAm& other) const {
    // Call signs are compared trimmed, so a stored sign with surrounding blanks still matches. The
    // banner must match exactly.
    return Trim(CallSign) == Trim(other.CallSign) && BannerCode == other.BannerCode;
}

bool TAm::operator<(const TAm& other) const {
    if (CallSign != other.CallSign) {
        return CallSign < other.CallSign;
    }
    return BannerCode < other.BannerCode;
}

void TAm::CheckStorableFields() const {
    TTx::CheckStorableFields();
    CheckStorableText("CallSign", CallSign);
    CheckStorableText("BannerCode", BannerCode);
    CheckStorableText("ClassCode", ClassCode);
    CheckStorableText("NetworkCode", NetworkCode);
    CheckStorableText("StatusCodeDay", StatusCodeDay);
    CheckStorableText("StatusCodeNight", StatusCodeNight);
}

void TAm::SaveToStream(std::ostream& out) const {
    TTx::SaveToStream(out);
    TRecordWriter w(out);
    // The version line follows the TTx section. LoadFromStream refuses any version other than 1.
    w.Int("Am_Version: ", 1);
    w.Text("CallSign: ", CallSign);
    w.Text("BannerCode: ", BannerCode);
    w.Text("ClassCode: ", ClassCode);
    w.Text("NetworkCode: ", NetworkCode);
    w.Text("StatusCodeDay: ", StatusCodeDay);
    w.Text("StatusCodeNight: ", StatusCodeNight);
    // Flush is what writes the collected lines; without it the section would stay in the writer's
    // buffer.
    w.Flush();
}

void TAm::LoadFromStream(std::istream& in) {
    TTx::LoadFromStream(in);
    try {
        // Every read failure, a version mismatch included, is rethrown with the AM context added.
        if (ReadLabelledInt(in) != 1) {
            throw Exception("Invalid version\n");
        }
        CallSign = ReadLabelledText(in);
        BannerCode = ReadLabelledText(in);
        ClassCode = ReadLabelledText(in);
        NetworkCode = ReadLabelledText(in);
        StatusCodeDay = ReadLabelledText(in);
        StatusCodeNight = ReadLabelledText(in);
    } catch (...) {
        RethrowWithContext("Unable to load AM from stream.");
    }
}

void TAm::SaveToFile(const std::string& fileName) const {
    SaveRecordFile(fileName, ".AM", "TAm::SaveToFile has failed.");
}

void TAm::LoadFromFile(const std::string& name) {
    const std::string fileName = WithExtension(name, ".AM");
    if (!FileExistsNoMsg(fileName)) {
        throw Exception("File '" + fileName + "' does not exist.\n" + "Cannot Load AM.\n");
    }
    // saved holds the current values so that the catch block can restore them after Reset and a
    // partial read.
    TAm saved;
    saved.AssignFields(*this);
    try {
        Reset();
        std::ifstream in(fileName, std::ios::binary);
        if (!in.is_open()) {
            throw Exception("Cannot open file '" + fileName + "'.");
        }
        in >> *this;
        CheckNotCutShort(in, fileName);
    } catch (...) {
        AssignFields(saved);
        RethrowWithContext("TAm::LoadFromFile has failed.");
    }
}

}  // namespace kv
