#pragma once
// An update run whose actions do scripted work inside the real action frame, for tests of the
// driver and of its views.

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"

namespace kvtest {

class ScriptedRun : public kv::TUpdateRun {
  public:
    using Work = std::function<kv::TRowPicture(ScriptedRun&)>;
    using kv::TUpdateRun::TUpdateRun;

    // Work of the rows that have some; the others pass through their frame with a check mark,
    // except switched-off index actions, which skip as the program's own do.
    std::map<kv::TUpdateRow, Work> Script;
    // The actions in the order they were entered.
    std::vector<kv::TUpdateRow> Entered;

    static Work Fail(const std::string& message) {
        return [message](ScriptedRun&) -> kv::TRowPicture { throw kv::Exception(message); };
    }
    static Work Cancelling() {
        return [](ScriptedRun& run) {
            run.Cancel();
            return kv::TRowPicture::Cross;
        };
    }
    bool CancelFlag() const { return FCancel; }

  protected:
    void PrepareSystem() override {
        Act(kv::urPrepareSystem, "", false, [this] { TUpdateRun::PrepareSystem(); });
    }
    void DownloadZip() override {
        Act(kv::urDownload, "Unable to download broadcasting database.", true,
            [this] { TUpdateRun::DownloadZip(); });
    }
    void Unzip() override {
        Act(kv::urUnzip, "Unable to extract files from zip.", true,
            [this] { TUpdateRun::Unzip(); });
    }
    void CreateNdx() override {
        Act(kv::urCreateNdx, "Unable to create index.", true, [this] { TUpdateRun::CreateNdx(); });
    }
    void CreateMdx() override {
        Act(kv::urCreateMdx, "Unable to create MDX files", true,
            [this] { TUpdateRun::CreateMdx(); });
    }
    void MoveFilesFromTempDir() override {
        Act(kv::urMoveFiles, "Unable to transfer files to " + Options.DatabaseDir, false,
            [this] { TUpdateRun::MoveFilesFromTempDir(); });
    }

  private:
    void Act(kv::TUpdateRow row, const std::string& sentence, bool cancelTest,
             const std::function<void()>& own) {
        Entered.push_back(row);
        const bool skipped = (row == kv::urCreateNdx && !Options.CreateNdx) ||
                             (row == kv::urCreateMdx && !Options.CreateMdx);
        const auto work = Script.find(row);
        if (work == Script.end() && skipped) {
            own();
        } else if (!(cancelTest && FCancel)) {
            ActionFrame(row, sentence, [&] {
                return work == Script.end() ? kv::TRowPicture::Check : work->second(*this);
            });
            // A scripted system check stands for the real one, which makes the folder.
            if (row == kv::urPrepareSystem && std::filesystem::exists(TempDir())) {
                FTemp.SetMade();
            }
        }
    }
};

}  // namespace kvtest
