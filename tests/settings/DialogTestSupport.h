#pragma once
// What the dialog tests share: message boxes answered from a script and recorded as
// "caption|text|flags", a fresh folder per test, and the widgets that take the focus in turn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Showmsg.h"
#include "support/ScopedModal.h"

namespace kvtest {

class DialogTest : public testing::Test {
  protected:
    void SetUp() override {
        QApplication::setApplicationName("Velmora");
        QLocale::setDefault(QLocale("en_CA"));
        Previous = kv::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, int flags) -> int {
                Boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
                if (Answers.empty()) {
                    return kv::IDOK;
                }
                const int answer = Answers.front();
                Answers.pop_front();
                return answer;
            });
        static int counter = 0;
        Dir = std::filesystem::temp_directory_path() /
              ("kv_dialogs_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        Dir = std::filesystem::canonical(Dir);
    }
    void TearDown() override {
        kv::SetMessageBoxHandler(Previous);
        std::filesystem::remove_all(Dir);
    }

    // A folder below the test's folder, created with its parents when `create` is set.
    std::string Folder(const std::string& relative, bool create = true) const {
        const std::filesystem::path path = Dir / relative;
        if (create) {
            std::filesystem::create_directories(path);
        }
        return path.string();
    }
    std::string File(const std::string& relative) const {
        const std::filesystem::path path = Dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }

    std::vector<std::string> Boxes;
    kvtest::ScopedModal Modal;  // the modal boxes a test answers itself
    std::deque<int> Answers;
    std::filesystem::path Dir;
    kv::MessageBoxHandler Previous;
};

// The widgets that Tab visits, from `first` on, until the chain comes back to it.
inline std::vector<QWidget*> TabChain(QWidget* first, std::size_t limit = 30) {
    std::vector<QWidget*> chain;
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(first->window()) &&
            widget->isEnabled()) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != first && chain.size() < limit);
    return chain;
}

}  // namespace kvtest
