#pragma once
// Scripted work for an update run's actions, through the run's seams: tests of the driver and of
// its views. Rows with work of their own run it inside the real action frame (the action's
// failure sentence, cancel test and skip stay); rows in Own do the program's own work; the
// others pass through their frame with a check mark.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"

namespace kvtest {

class RunScript {
  public:
    using Work = std::function<kv::TRowPicture(kv::TUpdateRun&)>;

    explicit RunScript(kv::TUpdateRun& run) {
        run.SetActionScript([this, &run](kv::TUpdateRow row) -> std::optional<kv::TRowPicture> {
            if (Own.count(row) != 0) {
                return std::nullopt;
            }
            const auto work = Rows.find(row);
            return work == Rows.end() ? kv::TRowPicture::Check : work->second(run);
        });
        run.SetActionEntered([this](kv::TUpdateRow row) { Entered.push_back(row); });
    }
    RunScript(const RunScript&) = delete;
    RunScript& operator=(const RunScript&) = delete;

    std::map<kv::TUpdateRow, Work> Rows;
    std::set<kv::TUpdateRow> Own;
    // The actions in the order the run entered them.
    std::vector<kv::TUpdateRow> Entered;

    static Work Fail(const std::string& message) {
        return [message](kv::TUpdateRun&) -> kv::TRowPicture { throw kv::Exception(message); };
    }
    static Work Cancelling() {
        return [](kv::TUpdateRun& run) {
            run.CancelToken().Cancel();
            return kv::TRowPicture::Cross;
        };
    }
};

// A run factory for the update dialog whose runs are scripted through `script` (made anew for
// each run).
inline auto ScriptedRuns(std::unique_ptr<RunScript>& script) {
    return [&script](kv::TUpdateZelbOptions& options, kv::TUpdateView& view,
                     const std::string& folder) {
        auto run = std::make_unique<kv::TUpdateRun>(options, view, folder);
        script = std::make_unique<RunScript>(*run);
        return run;
    };
}

}  // namespace kvtest
