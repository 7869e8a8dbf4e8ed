// Building the .MDX production indexes of the extracted tables, as the listing file beside the
// program says.

#include <chrono>

#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Processmessages.h"

namespace kv {
namespace {

// How often the window processes its events while an index builds.
constexpr auto kMdxEventsEvery = std::chrono::milliseconds(10);

// The builder's progress goes to the message area.
class MessageSink : public TTextSink {
  public:
    explicit MessageSink(TUpdateView& view) : View(view) {}
    void SetText(const std::string& text) override { View.Message(text); }

  private:
    TUpdateView& View;
};

}  // namespace

void TUpdateRun::CreateMdx() {
    if (FCancel.IsCancelled()) {
        return;
    }
    if (!Options.CreateMdx) {
        SkipAction(urCreateMdx,
                   Tr("Creating .MDX Files (skipped)", "Création des fichiers .MDX (omis)"));
        return;
    }
    ActionFrame(urCreateMdx,
                Tr("Unable to create MDX files", "Incapable de créer les fichiers MDX"), [&] {
                    const std::string listing = ProgramFolder + "listmdx.dat";
                    if (!FileExistsNoMsg(listing)) {
                        throw Exception(
                            Tr("File listmdx.dat is missing", "Fichier listmdx.dat est manquant."));
                    }
                    FMdxCreator.SetMdxListingFile(listing);
                    FMdxCreator.SetDatabasePath(FTemp.Path());
                    FMdxCreator.SetLanguage(Options.Language);
                    std::string problems;
                    if (!FMdxCreator.ValidateMdxListingFile(problems)) {
                        throw Exception(problems);
                    }
                    // A listing built as it says, though it surprises: said now, into the log,
                    // and again with the outcome, which the window keeps showing.
                    for (const std::string& remark : FMdxCreator.GetRemarks()) {
                        FMdxRemarks += (FMdxRemarks.empty() ? "" : "\n") + remark;
                    }
                    if (!FMdxRemarks.empty()) {
                        View.Message(FMdxRemarks);
                    }
                    // A large table takes seconds to index: the window stays live while it
                    // builds, and a Cancel stops the build in progress. The build calls often;
                    // processing events at each call would slow it down, so they are processed
                    // every few milliseconds (the first call always does).
                    auto processed = std::chrono::steady_clock::time_point{};
                    FMdxCreator.SetProgress([this, processed](const TXbBuildProgress&) mutable {
                        const auto now = std::chrono::steady_clock::now();
                        if (now - processed >= kMdxEventsEvery) {
                            ProcessMessages();
                            processed = now;
                        }
                        return !FCancel.IsCancelled();
                    });
                    MessageSink sink(View);
                    // The builder shares the run's token: its abort is this run's cancel.
                    if (!FCancel.IsCancelled()) {
                        FMdxCreator.CreateMdx(&sink);
                    }
                    if (FMdxCreator.GetAbort()) {
                        throw Exception(
                            Tr("Creation of MDX aborted.", "Création des fichiers MDX annulée."));
                    }
                    return TRowPicture::Check;
                });
}

}  // namespace kv
