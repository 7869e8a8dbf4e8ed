#pragma once
// The update dialog: the program's one window, and the view of an update run.

#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/Trunreport.h"
#include "app/Tupdaterun.h"
#include "common/Trunlog.h"
#include "settings/Tupdatezelboptions.h"
#include "translate/Tdesignedform.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QUrl;
class TImage;
class TTranslator;

namespace kv {

class TFormUpdateZelb : public TDesignedForm, public TUpdateView {
    Q_OBJECT
  public:
    using TRunFactory = std::function<std::unique_ptr<TUpdateRun>(
        TUpdateZelbOptions& options, TUpdateView& view, const std::string& programFolder)>;

    // `programFile` is the program's executable: its version gives the caption, its folder holds
    // the help file and the helper files. `makeRun` creates the run (tests give scripted ones).
    explicit TFormUpdateZelb(QWidget* owner = nullptr, std::string programFile = "",
                             TRunFactory makeRun = nullptr);
    ~TFormUpdateZelb() override;

    void InitializeForm();
    void ButtonStartClick();
    void ButtonCancelClick();
    void ButtonQuitClick();
    void ButtonOptionsClick();
    void SetLanguage(const TLanguage& language);
    void English1Click() { SetLanguage(lgEnglish); }
    void French1Click() { SetLanguage(lgFrench); }
    void FormKeyUp(int key);
    void Help2Click();
    void About1Click();

    TUpdateZelbOptions& Options() { return *FOptions; }
    TUpdateRun& Run() { return *FRun; }
    TLanguage Language() const { return FLanguage; }

    // How links are opened: false when no program could open it. Tests replace it to look
    // without starting a browser.
    std::function<bool(const QUrl& url)> OpenUrl;

    // The components, by the names the handlers use.
    QMenuBar* MainMenu1;
    QMenu* FileMenu;
    QMenu* OptionsMenu;
    QMenu* LanguageMenu;
    QMenu* HelpMenu;
    QAction *File1, *Update1, *Exit1, *Options1, *Settings2, *Language1, *English1, *French1,
        *Help1, *Help2, *About1;
    QFrame *PanelMain, *PanelSettings, *PanelUpdate, *PanelButtons;
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QLabel *Label1, *Label3, *LabelAddress, *LabelBroadcastingDatabase;
    QPushButton *ButtonOptions, *ButtonStart, *ButtonCancel, *ButtonQuit;
    TImage *ImageActionPrepareSystem, *ImageActionDownload, *ImageActionUnzip,
        *ImageActionCreateNdx, *ImageActionCreateMdx, *ImageActionMoveFiles;
    QLabel *LabelActionPrepareSystem, *LabelActionDownload, *LabelActionUnzip,
        *LabelActionCreateNdx, *LabelActionCreateMdx, *LabelActionMoveFiles;
    QLabel* LabelDownloadProgress;
    QLabel* LabelMessage;
    std::array<QPixmap, 2> ImageList1;  // 0: check mark, 1: red cross
    std::array<TImage*, urRowCount> RowImages;
    std::array<QLabel*, urRowCount> RowLabels;

    // The run's view.
    void RowStarted(TUpdateRow row) override;
    void RowFinished(TUpdateRow row, TRowPicture picture) override;
    void RowText(TUpdateRow row, const std::string& text) override;
    void ProgressText(const std::string& text) override;
    void Message(const std::string& text) override;
    void InstallingChanged(bool installing) override;
    int Ask(const std::string& text, const std::string& caption, int flags) override;
    void Failure(const std::string& text, const std::string& caption) override;

    // The height of the area below the menu bar.
    int ClientHeight() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void CreateComponents();
    void SetClientHeight(int height);
    bool IsNormalState() const;
    std::string Tr(const std::string& english, const std::string& french) const {
        return kv::Tr(FLanguage, english, french);
    }

    std::string ProgramFile;
    std::string ProgramFolder;
    std::string HelpFile;
    std::unique_ptr<TUpdateZelbOptions> FOptions;
    // Every run is logged as a scheduled one is: the report stands between the run and this
    // dialog.
    TRunLog FLog;
    std::unique_ptr<TRunReport> FReport;
    std::unique_ptr<TUpdateRun> FRun;
    TLanguage FLanguage = lgEnglish;
    bool FCloseRequested = false;
    std::function<void()> PreviousProcessMessages;
};

}  // namespace kv
