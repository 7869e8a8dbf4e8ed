#pragma once
// The station files of earlier versions (read only): a header line "[STATIONv" + version + "]",
// then keyed lines in a fixed order (versions 2 and 3 without their keys), the older pattern
// forms, and the horizontal and vertical pattern lists. Versions 2, 3 and 4 are read.

#include <istream>
#include <string>

namespace kv {

class TFm;
class TTv;
class TStation;

class TOldStationFileReader {
  public:
    // Read `fileName` (no extension added) into the record through its setters. Failures throw:
    // kv::Exception with the format's messages, EConvertError for a number that does not
    // convert, std::ios_base::failure for a line that cannot be read where one must be.
    static void Read(const std::string& fileName, TFm& fm);
    static void Read(const std::string& fileName, TTv& tv);

  private:
    TOldStationFileReader(std::istream& in, TStation& station, TFm* fm, TTv* tv);
    void Run();
    // The value of the next record line: the key is checked in version 4 only.
    std::string Record(const std::string& key);
    // One line of at most 39 characters, which the format does not use.
    std::string ShortLine();
    static void ReadFile(const std::string& fileName, TStation& station, TFm* fm, TTv* tv);

    std::istream& In;
    TStation& Station;
    TFm* Fm;
    TTv* Tv;
    int Version = 0;
};

}  // namespace kv
