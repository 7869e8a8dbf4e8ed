/*
 * Most calls become one line in Events through Add, such as "start 3", "end 3 check", "text 3 …",
 * "message …" or "installing on", so Events keeps the order of row, message and install steps.
 * Progress texts, notes, failures and questions go to lists of their own instead. A test fills
 * Answers before the run and reads the lists after it. OnProgress, when set, lets it act in the
 * middle of a run.
 */
#pragma once
// A view of the update run that writes down everything it is told, one line per event, and
// answers questions from a script (then with the safe default).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/Tupdateview.h"
#include "common/Showmsg.h"

namespace kvtest {

class RecordingView : public kv::TUpdateView {
  public:
    void RowStarted(kv::TUpdateRow row) override { Add("start " + std::to_string(row)); }
    void RowFinished(kv::TUpdateRow row, kv::TRowPicture picture) override {
        // Any picture other than Check or Cross is written as " none".
        Add("end " + std::to_string(row) +
            (picture == kv::TRowPicture::Check   ? " check"
             : picture == kv::TRowPicture::Cross ? " cross"
                                                 : " none"));
    }
    void RowText(kv::TUpdateRow row, const std::string& text) override {
        Add("text " + std::to_string(row) + " " + text);
    }
    void ProgressText(const std::string& text) override {
        Progress.push_back(text);
        // The text is stored before the callback runs, so the callback already sees it in
        // Progress.
        if (OnProgress) {
            OnProgress(text);
        }
    }
    void Message(const std::string& text) override { Add("message " + text); }
    void Note(const std::string& text) override { Notes.push_back(text); }
    void Failure(const std::string& text, const std::string& caption) override {
        Failures.push_back(caption + "|" + text);
    }
    void InstallingChanged(bool installing) override {
        Add(std::string("installing ") + (installing ? "on" : "off"));
    }
    // The question is recorded as "caption|text|flags" before any answer is chosen, even when the
    // script is empty. Scripted answers are used first in, first out, and once they run out, each
    // question gets whatever kv::SafeDefaultAnswer returns for its flags.
    int Ask(const std::string& text, const std::string& caption, int flags) override {
        Questions.push_back(caption + "|" + text + "|" + std::to_string(flags));
        if (Answers.empty()) {
            return kv::SafeDefaultAnswer(flags);
        }
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void Add(const std::string& event) { Events.push_back(event); }
    // The events that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& event : Events) {
            // rfind at position 0 can only match at the start, so this is a prefix test.
            // Only("start 1") also returns "start 12".
            if (event.rfind(prefix, 0) == 0) {
                found.push_back(event);
            }
        }
        return found;
    }

    std::vector<std::string> Events;
    std::vector<std::string> Notes;     // the log's remarks
    std::vector<std::string> Failures;  // "caption|text"
    std::vector<std::string> Progress;
    std::vector<std::string> Questions;
    std::deque<int> Answers;
    std::function<void(const std::string&)> OnProgress;
};

}  // namespace kvtest
