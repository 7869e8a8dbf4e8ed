#pragma once
// What an update run reports to whoever shows it: the dialog, the terminal, or a test.

#include <iostream>
#include <string>

#include "common/Language.h"

namespace kv {

// The six rows of the update, one per action, in the order they run.
enum TUpdateRow {
    urPrepareSystem,
    urDownload,
    urUnzip,
    urCreateNdx,
    urCreateMdx,
    urMoveFiles,
    urRowCount
};

// The rows' captions while a run shows them: the terminal always, the dialog from Start on.
// Before its first run the dialog shows its design's captions, which name the two index rows
// differently ("Create NDX Files" there, "Creating .NDX Files" here).
inline std::string RunningRowCaption(TUpdateRow row, TLanguage language) {
    static const char* const kCaptions[urRowCount][2] = {
        {"Check System Status", "Vérification de l'état du système"},
        {"Download Database", "Téléchargement de la base de données"},
        {"Extract Database to Temp Directory",
         "Extraction de la base de données vers un répertoire temporaire"},
        {"Creating .NDX Files", "Création des fichiers .NDX"},
        {"Creating .MDX Files", "Création des fichiers .MDX"},
        {"Move Files from Temp Directory to Broadcasting Directory",
         "Déplacement des fichiers du répertoire temporaire vers celui de radiodiffusion"},
    };
    return kCaptions[row][language == lgEnglish ? 0 : 1];
}

// The picture a row ends with.
enum class TRowPicture { None, Check, Cross };

class TUpdateView {
  public:
    virtual ~TUpdateView() = default;
    // The action of `row` begins: its label turns bold.
    virtual void RowStarted(TUpdateRow row) = 0;
    // The action of `row` ends: label back to normal, `picture` shown.
    virtual void RowFinished(TUpdateRow row, TRowPicture picture) = 0;
    // A row's label changes (the skipped texts).
    virtual void RowText(TUpdateRow row, const std::string& text) = 0;
    // Progress beside the download row; empty hides it.
    virtual void ProgressText(const std::string& text) = 0;
    // The message area.
    virtual void Message(const std::string& text) = 0;
    // A remark for the run's log only.
    virtual void Note(const std::string&) {}
    // The files are being installed: neither Cancel nor Quit may interrupt that.
    virtual void InstallingChanged(bool installing) = 0;
    // The run failed with `text`: the dialog shows it in a box titled `caption`, the terminal
    // writes it on standard error. The run shows nothing anywhere else.
    virtual void Failure(const std::string& text, const std::string& caption) = 0;
    // A question (kv::ShowMsg styles and answers); a view that cannot ask answers
    // kv::SafeDefaultAnswer(flags).
    virtual int Ask(const std::string& text, const std::string& caption, int flags) = 0;
    // A line the index batch wrote (on its standard output or standard error): never on our
    // standard output, which belongs to the run's own report; on standard error unless a view
    // does otherwise.
    virtual void BatchOutput(const std::string& line) { std::cerr << line << std::endl; }
};

}  // namespace kv
