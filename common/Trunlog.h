#pragma once
// The log of scheduled runs: each run appends its steps, timings, outcome and errors, one
// timestamped line each, to a file in the user's state folder, rotated by size so that years of
// nightly runs stay small.

#include <string>

#include "common/Filelayer.h"

namespace kv {

class TRunLog {
  public:
    // $XDG_STATE_HOME/orvant/velmora.log, else ~/.local/state/orvant/velmora.log.
    static std::string DefaultPath();

    // Opens `path` for appending (its folder made owner-only when missing, the file created
    // owner-only). When it already holds `maxBytes` or more, it first becomes `path`.1, `path`.1
    // becomes `path`.2 and so on, `keep` old files at most. Throws kv::Exception naming the file.
    void Open(const std::string& path, long long maxBytes = 1024 * 1024, int keep = 3);
    bool IsOpen() const { return Fd.Valid(); }
    void Close() { Fd.Reset(); }
    const std::string& Path() const { return FPath; }

    // Appends `text`, each of its lines after a local timestamp with its UTC offset
    // ("2026-12-13T05:10:42+0100 "), in one write so that two runs' lines never mix. A failing
    // write is ignored: the log must never end a run.
    void Line(const std::string& text);

  private:
    TOwnedFd Fd;
    std::string FPath;
};

}  // namespace kv
