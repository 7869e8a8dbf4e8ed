/*
 * Installs the desktop handler for change-folder requests. The handler shows a TChangePathForm in
 * the request's language, with the recent folders as list items and the current folder as its
 * text. It runs the form through ExecModal and, only on OK, writes the validated path into
 * `chosen`. It also puts back the process's current folder on every exit.
 */
#include "settings/Changefolderdialog.h"

#include <QComboBox>
#include <filesystem>
#include <system_error>

#include "common/Changefolder.h"
#include "settings/Formdesign.h"
#include "settings/Tchangepathform.h"
#include "translate/Modal.h"

namespace kv {

void InstallChangeFolderDialog() {
    SetChangeFolderHandler([](const TChangeFolderRequest& request, std::string& chosen) {
        // The folder dialogs may move the process's current folder; the caller keeps its own.
        std::error_code error;
        const std::filesystem::path before = std::filesystem::current_path(error);
        // The destructor runs on both returns, and also if the form throws. When reading the
        // folder failed, Known is false and the current folder is left as the dialogs put it.
        struct Restore {
            const std::filesystem::path& Folder;
            bool Known;
            ~Restore() {
                std::error_code ignored;
                if (Known)
                    std::filesystem::current_path(Folder, ignored);
            }
        } restore{before, !error};

        TChangePathForm form(nullptr, request.Language);
        // The recent folders only fill the drop-down list; the edit text set next is what the
        // dialog opens with.
        for (const std::string& folder : request.Recent) form.ComboBoxPath->addItem(Q(folder));
        form.ComboBoxPath->setEditText(Q(request.Current));
        const int result = ExecModal(form);
        if (result != QDialog::Accepted)
            return false;
        // On OK the text has passed ValidatePath and lost its trailing separators, so it is
        // returned as it stands.
        chosen = form.ComboBoxPath->currentText().toStdString();
        return true;
    });
}

}  // namespace kv
