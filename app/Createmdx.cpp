// Building the .MDX production indexes of the extracted tables, as the listing file beside the
// program says.

#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"

namespace kv {
namespace {

// The builder's progress goes to the message area.
class MessageSink : public TTextSink {
  public:
    explicit MessageSink(TUpdateView& view) : View(view) {}
    void SetText(const std::string& text) override { View.Message(text); }

  private:
    TUpdateView& View;
};

}  // namespace

void TUpdateRun::Cancel() {
    FCancel = true;
    FMdxCreator.SetAbort(true);
}

void TUpdateRun::CreateMdx() {
    if (FCancel) {
        return;
    }
    if (!Options.CreateMdx) {
        SkipAction(urCreateMdx,
                   Tr("Creating .MDX Files (skipped)", "Création des fichiers .MDX (omis)"));
        return;
    }
    ActionFrame(
        urCreateMdx, Tr("Unable to create MDX files", "Incapable de créer les fichiers MDX"), [&] {
            const std::string listing = ProgramFolder + "listmdx.dat";
            if (!FileExistsNoMsg(listing)) {
                throw Exception(
                    Tr("File listmdx.dat is missing", "Fichier listmdx.dat est manquant."));
            }
            FMdxCreator.SetMdxListingFile(listing);
            FMdxCreator.SetDatabasePath(FTempDir);
            FMdxCreator.SetAbort(false);  // an abort left from an earlier run does not count
            FMdxCreator.SetLanguage(Options.Language);
            std::string problems;
            if (!FMdxCreator.ValidateMdxListingFile(problems)) {
                throw Exception(problems);
            }
            MessageSink sink(View);
            FMdxCreator.CreateMdx(&sink);
            if (FMdxCreator.GetAbort()) {
                throw Exception(
                    Tr("Creation of MDX aborted.", "Création des fichiers MDX annulée."));
            }
            return TRowPicture::Check;
        });
}

}  // namespace kv
